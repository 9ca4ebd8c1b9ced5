/*
 * Connects the script calls for arc-line overlays to ArcLineController. Each entry point passes
 * its arguments to OverlayBridge, which checks the map and visual context first, then has the
 * traits create and fill a record, and finally calls the controller. The record lives for one call
 * only, while the listener outlives it when the add succeeds.
 */
#include "overlay/script/MapBridgeArcLine.h"

#include <memory>

#include "arcline/ArcLineOptions.h"
#include "arcline/script/FillArcLineParam.h"
#include "overlay/ArcLineController.h"
#include "overlay/script/OverlayBridge.h"

namespace orbmap {

namespace {

struct ArcLineBridgeTraits {
    using Data = veldkit::ArcLineData;
    static const OverlayBridgeTexts& texts() {
        static const OverlayBridgeTexts t = [] {
            OverlayBridgeTexts x;
            x.tag = "MapBridgeArcLine";
            x.addStart = "AddArcLine start";
            x.addNoMap = "AddArcLine mapContext is null";
            x.addNoVis = "AddArcLine visContext is null";
            x.addEnd = "AddArcLine end ";
            x.updateStart = "UpdateArcLine start";
            x.updateNoMap = "UpdateArcLine mapContext is null";
            x.updateNoVis = "UpdateArcLine visContext is null";
            x.updateEnd = "UpdateArcLine end";
            x.removeStart = "RemoveArcLine start";
            x.removeNoMap = "RemoveArcLine mapContext is null";
            x.removeNoVis = "RemoveArcLine visContext is null";
            x.removeEnd = "RemoveArcLine end";
            x.addCall = "addArcLineOverlay";
            x.updateCall = "updateArcLineOverlay";
            x.removeCall = "removeArcLineOverlay";
            x.kind = "arc-line";
            return x;
        }();
        return t;
    }
    static std::unique_ptr<Data> makeData() { return std::make_unique<Data>(); }
    // Uses the public reader of MapBridgeArcLine, so both routes read options the same way. If
    // reading leaves a script exception pending, the bridge clears it and returns -1 before add or
    // update is reached.
    static void fill(Data* data, napi_env env, napi_value options) {
        MapBridgeArcLine::FillArcLineParam(data, env, options);
    }
    // The -1 for a missing controller equals OverlayBridge::kRefused, so the bridge keeps
    // ownership of the listener and deletes it on return.
    static int64_t add(VisualContext& vis, Data* data, OverlayLayerListener* listener) {
        std::shared_ptr<ArcLineController> c = vis.getArcLineController();
        return c ? c->addArcLine(data, listener) : -1;
    }
    static int64_t update(VisualContext& vis, int64_t id, Data* data) {
        std::shared_ptr<ArcLineController> c = vis.getArcLineController();
        return c ? c->updateArcLine(id, data) : -1;
    }
    // Without a controller this does nothing, and script gets undefined either way. The local
    // shared_ptr keeps the controller alive until the call returns.
    static void remove(VisualContext& vis, int64_t id) {
        std::shared_ptr<ArcLineController> c = vis.getArcLineController();
        if (c) c->removeArcLine(id);
    }
    // The null test must come first, as findOverlay is called through the pointer.
    static bool has(VisualContext& vis, int64_t id) {
        std::shared_ptr<ArcLineController> c = vis.getArcLineController();
        return c && c->findOverlay(id);
    }
    static const veldkit::OptionTable& table() { return veldkit::arcLineOptionTable(); }
    // Null tells the key check that an arc-line record reads every key, whatever its other values
    // are.
    static constexpr bool (*reads)(const void*, const char*) = nullptr;
};

}  // namespace

napi_value MapBridgeArcLine::AddArcLine(napi_env env, napi_callback_info info) {
    return OverlayBridge<ArcLineBridgeTraits>::add(env, info);
}

napi_value MapBridgeArcLine::UpdateArcLine(napi_env env, napi_callback_info info) {
    return OverlayBridge<ArcLineBridgeTraits>::update(env, info);
}

napi_value MapBridgeArcLine::RemoveArcLine(napi_env env, napi_callback_info info) {
    return OverlayBridge<ArcLineBridgeTraits>::remove(env, info);
}

// Forwards to the reader in the veldkit namespace, whose name differs only in its first letter.
void MapBridgeArcLine::FillArcLineParam(veldkit::ArcLineData* data, napi_env env, napi_value options) {
    veldkit::fillArcLineParam(data, env, options);
}

}  // namespace orbmap
