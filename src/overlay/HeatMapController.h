// Owns the heat-map overlays of one map by identifier.
#pragma once

#include "heatmap/HeatMapLayer.h"
#include "heatmap/HeatmapData.h"
#include "overlay/OverlayController.h"

namespace orbmap {

using HeatMapInfo = OverlayInfo<veldkit::HeatMapLayer>;

// Compile-time hooks called by OverlayController, which rejects a null record before it reaches
// any of them, so they dereference it unchecked.
struct HeatMapControllerTraits {
    using Layer = veldkit::HeatMapLayer;
    using Data = veldkit::HeatmapData;
    static const OverlayControllerTexts& texts();
    static const OverlayControllerRules& rules() {
        static const OverlayControllerRules r;
        return r;
    }
    static Layer* createLayer(const Data*) { return new Layer(); }
    // Runs after the identifier is set but before the layer gets its listener and joins the
    // container.
    static void prepare(Layer* layer, Data* data) { layer->prepareLayer(data); }
    static void update(Layer* layer, Data* data) { layer->updateLayer(data); }
    // Copied into the overlay's entry on each successful add or update. needAnimate requires one
    // entry with both flags, so a hidden animated heat map does not set it.
    static bool visible(const Data* data) { return data->visible; }
    static bool animate(const Data* data) { return data->animate; }
};

class HeatMapController : public OverlayController<HeatMapControllerTraits> {
  public:
    explicit HeatMapController(int64_t mapContextId) : OverlayController(mapContextId) {}

    // data stays the caller's; listener becomes the layer's progress listener on success only.
    int64_t addHeatMap(veldkit::HeatmapData* data, OverlayListener* listener) {
        return addOverlay(data, listener);
    }
    int64_t updateHeatMap(int64_t id, veldkit::HeatmapData* data) { return updateOverlay(id, data); }
    // An unknown identifier is logged and ignored, so a second removal changes nothing.
    void removeHeatMap(int64_t id) { removeOverlay(id); }
    void removeAllHeatMap() { removeAllOverlays(); }
};

}  // namespace orbmap
