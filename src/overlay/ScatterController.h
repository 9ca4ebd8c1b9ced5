// Owns the scatter overlays of one map by identifier.
#pragma once

#include "overlay/OverlayController.h"
#include "scatter/ScatterPlotData.h"
#include "scatter/ScatterPlotLayer.h"

namespace orbmap {

using ScatterInfo = OverlayInfo<veldkit::ScatterPlotLayer>;

struct ScatterControllerTraits {
    using Layer = veldkit::ScatterPlotLayer;
    using Data = veldkit::ScatterPlotData;
    static const OverlayControllerTexts& texts();
    static const OverlayControllerRules& rules() {
        static const OverlayControllerRules r;
        return r;
    }
    static Layer* createLayer(const Data*) { return new Layer(); }
    static void prepare(Layer* layer, Data* data) { layer->prepareLayer(data); }
    static void update(Layer* layer, Data* data) { layer->updateLayer(data); }
    static bool visible(const Data* data) { return data->visible; }
    static bool animate(const Data* data) { return data->animate; }
};

class ScatterController : public OverlayController<ScatterControllerTraits> {
  public:
    explicit ScatterController(int64_t mapContextId) : OverlayController(mapContextId) {}

    // data stays the caller's (its bitmaps pass to the layer); listener becomes the layer's
    // progress listener on success only.
    int64_t addScatter(veldkit::ScatterPlotData* data, OverlayListener* listener) {
        return addOverlay(data, listener);
    }
    int64_t updateScatter(int64_t id, veldkit::ScatterPlotData* data) { return updateOverlay(id, data); }
    void removeScatter(int64_t id) { removeOverlay(id); }
    void removeAllScatter() { removeAllOverlays(); }
};

}  // namespace orbmap
