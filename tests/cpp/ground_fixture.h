// Ground-overlay test helpers: a registered visualisation context on a real engine map with
// a plain basemap, and images drawn in C++.
#pragma once

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "groundoverlay/BitmapContext.h"
#include "groundoverlay/GroundBitmap.h"
#include "groundoverlay/GroundOverlayController.h"
#include "host_api.h"
#include "kit/Projection.h"
#include "module/VisualContext.h"
#include "support/gl_counter.h"
#include "support/gl_env.h"

namespace groundtest {

using Rgba = std::array<uint8_t, 4>;

// An image whose pixel (x, y) is f(x, y).
inline std::unique_ptr<veldkit::BitmapContext> image(uint64_t w, uint64_t h,
                                                     const std::function<Rgba(uint64_t, uint64_t)>& f) {
    auto b = std::make_unique<veldkit::BitmapContext>(w, h);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            const Rgba c = f(x, y);
            std::copy(c.begin(), c.end(), b->getData() + (y * w + x) * 4);
        }
    return b;
}

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255};

// North-west red, north-east green, south-west blue, south-east yellow.
inline std::unique_ptr<veldkit::BitmapContext> cornerImage(uint64_t w = 32, uint64_t h = 16) {
    return image(w, h, [=](uint64_t x, uint64_t y) {
        const bool east = x >= w / 2, south = y >= h / 2;
        return south ? (east ? kYellow : kBlue) : (east ? kGreen : kRed);
    });
}

// Fine detail everywhere: every texel differs from its neighbours, so any filtering fault at
// a tile edge shows.
inline std::unique_ptr<veldkit::BitmapContext> detailImage(uint64_t w, uint64_t h) {
    return image(w, h, [](uint64_t x, uint64_t y) {
        const uint32_t v = uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u + 977u);
        return Rgba{uint8_t(v), uint8_t(v >> 8), uint8_t((x * 7 + y * 3) * 5), 255};
    });
}

inline int maxDiff(const vztest::Pixel& a, const Rgba& b) {
    int d = 0;
    for (int i = 0; i < 4; ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

// A map with a uniform background (no lines, no graticule) whose visualisation context is
// registered as "init" would do it. The tile size is restored after each test.
class GroundMap : public ::testing::Test {
  protected:
    static constexpr int kSize = 256;
    static constexpr Rgba kBackground{0xDF, 0xE6, 0xEE, 0xFF};

    void SetUp() override { open(0, 0, 10); }
    void TearDown() override {
        close();
        veldkit::GroundBitmap::sMaxTextureSize = savedMaxTextureSize;
        mapengine::setLogLevel("info");
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    void open(double lat, double lng, double zoom) {
        map = std::make_unique<vztest::TestMap>(kSize, kSize, lat, lng, zoom);
        mapengine::Basemap b;
        b.background = 0xFFDFE6EE;
        b.graticule = false;
        mapengine::setBasemap(map->id(), b);
        vis = orbmap::VisualContext::create(map->id());
        vis->prepareRenderCallback();
        orbmap::VisualContext::PutContext(map->id(), vis);
        while (glGetError() != GL_NO_ERROR) {
        }
        vztest::glCounter().resetAll();
    }
    void close() {
        if (!map) return;
        vis->clearRenderCallback();
        controller().reset();
        vis.reset();
        orbmap::VisualContext::EraseContext(map->id());
        map.reset();
    }

    std::shared_ptr<orbmap::GroundOverlayController>& controller() {
        if (!ctrl) ctrl = vis->getGroundOverlayController();
        return ctrl;
    }
    mapengine::FrameResult frame() { return mapengine::renderFrame(map->id()); }
    mapengine::CameraState camera() const { return mapengine::getCamera(map->id()); }
    MapVector2f toScreen(double x, double y) const { return mapengine::worldToScreen(map->id(), x, y); }
    vztest::Pixel at(double x, double y) const { return map->pixel(int(x), int(y)); }

    // A rectangle of w x h screen pixels centred on the camera, offset by (dx, dy) pixels.
    veldkit::MapBounds screenRect(double w, double h, double dx = 0, double dy = 0) const {
        const mapengine::CameraState c = camera();
        const double u = c.unitsPerPixel;
        const double cx = c.centerX + dx * u, cy = c.centerY + dy * u;
        return {cx - w / 2 * u, cy - h / 2 * u, cx + w / 2 * u, cy + h / 2 * u};
    }

    orbmap::GroundOverlayOptions options(veldkit::BitmapContext* bitmap,
                                         const veldkit::MapBounds& bounds) const {
        orbmap::GroundOverlayOptions o;
        o.bitmap = bitmap;
        o.bounds = bounds;
        return o;
    }

    std::unique_ptr<vztest::TestMap> map;
    std::shared_ptr<orbmap::VisualContext> vis;
    std::shared_ptr<orbmap::GroundOverlayController> ctrl;
    int32_t savedMaxTextureSize = veldkit::GroundBitmap::sMaxTextureSize;
};

inline bool hasLog(const std::vector<mapengine::LogLine>& logs, const std::string& tag,
                   const std::string& text) {
    return std::any_of(logs.begin(), logs.end(),
                       [&](const mapengine::LogLine& l) { return l.tag == tag && l.text == text; });
}

}  // namespace groundtest
