/*
 * Connects the script calls for heat maps to HeatMapController. OverlayBridge runs the shared flow
 * and uses the traits for whatever depends on the overlay type: the record, its option reader, the
 * controller calls and the log texts. The traits keep no state besides the static text table, and
 * they look the controller up again on each call.
 */
#include "overlay/script/MapBridgeHeat.h"

#include <memory>

#include "heatmap/HeatOptions.h"
#include "overlay/HeatMapController.h"
#include "overlay/script/OverlayBridge.h"

namespace orbmap {

namespace {

struct HeatBridgeTraits {
    using Data = veldkit::HeatmapData;
    static const OverlayBridgeTexts& texts() {
        // The function-local static makes the lambda run once. The fields point at string
        // literals, so the table owns nothing and stays valid for the life of the program.
        static const OverlayBridgeTexts t = [] {
            OverlayBridgeTexts x;
            x.tag = "MapBridgeHeat";
            x.addStart = "AddHeatMap start";
            x.addNoMap = "AddHeatOverlay mapContext is null";
            x.addNoVis = "AddHeatOverlay visContext is null";
            x.addEnd = "AddHeatOverlay end ";
            x.updateStart = "UpdateHeatOverlay start";
            x.updateNoMap = "UpdateHeatOverlay mapContext is null";
            x.updateNoVis = "UpdateHeatOverlay visContext is null";
            x.updateEnd = "UpdateHeatOverlay end";
            x.removeStart = "RemoveHeatOverlay start";
            x.removeNoMap = "RemoveHeatOverlay mapContext is null";
            x.removeNoVis = "RemoveHeatOverlay visContext is null";
            x.removeEnd = "RemoveHeatOverlay end";
            x.addCall = "addHeatOverlay";
            x.updateCall = "updateHeatOverlay";
            x.removeCall = "removeHeatOverlay";
            x.kind = "heat";
            return x;
        }();
        return t;
    }
    // A new record for each add or update, so no value from an earlier call carries over; an
    // option missing from an update isn't taken from the previous one.
    static std::unique_ptr<Data> makeData() { return std::make_unique<Data>(); }
    static void fill(Data* data, napi_env env, napi_value options) {
        MapBridgeHeat::FillHeatMapParam(data, env, options);
    }
    // The record stays owned by the bridge, which destroys it right after this call. The listener
    // is released to the layer only if the result is not -1.
    static int64_t add(VisualContext& vis, Data* data, OverlayLayerListener* listener) {
        std::shared_ptr<HeatMapController> c = vis.getHeatMapController();
        return c ? c->addHeatMap(data, listener) : -1;
    }
    static int64_t update(VisualContext& vis, int64_t id, Data* data) {
        std::shared_ptr<HeatMapController> c = vis.getHeatMapController();
        return c ? c->updateHeatMap(id, data) : -1;
    }
    // Runs even if has() found no such overlay; the bridge has then already logged that nothing is
    // removed.
    static void remove(VisualContext& vis, int64_t id) {
        std::shared_ptr<HeatMapController> c = vis.getHeatMapController();
        if (c) c->removeHeatMap(id);
    }
    static bool has(VisualContext& vis, int64_t id) {
        std::shared_ptr<HeatMapController> c = vis.getHeatMapController();
        return c && c->findOverlay(id);
    }
    static const veldkit::OptionTable& table() { return veldkit::heatOptionTable(); }
    static constexpr bool (*reads)(const void*, const char*) = nullptr;
};

}  // namespace

napi_value MapBridgeHeat::AddHeatOverlay(napi_env env, napi_callback_info info) {
    return OverlayBridge<HeatBridgeTraits>::add(env, info);
}

// An identifier that can't be read returns -1 before the options are touched, whereas a missing
// map or visual context returns undefined.
napi_value MapBridgeHeat::UpdateHeatOverlay(napi_env env, napi_callback_info info) {
    return OverlayBridge<HeatBridgeTraits>::update(env, info);
}

napi_value MapBridgeHeat::RemoveHeatOverlay(napi_env env, napi_callback_info info) {
    return OverlayBridge<HeatBridgeTraits>::remove(env, info);
}

}  // namespace orbmap
