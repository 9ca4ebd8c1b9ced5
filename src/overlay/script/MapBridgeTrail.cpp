/*
 * Connects the script calls for trail overlays to TrailMapController. OverlayBridge checks the map
 * and visual context, has the traits fill a temporary record, and passes it on with either a
 * listener (add) or an identifier (update). Removal needs no record, just the identifier.
 */
#include "overlay/script/MapBridgeTrail.h"

#include <memory>

#include "overlay/TrailMapController.h"
#include "overlay/script/OverlayBridge.h"
#include "trail/TrailOptions.h"

namespace orbmap {

namespace {

struct TrailBridgeTraits {
    using Data = veldkit::TrailData;
    static const OverlayBridgeTexts& texts() {
        // The entries are matched to the fields of OverlayBridgeTexts by position, so a field
        // inserted there needs its text at the same place here.
        static const OverlayBridgeTexts t = {
            "MapBridgeTrail",
            "AddTrailOverlay start",
            "AddTrailOverlay mapContext is null",
            "AddTrailOverlay visContext is null",
            "AddTrailOverlay end ",
            "UpdateTrailOverlay start",
            "UpdateTrailOverlay mapContext is null",
            "UpdateTrailOverlay visContext is null",
            "UpdateTrailOverlay end",
            "RemoveTrailOverlay start",
            "RemoveTrailOverlay mapContext is null",
            "RemoveTrailOverlay visContext is null",
            "RemoveTrailOverlay end",
            "addTrailOverlay",
            "updateTrailOverlay",
            "removeTrailOverlay",
            "trail",
        };
        return t;
    }
    static std::unique_ptr<Data> makeData() { return std::make_unique<Data>(); }
    static void fill(Data* data, napi_env env, napi_value options) {
        MapBridgeTrail::FillTrailDataParam(data, env, options);
    }
    // addTrailMap logs the map identifier before adding. A missing controller yields -1, which
    // keeps the listener with the bridge for deletion.
    static int64_t add(VisualContext& vis, Data* data, OverlayLayerListener* listener) {
        std::shared_ptr<TrailMapController> c = vis.getTrailMapController();
        return c ? c->addTrailMap(data, listener) : -1;
    }
    // No listener is passed, because the trail rules have the controller put the existing one back
    // after an update.
    static int64_t update(VisualContext& vis, int64_t id, Data* data) {
        std::shared_ptr<TrailMapController> c = vis.getTrailMapController();
        return c ? c->updateTrailMap(id, data) : -1;
    }
    static void remove(VisualContext& vis, int64_t id) {
        std::shared_ptr<TrailMapController> c = vis.getTrailMapController();
        if (c) c->removeTrailMap(id);
    }
    // False for both a missing controller and an unknown identifier, so the bridge reports the two
    // cases alike as a missing overlay.
    static bool has(VisualContext& vis, int64_t id) {
        std::shared_ptr<TrailMapController> c = vis.getTrailMapController();
        return c && c->findOverlay(id);
    }
    static const veldkit::OptionTable& table() { return veldkit::trailOptionTable(); }
    static constexpr bool (*reads)(const void*, const char*) = nullptr;
};

}  // namespace

napi_value MapBridgeTrail::AddTrailOverlay(napi_env env, napi_callback_info info) {
    return OverlayBridge<TrailBridgeTraits>::add(env, info);
}

napi_value MapBridgeTrail::UpdateTrailOverlay(napi_env env, napi_callback_info info) {
    return OverlayBridge<TrailBridgeTraits>::update(env, info);
}

// An identifier that can't be read skips both the removal and its end line, and script still
// receives undefined.
napi_value MapBridgeTrail::RemoveTrailOverlay(napi_env env, napi_callback_info info) {
    return OverlayBridge<TrailBridgeTraits>::remove(env, info);
}

}  // namespace orbmap
