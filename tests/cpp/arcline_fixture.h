// A registered visualisation context on a real engine map, and arc-line records built in C++.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "arcline/ArcLineData.h"
#include "arcline/ArcLineLayer.h"
#include "kit/Projection.h"
#include "module/VisualContext.h"
#include "overlay/ArcLineController.h"
#include "support/gl_env.h"

namespace vztest {

// Latitude comes before longitude, in degrees; arc is handed to the cell unchanged.
struct ArcSpec {
    double startLat, startLng, endLat, endLng, arc;
};

// Two opaque colours, the first at the start of every arc and the second at its end.
inline veldkit::Gradient* twoColours(veldkit::RGBColor from, veldkit::RGBColor to, int size = 200) {
    // Colours and stops pair up by index, so both arrays need the same length as the count passed
    // below.
    const veldkit::RGBColor colors[2] = {from, to};
    const float stops[2] = {0.0f, 1.0f};
    return new veldkit::Gradient(colors, stops, 2, size);
}

inline veldkit::Gradient* solid(veldkit::RGBColor c) { return twoColours(c, c); }

// The default gradient is created anew on each call that omits it, so two data objects never share
// one.
inline std::unique_ptr<veldkit::ArcLineData> arcData(const std::vector<ArcSpec>& arcs,
                                                     veldkit::Gradient* gradient = solid({1, 0, 0, 1})) {
    auto d = std::make_unique<veldkit::ArcLineData>();
    for (const ArcSpec& a : arcs)
        d->cells.push_back(new veldkit::ArcLineCell(veldkit::latLngToWorld(a.startLat, a.startLng),
                                                    veldkit::latLngToWorld(a.endLat, a.endLng), a.arc));
    // Set after the loop so that it matches the cells added; code that pushes more cells later has
    // to update it.
    d->cellCount = d->cells.size();
    d->level = 12;
    d->width = 40;
    d->minZoom = 0;
    d->maxZoom = 22;
    d->gradient = gradient;
    return d;
}

class ArcLineFixture {
  public:
    // The context is created from the map's id, so map must be initialised first. The render
    // callback is prepared before the context is registered under that id.
    ArcLineFixture(int width, int height, double lat, double lng, double zoom, double tilt = 0)
        : map(width, height, lat, lng, zoom), context(orbmap::VisualContext::create(map.id())) {
        // The has flags mark which fields an update carries; here only the tilt is sent, and
        // position and zoom are left out.
        if (tilt != 0) {
            mapengine::CameraUpdate u;
            u.hasTilt = true;
            u.tilt = tilt;
            mapengine::setCamera(map.id(), u);
        }
        context->prepareRenderCallback();
        orbmap::VisualContext::PutContext(map.id(), context);
    }
    // Undoes the constructor's registration while map still exists, since the body runs before the
    // members are destroyed.
    ~ArcLineFixture() {
        context->clearRenderCallback();
        orbmap::VisualContext::EraseContext(map.id());
    }
    // A copy would clear the callback and erase the same map id a second time.
    ArcLineFixture(const ArcLineFixture&) = delete;
    ArcLineFixture& operator=(const ArcLineFixture&) = delete;

    orbmap::ArcLineController& controller() { return *context->getArcLineController(); }
    // Null for an id the controller doesn't find. The pointer is borrowed, so callers must not
    // delete it.
    veldkit::ArcLineLayer* layer(int64_t id) {
        auto info = controller().findOverlay(id);
        return info ? info->layer : nullptr;
    }
    mapengine::FrameResult render() { return mapengine::renderFrame(map.id()); }
    MapVector2f screenOf(double lat, double lng) const {
        const veldkit::vec2 w = veldkit::latLngToWorld(lat, lng);
        return mapengine::worldToScreen(map.id(), w.x, w.y);
    }
    // Takes world units, not degrees; tests use it for shifts smaller than a pixel.
    void moveTo(double worldX, double worldY) {
        mapengine::CameraUpdate u;
        u.hasCenterX = u.hasCenterY = true;
        u.centerX = worldX;
        u.centerY = worldY;
        mapengine::setCamera(map.id(), u);
    }
    void zoomTo(double zoom) {
        mapengine::CameraUpdate u;
        u.hasZoom = true;
        u.zoom = zoom;
        mapengine::setCamera(map.id(), u);
    }

    // Declaration order matters: map is built before context and destroyed after it.
    TestMap map;
    std::shared_ptr<orbmap::VisualContext> context;
};

}  // namespace vztest
