// Owns the aggregation overlays of one map by identifier.
#pragma once

#include "aggregation/AggregationBridgeOverlayInfo.h"
#include "aggregation/AggregationLayer.h"
#include "overlay/OverlayController.h"

namespace orbmap {

using AggregationInfo = OverlayInfo<veldkit::AggregationLayer>;

struct AggregationControllerTraits {
    using Layer = veldkit::AggregationLayer;
    using Data = AggregationBridgeOverlayInfo;
    static const OverlayControllerTexts& texts();
    static const OverlayControllerRules& rules();
    static Layer* createLayer(const Data* info) { return new Layer(info->type); }
    static void prepare(Layer* layer, Data* info);
    static void update(Layer* layer, Data* info);
    static bool visible(const Data* info) { return info->visibility; }
    static bool animate(const Data* info) { return info->animate; }

    // Applies every option of the record to the layer and builds its cells, taking the nodes over.
    static void configure(Layer* layer, Data* info);
    // Metres per world unit at the reference latitude (clamped to the map's latitudes).
    static double metresPerUnit(const Data* info);
};

class AggregationController : public OverlayController<AggregationControllerTraits> {
  public:
    explicit AggregationController(int64_t mapContextId) : OverlayController(mapContextId) {}

    // The listener is the record's; it becomes the layer's progress listener on success only.
    // The nodes pass to the layer on success; a refused call leaves them to the record.
    int64_t addAggregation(AggregationBridgeOverlayInfo* info) {
        return addOverlay(info, info ? info->listener : nullptr);
    }
    int64_t updateAggregation(int64_t id, AggregationBridgeOverlayInfo* info) {
        return updateOverlay(id, info);
    }
    void removeAggregation(int64_t id) { removeOverlay(id); }
    void removeAllAggregation() { removeAllOverlays(); }

  protected:
    void logUpdateEnd(int64_t id, const veldkit::AggregationLayer* layer,
                      const AggregationBridgeOverlayInfo*) override {
        LogUtil::d("AggregationController", "updateAggregation end AggregationLayer: %lld ptr %p",
                   static_cast<long long>(id), static_cast<const void*>(layer));
    }
};

}  // namespace orbmap
