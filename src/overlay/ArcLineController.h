// Owns the arc-line overlays of one map by identifier.
#pragma once

#include "arcline/ArcLineData.h"
#include "arcline/ArcLineLayer.h"
#include "overlay/OverlayController.h"

namespace orbmap {

using ArcLineInfo = OverlayInfo<veldkit::ArcLineLayer>;

struct ArcLineControllerTraits {
    using Layer = veldkit::ArcLineLayer;
    using Data = veldkit::ArcLineData;
    static const OverlayControllerTexts& texts();
    static const OverlayControllerRules& rules() {
        static const OverlayControllerRules r;
        return r;
    }
    static Layer* createLayer(const Data*) { return new Layer(veldkit::ArcLineType::Arc); }
    static void prepare(Layer* layer, Data* data) { layer->prepareLayer(data); }
    static void update(Layer* layer, Data* data) { layer->updateLayer(data); }
    static bool visible(const Data* data) { return data->visible; }
    // Without a positive duration there is no frame to show: nothing asks for more frames.
    static bool animate(const Data* data) { return data->animate && data->animateDuration > 0; }
};

class ArcLineController : public OverlayController<ArcLineControllerTraits> {
  public:
    explicit ArcLineController(int64_t mapContextId) : OverlayController(mapContextId) {}

    // data stays the caller's; listener becomes the layer's progress listener on success only.
    int64_t addArcLine(veldkit::ArcLineData* data, OverlayListener* listener) {
        return addOverlay(data, listener);
    }
    int64_t updateArcLine(int64_t id, veldkit::ArcLineData* data) { return updateOverlay(id, data); }
    void removeArcLine(int64_t id) { removeOverlay(id); }
    void removeAllArcLine() { removeAllOverlays(); }
};

}  // namespace orbmap
