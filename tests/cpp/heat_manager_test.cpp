// The heat manager without GL: intensity limits, kernels, screen grid, animation, point query.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "heatmap/HeatMapManager.h"

using veldkit::HeatMapManager;
using veldkit::HeatMapOverlay;
using veldkit::MapStatus;
using veldkit::MapTile;
using veldkit::WeightedHeatNode;

namespace {

// The centre is the midpoint of the bounds, and the query test expects instances relative to it.
// The screen size keeps its defaults and is not derived from the bounds, so bounds and
// unitsPerPixel can be chosen freely for a case.
MapStatus statusFor(double minX, double minY, double maxX, double maxY, float unitsPerPixel, int w = 640,
                    int h = 960) {
    MapStatus s;
    s.bounds = {minX, minY, maxX, maxY};
    s.center = {(minX + maxX) / 2, (minY + maxY) / 2};
    s.unitsPerPixel = unitsPerPixel;
    s.screenWidth = w;
    s.screenHeight = h;
    return s;
}

// Each triple is x, y and intensity. The nodes are allocated here and never deleted here.
void setPoints(HeatMapManager& m, const std::vector<std::array<double, 3>>& pts) {
    std::vector<WeightedHeatNode*> nodes;
    for (const auto& p : pts) nodes.push_back(new WeightedHeatNode(veldkit::vec2{p[0], p[1]}, p[2]));
    m.setData(nodes);
    // setData has to empty the caller's vector, so no pointer to the handed-over nodes stays
    // behind.
    EXPECT_TRUE(nodes.empty());
}

// Runs one frame's gathering and returns the instances.
std::vector<veldkit::vec3f> frame(HeatMapManager& m, const MapStatus& s, HeatMapOverlay& ov) {
    // getMapTile fills the tile that the gathering then reads, so it goes first. The disc mesh
    // returned by getOriginalHeatPoints is dropped; the instances are copied out of the overlay,
    // so a later frame on the same overlay leaves an earlier result alone.
    MapTile tile;
    m.getMapTile(&s, tile);
    m.getOriginalHeatPoints(tile, ov, &s);
    return ov.instances;
}

}  // namespace

TEST(HeatManagerIntensity, LimitsFollowTheFlag) {
    struct Case {
        bool flag;
        float maxOption, minOption;
        std::vector<double> intensities;
        float expectMin, expectMax;
    };
    // With the flag off the minimum is 0 and the maximum is the larger of the option and the data:
    // max(100, 250) = 250, but max(100, 7) = 100. With it on the data has no say, even when the
    // options lie below every intensity.
    const Case cases[] = {
        {false, 100, 7, {5, 250}, 0, 250},  // the largest intensity wins
        {false, 100, 7, {5, 7}, 0, 100},    // but never below the option
        {true, 100, 7, {5, 250}, 7, 100},   // the options as they are
        {true, 3, -2, {5, 250}, -2, 3},
    };
    for (const Case& c : cases) {
        HeatMapManager m;
        m.setMaxIntensity(c.maxOption);
        m.setMinIntensity(c.minOption);
        m.setIntensityFlag(c.flag);
        std::vector<std::array<double, 3>> pts;
        // The x step of 1 keeps the points apart, and all of them lie inside the 0..1000 area of
        // the frame below.
        for (size_t i = 0; i < c.intensities.size(); ++i) pts.push_back({100.0 + i, 100.0, c.intensities[i]});
        setPoints(m, pts);
        HeatMapOverlay ov;
        frame(m, statusFor(0, 0, 1000, 1000, 1), ov);
        EXPECT_FLOAT_EQ(m.getMinIntensity(), c.expectMin) << "flag " << c.flag;
        EXPECT_FLOAT_EQ(m.getMaxIntensity(), c.expectMax) << "flag " << c.flag;
    }
}

TEST(HeatManagerKernel, SizesAndWeights) {
    struct Case {
        int radius;
        size_t weights;
    };
    // Radii the blur shader cannot hold are kept to its range rather than sizing from a negative count.
    const Case cases[] = {{10, 6}, {20, 6},      {100, 10},     {0, 5},
                          {-5, 5}, {-100000, 5}, {19909, 1000}, {1 << 30, 1000}};
    for (const Case& c : cases) {
        HeatMapManager m;
        m.setRadius(c.radius);
        std::vector<float> k;
        m.caculateKernel(k);
        // Stops on a wrong size, because k[0] is read right after.
        ASSERT_EQ(k.size(), c.weights) << "radius " << c.radius;
        EXPECT_LE(k.size(), size_t(HeatMapManager::kMaxKernelWeights));
        double sum = k[0];
        // The kernel is one-sided: k[0] is the centre and each further weight serves both sides,
        // so it counts twice. Six weights stand for 11 samples.
        for (size_t i = 1; i < k.size(); ++i) sum += 2 * k[i];
        for (float w : k) EXPECT_TRUE(std::isfinite(w));
        // A normalised Gaussian sampled at whole steps over +-3 sigma.
        EXPECT_NEAR(sum, 1.0, 0.02) << "radius " << c.radius;
        EXPECT_GT(k.front(), k.back());
    }
    HeatMapManager m;
    m.setRadius(20);
    std::vector<float> k;
    m.caculateKernel(k);
    // A Gaussian's peak is 1 / (sigma * sqrt(2 * pi)); dividing by 5/3 is the "/ 5 * 3", giving
    // about 0.2394.
    EXPECT_NEAR(k[0], 0.3989422804014327 / 5 * 3, 1e-6);  // n = 5, sigma = 5/3
    // Three steps out the exponent is -9 / (2 * 25/9) = -1.62, so the weight is about 0.198 of the
    // peak, or 0.0474.
    EXPECT_NEAR(k[3], std::exp(-9.0 / (2 * (5 / 3.0) * (5 / 3.0))) * 0.3989422804014327 / 5 * 3, 1e-6);
}

TEST(HeatManagerKernel, RadiusChangeAloneForcesRebuild) {
    HeatMapManager m;
    setPoints(m, {{{10, 10, 1}}});
    HeatMapOverlay ov;
    const MapStatus s = statusFor(0, 0, 100, 100, 1);
    frame(m, s, ov);
    // The manager must be clean here, or the dirty check after the radius change would prove
    // nothing.
    ASSERT_FALSE(m.isDirty());
    // Setting the value already held must not cost a rebuild.
    m.setRadius(m.getRadius());
    EXPECT_FALSE(m.isDirty());
    m.setRadius(m.getRadius() + 1);
    EXPECT_TRUE(m.isDirty());
    frame(m, s, ov);
    // The frame rebuilt the creation data with the new radius, not just cleared the flag.
    EXPECT_EQ(m.getCreationData()->radius, m.getRadius());
}

TEST(HeatManagerGrid, NoCellSizeTakesTheDefault) {
    HeatMapManager m;
    m.setGrid(64);
    EXPECT_EQ(m.getGrid(), 64);
    // No cell size at all would divide by zero: the option's own default takes over.
    m.setGrid(0);
    EXPECT_EQ(m.getGrid(), HeatMapManager::kDefaultGrid);
    m.setGrid(-3);
    EXPECT_EQ(m.getGrid(), HeatMapManager::kDefaultGrid);
}

TEST(HeatManagerAnimation, ElapsedSteps) {
    HeatMapOverlay ov;
    const MapStatus s = statusFor(0, 0, 100, 100, 1);
    {
        // Each block has a manager of its own, so elapsed time starts from 0; only the overlay is
        // shared. No points are set, and the animation steps all the same.
        HeatMapManager m;
        m.setAnimate(true);
        m.setAnimateDuration(5000);
        for (int f = 1; f <= 250; ++f) {
            frame(m, s, ov);
            // Every frame adds 20, so frame 250 reaches 5000 and is the first one that no longer
            // counts as animating.
            ASSERT_EQ(m.getElapsed(), 20 * f);
            ASSERT_EQ(m.isAnimating(), f < 250) << "frame " << f;
        }
        // One frame past the end must not move the elapsed time on.
        frame(m, s, ov);
        EXPECT_EQ(m.getElapsed(), 5000);
        EXPECT_FLOAT_EQ(m.animationProgress(), 1.0f);
        m.setAnimateDuration(5000);  // every update restarts it
        EXPECT_EQ(m.getElapsed(), 0);
        EXPECT_FLOAT_EQ(m.animationProgress(), 0.0f);
    }
    {
        HeatMapManager m;
        m.setAnimate(true);
        m.setAnimateDuration(30);
        std::vector<int> seen;
        for (int f = 0; f < 4; ++f) {
            frame(m, s, ov);
            seen.push_back(m.getElapsed());
        }
        // The step is added while the elapsed time is below the duration, so 20 goes to 40, past
        // 30. The following frame brings it back to 30, where it stays.
        EXPECT_EQ(seen, (std::vector<int>{20, 40, 30, 30}));
        EXPECT_FALSE(m.isAnimating());
    }
    {
        HeatMapManager m;
        m.setAnimate(true);
        m.setAnimateDuration(30);
        frame(m, s, ov);
        frame(m, s, ov);  // elapsed 40 of 30: the relief does not overshoot
        EXPECT_FLOAT_EQ(m.animationProgress(), 1.0f);
    }
    {
        HeatMapManager m;
        m.setAnimate(true);
        m.setAnimateDuration(0);  // would be 0 / 0
        frame(m, s, ov);
        EXPECT_FLOAT_EQ(m.animationProgress(), 1.0f);
        EXPECT_FALSE(m.isAnimating());
    }
    {
        // setAnimate is not called here: a duration alone must not start the clock.
        HeatMapManager m;
        m.setAnimateDuration(5000);
        frame(m, s, ov);
        EXPECT_EQ(m.getElapsed(), 0);
        EXPECT_FALSE(m.isAnimating());
    }
}

TEST(HeatManagerQuery, PaddedAreaEdgesAndInstances) {
    HeatMapManager m;
    m.setRadius(10);
    // Visible area 1000..3000 x 2000..5000, 2 units per pixel: padded by 20 units.
    setPoints(m, {{{980, 3000, 1}},
                  {{3020, 1980, 2}},
                  {{979, 3000, 3}},
                  {{3021, 3000, 4}},
                  {{2000, 5021, 5}},
                  {{2000, 3500, 6}},
                  {{0, 0, 7}},
                  {{9000, 9000, 8}}});
    HeatMapOverlay ov;
    // The centre comes out as (2000, 3500). With the padding of 10 * 2 = 20 units the query covers
    // 980..3020 by 1980..5020, edges included: points 1 and 2 lie exactly on it, while 3, 4 and 5
    // are one unit outside.
    const MapStatus s = statusFor(1000, 2000, 3000, 5000, 2);
    const std::vector<veldkit::vec3f> inst = frame(m, s, ov);
    // The intensities are unique and so identify the points; sorting keeps the check independent
    // of the order in which the query returns them.
    std::vector<float> got;
    for (const auto& v : inst) got.push_back(v.z);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<float>{1, 2, 6}));
    for (const auto& v : inst) {
        if (v.z == 6) {
            EXPECT_FLOAT_EQ(v.x, 2000 - 2000);
            EXPECT_FLOAT_EQ(v.y, 3500 - 3500);
        }
        if (v.z == 1) {
            // Instances are offsets from the centre, here (-1020, -500), with the intensity in z.
            EXPECT_FLOAT_EQ(v.x, 980 - 2000);
            EXPECT_FLOAT_EQ(v.y, 3000 - 3500);
        }
    }
    // An area without points gathers nothing, and the vector shrinks accordingly.
    const MapStatus empty = statusFor(50000, 50000, 60000, 60000, 2);
    EXPECT_TRUE(frame(m, empty, ov).empty());
}

TEST(HeatManagerQuery, DiscMeshAndBounds) {
    HeatMapManager m;
    // Without data the bounds are an empty rectangle.
    EXPECT_EQ(m.caculateBounds().width, 0);
    // The least and greatest x and y are spread over the first two points and the third lies
    // inside, so the box must come from both axes separately: 10..30 by 20..40.
    setPoints(m, {{{10, 40, 1}}, {{30, 20, 1}}, {{25, 35, 1}}});
    const veldkit::MapRect b = m.caculateBounds();
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.y, 20);
    EXPECT_EQ(b.width, 20);
    EXPECT_EQ(b.height, 20);

    m.setRadius(30);
    HeatMapOverlay ov;
    const MapStatus s = statusFor(0, 0, 100, 100, 4);
    MapTile tile;
    m.getMapTile(&s, tile);
    const std::vector<veldkit::vec3f> mesh = m.getOriginalHeatPoints(tile, ov, &s);
    // One centre vertex plus 20 on the rim. z falls from 1 at the centre to 0 at the rim.
    ASSERT_EQ(mesh.size(), 21u);
    EXPECT_FLOAT_EQ(mesh[0].z, 1);
    EXPECT_FLOAT_EQ(mesh[1].x, 4 * 30 * 0.5f);  // rim at half the radius
    EXPECT_FLOAT_EQ(mesh[1].z, 0);
    // Rim vertices are 360 / 20 = 18 degrees apart and start at index 1, so index 6 is five steps,
    // or 90 degrees, further on.
    EXPECT_NEAR(mesh[6].y, 60, 1e-4);  // a quarter turn on
    // Twenty triangles fan out from vertex 0; the last one joins rim vertex 20 back to 1 to close
    // the disc.
    ASSERT_EQ(ov.discIndices.size(), 60u);
    EXPECT_EQ(std::vector<int32_t>(ov.discIndices.begin(), ov.discIndices.begin() + 3),
              (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(std::vector<int32_t>(ov.discIndices.end() - 3, ov.discIndices.end()),
              (std::vector<int32_t>{0, 20, 1}));
}

TEST(HeatManagerData, NewDataDropsTheTreeOfTheOldPoints) {
    HeatMapManager m;
    setPoints(m, {{{10, 10, 1}}});
    HeatMapOverlay ov;
    frame(m, statusFor(0, 0, 100, 100, 1), ov);
    // The first frame must have built the tree, otherwise the null check below would pass without
    // any drop.
    ASSERT_NE(m.getCreationData(), nullptr);
    // Until the next frame the tree would index freed points.
    setPoints(m, {{{20, 20, 1}}, {{30, 30, 2}}});
    EXPECT_EQ(m.getCreationData(), nullptr);
    // The frame builds a tree over the new points only; the old point also lies in this area and
    // would make it three.
    EXPECT_EQ(frame(m, statusFor(0, 0, 100, 100, 1), ov).size(), 2u);
}
