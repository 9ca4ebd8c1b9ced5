// Owns the trail overlays of one map by identifier.
#pragma once

#include "overlay/OverlayController.h"
#include "trail/TrailData.h"
#include "trail/TrailLayer.h"

namespace orbmap {

using TrailMapInfo = OverlayInfo<veldkit::TrailLayer>;

// Compile-time hooks for the OverlayController template. All members are static, so the struct
// carries no per-map state.
struct TrailMapControllerTraits {
    using Layer = veldkit::TrailLayer;
    using Data = veldkit::TrailData;
    static const OverlayControllerTexts& texts();
    // Trail overlays don't use default-constructed rules: the definition sets four flags by
    // position, so their order must match OverlayControllerRules.
    static const OverlayControllerRules& rules();
    static Layer* createLayer(const Data*) { return new Layer(); }
    static void prepare(Layer* layer, Data* data) { layer->prepareLayer(data); }
    static void update(Layer* layer, Data* data) { layer->updateLayer(data); }
    static bool visible(const Data* data) { return data->visible; }
    static bool animate(const Data* data) { return data->animate; }
};

class TrailMapController : public OverlayController<TrailMapControllerTraits> {
  public:
    explicit TrailMapController(int64_t mapContextId) : OverlayController(mapContextId) {}

    // data stays the caller's; listener becomes the layer's progress listener on success only.
    int64_t addTrailMap(veldkit::TrailData* data, OverlayListener* listener);
    // Script updates arrive here through TrailBridgeTraits::update, which hands the result back to
    // script unchanged.
    int64_t updateTrailMap(int64_t id, veldkit::TrailData* data) { return updateOverlay(id, data); }
    void removeTrailMap(int64_t id) { removeOverlay(id); }
    void removeAllTrailMap() { removeAllOverlays(); }

  protected:
    // Logs the end of an update in place of a fixed text, which texts() leaves null. It reads
    // data->width, so data must not be null.
    void logUpdateEnd(int64_t id, const veldkit::TrailLayer*, const veldkit::TrailData* data) override;
};

}  // namespace orbmap
