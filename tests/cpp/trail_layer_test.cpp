// The trail layer drawing with real GL into the engine's map framebuffer, checked by pixels and
// by what it asks of GL.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>

#include "support/gl_counter.h"
#include "trail/TrailLayer.h"
#include "trail_fixture.h"

using vztest::Pixel;
using vztest::TrailFixture;

namespace {

bool isRed(const Pixel& p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
bool isBlue(const Pixel& p) { return p[2] > 200 && p[0] < 60 && p[1] < 60; }
bool same(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t o) {
    return a[o] == b[o] && a[o + 1] == b[o + 1] && a[o + 2] == b[o + 2];
}

// The track of most tests: lat 40 from lng 9.5 to 10.5, samples every 0.1 degree (about 18 px at
// zoom 8), times 0 .. 1000.
constexpr double kLat = 40, kWest = 9.5, kEast = 10.5;
double lngAt(double time) { return kWest + (kEast - kWest) * time / 1000.0; }

// Easternmost column on the track's row that differs from the basemap; -1 when none.
int headColumn(TrailFixture& f, const std::vector<uint8_t>& basemap) {
    const std::vector<uint8_t> now = f.map.pixels();
    const int y = int(std::lround(f.screenOf(kLat, 10).y));
    for (int x = f.map.width() - 1; x >= 0; --x)
        if (!same(now, basemap, (size_t(y) * f.map.width() + x) * 4)) return x;
    return -1;
}

}  // namespace

TEST(TrailLayerDraw, HeadTakesTheFirstColourAndTailTheLast) {
    TrailFixture f(256, 256, kLat, 10, 8);
    f.render();
    const std::vector<uint8_t> basemap = f.map.pixels();
    // 6 * 125 = 750 time units a frame: after one frame the head is at 750 and the tail has
    // stepped back to the sample at 200 (the last before 250).
    auto d = vztest::trailData({vztest::eastward(kLat, kWest, kEast)}, 125);
    const int64_t id = f.controller().addTrailMap(d.get(), nullptr);
    ASSERT_GT(id, 0);
    d.reset();
    EXPECT_TRUE(f.render().drawn);
    EXPECT_EQ(f.layer(id)->getClock(), 750);

    const MapVector2f head = f.screenOf(kLat, lngAt(750)), tail = f.screenOf(kLat, lngAt(200));
    const int y = int(std::lround(head.y));
    const Pixel nearHead = f.map.pixel(int(head.x) - 2, y), nearTail = f.map.pixel(int(tail.x) + 2, y);
    EXPECT_TRUE(isRed(nearHead)) << int(nearHead[0]) << "," << int(nearHead[1]) << "," << int(nearHead[2]);
    EXPECT_TRUE(isBlue(nearTail)) << int(nearTail[0]) << "," << int(nearTail[1]) << "," << int(nearTail[2]);

    // Nothing outside the ribbon's band: both ends are cut square, with no stray triangles.
    const std::vector<uint8_t> now = f.map.pixels();
    int inside = 0;
    for (int py = 0; py < 256; ++py)
        for (int px = 0; px < 256; ++px) {
            const bool band = std::abs(py - head.y) <= 5 && px >= tail.x - 2 && px <= head.x + 2;
            const bool changed = !same(now, basemap, (size_t(py) * 256 + px) * 4);
            if (band)
                inside += changed;
            else
                EXPECT_FALSE(changed) << "stray pixel at " << px << "," << py;
        }
    // 48 / 1024 of the device width of 2 is 6 px; the stretch is about 100 px long.
    EXPECT_GT(inside, 400);
}

TEST(TrailLayerDraw, ClockSpeedFollowsThePlayRatio) {
    struct Case {
        float ratio;
        int64_t step;  // per frame, modulo the period of 1500
        const char* what;
    };
    const Case cases[] = {
        {10.0f, 60, "ratio 10"},
        {1.0f, 6, "ratio 1"},
        {2.5f, 15, "ratio 2.5"},
        {0.1f, 0, "0.6 truncates to 0"},
        {-1.0f, -6, "backwards"},
        {1234567936.0f, 7407407616LL % 1500, "6 * ratio far beyond int32"},
        {std::nanf(""), 0, "NaN stands still"},
    };
    for (const Case& c : cases) {
        TrailFixture f(128, 128, kLat, 10, 8);
        auto d = vztest::trailData({vztest::eastward(kLat, kWest, kEast)}, c.ratio);
        const int64_t id = f.controller().addTrailMap(d.get(), nullptr);
        for (int frame = 1; frame <= 3; ++frame) {
            f.render();
            const int64_t want = ((c.step * frame) % 1500 + 1500) % 1500;
            EXPECT_EQ(f.layer(id)->getClock(), want) << c.what << " frame " << frame;
        }
    }
}

TEST(TrailLayerDraw, StretchMovesForwardOrStandsStill) {
    for (float ratio : {10.0f, 0.1f}) {
        TrailFixture f(256, 256, kLat, 10, 8);
        f.render();
        const std::vector<uint8_t> basemap = f.map.pixels();
        auto d = vztest::trailData({vztest::eastward(kLat, kWest, kEast)}, ratio);
        f.controller().addTrailMap(d.get(), nullptr);
        // Start the head well inside the track.
        f.render();
        std::vector<int> heads;
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < 4; ++i) {
            // A clock that stands still changes nothing and asks for no frame.
            EXPECT_EQ(f.render().needsDisplay, ratio == 10.0f) << "an animated trail keeps frames coming";
            heads.push_back(headColumn(f, basemap));
            frames.push_back(f.map.pixels());
        }
        for (int i = 1; i < 4; ++i) {
            if (ratio == 10.0f) {
                // 60 time units a frame is 0.06 degree, about 11 px.
                EXPECT_GE(heads[i] - heads[i - 1], 9) << "frame " << i;
                EXPECT_LE(heads[i] - heads[i - 1], 13) << "frame " << i;
            } else {
                EXPECT_EQ(frames[i], frames[0]) << "ratio 0.1 leaves the trail in place";
            }
        }
    }
}

TEST(TrailLayerDraw, WhatDrawsAndWhatMovesTheClock) {
    struct Case {
        const char* what;
        void (*change)(veldkit::TrailData&);
        bool drawn;
        bool clockMoves;
    };
    const Case cases[] = {
        {"shown", [](veldkit::TrailData&) {}, true, true},
        {"hidden", [](veldkit::TrailData& d) { d.visible = false; }, false, false},
        {"zoom 8 below 9", [](veldkit::TrailData& d) { d.minZoom = 9; }, false, false},
        {"highlight 0", [](veldkit::TrailData& d) { d.highLightDuration = 0; }, false, false},
        {"end before start", [](veldkit::TrailData& d) { d.animateEndTime = -1; }, false, false},
        {"type 2", [](veldkit::TrailData& d) { d.type = 2; }, false, true},
        {"pulses", [](veldkit::TrailData& d) { d.type = 1; }, true, true},
        {"pulse interval 0", [](veldkit::TrailData& d) { d.type = 1, d.pulseInterval = 0; }, false, true},
        {"no tracks",
         [](veldkit::TrailData& d) {
             for (auto* c : d.cells) delete c;
             d.cells.clear();
         },
         false, true},
    };
    for (const Case& c : cases) {
        TrailFixture f(128, 128, kLat, 10, 8);
        auto d = vztest::trailData({vztest::eastward(kLat, kWest, kEast)}, 50);
        c.change(*d);
        const int64_t id = f.controller().addTrailMap(d.get(), nullptr);
        EXPECT_EQ(f.render().drawn, c.drawn) << c.what;
        EXPECT_EQ(f.layer(id)->getClock() != 0, c.clockMoves) << c.what;
    }
}

TEST(TrailLayerDraw, PulsesChaseEachOther) {
    // Highlight 200, interval 400: a period of 1200 holds 3 pulses. After one frame at 300 a
    // frame the heads are at 300, 700 and 1100 (waiting at the sample before 1000).
    auto redRuns = [](TrailFixture& f) {
        const int y = int(std::lround(f.screenOf(kLat, 10).y));
        int runs = 0;
        bool in = false;
        for (int x = 0; x < f.map.width(); ++x) {
            const bool red = isRed(f.map.pixel(x, y));
            if (red && !in) ++runs;
            in = red;
        }
        return runs;
    };
    for (int type : {0, 1}) {
        TrailFixture f(256, 256, kLat, 10, 8);
        auto d = vztest::trailData({vztest::eastward(kLat, kWest, kEast)}, 50);
        d->type = type;
        d->highLightDuration = 200;
        d->pulseInterval = 400;
        const int64_t id = f.controller().addTrailMap(d.get(), nullptr);
        f.render();
        EXPECT_EQ(redRuns(f), type == 1 ? 3 : 1) << "type " << type;
        // (P3, P2, P1, P0), (P7, P6, P5, P4) and (P9, P8), each with its look-ahead point.
        EXPECT_EQ(f.layer(id)->getGeometry().points.size(), 2 * (type == 1 ? 13u : 5u));
        EXPECT_EQ(f.layer(id)->getGeometry().expand().first.size(), type == 1 ? 20u : 8u);
    }
}

TEST(TrailLayerDraw, RibbonStaysOnItsTrackFarFromTheOrigin) {
    // Near the world's far corner a float holds world positions only to 16 units, 4 px at zoom
    // 18. The track's latitude is chosen half-way between two floats.
    const veldkit::vec2 near = veldkit::latLngToWorld(-80, 170);
    const double y = std::floor(near.y / 16) * 16 + 8;
    const veldkit::LatLng at = veldkit::CoordinateForMapPoint({near.x + 8, y});
    TrailFixture f(256, 256, at.latitude, at.longitude, 18);
    f.render();
    const std::vector<uint8_t> basemap = f.map.pixels();
    auto d =
        vztest::trailData({vztest::eastward(at.latitude, at.longitude - 0.0005, at.longitude + 0.0005)}, 125);
    d->width = 24;  // 3 px
    const int64_t id = f.controller().addTrailMap(d.get(), nullptr);
    f.render();
    // Hold the clock and move the camera by fractions of a pixel.
    d = vztest::trailData({vztest::eastward(at.latitude, at.longitude - 0.0005, at.longitude + 0.0005)}, 0);
    d->width = 24;
    f.controller().updateTrailMap(id, d.get());
    for (double shift : {0.0, 0.3, 0.55, 0.8}) {
        mapengine::CameraUpdate move;
        move.hasCenterY = true;
        move.centerY = y + shift * 4;  // 4 world units a pixel
        mapengine::setCamera(f.map.id(), move);
        f.render();
        const std::vector<uint8_t> now = f.map.pixels();
        const MapVector2f track = f.screenOf(at.latitude, at.longitude - 0.0002);
        const int x = int(std::lround(track.x));
        double sum = 0;
        int rows = 0;
        for (int py = 0; py < 256; ++py)
            if (!same(now, basemap, (size_t(py) * 256 + x) * 4) && std::abs(py - track.y) < 12) {
                sum += py + 0.5;
                ++rows;
            }
        ASSERT_GT(rows, 0) << "shift " << shift;
        EXPECT_NEAR(sum / rows, track.y, 1.0) << "shift " << shift;
    }
}

TEST(TrailLayerDraw, UpdateKeepsTheClockAndRebuildsTheColourTable) {
    TrailFixture f(256, 256, kLat, 10, 8);
    auto d = vztest::trailData({vztest::eastward(kLat, kWest, kEast)}, 125);
    const int64_t id = f.controller().addTrailMap(d.get(), nullptr);
    f.render();
    vztest::glCounter().reset();
    f.render();  // clock 1500 -> 0, nothing to draw; then 750 again
    f.render();
    EXPECT_EQ(vztest::glCounter().count("glTexImage2D"), 0) << "an unchanged gradient is not uploaded again";

    // Blue at the head now; the clock goes on from where it was.
    const veldkit::RGBColor colors[2] = {veldkit::RGBColor(0, 0, 1, 1), veldkit::RGBColor(1, 0, 0, 1)};
    const float stops[2] = {0, 1};
    d = vztest::trailData({vztest::eastward(kLat, kWest, kEast)}, 125);
    delete d->gradient;
    d->gradient = new veldkit::Gradient(colors, stops, 2, 64);
    EXPECT_EQ(f.controller().updateTrailMap(id, d.get()), id);
    EXPECT_EQ(f.layer(id)->getClock(), 750);
    f.render();  // 1500 is 0 again: nothing to draw, the new table waits
    f.render();
    EXPECT_EQ(f.layer(id)->getClock(), 750);
    EXPECT_EQ(vztest::glCounter().count("glTexImage2D"), 1);
    const MapVector2f head = f.screenOf(kLat, lngAt(750));
    const Pixel p = f.map.pixel(int(head.x) - 2, int(std::lround(head.y)));
    EXPECT_TRUE(isBlue(p)) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

TEST(TrailLayerDraw, RemovalReleasesEveryGLObject) {
    TrailFixture f(128, 128, kLat, 10, 8);
    f.render();
    vztest::GLCounter before = vztest::glCounter();
    auto d = vztest::trailData({vztest::eastward(kLat, kWest, kEast)}, 125);
    const int64_t id = f.controller().addTrailMap(d.get(), nullptr);
    f.render();
    EXPECT_GT(vztest::glCounter().liveCount("buffer"), before.liveCount("buffer"));
    f.controller().removeTrailMap(id);
    for (const char* kind : {"buffer", "vertexArray", "texture", "program", "shader"})
        EXPECT_EQ(vztest::glCounter().liveCount(kind), before.liveCount(kind)) << kind;
}
