// Arcs and trails draw only what may show: ViewCull against points projected one by one under
// tilts and rotations, and the layers with arcs or tracks across the view's edges or out of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "arcline_fixture.h"
#include "module/frame/ViewCull.h"
#include "support/gl_counter.h"
#include "support/probe_layer.h"
#include "trail_fixture.h"

namespace {

using veldkit::vec3;

// The frame's status for a camera, as a layer receives it.
veldkit::MapStatus statusFor(double tilt, double rotate) {
    vztest::VisFrame f(160, 120, 30, 20, 6);
    mapengine::CameraUpdate u;
    u.hasTilt = u.hasRotate = true;
    u.tilt = tilt;
    u.rotate = rotate;
    mapengine::setCamera(f.id(), u);
    auto* probe = new vztest::ProbeLayer(12);
    f.container().addLayer(probe);
    f.render();
    return probe->last;
}

// Whether the point lands inside the view volume (widened by margin on the four sides).
bool onScreen(const veldkit::MapStatus& s, const vec3& p, double margin) {
    const double local[4] = {p.x - s.center.x, -(p.y - s.center.y), p.z, 1};
    double eye[4] = {}, clip[4] = {};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) eye[r] += double(s.viewMatrix[k * 4 + r]) * local[k];
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) clip[r] += double(s.projectionMatrix[k * 4 + r]) * eye[k];
    const double w = clip[3], lim = (1 + margin) * w;
    return w > 0 && std::fabs(clip[0]) <= lim && std::fabs(clip[1]) <= lim && std::fabs(clip[2]) <= w;
}

uint64_t next(uint64_t& state) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 11;
}

}  // namespace

TEST(ViewCull, NeverRejectsABoxWithAPointInView) {
    const double cameras[][2] = {{0, 0}, {0, 35}, {40, 0}, {55, 120}, {60, 300}};
    const double margin = 0.05;
    for (const auto& cam : cameras) {
        SCOPED_TRACE(testing::Message() << "tilt " << cam[0] << " rotate " << cam[1]);
        const veldkit::MapStatus s = statusFor(cam[0], cam[1]);
        const veldkit::ViewCull view(s, margin);
        // Boxes round the view, from a few pixels to many views across, some standing up.
        const double span = 2.0 * std::max(s.bounds.maxX - s.bounds.minX, s.bounds.maxY - s.bounds.minY);
        uint64_t state = 7;
        int rejected = 0, kept = 0;
        for (int b = 0; b < 3000; ++b) {
            auto unit = [&] { return double(next(state) % 1000000) / 1e6; };
            const double size = span * std::pow(10.0, -3 + 3.5 * unit());
            const double x = s.center.x + (unit() - 0.5) * 3 * span,
                         y = s.center.y + (unit() - 0.5) * 3 * span;
            const double h = unit() < 0.3 ? size * unit() : 0;
            const vec3 lo{x, y, 0}, hi{x + size, y + size * unit(), h};
            bool seen = false;
            for (int i = 0; i <= 8 && !seen; ++i)
                for (int j = 0; j <= 8 && !seen; ++j)
                    for (int k = 0; k <= 2 && !seen; ++k)
                        seen = onScreen(s,
                                        {lo.x + (hi.x - lo.x) * i / 8, lo.y + (hi.y - lo.y) * j / 8,
                                         lo.z + (hi.z - lo.z) * k / 2},
                                        margin);
            const bool may = view.mayShow(lo, hi);
            if (seen) {
                EXPECT_TRUE(may) << "box " << b << " has a point in view";
            }
            (may ? kept : rejected)++;
        }
        EXPECT_GT(rejected, 300) << "boxes far out of view are rejected";
        EXPECT_GT(kept, 100);
    }
}

TEST(ArcTrailCull, AcrossTheEdgesDrawnOutOfViewCostsNothing) {
    struct Case {
        double tilt;
        bool raised;
    };
    for (const Case c : {Case{0, false}, Case{50, false}, Case{50, true}}) {
        SCOPED_TRACE(testing::Message() << "tilt " << c.tilt << (c.raised ? " raised" : ""));
        vztest::ArcLineFixture f(160, 120, 30, 20, 6, c.tilt);
        // Both ends well outside the view, each arc crossing it: one east-west, one north-south.
        auto d = vztest::arcData({{30.2, 12, 29.8, 28, 10}, {22, 19.8, 38, 20.2, 10}});
        d->draw3D = c.raised;
        f.controller().addArcLine(d.get(), nullptr);
        vztest::glWork().reset(160, 120);
        EXPECT_TRUE(f.render().drawn);
        EXPECT_GT(vztest::glWork().bytesUploaded, 0u);
        const std::vector<uint8_t> px = f.map.pixels();
        int red = 0;
        for (size_t i = 0; i < px.size(); i += 4) red += px[i] > 200 && px[i + 1] < 60 && px[i + 2] < 60;
        EXPECT_GT(red, 100) << "arcs crossing the view are drawn";

        // Out of view, far to the east: nothing drawn and nothing handed over.
        const veldkit::vec2 away = veldkit::latLngToWorld(30, 100);
        f.moveTo(away.x, away.y);
        vztest::glWork().reset(160, 120);
        f.render();
        EXPECT_EQ(vztest::glWork().drawCalls, 0u);
        EXPECT_EQ(vztest::glWork().vertices, 0u);
        EXPECT_EQ(vztest::glWork().bytesUploaded, 0u);
    }
    for (const double tilt : {0.0, 50.0}) {
        SCOPED_TRACE(testing::Message() << "trails, tilt " << tilt);
        vztest::TrailFixture f(160, 120, 30, 20, 6);
        if (tilt != 0) {
            mapengine::CameraUpdate u;
            u.hasTilt = true;
            u.tilt = tilt;
            mapengine::setCamera(f.map.id(), u);
        }
        // Tracks from far west to far east of the view; the clock shows their whole length.
        auto d = vztest::trailData({vztest::eastward(30.1, 10, 30), vztest::eastward(29.9, 10, 30)});
        d->highLightDuration = 2000;
        f.controller().addTrailMap(d.get(), nullptr);
        vztest::glWork().reset(160, 120);
        f.render();
        EXPECT_EQ(vztest::glWork().drawCalls, 1u) << "tracks crossing the view are drawn";
        EXPECT_GT(vztest::glWork().vertices, 0u);

        mapengine::CameraUpdate away;
        away.hasLat = away.hasLng = true;
        away.lat = -30;
        away.lng = 100;
        mapengine::setCamera(f.map.id(), away);
        vztest::glWork().reset(160, 120);
        const mapengine::FrameResult r = f.render();
        EXPECT_EQ(vztest::glWork().drawCalls, 0u);
        EXPECT_EQ(vztest::glWork().bytesUploaded, 0u);
        EXPECT_TRUE(r.needsDisplay) << "the clock runs on out of view";
    }
}
