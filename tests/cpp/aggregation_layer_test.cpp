// The aggregation layer drawing with real GL into the engine's map framebuffer: class colours of
// flat cells, the lighting of columns under a tilt, which cells are sent, what is uploaded when.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>

#include "aggregation/AggregationLayer.h"
#include "aggregation_fixture.h"
#include "support/gl_counter.h"

using vztest::AggPoint;
using vztest::AggregationFixture;
using vztest::Pixel;

namespace {

// Null when the id is unknown. An update keeps the layer object, so the pointer stays good across
// updateAggregation but not across removal.
veldkit::AggregationLayer* layerOf(AggregationFixture& f, int64_t id) {
    auto info = f.controller().findOverlay(id);
    return info ? info->layer : nullptr;
}

// Rounds to the nearest pixel and expects coordinates inside the map, as screenOf gives them for
// visible points.
Pixel at(AggregationFixture& f, const std::array<double, 2>& p) {
    return f.map.pixel(int(std::lround(p[0])), int(std::lround(p[1])));
}

::testing::AssertionResult near(const Pixel& p, int r, int g, int b, int tolerance = 3) {
    // The tolerance applies to each colour channel by itself, and alpha is not compared.
    if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
                                         << "), expected (" << r << ", " << g << ", " << b << ")";
}

// Brightness of a white cell face with the given normal (x east, y north, z up) under the
// layer's three lights.
double lit(double nx, double ny, double nz) {
    // The light's direction has length 1 (0.25 + 0.25 + 0.5), so the sum is the cosine to the
    // normal. A face turned away gives a negative value, which is cut to 0.
    const double left = std::max(0.0, nx * 0.5 + ny * 0.5 + nz * 0.70710677);
    const double right = std::max(0.0, -nx * 0.5 + ny * 0.5 + nz * 0.70710677);
    const double back = std::max(0.0, -ny);
    // The constant 0.2 is what an unlit face keeps. The top reaches 0.2 + 0.707 * 0.8 + 0.707 *
    // 0.4 = 1.05, capped to 1; north gives 0.8, east 0.6, south and west 0.4.
    return std::min(1.0, 0.2 + left * 0.8 + right * 0.4 + back * 0.2);
}

}  // namespace

// Runs for both cell shapes, reading the colour at each cell's centre and comparing the corners of
// the map with a picture taken before the overlay existed.
TEST(AggregationLayerDraw, FlatCellsTakeTheColourOfTheirClass) {
    for (auto type : {veldkit::AGGREGATION_SQUARE, veldkit::AGGREGATION_HEXAGON}) {
        SCOPED_TRACE(int(type));
        AggregationFixture f(256, 256, 0, 0, 11);
        f.render();
        // Taken before the add, so it shows the map alone under the same camera.
        const std::vector<uint8_t> basemap = f.map.pixels();
        // Ratios 0.25 (red class), 0.75 and 1.0 (blue), 1000 m cells 29 px apart.
        const AggPoint pts[3] = {{0, -0.03, 1}, {0, 0, 3}, {0, 0.03, 4}};
        auto info = vztest::aggInfo({pts[0], pts[1], pts[2]}, type, 1000);
        const int64_t id = f.controller().addAggregation(info.get());
        ASSERT_GT(id, 0);
        EXPECT_TRUE(f.render().drawn);
        veldkit::AggregationLayer* layer = layerOf(f, id);
        ASSERT_NE(layer, nullptr);
        const int expected[3][3] = {{255, 0, 0}, {0, 0, 255}, {0, 0, 255}};
        for (int i = 0; i < 3; ++i) {
            const veldkit::AggregationUnit* cell =
                layer->findUnit(veldkit::latLngToWorld(pts[i].lat, pts[i].lng));
            ASSERT_NE(cell, nullptr);
            // The cell's own centre is sampled, not the point: cells sit on a grid, and a point
            // may fall close to an edge.
            const veldkit::vec2 c = cell->getCenter();
            EXPECT_TRUE(near(at(f, f.screenOf(c.x, c.y, 0)), expected[i][0], expected[i][1], expected[i][2]))
                << i;
        }
        // All three cells go out in the last instanced draw, one instance each, since points 0.03
        // degrees apart (about 3.3 km) do not share a 2 km wide cell.
        EXPECT_EQ(vztest::lastDrawInstanced().instances, 3);
        // Away from the cells the basemap shows unchanged.
        const std::vector<uint8_t> now = f.map.pixels();
        for (int y : {5, 250})
            for (int x : {5, 250}) {
                // Four bytes per pixel, 256 pixels per row.
                const size_t o = (size_t(y) * 256 + x) * 4;
                // Red and blue are the channels to compare, because the cells are purely one or
                // the other.
                EXPECT_EQ(now[o], basemap[o]);
                EXPECT_EQ(now[o + 2], basemap[o + 2]);
            }
    }
}

// Looking at one white column from four sides: every side that faces the camera is as bright as
// its outward normal makes it under the lights, and the top is brighter than any side.
TEST(AggregationLayerDraw, SunlitSidesAreTheOnesFacingTheLight) {
    AggregationFixture f(256, 256, 0, 0, 11);
    auto info = vztest::aggInfo({{0, 0, 5}}, veldkit::AGGREGATION_SQUARE, 1000, true);
    // One white class makes the pixel value the brightness itself, so it can be compared with
    // lit() directly.
    info->colors = {vztest::kWhite};
    info->colorPoints = {0};
    const int64_t id = f.controller().addAggregation(info.get());
    veldkit::AggregationLayer* layer = layerOf(f, id);
    ASSERT_NE(layer, nullptr);
    const veldkit::AggregationUnit* cell = layer->findUnit(veldkit::latLngToWorld(0, 0));
    ASSERT_NE(cell, nullptr);
    const veldkit::vec2 c = cell->getCenter();
    const double r = cell->getRadius();
    // Column height scales with the cell: the largest height 100 over 50 gives twice the radius,
    // so this column is as tall as it is wide.
    const double height = 100.0 / 50 * r;
    // Faces by outward direction in world terms (y south) and in the lights' frame (y north).
    const struct {
        const char* name;
        double wx, wy;  // world
    } faces[4] = {{"south", 0, 1}, {"east", 1, 0}, {"north", 0, -1}, {"west", -1, 0}};
    int sidesSeen = 0;
    for (double rotate : {0.0, 90.0, 180.0, 270.0}) {
        f.camera(45, rotate);
        f.render();
        // Read after the camera has been set, as the eye differs for every rotation.
        const auto eye = f.eye();
        const Pixel top = at(f, f.screenOf(c.x, c.y, height));
        EXPECT_TRUE(near(top, 255, 255, 255)) << "top, rotation " << rotate;
        for (const auto& face : faces) {
            // The middle of the side face: one radius out from the cell's centre, at half height.
            const double fx = c.x + face.wx * r, fy = c.y + face.wy * r, fz = height / 2;
            const double tx = eye[0] - fx, ty = eye[1] - fy, tz = eye[2] - fz;
            // Cosine between the face's outward normal and the direction to the camera. The normal
            // is horizontal, so tz counts only in the length.
            const double facing = (face.wx * tx + face.wy * ty) / std::sqrt(tx * tx + ty * ty + tz * tz);
            // Leaves out faces turned away and those seen so obliquely that the sampled pixel
            // could belong to a neighbouring face.
            if (facing < 0.3) continue;
            ++sidesSeen;
            // Negating wy changes from south-positive to the lights' north-positive frame.
            // Expected greys are 204 for north, 153 for east, and 102 for south and west.
            const int v = int(std::lround(255 * lit(face.wx, -face.wy, 0)));
            const Pixel p = at(f, f.screenOf(fx, fy, fz));
            EXPECT_TRUE(near(p, v, v, v, 4)) << face.name << " side, rotation " << rotate;
            // The brightest side is 204 against 255 on top, a gap of 51, so a margin of 40 holds
            // for all four.
            EXPECT_LT(int(p[0]), int(top[0]) - 40)
                << "the top is lit differently from the " << face.name << " side";
        }
    }
    // Guards against passing emptily when the facing test skips every side.
    EXPECT_GE(sidesSeen, 4) << "each side faced the camera once";
}

// Compares the instance count with a separate count of cell boxes overlapping the view, at three
// camera positions and once far away.
TEST(AggregationLayerDraw, OnlyCellsInViewAreSent) {
    AggregationFixture f(256, 256, 10, 10, 10);
    // A 41 x 41 lattice of points 0.05 degrees apart round (10, 10), each its own 1000 m square.
    std::vector<AggPoint> pts;
    for (int i = -20; i <= 20; ++i)
        for (int j = -20; j <= 20; ++j) pts.push_back({10 + i * 0.05, 10 + j * 0.05, 1});
    auto info = vztest::aggInfo(pts, veldkit::AGGREGATION_SQUARE, 1000);
    const int64_t id = f.controller().addAggregation(info.get());
    veldkit::AggregationLayer* layer = layerOf(f, id);
    ASSERT_NE(layer, nullptr);
    // Points 0.05 degrees apart are some 5.5 km from each other while a square is 2 km wide, so
    // none share a cell.
    ASSERT_EQ(layer->getBin()->getUnitCount(), 41u * 41u);

    auto expectedInView = [&]() {
        // The corners are converted anew on each call, so the result follows the current camera.
        const MapVector2d a = mapengine::screenToWorld(f.map.id(), 0, 0);
        const MapVector2d b = mapengine::screenToWorld(f.map.id(), 256, 256);
        int n = 0;
        for (const auto& e : layer->getBin()->getUnits()) {
            const veldkit::MapBounds cb = e.second->getBounds();
            // Two boxes overlap when neither ends before the other begins, on both axes. Touching
            // edges count as in view, and min and max make the corner order irrelevant.
            if (cb.maxX >= std::min(a.x, b.x) && cb.minX <= std::max(a.x, b.x) &&
                cb.maxY >= std::min(a.y, b.y) && cb.minY <= std::max(a.y, b.y))
                ++n;
        }
        return n;
    };
    // The lattice ends at longitude 11.0, so 10.0 looks at its middle and 11.1 past its edge,
    // where only the last columns remain.
    for (const double lng : {10.0, 10.6, 11.1}) {
        SCOPED_TRACE(lng);
        mapengine::CameraUpdate u;
        u.hasLng = true;
        u.lng = lng;
        mapengine::setCamera(f.map.id(), u);
        // Reset right before the frame, so the draw calls counted belong to this camera position.
        vztest::glCounter().reset();
        EXPECT_TRUE(f.render().drawn);
        const int expected = expectedInView();
        EXPECT_GT(expected, 0);
        // Keeps the comparison meaningful: if the view held nearly all 1681 cells, sending every
        // cell could pass as well.
        EXPECT_LT(expected, 41 * 41 / 2);
        EXPECT_EQ(vztest::lastDrawInstanced().instances, expected);
        EXPECT_EQ(vztest::glCounter().count("glDrawElementsInstanced"), 1);
    }
    // Nothing in view: no draw call, and the frame reports nothing drawn.
    mapengine::CameraUpdate away;
    away.hasLng = true;
    // 29 degrees beyond the last column, far outside the view.
    away.lng = 40;
    mapengine::setCamera(f.map.id(), away);
    vztest::glCounter().reset();
    EXPECT_FALSE(f.render().drawn);
    EXPECT_EQ(vztest::glCounter().count("glDrawElementsInstanced"), 0);
}

// The cell template, its indices and the instances go up once and stay while nothing changes.
TEST(AggregationLayerDraw, UploadsOnlyWhatChanged) {
    AggregationFixture f(256, 256, 0, 0, 11);
    auto info = vztest::aggInfo({{0, 0, 1}, {0, 0.03, 2}}, veldkit::AGGREGATION_HEXAGON, 1000);
    const int64_t id = f.controller().addAggregation(info.get());
    // The counters start from zero after the add, so the numbers below are those of the first
    // frame alone.
    vztest::glCounter().reset();
    f.render();
    EXPECT_EQ(vztest::glCounter().count("glBufferData"), 3) << "template, indices, instances";
    EXPECT_EQ(vztest::glCounter().count("glTexImage2D"), 1) << "the colour table";
    vztest::glCounter().reset();
    f.render();
    f.render();
    EXPECT_EQ(vztest::glCounter().count("glBufferData"), 0) << "the camera did not move";
    EXPECT_EQ(vztest::glCounter().count("glTexImage2D"), 0);
    // Both frames still draw; only the uploads are saved.
    EXPECT_EQ(vztest::glCounter().count("glDrawElementsInstanced"), 2);

    mapengine::CameraUpdate u;
    u.hasLng = true;
    u.lng = 0.01;
    mapengine::setCamera(f.map.id(), u);
    vztest::glCounter().reset();
    f.render();
    EXPECT_EQ(vztest::glCounter().count("glBufferData"), 1) << "a pan moves the instances only";

    // Columns need another template; the same colours need no new table.
    auto columns = vztest::aggInfo({{0, 0, 1}, {0, 0.03, 2}}, veldkit::AGGREGATION_HEXAGON, 1000, true);
    ASSERT_EQ(f.controller().updateAggregation(id, columns.get()), id);
    vztest::glCounter().reset();
    f.render();
    EXPECT_EQ(vztest::glCounter().count("glBufferData"), 3);
    // The index count tells the templates apart: 60 for a hexagonal column, against 12 for the
    // flat hexagon.
    EXPECT_EQ(vztest::lastDrawInstanced().count, 60);
}

TEST(AggregationLayerDraw, UpdateWithAnotherTypeChangesTheCellShape) {
    AggregationFixture f(256, 256, 0, 0, 11);
    auto hex = vztest::aggInfo({{0, 0, 1}}, veldkit::AGGREGATION_HEXAGON, 1000);
    const int64_t id = f.controller().addAggregation(hex.get());
    f.render();
    EXPECT_EQ(vztest::lastDrawInstanced().count, 12);
    veldkit::AggregationLayer* layer = layerOf(f, id);
    // Used only before the update. The test asks the layer for its bin again afterwards, since the
    // cell type changes.
    const veldkit::AggregationBin* before = layer->getBin();
    EXPECT_EQ(before->getType(), veldkit::AGGREGATION_HEXAGON);

    auto sq = vztest::aggInfo({{0, 0, 1}}, veldkit::AGGREGATION_SQUARE, 1000);
    ASSERT_EQ(f.controller().updateAggregation(id, sq.get()), id);
    EXPECT_EQ(layerOf(f, id), layer) << "the same layer";
    EXPECT_EQ(layer->getBin()->getType(), veldkit::AGGREGATION_SQUARE);
    EXPECT_EQ(layer->getBin()->getUnitCount(), 1u);
    f.render();
    // Half the 12 indices of the hexagon, so the template really was replaced and not just the
    // cells.
    EXPECT_EQ(vztest::lastDrawInstanced().count, 6);
    // A square covers the corners of its box, which a hexagon leaves free.
    const veldkit::AggregationUnit* cell = layer->findUnit(veldkit::latLngToWorld(0, 0));
    const veldkit::MapBounds b = cell->getBounds();
    // A twentieth of the width in from the corner is inside a square but outside a hexagon.
    const double inset = (b.maxX - b.minX) * 0.05;
    // Blue because the only cell has the highest intensity, hence ratio 1 and the upper class.
    EXPECT_TRUE(near(at(f, f.screenOf(b.minX + inset, b.minY + inset, 0)), 0, 0, 255));
}

// With animation the columns grow over the duration and frames keep coming until they are grown.
TEST(AggregationLayerDraw, ColumnsGrowAndTheCounterStops) {
    AggregationFixture f(256, 256, 0, 0, 11);
    // Growth in height shows as covered area only from the side, so the camera is tilted before
    // the basemap is captured.
    f.camera(45, 0);
    f.render();
    const std::vector<uint8_t> basemap = f.map.pixels();
    auto info = vztest::aggInfo({{0, 0, 1}}, veldkit::AGGREGATION_SQUARE, 1000, true);
    info->animate = true;
    // Each frame advances the animation by 20, so a duration of 100 is reached in frame 5.
    info->animateDuration = 100;
    const int64_t id = f.controller().addAggregation(info.get());
    veldkit::AggregationLayer* layer = layerOf(f, id);
    std::vector<int> covered;
    for (int frame = 1; frame <= 8; ++frame) {
        const mapengine::FrameResult r = f.render();
        // Frame 5 already draws the full height and asks for no successor, hence the strict
        // comparison.
        EXPECT_EQ(r.needsDisplay, frame < 5) << "frames keep coming while the columns grow, frame " << frame;
        // Frames 6 to 8 would give 120 to 160; the elapsed time must stop at 100.
        EXPECT_EQ(layer->getBin()->getAnimateElapsed(), std::min(frame * 20, 100));
        EXPECT_EQ(layer->isAnimating(), frame < 5);
        const std::vector<uint8_t> now = f.map.pixels();
        int n = 0;
        // A pixel counts as covered when any colour channel differs from the basemap.
        for (size_t i = 0; i < now.size(); i += 4)
            if (now[i] != basemap[i] || now[i + 1] != basemap[i + 1] || now[i + 2] != basemap[i + 2]) ++n;
        covered.push_back(n);
    }
    // The vector is indexed from 0, so covered[frame] belongs to the frame after the one named:
    // the last pair compares frames 4 and 5.
    for (int frame = 1; frame < 5; ++frame)
        EXPECT_LT(covered[frame - 1], covered[frame]) << "frame " << frame;
    // Entry 4 is frame 5, the first at full height, and the later frames must cover exactly as
    // much.
    for (int frame = 5; frame < 8; ++frame) EXPECT_EQ(covered[frame], covered[4]) << "frame " << frame + 1;
}

TEST(AggregationLayerDraw, HiddenOrOutsideZoomRangeOrWithoutCellsDrawsNothing) {
    const struct {
        bool visible;
        int minZoom, maxZoom;
        double size;
        const char* what;
    } cases[] = {{false, 3, 22, 1000, "hidden"},          {true, 12, 22, 1000, "zoom 11 below 12"},
                 {true, 3, 10, 1000, "zoom 11 above 10"}, {true, 3, 22, 0, "size 0"},
                 {true, 3, 22, -1000, "negative size"},   {true, 3, 22, 1000, "shown"}};
    for (const auto& c : cases) {
        AggregationFixture f(128, 128, 0, 0, 11);
        auto info = vztest::aggInfo({{0, 0, 1}}, veldkit::AGGREGATION_SQUARE, c.size);
        info->visibility = c.visible;
        info->minZoom = c.minZoom;
        info->maxZoom = c.maxZoom;
        // Even a zero or negative size is accepted and gets an id; such an overlay just draws
        // nothing.
        ASSERT_GT(f.controller().addAggregation(info.get()), 0) << c.what;
        vztest::glCounter().reset();
        // The label decides the expectation, so renaming the last case means changing this line
        // too.
        const bool shown = std::string(c.what) == "shown";
        EXPECT_EQ(f.render().drawn, shown) << c.what;
        EXPECT_EQ(vztest::glCounter().count("glDrawElementsInstanced"), shown ? 1 : 0) << c.what;
    }
}

TEST(AggregationLayerDraw, RemovingTheOverlayReleasesItsGLObjects) {
    AggregationFixture f(128, 128, 0, 0, 11);
    // A first frame creates what the map itself needs, so those objects are part of the baseline
    // and not put down to the overlay.
    f.render();
    const auto& live = vztest::glCounter();
    const size_t buffers = live.liveCount("buffer"), arrays = live.liveCount("vertexArray"),
                 textures = live.liveCount("texture"), programs = live.liveCount("program");
    auto info = vztest::aggInfo({{0, 0, 1}}, veldkit::AGGREGATION_HEXAGON, 1000, true);
    const int64_t id = f.controller().addAggregation(info.get());
    EXPECT_TRUE(f.render().drawn);
    // The three are the cell template, its indices and the instances.
    EXPECT_EQ(live.liveCount("buffer"), buffers + 3);
    EXPECT_EQ(live.liveCount("vertexArray"), arrays + 1);
    f.controller().removeAggregation(id);
    // The counts are read after one more frame, which leaves room for a release that happens only
    // while rendering.
    f.render();
    EXPECT_EQ(live.liveCount("buffer"), buffers);
    EXPECT_EQ(live.liveCount("vertexArray"), arrays);
    EXPECT_EQ(live.liveCount("texture"), textures);
    EXPECT_EQ(live.liveCount("program"), programs);
}

// Cells far narrower than a screen point at the deepest zoom drawn are widened to one point:
// 10^4 points a metre apart in 0.1 m cells make 10^4 cells when drawn to zoom 22, where each is
// some 4 points wide, and a few hundred when drawn only to zoom 15 (a point is about 4.8 m).
TEST(AggregationLayerDraw, CellsBelowAPointAtTheDeepestZoomAreWidenedToOne) {
    std::vector<AggPoint> pts;
    // 1e-5 degrees is about 1.1 m or 7.46 world units, so the 100 points of a side span some 738
    // units.
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) pts.push_back({i * 1e-5, j * 1e-5, 1});
    struct Case {
        int maxZoom;
        // At zoom 15 cells are 32 units wide, so 738 / 32 gives about 24 per side and some 576 in
        // all. The bounds leave room for where the grid happens to fall.
        size_t minCells, maxCells;
    };
    for (const Case& c : {Case{22, 10000, 10000}, Case{15, 100, 1000}}) {
        SCOPED_TRACE(c.maxZoom);
        AggregationFixture f(256, 256, 0, 0, 14);
        auto info = vztest::aggInfo(pts, veldkit::AGGREGATION_SQUARE, 0.1);
        // This limit decides the widening, not the camera's zoom 14; the cells are counted without
        // drawing a frame.
        info->maxZoom = c.maxZoom;
        const int64_t id = f.controller().addAggregation(info.get());
        veldkit::AggregationLayer* layer = layerOf(f, id);
        ASSERT_NE(layer, nullptr);
        const size_t cells = layer->getBin()->getUnitCount();
        EXPECT_GE(cells, c.minCells);
        EXPECT_LE(cells, c.maxCells);
        if (c.maxZoom == 15) {
            // The radius is half the side, so the full cell is 32 units: 32 * 0.1493 = 4.78 m, one
            // point at zoom 15.
            EXPECT_NEAR(2 * layer->getBin()->getRadius(), 32.0, 1e-9);
        }
    }
}
