/*
 * Connects script calls for aggregation overlays to the map's AggregationController. Each entry
 * point hands its arguments to OverlayBridge, which resolves the map, fills a temporary record
 * from the script options and calls back into the traits here. The traits look up the controller
 * and pass on its result, with -1 meaning refusal.
 */
#include "overlay/MapBridgeAggregation.h"

#include <memory>

#include "overlay/AggregationController.h"
#include "overlay/OverlayBridge.h"

namespace orbmap {

namespace {

struct AggregationBridgeTraits {
    using Data = AggregationBridgeOverlayInfo;
    static const OverlayBridgeTexts& texts() {
        // Filled by position, so the order must match the fields of OverlayBridgeTexts. The two
        // nulls fall on removeStart and removeEnd, which leaves a successful removal without a
        // bridge log line.
        static const OverlayBridgeTexts t = {
            "MapBridgeAggregation",
            "AddAggregation start",
            "AddAggregation mapContext is null",
            "AddAggregation visContext is null",
            "AddAggregation end",
            "UpdateAggregationOverlay start",
            "UpdateAggregationOverlay mapContext is null",
            "UpdateAggregationOverlay visContext is null",
            "UpdateAggregationOverlay end",
            nullptr,
            "RemoveAggregationOverlay mapContext is null",
            "RemoveAggregationOverlay visContext is null",
            nullptr,
        };
        return t;
    }
    // The bridge destroys this record before add or update returns to script.
    static std::unique_ptr<Data> makeData() { return std::make_unique<Data>(); }
    static void fill(Data* data, napi_env env, napi_value options) {
        MapBridgeAggregation::FillAggregationParam(data, env, options);
    }
    // The record carries the listener; nodes a refused call leaves in it go with the record.
    static int64_t add(VisualContext& vis, Data* data, OverlayLayerListener* listener) {
        std::shared_ptr<AggregationController> c = vis.getAggregationController();
        // Must be set before addAggregation, which reads the listener from the record rather than
        // taking it as an argument.
        data->listener = listener;
        // On -1 the bridge deletes the listener, so this value may be returned only when no layer
        // holds it.
        return c ? c->addAggregation(data) : -1;
    }
    static int64_t update(VisualContext& vis, int64_t id, Data* data) {
        std::shared_ptr<AggregationController> c = vis.getAggregationController();
        // An update receives only map, identifier and options from script, so there is no listener
        // to pass.
        data->listener = nullptr;
        return c ? c->updateAggregation(id, data) : -1;
    }
    static void remove(VisualContext& vis, int64_t id) {
        std::shared_ptr<AggregationController> c = vis.getAggregationController();
        if (c) c->removeAggregation(id);
    }
};

}  // namespace

// Script gets the new identifier, -1 on refusal, or undefined when the map or its visual context
// is missing.
napi_value MapBridgeAggregation::AddAggregationOverlay(napi_env env, napi_callback_info info) {
    return OverlayBridge<AggregationBridgeTraits>::add(env, info);
}

napi_value MapBridgeAggregation::UpdateAggregationOverlay(napi_env env, napi_callback_info info) {
    return OverlayBridge<AggregationBridgeTraits>::update(env, info);
}

napi_value MapBridgeAggregation::RemoveAggregationOverlay(napi_env env, napi_callback_info info) {
    return OverlayBridge<AggregationBridgeTraits>::remove(env, info);
}

}  // namespace orbmap
