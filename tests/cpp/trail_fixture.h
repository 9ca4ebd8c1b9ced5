// A registered visualisation context on a real engine map, and trail records built in C++.
#pragma once

#include <memory>
#include <vector>

#include "kit/Projection.h"
#include "module/VisualContext.h"
#include "overlay/TrailMapController.h"
#include "support/gl_env.h"
#include "trail/TrailData.h"

namespace vztest {

// Position in degrees; trailData turns it into world units, while the time is passed on as it is.
struct TrailSample {
    double lat, lng;
    int32_t time;
};

// Opaque red at the head, opaque blue at the tail.
inline veldkit::Gradient* redToBlue(int size = 64) {
    const veldkit::RGBColor colors[2] = {veldkit::RGBColor(1, 0, 0, 1), veldkit::RGBColor(0, 0, 1, 1)};
    const float stops[2] = {0.0f, 1.0f};
    // The caller owns the result; trailData hands it to the record, and a test that swaps the
    // gradient deletes this one first.
    return new veldkit::Gradient(colors, stops, 2, size);
}

// n + 1 samples eastwards along a parallel, 100 time units apart: times 0 .. 100 n.
inline std::vector<TrailSample> eastward(double lat, double lng0, double lng1, int n = 10) {
    std::vector<TrailSample> out;
    // From 9.5 to 10.5 with n 10, i 3 gives 9.8 at time 300. n must be at least 1, as it is the
    // divisor.
    for (int i = 0; i <= n; ++i) out.push_back({lat, lng0 + (lng1 - lng0) * i / n, 100 * i});
    return out;
}

// Window 0..1000, highlight 500, a wide ribbon in phase 12, shown at every zoom.
inline std::unique_ptr<veldkit::TrailData> trailData(const std::vector<std::vector<TrailSample>>& tracks,
                                                     float playRatio = 1.0f) {
    auto d = std::make_unique<veldkit::TrailData>();
    for (const auto& t : tracks) {
        std::vector<veldkit::TimeMapCoordinate> points;
        for (const TrailSample& s : t) {
            const veldkit::vec2 w = veldkit::latLngToWorld(s.lat, s.lng);
            points.push_back({w.x, w.y, s.time});
        }
        // Cells are held by raw pointer, so a test that empties the list has to delete each one
        // itself.
        d->cells.push_back(new veldkit::TrailCell(std::move(points)));
    }
    d->cellCount = d->cells.size();
    d->type = 0;
    d->level = 12;
    d->opacity = 1;
    d->minZoom = 0;
    d->maxZoom = 22;
    d->width = 48;
    d->animate = true;
    // With the window of 1000 this gives the clock a period of 1500. Each frame adds 6 times the
    // play ratio, so ratio 10 moves it by 60.
    d->highLightDuration = 500;
    d->animateStartTime = 0;
    d->animateEndTime = 1000;
    d->playRatio = playRatio;
    d->gradient = redToBlue();
    return d;
}

class TrailFixture {
  public:
    TrailFixture(int width, int height, double lat, double lng, double zoom)
        : map(width, height, lat, lng, zoom), context(orbmap::VisualContext::create(map.id())) {
        context->prepareRenderCallback();
        // Registers the context under the map's id; the destructor must take that entry out again,
        // or the registry would keep a reference after the fixture is gone.
        orbmap::VisualContext::PutContext(map.id(), context);
    }
    ~TrailFixture() {
        context->clearRenderCallback();
        orbmap::VisualContext::EraseContext(map.id());
    }
    TrailFixture(const TrailFixture&) = delete;
    TrailFixture& operator=(const TrailFixture&) = delete;

    orbmap::TrailMapController& controller() { return *context->getTrailMapController(); }
    veldkit::TrailLayer* layer(int64_t id) {
        // An unknown id gives null. The pointer does not own the layer and must not be used after
        // the overlay is removed.
        auto info = controller().findOverlay(id);
        return info ? info->layer : nullptr;
    }
    mapengine::FrameResult render() { return mapengine::renderFrame(map.id()); }
    // Uses the same projection as trailData, so results line up with the drawn track.
    MapVector2f screenOf(double lat, double lng) const {
        const veldkit::vec2 w = veldkit::latLngToWorld(lat, lng);
        return mapengine::worldToScreen(map.id(), w.x, w.y);
    }

    // Declared before the context, so it is built first, when its id is needed, and destroyed
    // last.
    TestMap map;
    std::shared_ptr<orbmap::VisualContext> context;
};

}  // namespace vztest
