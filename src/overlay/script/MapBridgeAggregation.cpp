/*
 * Connects the script calls for aggregation overlays to the AggregationController of a map's
 * VisualContext. The entry points instantiate OverlayBridge with the local traits; the template
 * reads the arguments, finds the map, fills a fresh record and then calls back into the traits.
 * Unlike a controller that takes the listener as an argument, this one receives it inside the
 * record, so add and update set that field before handing the record over.
 */
#include "overlay/script/MapBridgeAggregation.h"

#include <memory>

#include "aggregation/AggregationOptions.h"
#include "overlay/AggregationController.h"
#include "overlay/script/OverlayBridge.h"

namespace orbmap {

namespace {

struct AggregationBridgeTraits {
    using Data = AggregationBridgeOverlayInfo;
    static const OverlayBridgeTexts& texts() {
        // Filling by name leaves unset texts null, and the bridge skips null texts when logging.
        // The static is built once, on the first call.
        static const OverlayBridgeTexts t = [] {
            OverlayBridgeTexts x;
            x.tag = "MapBridgeAggregation";
            x.addStart = "AddAggregation start";
            x.addNoMap = "AddAggregation mapContext is null";
            x.addNoVis = "AddAggregation visContext is null";
            x.addEnd = "AddAggregation end";
            x.updateStart = "UpdateAggregationOverlay start";
            x.updateNoMap = "UpdateAggregationOverlay mapContext is null";
            x.updateNoVis = "UpdateAggregationOverlay visContext is null";
            x.updateEnd = "UpdateAggregationOverlay end";
            // Removal logs no start or end line.
            x.removeNoMap = "RemoveAggregationOverlay mapContext is null";
            x.removeNoVis = "RemoveAggregationOverlay visContext is null";
            x.addCall = "addAggregationOverlay";
            x.updateCall = "updateAggregationOverlay";
            x.removeCall = "removeAggregationOverlay";
            x.kind = "aggregation";
            return x;
        }();
        return t;
    }
    static std::unique_ptr<Data> makeData() { return std::make_unique<Data>(); }
    static void fill(Data* data, napi_env env, napi_value options) {
        MapBridgeAggregation::FillAggregationParam(data, env, options);
    }
    // The record carries the listener; nodes a refused call leaves in it go with the record.
    static int64_t add(VisualContext& vis, Data* data, OverlayLayerListener* listener) {
        std::shared_ptr<AggregationController> c = vis.getAggregationController();
        // The pointer is only lent here: the bridge owns the listener during this call and gives
        // it up only when the result is not -1.
        data->listener = listener;
        return c ? c->addAggregation(data) : -1;
    }
    static int64_t update(VisualContext& vis, int64_t id, Data* data) {
        std::shared_ptr<AggregationController> c = vis.getAggregationController();
        // An update call has no listener argument, so the record goes to the controller with an
        // explicit null.
        data->listener = nullptr;
        return c ? c->updateAggregation(id, data) : -1;
    }
    static void remove(VisualContext& vis, int64_t id) {
        std::shared_ptr<AggregationController> c = vis.getAggregationController();
        if (c) c->removeAggregation(id);
    }
    // Asked before an update or removal to choose the advice that is logged. It doesn't gate the
    // call: update and remove still reach the controller for an unknown identifier.
    static bool has(VisualContext& vis, int64_t id) {
        std::shared_ptr<AggregationController> c = vis.getAggregationController();
        return c && c->findOverlay(id);
    }
    static const veldkit::OptionTable& table() { return aggregationOptionTable(); }
    static constexpr bool (*reads)(const void*, const char*) = nullptr;
};

}  // namespace

napi_value MapBridgeAggregation::AddAggregationOverlay(napi_env env, napi_callback_info info) {
    return OverlayBridge<AggregationBridgeTraits>::add(env, info);
}

// With an identifier the controller doesn't hold, the key check is skipped, updateAggregation
// still runs, and its result is what script receives.
napi_value MapBridgeAggregation::UpdateAggregationOverlay(napi_env env, napi_callback_info info) {
    return OverlayBridge<AggregationBridgeTraits>::update(env, info);
}

napi_value MapBridgeAggregation::RemoveAggregationOverlay(napi_env env, napi_callback_info info) {
    return OverlayBridge<AggregationBridgeTraits>::remove(env, info);
}

}  // namespace orbmap
