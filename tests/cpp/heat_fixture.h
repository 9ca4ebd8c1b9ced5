// A registered visualisation context on a real engine map, and heat records built in C++.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "heatmap/HeatmapData.h"
#include "kit/Projection.h"
#include "module/VisualContext.h"
#include "overlay/HeatMapController.h"
#include "support/gl_env.h"

namespace vztest {

// The intensity is in the record's own units and is measured against its limits: with the 0 to 10
// that heatData sets, a point of 5 counts as half.
struct HeatPoint {
    double lat, lng, intensity;
};

// Transparent at 0, opaque blue at 0.5, red from 0.9: red only near the top of the range.
inline veldkit::Gradient* blueToRed(int size = 64) {
    const veldkit::RGBColor colors[4] = {veldkit::RGBColor(0, 0, 1, 0), veldkit::RGBColor(0, 0, 1, 1),
                                         veldkit::RGBColor(1, 0, 0, 1), veldkit::RGBColor(1, 0, 0, 1)};
    const float stops[4] = {0.0f, 0.5f, 0.9f, 1.0f};
    return new veldkit::Gradient(colors, stops, 4, size);
}

// The default gradient is built anew on each call, so two records made with the default don't
// share one. Passing nullptr gives a record without colours, which is how a test reaches the
// fallback gradient.
inline std::unique_ptr<veldkit::HeatmapData> heatData(const std::vector<HeatPoint>& points, int level = 8,
                                                      veldkit::Gradient* gradient = blueToRed()) {
    auto d = std::make_unique<veldkit::HeatmapData>();
    int i = 0;
    for (const HeatPoint& p : points)
        d->nodes.push_back(new veldkit::HeatmapCell(veldkit::latLngToWorld(p.lat, p.lng), p.intensity, i++));
    d->nodeCount = d->nodes.size();
    d->level = level;
    d->radius = 30;
    d->sample = 4;
    d->maxIntensity = 10;
    d->minIntensity = 0;
    d->intensityFlag = true;
    d->gradient = gradient;
    return d;
}

// A tight cluster whose summed discs saturate the picture.
inline std::vector<HeatPoint> cluster(double lat, double lng, double spread, int n = 40,
                                      double intensity = 10) {
    std::vector<HeatPoint> out;
    for (int i = 0; i < n; ++i) {
        // The angle advances by a fixed step while the square root gives each point an equal share
        // of the area. With n = 40 the first point lies at about 0.11 of spread and the last at
        // about 0.99.
        const double a = i * 2.399963, r = spread * std::sqrt((i + 0.5) / n);
        out.push_back({lat + r * std::sin(a), lng + r * std::cos(a), intensity});
    }
    return out;
}

class HeatMapFixture {
  public:
    HeatMapFixture(int width, int height, double lat, double lng, double zoom)
        : map(width, height, lat, lng, zoom), context(orbmap::VisualContext::create(map.id())) {
        // The callback is prepared before the context is registered under the map's id. The
        // destructor clears the callback first and then erases the entry.
        context->prepareRenderCallback();
        orbmap::VisualContext::PutContext(map.id(), context);
    }
    ~HeatMapFixture() {
        context->clearRenderCallback();
        orbmap::VisualContext::EraseContext(map.id());
    }
    // A copy would clear and erase the same map id a second time when destroyed.
    HeatMapFixture(const HeatMapFixture&) = delete;
    HeatMapFixture& operator=(const HeatMapFixture&) = delete;

    orbmap::HeatMapController& controller() { return *context->getHeatMapController(); }
    mapengine::FrameResult render() { return mapengine::renderFrame(map.id()); }
    // Screen position of a geographic point.
    MapVector2f screenOf(double lat, double lng) const {
        const veldkit::vec2 w = veldkit::latLngToWorld(lat, lng);
        return mapengine::worldToScreen(map.id(), w.x, w.y);
    }

    // The map must stay declared before the context: members are built in this order, and the
    // context is created from map.id().
    TestMap map;
    std::shared_ptr<orbmap::VisualContext> context;
};

}  // namespace vztest
