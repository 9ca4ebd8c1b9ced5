// The scatter manager without GL: offsets, instances per style, radius and opacity, the pulse and
// circle animation, the query rectangles, intensity limits and the marks it leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scatter/ScatterPlotManager.h"

using veldkit::MapStatus;
using veldkit::ScatterPlotManager;
using veldkit::ScatterPlotMapTile;
using veldkit::ScatterPlotNode;
using veldkit::ScatterPlotOverlay;
using veldkit::vec2;

namespace {

// Builds a view whose centre is the midpoint of its bounds. Bounds, scale and screen size are
// stored as given and not checked against each other: 200 units at 1 unit a pixel would be a 200
// px screen, yet the default stays 640 x 960. A test that depends on the screen size has to pass a
// matching one.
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

struct Pt {
    double x, y;
    int type;
    double intensity;
};

// Allocates the nodes and hands them over through setData, which has to leave the vector empty.
// Nothing here deletes them, so the caller must not expect to reach them afterwards.
void setPoints(ScatterPlotManager& m, const std::vector<Pt>& pts) {
    std::vector<ScatterPlotNode*> nodes;
    for (const Pt& p : pts) nodes.push_back(new ScatterPlotNode(vec2{p.x, p.y}, p.type, p.intensity));
    m.setData(nodes);
    EXPECT_TRUE(nodes.empty());
}

// Reads w, which holds the type after the dot and bitmap gatherers but the intensity after the
// circle one, so it suits only the first two. Sorting keeps the expectations independent of the
// order in which marks are gathered.
std::vector<float> types(const ScatterPlotOverlay& ov) {
    std::vector<float> out;
    for (const auto& i : ov.instances) out.push_back(i.w);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(ScatterManagerOffsets, UnitCircleEntries) {
    ScatterPlotManager m;
    // The vector starts with the wrong length and non-zero values, so the call has to both resize
    // it to 3 * (4 + 1) = 15 floats and overwrite the old contents, including the centre entry's
    // zeros.
    std::vector<float> out = {7, 7, 7};
    m.calculateOffsetArray(4, out);
    ASSERT_EQ(out.size(), 15u);
    // Entry k lies at angle k * 2pi / n: entry 4 closes the circle at (1, 0).
    const float expect[15] = {0, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0, 1, 0, 0};
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(out[i], expect[i], 1e-6) << i;

    // The same vector is reused for a larger circle: 3 * (20 + 1) = 63 floats, with closing entry
    // 20 starting at index 60. The loop below starts at 1 because entry 0 is the centre, whose
    // length is 0.
    m.calculateOffsetArray(20, out);
    ASSERT_EQ(out.size(), 63u);
    EXPECT_NEAR(out[60], 1.0f, 1e-6);
    EXPECT_NEAR(out[61], 0.0f, 1e-6);
    for (int k = 1; k <= 20; ++k)
        EXPECT_NEAR(std::hypot(out[k * 3], out[k * 3 + 1]), 1.0, 1e-6) << "entry " << k << " on the circle";
}

TEST(ScatterManagerInstances, MarkInstancesAndTheHeatMesh) {
    ScatterPlotManager m;
    setPoints(m, {{100, 100, 3, 5}, {150, 60, 1, 7}});
    const MapStatus s = statusFor(0, 0, 200, 200, 1);
    ScatterPlotMapTile tile;
    m.getMapTile(&s, tile);
    ScatterPlotOverlay ov;
    // Finds a mark by its x offset, since gathering order is not assumed. Exact comparison works
    // because 0 and 50 are exact as floats. The pointer refers into ov.instances, so it must be
    // looked up again after another gathering call refills the list.
    auto instanceAt = [&ov](float x) -> const veldkit::vec4f* {
        for (const veldkit::vec4f& v : ov.instances)
            if (v.x == x) return &v;
        return nullptr;
    };

    // x, y from the view's centre (100, 100), then (0, type).
    m.getScatterDots(tile, ov, &s);
    ASSERT_EQ(ov.instances.size(), 2u);
    const veldkit::vec4f* far = instanceAt(50);
    ASSERT_NE(far, nullptr);
    // The point (150, 60) less the centre (100, 100) gives (50, -40).
    EXPECT_FLOAT_EQ(far->y, -40);
    EXPECT_FLOAT_EQ(far->z, 0);
    EXPECT_FLOAT_EQ(far->w, 1);
    ASSERT_NE(instanceAt(0), nullptr);
    EXPECT_FLOAT_EQ(instanceAt(0)->w, 3);

    // Circles carry the animation's progress and the intensity.
    m.getCirclePlotPoints(tile, ov, &s);
    ASSERT_EQ(ov.instances.size(), 2u);
    ASSERT_NE(instanceAt(50), nullptr);
    EXPECT_FLOAT_EQ(instanceAt(50)->z, 1) << "not animated: the whole radius";
    EXPECT_FLOAT_EQ(instanceAt(50)->w, 7);

    // Four segments give five vertex numbers, the centre and four on the rim. The indices form a
    // fan around vertex 0, and the last triangle returns to vertex 1 instead of using a sixth
    // vertex.
    const std::vector<float> heat = m.getScatterHeatPoints(tile, ov, 4, &s);
    EXPECT_EQ(heat, (std::vector<float>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ov.indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1}));

    std::vector<veldkit::SharedBitmap> images = {
        std::make_shared<veldkit::BitmapContext>(2, 2), nullptr,
        std::make_shared<veldkit::BitmapContext>(2, 2), std::make_shared<veldkit::BitmapContext>(2, 2)};
    // The list is taken by reference and emptied. Slot 3 holds an image, so the mark of type 3
    // survives below while the one of type 1 does not.
    m.setBitmapContext(images, 16, 16);
    EXPECT_TRUE(images.empty());
    // Type 1 names no readable image: its mark is left out.
    m.getScatterBitmapPoints(tile, ov, &s);
    ASSERT_EQ(ov.instances.size(), 1u);
    EXPECT_FLOAT_EQ(ov.instances[0].x, 0);
    EXPECT_FLOAT_EQ(ov.instances[0].w, 3);
}

TEST(ScatterManagerScale, RadiusAndOpacity) {
    ScatterPlotManager m;
    m.setRadius(10);
    EXPECT_EQ(m.getRadius(6.9f), 69);
    EXPECT_EQ(m.getRadius(1.1f), 11);
    EXPECT_EQ(m.getRadius(1.15f), 11) << "truncated toward zero";
    m.setOpacity(0.8f);
    EXPECT_FLOAT_EQ(m.getOpacity(0.5f), 0.4f);

    // A radius from script that 6.9 times would overflow an int is kept in range.
    m.setRadius(1000000000);
    EXPECT_EQ(m.getRadius(1.0f), ScatterPlotManager::kMaxRadius);
    // The limit applies to the stored radius before scaling, so a scaled result may exceed
    // kMaxRadius: 10000 * 6.9 = 69000.
    EXPECT_EQ(m.getRadius(6.9f), 69000);
    // A negative radius counts as 0. The NaN scale below must be caught before the conversion to
    // int, which C++ leaves undefined for NaN.
    m.setRadius(-5);
    EXPECT_EQ(m.getRadius(1.0f), 0);
    EXPECT_EQ(m.getRadius(std::nanf("")), 0);
}

TEST(ScatterManagerAnimation, PulseCounter) {
    ScatterPlotManager m;
    int32_t frame = 0;
    m.setAnimate(true);
    std::vector<float> scales;
    // The counter lives with the caller and advances before the scale is worked out, so the first
    // call already gives 1 + 0.1 = 1.1. Call 59 reaches 6.9, call 60 wraps the counter to 0 and
    // gives 1.0, and call 61 starts over with the counter at 1.
    for (int i = 0; i < 61; ++i) scales.push_back(m.stepPulse(frame));
    EXPECT_FLOAT_EQ(scales[0], 1.1f);
    EXPECT_FLOAT_EQ(scales[58], 6.9f);
    EXPECT_FLOAT_EQ(scales[59], 1.0f) << "once at its plain size";
    EXPECT_FLOAT_EQ(scales[60], 1.1f) << "and again";
    EXPECT_EQ(frame, 1);
    m.setAnimate(false);
    // Turning animation off does not touch the caller's counter by itself; the next step resets it
    // and returns the plain size.
    EXPECT_FLOAT_EQ(m.stepPulse(frame), 1.0f);
    EXPECT_EQ(frame, 0);
}

TEST(ScatterManagerAnimation, CircleProgress) {
    ScatterPlotManager m;
    setPoints(m, {{100, 100, 0, 5}});
    const MapStatus s = statusFor(0, 0, 200, 200, 1);
    ScatterPlotMapTile tile;
    m.getMapTile(&s, tile);
    ScatterPlotOverlay ov;
    m.setAnimate(true);
    std::vector<float> progress;
    // Each gathering call advances the manager's own counter by one, so progress follows the
    // number of calls, not elapsed time. It runs from 1/60 to 59/60, then wraps to 0, where the
    // circle has no radius, unlike the pulse, which wraps to its plain size.
    for (int i = 0; i < 61; ++i) {
        m.getCirclePlotPoints(tile, ov, &s);
        progress.push_back(ov.instances.at(0).z);
    }
    EXPECT_FLOAT_EQ(progress[0], 1 / 60.0f);
    EXPECT_FLOAT_EQ(progress[58], 59 / 60.0f);
    EXPECT_FLOAT_EQ(progress[59], 0.0f);
    EXPECT_FLOAT_EQ(progress[60], 1 / 60.0f);
    m.setAnimate(false);
    m.getCirclePlotPoints(tile, ov, &s);
    EXPECT_FLOAT_EQ(ov.instances.at(0).z, 1.0f);
    EXPECT_EQ(m.getCircleFrame(), 0);
}

// Padding in pixels is multiplied by 2 units a pixel, and the padded edge itself counts as inside.
// For circles, 30 + 4 / 2 = 32 px becomes 64 units, so 1064 is gathered and 1065 is not. For
// bitmaps the lower limit is 500 + 250 = 750, which leaves out 751.
TEST(ScatterManagerQuery, PaddingPerStyle) {
    // View 0..1000 x 0..500 at 2 units a pixel.
    const MapStatus s = statusFor(0, 0, 1000, 500, 2, 500, 250);
    struct Case {
        veldkit::ScatterPlotType type;
        double x, y;
        bool gathered;
        const char* what;
    };
    // Dot radius 10 px pads by 20 units; bitmaps by half the view (500 across, 250 down).
    const Case cases[] = {
        {veldkit::kScatterPlotType_Dot, -20, 250, true, "dot on the padded edge"},
        {veldkit::kScatterPlotType_Dot, -21, 250, false, "dot beyond it"},
        {veldkit::kScatterPlotType_Bitmap, -500, 250, true, "bitmap half a view left"},
        {veldkit::kScatterPlotType_Bitmap, 1500, 250, true, "bitmap half a view right"},
        {veldkit::kScatterPlotType_Bitmap, 500, -250, true, "bitmap half a view up"},
        {veldkit::kScatterPlotType_Bitmap, 500, 751, false, "bitmap beyond half a view down"},
        {veldkit::kScatterPlotType_Bitmap, -501, 250, false, "bitmap beyond half a view"},
        {veldkit::kScatterPlotType_Heat, 1020, 500, true, "heat on the padded corner"},
        // Circles reach their largest radius plus half the outline: 30 + 2 px.
        {veldkit::kScatterPlotType_Circle, 1064, 250, true, "circle within its largest radius"},
        {veldkit::kScatterPlotType_Circle, 1065, 250, false, "circle beyond it"},
    };
    // Each case gets a fresh manager with the settings of every style, so a style that padded by
    // another's setting would show up. The circle, for example, must use the maximum radius of 30
    // and not the dot radius of 10, and the bitmap must ignore its 8 px size.
    for (const Case& c : cases) {
        ScatterPlotManager m;
        m.setType(c.type);
        m.setRadius(10);
        m.setMaxRadius(30);
        m.setStrokeWidth(4);
        std::vector<veldkit::SharedBitmap> images = {std::make_shared<veldkit::BitmapContext>(2, 2)};
        m.setBitmapContext(images, 8, 8);
        // A far point keeps the tree's bounds wide.
        setPoints(m, {{c.x, c.y, 0, 1}, {-100000, -100000, 0, 1}, {100000, 100000, 0, 1}});
        ScatterPlotMapTile tile;
        m.getMapTile(&s, tile);
        ScatterPlotOverlay ov;
        switch (c.type) {
            case veldkit::kScatterPlotType_Dot:
                m.getScatterDots(tile, ov, &s);
                break;
            case veldkit::kScatterPlotType_Bitmap:
                m.getScatterBitmapPoints(tile, ov, &s);
                break;
            case veldkit::kScatterPlotType_Circle:
                m.getCirclePlotPoints(tile, ov, &s);
                break;
            default:
                m.getScatterHeatPoints(tile, ov, 4, &s);
        }
        // The two far points lie outside every padded view, so the count is 1 or 0 for the case's
        // own point alone. The offsets below are taken from the view's centre (500, 250).
        EXPECT_EQ(ov.instances.size(), c.gathered ? 1u : 0u) << c.what;
        if (c.gathered && !ov.instances.empty()) {
            EXPECT_FLOAT_EQ(ov.instances[0].x, float(c.x - 500)) << c.what;
            EXPECT_FLOAT_EQ(ov.instances[0].y, float(c.y - 250)) << c.what;
        }
    }
}

TEST(ScatterManagerQuery, MarksWithoutColourOrImageAreLeftOut) {
    const MapStatus s = statusFor(0, 0, 1000, 1000, 1);
    ScatterPlotMapTile tile;
    ScatterPlotOverlay ov;
    ScatterPlotManager m;
    setPoints(m, {{10, 10, -1, 1},
                  {20, 20, 0, 1},
                  {30, 30, 31, 1},
                  {40, 40, 32, 1},
                  {50, 50, 2, 1},
                  {60, 60, 1, 1},
                  {70, 70, 1 << 30, 1}});
    m.getMapTile(&s, tile);
    m.getScatterDots(tile, ov, &s);
    EXPECT_EQ(types(ov), (std::vector<float>{0, 1, 2, 31})) << "dot types outside 0..31 are skipped";

    // Image 1 could not be read: its slot stays empty and its marks are skipped.
    std::vector<veldkit::SharedBitmap> images = {std::make_shared<veldkit::BitmapContext>(2, 2), nullptr,
                                                 std::make_shared<veldkit::BitmapContext>(2, 2)};
    m.setBitmapContext(images, 8, 8);
    // The tile from the dot check is used again, as the points have not changed. Types 31, 32, -1
    // and 1 << 30 name no slot in a list of three, and type 1 names an empty one.
    m.getScatterBitmapPoints(tile, ov, &s);
    EXPECT_EQ(types(ov), (std::vector<float>{0, 2}));

    // Only 64 images are kept: a type naming one past them is left out, not taken for image 63.
    std::vector<veldkit::SharedBitmap> many(70, std::make_shared<veldkit::BitmapContext>(2, 2));
    m.setBitmapContext(many, 8, 8);
    EXPECT_EQ(m.getBitmaps().size(), size_t(ScatterPlotManager::kMaxBitmaps));
    // All 70 entries share one readable image, so types 64 and 65 can only be dropped by the limit
    // on the count. New points need a new getMapTile before they are gathered.
    setPoints(m, {{10, 10, 63, 1}, {20, 20, 64, 1}, {30, 30, 65, 1}});
    m.getMapTile(&s, tile);
    m.getScatterBitmapPoints(tile, ov, &s);
    EXPECT_EQ(types(ov), (std::vector<float>{63}));
}

TEST(ScatterManagerIntensity, CircleAndHeatDeriveTheRangeDotsDoNot) {
    const MapStatus s = statusFor(0, 0, 1000, 1000, 1);
    ScatterPlotMapTile tile;
    ScatterPlotOverlay ov;
    // With the flag set, the given range of 5 to 2000 stays. Without it, the circle style takes
    // its maximum from the data, 4500, while the minimum becomes 0 and not the smallest intensity,
    // 300.
    for (bool flag : {false, true}) {
        ScatterPlotManager m;
        m.setMaxIntensity(2000);
        m.setMinIntensity(5);
        m.setIntensityFlag(flag);
        setPoints(m, {{10, 10, 0, 300}, {20, 20, 0, 4500}});
        m.getMapTile(&s, tile);
        m.getScatterDots(tile, ov, &s);
        EXPECT_FLOAT_EQ(m.getMaxIntensity(), 2000) << "the dot style leaves the range alone";
        setPoints(m, {{10, 10, 0, 300}, {20, 20, 0, 4500}});
        m.getCirclePlotPoints(tile, ov, &s);
        EXPECT_FLOAT_EQ(m.getMaxIntensity(), flag ? 2000 : 4500) << flag;
        EXPECT_FLOAT_EQ(m.getMinIntensity(), flag ? 5 : 0) << flag;
    }
}

TEST(ScatterManagerSettings, ReplacementsAndDefaults) {
    ScatterPlotManager m;
    EXPECT_TRUE(m.isDirty());
    // Without a gradient the heat style uses the heat map's default one.
    m.setGradient(nullptr);
    ASSERT_NE(m.getGradient(), nullptr);
    EXPECT_EQ(m.getGradient()->colorMapSize, 200);
    EXPECT_TRUE(m.isGradientChanged());

    // Without colour ranges the circle table is one colour across.
    m.setColorRange({}, {});
    const auto& range = m.getColorRange();
    ASSERT_EQ(range.tableSize, 400);
    const uint32_t c = uint32_t(ScatterPlotManager::kDefaultCircleColor);
    // Samples the first entry, the end of the first half and the last entry. Each takes four
    // bytes, with red first and alpha fourth, whereas the packed colour keeps alpha in its top
    // byte.
    for (int i : {0, 199, 399}) {
        EXPECT_EQ(range.table[i * 4 + 0], (c >> 16) & 0xFF);
        EXPECT_EQ(range.table[i * 4 + 3], c >> 24);
    }
    EXPECT_EQ(range.points, (std::vector<double>{0, 1}));
    EXPECT_TRUE(m.isColorRangeChanged());

    std::vector<veldkit::SharedBitmap> first = {std::make_shared<veldkit::BitmapContext>(2, 2)};
    m.setBitmapContext(first, 8, 8);
    const uint32_t v = m.getBitmapVersion();
    std::vector<veldkit::SharedBitmap> second = {std::make_shared<veldkit::BitmapContext>(4, 4), nullptr};
    m.setBitmapContext(second, 16, 12);
    EXPECT_GT(m.getBitmapVersion(), v);
    // The unreadable image still takes up a slot, so the types of later images keep their index.
    EXPECT_EQ(m.getBitmaps().size(), 2u);
    EXPECT_EQ(m.getBitmapWidth(), 16);
    EXPECT_EQ(m.getBitmapHeight(), 12);
    EXPECT_TRUE(m.hasBitmaps());
    // The list has one slot but no image, so hasBitmaps has to look at the entries and not just
    // the size.
    std::vector<veldkit::SharedBitmap> gaps = {nullptr};
    m.setBitmapContext(gaps, 16, 12);
    EXPECT_FALSE(m.hasBitmaps()) << "only unreadable images: nothing to draw";
}
