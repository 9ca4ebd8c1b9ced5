// VisualContext::drawFrame and the engine's frame loop: the MapStatus a layer receives,
// the phases and their order, and what the basemap draws between them.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/MapEngine.h"
#include "kit/Projection.h"
#include "module/frame/MapUtils.h"
#include "support/probe_layer.h"

using veldkit::MapStatus;
using veldkit::vec2;
using vztest::DrawRecord;
using vztest::Pixel;
using vztest::ProbeLayer;
using vztest::VisFrame;

namespace {

const double kIdentityD[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kIdentityF[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void centreAt(int64_t id, double x, double y) {
    mapengine::CameraUpdate u;
    u.hasCenterX = u.hasCenterY = true;
    u.centerX = x;
    u.centerY = y;
    ASSERT_TRUE(mapengine::setCamera(id, u));
}

void tiltTo(int64_t id, double tilt, double rotate = 0) {
    mapengine::CameraUpdate u;
    u.hasTilt = u.hasRotate = true;
    u.tilt = tilt;
    u.rotate = rotate;
    ASSERT_TRUE(mapengine::setCamera(id, u));
}

MapWorld* worldOf(int64_t id) { return orbmap::MapContext::getContext(id)->getPWorld(); }

}  // namespace

TEST(FoundationFrame, ViewMatrixAddsTheCentreBack) {
    VisFrame f(300, 200);
    centreAt(f.id(), 100, 50);
    auto* probe = new ProbeLayer(8);
    f.container().addLayer(probe);
    ASSERT_TRUE(f.context().drawFrame(MAP_DRAW_AFTER_COASTLINE, kIdentityF, kIdentityD, 300, 200, 2.0f));
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, -50, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(probe->last.viewMatrix[i], expected[i]) << i;

    // A general D: columns 0-2 are D's, column 3 is D * (cx, -cy, 0, 1).
    const double D[16] = {0.5, 0.25, 0, 0, -0.25, 0.5, 0.1, 0, 0, 0, 1, 0.002, 7, -3, -400, 1};
    const float P[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, -1, 0, 0, -5, 0};
    ASSERT_TRUE(f.context().drawFrame(MAP_DRAW_AFTER_COASTLINE, P, D, 300, 200, 2.0f));
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(probe->last.viewMatrix[i], float(D[i])) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(probe->last.viewMatrix[12 + i], float(D[i] * 100 - D[4 + i] * 50 + D[12 + i])) << i;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(probe->last.projectionMatrix[i], P[i]) << i;
    EXPECT_EQ(probe->last.screenWidth, 300);
    EXPECT_EQ(probe->last.screenHeight, 200);
    EXPECT_FLOAT_EQ(probe->last.unitsPerPixel, 2.0f);
    EXPECT_EQ(probe->last.callbackType, MAP_DRAW_AFTER_COASTLINE);
    EXPECT_DOUBLE_EQ(probe->last.center.x, 100);
    EXPECT_DOUBLE_EQ(probe->last.center.y, 50);
}

// Far from the origin the view matrix must stay exact: a centre-relative vertex one unit
// east of the centre is one unit east on screen after the float matrix.
TEST(FoundationFrame, CentreRelativeDrawingKeepsPrecisionAtTheWorldsEdge) {
    VisFrame f(400, 400, 0, 0, 22);
    centreAt(f.id(), 268435000.25, 268000000.75);
    auto* probe = new ProbeLayer(12);
    f.container().addLayer(probe);
    f.render();
    const MapStatus& s = probe->last;
    MapWorld* world = worldOf(f.id());
    for (double dx : {0.0, 0.25, 1.0, 3.5}) {
        const MapVector2f engine = MapGetScreenCoordinate(world, s.center.x + dx, s.center.y - dx);
        const auto seen = vztest::projectThroughStatus(s, s.center.x + dx, s.center.y - dx);
        EXPECT_NEAR(seen[0], engine.x, 0.05) << dx;
        EXPECT_NEAR(seen[1], engine.y, 0.05) << dx;
    }
}

TEST(FoundationFrame, BoundingBoxOfPoints) {
    struct Row {
        std::vector<vec2> points;
        vec2 min, max;
    };
    const Row rows[] = {
        {{{10, 20}, {30, 5}, {25, 40}, {5, 35}}, {5, 5}, {30, 40}},
        {{{7, 7}}, {7, 7}, {7, 7}},
        // Map coordinates are never negative: the maximum starts at 0 and stays there.
        {{{-10, -20}, {-3, -4}}, {-10, -20}, {0, 0}},
        {{}, {2147483647.0, 2147483647.0}, {0, 0}},
    };
    for (const Row& r : rows) {
        vec2 mn{2147483647.0, 2147483647.0}, mx{0, 0};
        orbmap::MapUtils::GetRectBoundingBox(mn, mx, r.points.empty() ? nullptr : r.points.data(),
                                             int(r.points.size()));
        EXPECT_EQ(mn.x, r.min.x);
        EXPECT_EQ(mn.y, r.min.y);
        EXPECT_EQ(mx.x, r.max.x);
        EXPECT_EQ(mx.y, r.max.y);
    }
    const vec2 one{1, 1};
    vec2 mn{5, 5}, mx{6, 6};
    orbmap::MapUtils::GetRectBoundingBox(mn, mx, &one, 0);
    EXPECT_EQ(mn.x, 5);
    EXPECT_EQ(mx.x, 6);
}

TEST(FoundationFrame, CornersSpanTheVisiblePlane) {
    struct Row {
        double tilt, rotate;
    };
    for (const Row& r : {Row{0, 0}, Row{0, 30}, Row{45, 0}, Row{60, 30}}) {
        SCOPED_TRACE("tilt " + std::to_string(r.tilt) + " rotate " + std::to_string(r.rotate));
        VisFrame f(500, 1000, 40, -74, 12);
        tiltTo(f.id(), r.tilt, r.rotate);
        auto* probe = new ProbeLayer(4);
        f.container().addLayer(probe);
        f.render();
        const MapStatus& s = probe->last;
        MapWorld* world = worldOf(f.id());
        const float sight = MapSightGetOnScreenHeight(world);
        const float top = float(1000 - int(sight));
        EXPECT_EQ(top == 0, r.tilt == 0);
        EXPECT_EQ(top > 100, r.tilt == 60);
        const MapVector2d tl = MapGetWorldCoordinate(world, 0, top),
                          tr = MapGetWorldCoordinate(world, 500, top);
        const MapVector2d br = MapGetWorldCoordinate(world, 500, 1000),
                          bl = MapGetWorldCoordinate(world, 0, 1000);
        EXPECT_DOUBLE_EQ(s.topLeft.x, tl.x);
        EXPECT_DOUBLE_EQ(s.topLeft.y, tl.y);
        EXPECT_DOUBLE_EQ(s.topRight.x, tr.x);
        EXPECT_DOUBLE_EQ(s.topRight.y, tr.y);
        EXPECT_DOUBLE_EQ(s.bottomRight.x, br.x);
        EXPECT_DOUBLE_EQ(s.bottomRight.y, br.y);
        EXPECT_DOUBLE_EQ(s.bottomLeft.x, bl.x);
        EXPECT_DOUBLE_EQ(s.bottomLeft.y, bl.y);
        EXPECT_DOUBLE_EQ(s.bounds.minX, std::min({tl.x, tr.x, br.x, bl.x}));
        EXPECT_DOUBLE_EQ(s.bounds.minY, std::min({tl.y, tr.y, br.y, bl.y}));
        EXPECT_DOUBLE_EQ(s.bounds.maxX, std::max({tl.x, tr.x, br.x, bl.x}));
        EXPECT_DOUBLE_EQ(s.bounds.maxY, std::max({tl.y, tr.y, br.y, bl.y}));
        // The centre lies inside, and under tilt the far edge is wider than the near one.
        EXPECT_LT(s.bounds.minX, s.center.x);
        EXPECT_GT(s.bounds.maxX, s.center.x);
        EXPECT_LT(s.bounds.minY, s.center.y);
        EXPECT_GT(s.bounds.maxY, s.center.y);
        if (r.tilt > 0 && r.rotate == 0) {
            EXPECT_GT(tr.x - tl.x, br.x - bl.x + 1);
        }
        EXPECT_TRUE(probe->hadListener);
        EXPECT_EQ(s.screenHeight, 1000);
        EXPECT_GT(s.lastUpdateTime, 0);
        EXPECT_DOUBLE_EQ(s.lastUpdateTime,
                         double(orbmap::MapContext::getContext(f.id())->getLastUpdateTime()));
    }
}

// The frame's listener converts as the engine does while the frame lasts.
TEST(FoundationFrame, ListenerConvertsBetweenPixelsAndMapPoints) {
    VisFrame f(400, 300, 35.68, 139.76, 13);
    tiltTo(f.id(), 30, 15);
    auto* probe = new ProbeLayer(10);
    vec2 map{}, pixel{};
    probe->onDraw = [&](ProbeLayer*, const MapStatus* s) {
        map = s->listener->mapPointForPixel(120.25, 210.5);
        pixel = s->listener->pixelForMapPoint(map.x, map.y);
    };
    f.container().addLayer(probe);
    f.render();
    const MapVector2d expected = mapengine::screenToWorld(f.id(), 120.25, 210.5);
    EXPECT_DOUBLE_EQ(map.x, expected.x);
    EXPECT_DOUBLE_EQ(map.y, expected.y);
    EXPECT_NEAR(pixel.x, 120.25, 0.01);
    EXPECT_NEAR(pixel.y, 210.5, 0.01);
}

TEST(FoundationFrame, PhasesRunInOrderAndLayersInZOrder) {
    VisFrame f(200, 200);
    std::vector<DrawRecord> record;
    struct Placement {
        int level, z, tag;
    };
    const Placement placements[] = {{12, 0, 1}, {4, 2, 2}, {8, 1, 3}, {4, -1, 4},
                                    {10, 0, 5}, {8, 1, 6}, {8, 0, 7}, {6, 0, 8}};
    for (const Placement& s : placements) {
        auto* p = new ProbeLayer(s.level, s.z, s.tag);
        p->record = &record;
        f.container().addLayer(p);
    }
    const mapengine::FrameResult r = f.render();
    EXPECT_TRUE(r.drawn);
    std::vector<int> tags, phases;
    for (auto& d : record) tags.push_back(d.tag), phases.push_back(d.phase);
    // Level 6 is not a phase of the engine: held, never drawn.
    EXPECT_EQ(tags, (std::vector<int>{4, 2, 7, 3, 6, 5, 1}));
    EXPECT_EQ(phases, (std::vector<int>{4, 4, 8, 8, 8, 10, 12}));
}

TEST(FoundationFrame, PhaseWithoutLayersDrawsNothingAndReturnsFalse) {
    VisFrame f(100, 100);
    auto* probe = new ProbeLayer(10);
    f.container().addLayer(probe);
    for (MapDrawCallBackType phase : {MAP_DRAW_AFTER_LAND, MAP_DRAW_AFTER_COASTLINE, MAP_DRAW_TOP})
        EXPECT_FALSE(f.context().drawFrame(phase, kIdentityF, kIdentityD, 100, 100, 1));
    EXPECT_EQ(probe->drawCount, 0);
    EXPECT_TRUE(f.context().drawFrame(MAP_DRAW_AFTER_GRATICULE, kIdentityF, kIdentityD, 100, 100, 1));
    probe->result = false;
    EXPECT_FALSE(f.context().drawFrame(MAP_DRAW_AFTER_GRATICULE, kIdentityF, kIdentityD, 100, 100, 1));
    EXPECT_FALSE(f.render().drawn);
    EXPECT_EQ(probe->drawCount, 3);
    EXPECT_FALSE(f.context().drawFrame(MAP_DRAW_AFTER_GRATICULE, nullptr, kIdentityD, 100, 100, 1));
}

TEST(FoundationFrame, LostMapDrawsNothing) {
    VisFrame f(100, 100);
    auto* probe = new ProbeLayer(8);
    f.container().addLayer(probe);
    EXPECT_TRUE(f.render().drawn);
    ASSERT_TRUE(mapengine::loseMap(f.id()));
    EXPECT_FALSE(f.context().drawFrame(MAP_DRAW_AFTER_COASTLINE, kIdentityF, kIdentityD, 100, 100, 1));
    // The engine still calls the callback it holds; the frame finds no map and draws nothing.
    const mapengine::FrameResult r = f.render();
    EXPECT_FALSE(r.drawn);
    EXPECT_FALSE(r.needsDisplay);
    EXPECT_EQ(probe->drawCount, 1);
}

// Without an engine map at registration no callback is registered; the context still draws
// through drawFrame once the engine knows the map.
TEST(FoundationFrame, RegistrationNeedsTheEngineMap) {
    vztest::TestMap map(64, 64);
    auto lost = orbmap::VisualContext::create(map.id() + 1000);
    lost->prepareRenderCallback();  // no engine map: nothing happens
    lost->clearRenderCallback();
    EXPECT_FALSE(lost->drawFrame(MAP_DRAW_TOP, kIdentityF, kIdentityD, 64, 64, 1));

    auto ctx = orbmap::VisualContext::create(map.id());
    auto* probe = new ProbeLayer(12);
    ctx->addLayer(probe);
    EXPECT_FALSE(mapengine::renderFrame(map.id()).drawn);
    ctx->prepareRenderCallback();
    EXPECT_TRUE(mapengine::renderFrame(map.id()).drawn);
    ctx->clearRenderCallback();
    EXPECT_FALSE(mapengine::renderFrame(map.id()).drawn);
    EXPECT_EQ(probe->drawCount, 1);
    // A context made without shared ownership cannot hand itself to the engine.
    orbmap::VisualContext plain(map.id());
    EXPECT_THROW(plain.prepareRenderCallback(), std::bad_weak_ptr);
}

// No overlay animates, so a frame asks for no further frame.
TEST(FoundationFrame, NoRedrawRequestWithoutAnimation) {
    VisFrame f(100, 100);
    auto* probe = new ProbeLayer(8);
    f.container().addLayer(probe);
    EXPECT_FALSE(f.context().isNeedAnimate());
    const mapengine::FrameResult r = f.render();
    EXPECT_TRUE(r.drawn);
    EXPECT_FALSE(r.needsDisplay);
    EXPECT_FALSE(mapengine::isDisplayRequested(f.id()));
}

// Script called from a layer may move the camera mid-frame: the later phases must still
// draw with matrices and a centre that belong together.
TEST(FoundationFrame, CameraMovedDuringAFrameKeepsLaterPhasesConsistent) {
    VisFrame f(300, 300, 10, 10, 8);
    auto* mover = new ProbeLayer(4);
    mover->onDraw = [&](ProbeLayer*, const MapStatus*) {
        mapengine::CameraUpdate u;
        u.hasLat = u.hasLng = true;
        u.lat = 11;
        u.lng = 12;
        mapengine::setCamera(f.id(), u);
    };
    auto* late = new ProbeLayer(12);
    f.container().addLayer(mover);
    f.container().addLayer(late);
    f.render();
    const MapStatus& s = late->last;
    const vec2 moved = veldkit::latLngToWorld(11, 12);
    EXPECT_NEAR(s.center.x, moved.x, 1e-6);
    const auto c = vztest::projectThroughStatus(s, s.center.x, s.center.y);
    EXPECT_NEAR(c[0], 150, 0.5);
    EXPECT_NEAR(c[1], 150, 0.5);
}

namespace {

// A map whose basemap has one coastline along latitude 2.5 and, at this zoom, a graticule
// line along the equator, both across the screen.
struct BasemapFrame : VisFrame {
    BasemapFrame() : VisFrame(200, 200, 1.25, 0, 6) {
        mapengine::Basemap b;
        b.background = 0xFFFFFFFF;
        b.lineColor = 0xFF0000FF;
        b.graticuleColor = 0xFF00FF00;  // opaque, so an uncovered line shows it exactly
        b.lines = {{-5, 2.5, 5, 2.5}};
        mapengine::setBasemap(id(), b);
    }
    // Colours seen down the screen column through a world point, 4 pixels either side of it.
    std::vector<Pixel> columnAt(vec2 world) const {
        const MapVector2f at = mapengine::worldToScreen(id(), world.x, world.y);
        std::vector<Pixel> out;
        for (int y = int(at.y) - 4; y <= int(at.y) + 4; ++y) out.push_back(pixel(int(at.x), y));
        return out;
    }
};

bool contains(const std::vector<Pixel>& v, const Pixel& p) {
    return std::find(v.begin(), v.end(), p) != v.end();
}

ProbeLayer* quadAt(int phase, vec2 world, Pixel color) {
    auto* p = new ProbeLayer(phase);
    p->paintQuad = true;
    p->quadCenter = world;
    p->quadHalfPixels = 6;
    p->quadColor = color;
    return p;
}

}  // namespace

// Coastlines are drawn before phase 8 and the graticule before phase 10: each covers the
// quads of the phases before it and none of the phases after.
TEST(FoundationFrame, BasemapContentLiesBetweenPhases) {
    struct Row {
        int phase;
        bool coastlineOver, graticuleOver;
    };
    const Pixel quad{250, 120, 0, 255}, coast{0, 0, 255, 255}, grid{0, 255, 0, 255};
    const vec2 onCoast = veldkit::latLngToWorld(2.5, 1), onEquator = veldkit::latLngToWorld(0, 1);
    for (const Row& r :
         {Row{4, true, true}, Row{8, false, true}, Row{10, false, false}, Row{12, false, false}}) {
        SCOPED_TRACE("phase " + std::to_string(r.phase));
        BasemapFrame f;
        f.render();
        ASSERT_TRUE(contains(f.columnAt(onCoast), coast));
        ASSERT_TRUE(contains(f.columnAt(onEquator), grid));
        f.container().addLayer(quadAt(r.phase, onCoast, quad));
        f.container().addLayer(quadAt(r.phase, onEquator, quad));
        f.render();
        const std::vector<Pixel> c = f.columnAt(onCoast), e = f.columnAt(onEquator);
        EXPECT_TRUE(contains(c, quad));
        EXPECT_TRUE(contains(e, quad));
        EXPECT_EQ(contains(c, coast), r.coastlineOver);
        EXPECT_EQ(contains(e, grid), r.graticuleOver);
    }
}

// Land is filled before phase 4, so even the first phase draws over it.
TEST(FoundationFrame, Phase4DrawsOverLand) {
    VisFrame f(200, 200, 0, 0, 6);
    mapengine::Basemap b;
    b.background = 0xFFFFFFFF;
    b.landColor = 0xFF336633;
    b.lineColor = 0x00000000;
    b.graticule = false;
    b.lines = {{-10, -10, 10, -10, 10, 10, -10, 10, -10, -10}};
    mapengine::setBasemap(f.id(), b);
    f.render();
    EXPECT_EQ(f.pixel(100, 100), (Pixel{0x33, 0x66, 0x33, 255}));
    auto* probe = new ProbeLayer(4);
    probe->paintQuad = true;
    probe->quadCenter = veldkit::latLngToWorld(0, 0);
    probe->quadColor = {1, 2, 3, 255};
    f.container().addLayer(probe);
    f.render();
    EXPECT_EQ(f.pixel(100, 100), (Pixel{1, 2, 3, 255}));
}

// Overlapping opaque quads in one phase: the higher z-index is on top whatever the order of adding.
TEST(FoundationFrame, HigherZIndexPaintsOnTop) {
    struct Row {
        int zFirst, zSecond;
        bool secondOnTop;
    };
    for (const Row& r : {Row{0, 1, true}, Row{1, 0, false}, Row{3, 3, true}}) {
        VisFrame f(100, 100, 0, 0, 5);
        const Pixel a{200, 0, 0, 255}, b{0, 0, 200, 255};
        // Phase 10 comes after the graticule, which crosses the centre at this zoom.
        auto* first = new ProbeLayer(10, r.zFirst);
        auto* second = new ProbeLayer(10, r.zSecond);
        const MapVector2d centre = GLMapGetCenterMapPoint(worldOf(f.id()));
        for (auto* p : {first, second}) {
            p->paintQuad = true;
            p->quadCenter = {centre.x, centre.y};
            p->quadHalfPixels = 10;
        }
        first->quadColor = {200, 0, 0, 255};
        second->quadColor = {0, 0, 200, 255};
        f.container().addLayer(first);
        f.container().addLayer(second);
        f.render();
        EXPECT_EQ(f.pixel(50, 50), r.secondOnTop ? b : a) << r.zFirst << " " << r.zSecond;
        // Phase beats z-index: a phase-12 layer with a low z covers both.
        auto* top = new ProbeLayer(12, -100);
        top->paintQuad = true;
        top->quadCenter = first->quadCenter;
        top->quadColor = {9, 9, 9, 255};
        f.container().addLayer(top);
        f.render();
        EXPECT_EQ(f.pixel(50, 50), (Pixel{9, 9, 9, 255}));
    }
}

// Script called from a layer may destroy the context (and the map) in the middle of a frame:
// the frame finishes without touching what was released, and the layers die with the context
// once the callback returns.
TEST(FoundationFrame, ContextDestroyedInsideItsOwnFrame) {
    struct Row {
        bool destroyMap;
    };
    for (const Row& r : {Row{false}, Row{true}}) {
        SCOPED_TRACE(r.destroyMap ? "map destroyed too" : "context only");
        VisFrame f(100, 100);
        int destroyed = 0;
        auto* killer = new ProbeLayer(8, 0, 1);
        auto* sameFrame = new ProbeLayer(8, 1, 2);
        auto* laterPhase = new ProbeLayer(12, 0, 3);
        std::vector<DrawRecord> record;
        for (ProbeLayer* p : {killer, sameFrame, laterPhase}) {
            p->destroyed = &destroyed;
            p->record = &record;
            f.container().addLayer(p);
        }
        std::weak_ptr<orbmap::VisualContext> weak = f.vis;
        killer->onDraw = [&](ProbeLayer*, const MapStatus*) {
            f.vis->clearRenderCallback();
            f.vis.reset();
            if (r.destroyMap) mapengine::destroyMap(f.id());
            EXPECT_EQ(destroyed, 0);
        };
        f.render();
        EXPECT_TRUE(weak.expired());
        EXPECT_EQ(destroyed, 3);
        // The rest of the phase still drew; the later phase had no callback any more.
        ASSERT_EQ(record.size(), 2u);
        EXPECT_EQ(record[1].tag, 2);
    }
}

// The top corners come from the truncated sight height, not a rounded one.
TEST(FoundationFrame, TopCornersUseTheTruncatedSightHeight) {
    VisFrame f(500, 1000, 20, 20, 10);
    auto* probe = new ProbeLayer(12);
    f.container().addLayer(probe);
    MapWorld* world = worldOf(f.id());
    // A tilt at which the sight height has a fraction of at least one half.
    double tilt = 40;
    float sight = 0;
    for (; tilt < 66; tilt += 0.37) {
        tiltTo(f.id(), tilt);
        sight = MapSightGetOnScreenHeight(world);
        if (sight - std::floor(sight) >= 0.55f && sight < 1000) break;
    }
    ASSERT_LT(tilt, 66);
    f.render();
    const float truncated = float(1000 - int(sight)), rounded = float(1000 - int(std::lround(sight)));
    ASSERT_NE(truncated, rounded);
    const MapVector2d t = MapGetWorldCoordinate(world, 0, truncated),
                      r = MapGetWorldCoordinate(world, 0, rounded);
    ASSERT_NE(t.y, r.y);
    EXPECT_DOUBLE_EQ(probe->last.topLeft.x, t.x);
    EXPECT_DOUBLE_EQ(probe->last.topLeft.y, t.y);
}

// A layer may leave any GL state behind; the basemap drawn after it sets its own.
TEST(FoundationFrame, BasemapIsDrawnWhateverStateALayerLeaves) {
    BasemapFrame f;
    mapengine::Basemap b;
    b.background = 0xFFFFFFFF;
    b.lineColor = 0xFF0000FF;
    b.landColor = 0xFF808080;
    b.graticuleColor = 0xFF00FF00;
    b.lines = {{-5, 2.5, 5, 2.5}, {-3, -1, -1, -1, -1, 3, -3, 3, -3, -1}};
    mapengine::setBasemap(f.id(), b);
    f.render();
    const std::vector<uint8_t> clean = f.map.pixels();
    const vec2 onCoast = veldkit::latLngToWorld(2.5, 1);
    ASSERT_TRUE(contains(f.columnAt(onCoast), (Pixel{0, 0, 255, 255})));
    auto* messy = new ProbeLayer(4);
    messy->onDraw = [](ProbeLayer*, const MapStatus*) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_NEVER);
        glDepthMask(GL_FALSE);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT_AND_BACK);
        glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
        glStencilMask(0);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        glBlendFunc(GL_ZERO, GL_ONE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(0);
        glActiveTexture(GL_TEXTURE3);
    };
    auto* messyLate = new ProbeLayer(12);
    messyLate->onDraw = messy->onDraw;
    f.container().addLayer(messy);
    f.container().addLayer(messyLate);
    f.render();
    f.render();  // and the next frame starts from what phase 12 left
    const std::vector<uint8_t> after = f.map.pixels();
    size_t differing = 0;
    for (size_t i = 0; i < clean.size(); ++i) differing += clean[i] != after[i];
    EXPECT_EQ(differing, 0u);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LESS);
    glActiveTexture(GL_TEXTURE0);
}

TEST(FoundationFrame, GLErrorsAreReportedWithThePhaseThatRaisedThem) {
    VisFrame f(100, 100);
    auto* clean = new ProbeLayer(8, 0, 1);
    clean->paintQuad = true;
    auto* faulty = new ProbeLayer(12, 0, 2);
    // Not a capability of GL ES: GL_INVALID_ENUM.
    faulty->onDraw = [](ProbeLayer*, const veldkit::MapStatus*) {
        glEnable(0x0DE1 /* desktop GL_TEXTURE_2D */);
    };
    f.container().addLayer(clean);
    f.container().addLayer(faulty);
    const mapengine::FrameResult r = f.render();
    ASSERT_EQ(r.glErrors.size(), 1u);
    EXPECT_EQ(r.glErrors[0].first, 12);
    EXPECT_EQ(r.glErrors[0].second, unsigned(GL_INVALID_ENUM));
    // Errors are the frame's own: the next frame starts clean.
    faulty->onDraw = nullptr;
    EXPECT_TRUE(f.render().glErrors.empty());
}
