// A registered visualisation context on a real engine map with a plain dark basemap, and
// scatter records built in C++.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "host_api.h"
#include "kit/Projection.h"
#include "module/VisualContext.h"
#include "overlay/ScatterController.h"
#include "scatter/ScatterPlotData.h"
#include "support/gl_env.h"

namespace vztest {

// Supplies both ends of a scatter test: records to put in and pixels to read back. scatterData
// turns points in degrees into cells in world coordinates, and solidBitmap makes images for them.
// ScatterFixture registers a context for its map. A test adds a record through controller(), calls
// render() and then reads with pixelAt or changedAround, which both find their place through
// screenOf.
struct ScatterPoint {
    double lat, lng;
    int type;
    double intensity;
};

inline std::unique_ptr<veldkit::ScatterPlotData> scatterData(veldkit::ScatterPlotType type,
                                                             const std::vector<ScatterPoint>& points) {
    auto d = std::make_unique<veldkit::ScatterPlotData>();
    int i = 0;
    for (const ScatterPoint& p : points)
        d->nodes.push_back(
            new veldkit::ScatterPlotCell(veldkit::latLngToWorld(p.lat, p.lng), p.type, p.intensity, i++));
    // The count is kept beside the vector, so code that adds nodes later has to set it again.
    d->nodeCount = d->nodes.size();
    d->type = type;
    d->level = 12;
    return d;
}

// A solid square image.
inline std::shared_ptr<veldkit::BitmapContext> solidBitmap(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    auto bmp = std::make_shared<veldkit::BitmapContext>(uint64_t(width), uint64_t(height));
    uint8_t* px = bmp->getData();
    // Four bytes a pixel with no padding between rows. At alpha 255 the colour is the same
    // premultiplied or not.
    for (int i = 0; i < width * height; ++i) {
        px[i * 4 + 0] = r;
        px[i * 4 + 1] = g;
        px[i * 4 + 2] = b;
        px[i * 4 + 3] = 255;
    }
    return bmp;
}

class ScatterFixture {
  public:
    // The same grey, 0x30, in all three channels. changedAround compares with that byte directly,
    // so the two have to change together.
    static constexpr uint32_t kBackground = 0xFF303030;

    ScatterFixture(int width, int height, double lat, double lng, double zoom)
        : map(width, height, lat, lng, zoom), context(orbmap::VisualContext::create(map.id())) {
        mapengine::Basemap plain;
        plain.background = kBackground;
        // Grid lines would be counted as changed pixels.
        plain.graticule = false;
        mapengine::setBasemap(map.id(), plain);
        context->prepareRenderCallback();
        orbmap::VisualContext::PutContext(map.id(), context);
    }
    // The callback is detached while the context still exists. After this body the members go in
    // reverse order, the context before its map.
    ~ScatterFixture() {
        context->clearRenderCallback();
        orbmap::VisualContext::EraseContext(map.id());
    }
    ScatterFixture(const ScatterFixture&) = delete;
    ScatterFixture& operator=(const ScatterFixture&) = delete;

    orbmap::ScatterController& controller() { return *context->getScatterController(); }
    mapengine::FrameResult render() { return mapengine::renderFrame(map.id()); }
    MapVector2f screenOf(double lat, double lng) const {
        const veldkit::vec2 w = veldkit::latLngToWorld(lat, lng);
        return mapengine::worldToScreen(map.id(), w.x, w.y);
    }
    Pixel pixelAt(double lat, double lng) const {
        const MapVector2f s = screenOf(lat, lng);
        return map.pixel(int(std::lround(s.x)), int(std::lround(s.y)));
    }
    // Pixels, in a square of half-side r round a point, that differ from the background.
    int changedAround(double lat, double lng, int r) const {
        const MapVector2f s = screenOf(lat, lng);
        const std::vector<uint8_t> px = map.pixels();
        int n = 0;
        // Both ends are included, so r = 20 looks at 41 x 41 pixels.
        for (int y = int(s.y) - r; y <= int(s.y) + r; ++y)
            for (int x = int(s.x) - r; x <= int(s.x) + r; ++x) {
                // Positions outside the image are skipped, so a square over the edge counts only
                // its visible part.
                if (x < 0 || y < 0 || x >= map.width() || y >= map.height()) continue;
                const size_t o = (size_t(y) * size_t(map.width()) + size_t(x)) * 4;
                if (px[o] != 0x30 || px[o + 1] != 0x30 || px[o + 2] != 0x30) ++n;
            }
        return n;
    }

    // Declared before the context, which is created from this map's id.
    TestMap map;
    std::shared_ptr<orbmap::VisualContext> context;
};

}  // namespace vztest
