// The engine's camera against the matrices the library draws with: what a layer projects
// through a frame's MapStatus must land where the engine says the point is.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/MapEngine.h"
#include "kit/Projection.h"
#include "support/probe_layer.h"

using vztest::ProbeLayer;
using vztest::VisFrame;

namespace {

struct CameraCase {
    double zoom, rotate, tilt;
};

std::string name(const CameraCase& c) {
    return "zoom " + std::to_string(c.zoom) + " rotate " + std::to_string(c.rotate) + " tilt " +
           std::to_string(c.tilt);
}

std::vector<CameraCase> cameraTable() {
    std::vector<CameraCase> out;
    for (double z : {3.0, 11.0, 18.0})
        for (double r : {0.0, 30.0})
            for (double t : {0.0, 45.0}) out.push_back({z, r, t});
    return out;
}

MapWorld* worldOf(int64_t id) { return orbmap::MapContext::getContext(id)->getPWorld(); }

void setCamera(int64_t id, const CameraCase& c) {
    mapengine::CameraUpdate u;
    u.hasZoom = u.hasRotate = u.hasTilt = true;
    u.zoom = c.zoom;
    u.rotate = c.rotate;
    u.tilt = c.tilt;
    ASSERT_TRUE(mapengine::setCamera(id, u));
}

// Eye-space distance of a world point, through the engine's double view matrix.
double eyeDistance(int64_t id, double x, double y) {
    mapengine::Matrices m;
    mapengine::getMatrices(id, &m);
    double e[3];
    for (int r = 0; r < 3; ++r) e[r] = m.view[r] * x + m.view[4 + r] * -y + m.view[12 + r];
    return std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
}

}  // namespace

TEST(FoundationCamera, FrameMatricesAgreeWithEngineConversions) {
    VisFrame f(800, 600, 48.85, 2.35, 11);
    auto* probe = new ProbeLayer(12);
    f.container().addLayer(probe);
    MapWorld* world = worldOf(f.id());
    for (const CameraCase& c : cameraTable()) {
        SCOPED_TRACE(name(c));
        setCamera(f.id(), c);
        const int before = probe->drawCount;
        f.render();
        ASSERT_EQ(probe->drawCount, before + 1);
        const veldkit::MapStatus& s = probe->last;
        const float sight = MapSightGetOnScreenHeight(world);
        const float top = 600 - sight;
        // Screen points on the visible plane, from the centre out to its far corners.
        const float pts[][2] = {{400, 300},     {400, 590},    {10, 590},
                                {790, 590},     {20, top + 8}, {780, top + 8},
                                {400, top + 3}, {230, 410},    {610, 170 > top ? 170 : top + 50}};
        for (const auto& sp : pts) {
            SCOPED_TRACE("screen " + std::to_string(sp[0]) + "," + std::to_string(sp[1]));
            const MapVector2d w = MapGetWorldCoordinate(world, sp[0], sp[1]);
            const MapVector2f back = MapGetScreenCoordinate(world, w.x, w.y);
            EXPECT_NEAR(back.x, sp[0], 0.05);
            EXPECT_NEAR(back.y, sp[1], 0.05);
            const auto seen = vztest::projectThroughStatus(s, w.x, w.y);
            EXPECT_NEAR(seen[0], back.x, 1.0);
            EXPECT_NEAR(seen[1], back.y, 1.0);
        }
        // The world point half a screen east of the centre, projected both ways.
        const double upp = s.unitsPerPixel;
        for (const veldkit::vec2 off :
             {veldkit::vec2{0, 0}, veldkit::vec2{150 * upp, 0}, veldkit::vec2{-90 * upp, 60 * upp},
              veldkit::vec2{33 * upp, -41 * upp}}) {
            const double wx = s.center.x + off.x, wy = s.center.y + off.y;
            const MapVector2f engine = MapGetScreenCoordinate(world, wx, wy);
            const auto seen = vztest::projectThroughStatus(s, wx, wy);
            EXPECT_NEAR(seen[0], engine.x, 1.0);
            EXPECT_NEAR(seen[1], engine.y, 1.0);
            const MapVector2d round = MapGetWorldCoordinate(world, engine.x, engine.y);
            // Back on the plane to within a small part of a pixel's footprint.
            EXPECT_NEAR(round.x, wx, 0.1 * upp);
            EXPECT_NEAR(round.y, wy, 0.1 * upp);
        }
        // The frame's centre is the screen centre.
        const MapVector2f c0 = MapGetScreenCoordinate(world, s.center.x, s.center.y);
        EXPECT_NEAR(c0.x, 400, 0.01);
        EXPECT_NEAR(c0.y, 300, 0.01);
        EXPECT_FLOAT_EQ(s.scaleLevel, float(c.zoom));
        EXPECT_EQ(s.intScaleLevel, int(c.zoom));
        EXPECT_FLOAT_EQ(s.rotate, float(c.rotate));
        EXPECT_FLOAT_EQ(s.skew, float(c.tilt));
        EXPECT_FLOAT_EQ(s.unitsPerPixel, float(std::pow(2.0, 20 - c.zoom)));
    }
}

// Rotation is the camera's heading, clockwise from north: at 90 degrees east is up.
TEST(FoundationCamera, RotationIsAHeadingClockwiseFromNorth) {
    VisFrame f(400, 400, 0, 0, 5);
    MapWorld* world = worldOf(f.id());
    const MapVector2d c = GLMapGetCenterMapPoint(world);
    const double upp = std::pow(2.0, 15);
    struct Row {
        double rotate;
        float northX, northY, eastX, eastY;
    };
    const Row rows[] = {{0, 200, 100, 300, 200},
                        {90, 100, 200, 200, 100},
                        {180, 200, 300, 100, 200},
                        {-90, 300, 200, 200, 300}};
    for (const Row& r : rows) {
        SCOPED_TRACE("rotate " + std::to_string(r.rotate));
        setCamera(f.id(), {5, r.rotate, 0});
        const MapVector2f north = MapGetScreenCoordinate(world, c.x, c.y - 100 * upp);
        const MapVector2f east = MapGetScreenCoordinate(world, c.x + 100 * upp, c.y);
        EXPECT_NEAR(north.x, r.northX, 0.01);
        EXPECT_NEAR(north.y, r.northY, 0.01);
        EXPECT_NEAR(east.x, r.eastX, 0.01);
        EXPECT_NEAR(east.y, r.eastY, 0.01);
    }
    setCamera(f.id(), {5, 0, 40});
    // Tilted, north goes away: a point as far north as south is is nearer the centre on screen.
    const MapVector2f n = MapGetScreenCoordinate(world, c.x, c.y - 100 * upp);
    const MapVector2f s = MapGetScreenCoordinate(world, c.x, c.y + 100 * upp);
    EXPECT_LT(n.y, 200);
    EXPECT_GT(s.y, 200);
    EXPECT_LT(200 - n.y, s.y - 200);
}

TEST(FoundationCamera, SightHeightShrinksUnderTiltAndEndsWhereTheSkyBegins) {
    vztest::TestMap map(800, 600, 30, 10, 9);
    MapWorld* world = worldOf(map.id());
    struct Row {
        double tilt;
        float minSight, maxSight;
    };
    const Row rows[] = {{0, 600, 600}, {20, 600, 600}, {45, 540, 599}, {60, 440, 500}, {70, 380, 440}};
    float previous = 601;
    for (const Row& r : rows) {
        SCOPED_TRACE("tilt " + std::to_string(r.tilt));
        setCamera(map.id(), {9, 0, r.tilt});
        const float sight = MapSightGetOnScreenHeight(world);
        EXPECT_GE(sight, r.minSight);
        EXPECT_LE(sight, r.maxSight);
        EXPECT_LE(sight, previous);
        previous = sight;
        if (sight < 600) {
            // The top of the visible plane is 1.5 camera-centre distances from the eye.
            const MapVector2d edge = MapGetWorldCoordinate(world, 400, 600 - sight);
            const MapVector2d centre = GLMapGetCenterMapPoint(world);
            const double d = eyeDistance(map.id(), centre.x, centre.y);
            EXPECT_NEAR(eyeDistance(map.id(), edge.x, edge.y) / d, 1.5, 1e-3);
        }
    }
}

TEST(FoundationCamera, LastUpdateTimeMovesWithTheCamera) {
    vztest::TestMap map(200, 200, 0, 0, 4);
    auto ctx = orbmap::MapContext::getContext(map.id());
    ASSERT_TRUE(ctx);
    int64_t t = ctx->getLastUpdateTime();
    const CameraCase moves[] = {{5, 0, 0}, {5, 10, 0}, {5, 10, 30}};
    for (const CameraCase& c : moves) {
        setCamera(map.id(), c);
        const int64_t now = ctx->getLastUpdateTime();
        EXPECT_GT(now, t) << name(c);
        t = now;
    }
    mapengine::CameraUpdate pan;
    pan.hasLat = true;
    pan.lat = 12;
    mapengine::setCamera(map.id(), pan);
    EXPECT_GT(ctx->getLastUpdateTime(), t);
    // A frame alone does not change it.
    t = ctx->getLastUpdateTime();
    mapengine::renderFrame(map.id());
    EXPECT_EQ(ctx->getLastUpdateTime(), t);
}

// A quad drawn by a layer at a world point shows up at the engine's screen point of it.
TEST(FoundationCamera, QuadAtAWorldPointIsDrawnWhereTheEngineSaysItIs) {
    const veldkit::vec2 eiffel = veldkit::latLngToWorld(48.8584, 2.2945);
    for (const CameraCase& c : cameraTable()) {
        SCOPED_TRACE(name(c));
        VisFrame f(400, 300, 48.8566, 2.3522, c.zoom);
        setCamera(f.id(), c);
        auto* probe = new ProbeLayer(12);
        // The point sits well off the centre so that a wrong centre or a wrong sign shows.
        MapWorld* world = worldOf(f.id());
        const MapVector2d target = MapGetWorldCoordinate(world, 130, 220);
        probe->quadCenter = c.zoom < 12 ? eiffel : veldkit::vec2{target.x, target.y};
        probe->paintQuad = true;
        probe->quadHalfPixels = 3;
        probe->quadColor = {250, 10, 200, 255};
        f.container().addLayer(probe);
        f.render();
        const MapVector2f at = mapengine::worldToScreen(f.id(), probe->quadCenter.x, probe->quadCenter.y);
        ASSERT_GT(at.x, 5);
        ASSERT_LT(at.x, 395);
        const vztest::Pixel p = f.pixel(int(at.x), int(at.y));
        EXPECT_EQ(p, (vztest::Pixel{250, 10, 200, 255})) << "at " << at.x << "," << at.y;
        // Only there: a few pixels beside it is still the basemap.
        for (const auto& d : {std::array<int, 2>{9, 0}, {-9, 0}, {0, 9}, {0, -9}}) {
            const vztest::Pixel q = f.pixel(int(at.x) + d[0], int(at.y) + d[1]);
            EXPECT_NE(q, (vztest::Pixel{250, 10, 200, 255})) << "beside at " << d[0] << "," << d[1];
        }
    }
}
