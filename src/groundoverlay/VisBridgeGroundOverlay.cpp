/*
 * Carries the script's add, update and remove calls to the ground overlay controller of a map.
 * Each entry reads its arguments, finds the visual context by the map's identifier and returns
 * undefined when there is none. Adding and updating also need the map context, whose density goes
 * into parsing the options.
 */
#include "groundoverlay/VisBridgeGroundOverlay.h"

#include <memory>

#include "engine/BridgeUtil.h"
#include "engine/LogUtil.h"
#include "engine/MapEngine.h"
#include "groundoverlay/GroundOverlayController.h"
#include "groundoverlay/GroundOverlayParam.h"
#include "module/VisualContext.h"

namespace orbmap {

namespace {

const char* kTag = "VisBridgeGroundOverlay";

// N comes from the array itself, so the capacity passed on cannot differ from the storage behind
// it.
template <size_t N>
void fetchArgs(napi_env env, napi_callback_info info, napi_value (&args)[N]) {
    size_t argc = N;
    // On failure the count drops to 0 and the loop sets each slot to undefined, so no caller reads
    // an uninitialised handle. If the script passes more than N arguments, the count comes back
    // larger than N and the loop does not run.
    if (napi_get_cb_info(env, info, &argc, args, nullptr, nullptr) != napi_ok) argc = 0;
    for (size_t i = argc; i < N; ++i) napi_get_undefined(env, &args[i]);
}

napi_value undefined(napi_env env) {
    napi_value v = nullptr;
    napi_get_undefined(env, &v);
    return v;
}

}  // namespace

napi_value VisBridgeGroundOverlay::AddGroundOverlay(napi_env env, napi_callback_info info) {
    napi_value args[2];
    fetchArgs(env, info, args);
    const int64_t mapContextId = BridgeUtil::getBigInt64Param(env, args[0]);
    std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
    if (!vis) {
        LogUtil::d(kTag, "AddGroundOverlay visContext is null");
        return undefined(env);
    }
    std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
    if (!map) {
        LogUtil::d(kTag, "AddGroundOverlay mapContext is null");
        return undefined(env);
    }
    const float density = map->getDensity();
    // This object owns the imported bitmap and deletes it when the function returns, so the
    // pointer in the options record is valid only during the controller's call.
    GroundOverlayParam param(env, args[1], density);
    std::shared_ptr<GroundOverlayController> controller = vis->getGroundOverlayController();
    // The script sees two kinds of failure: undefined when a context is gone, and 0 when there is
    // no controller or the controller could not add the overlay.
    const int64_t id = controller ? controller->addGroundOverlay(param.getGroundOverlayOptions()) : 0;
    return BridgeUtil::createInt64Value(env, id);
}

napi_value VisBridgeGroundOverlay::UpdateGroundOverlay(napi_env env, napi_callback_info info) {
    napi_value args[3];
    fetchArgs(env, info, args);
    const int64_t mapContextId = BridgeUtil::getBigInt64Param(env, args[0]);
    const int64_t id = BridgeUtil::getInt64Param2(env, args[1]);
    std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
    if (!vis) {
        LogUtil::d(kTag, "UpdateGroundOverlay visContext is null");
        return undefined(env);
    }
    std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
    if (!map) {
        LogUtil::d(kTag, "UpdateGroundOverlay mapContext is null");
        return undefined(env);
    }
    // The options are parsed, and any image imported, before the controller looks the identifier
    // up, so an update of an unknown overlay still costs a full import.
    GroundOverlayParam param(env, args[2], map->getDensity());
    std::shared_ptr<GroundOverlayController> controller = vis->getGroundOverlayController();
    if (controller) controller->updateGroundOverlay(long(id), param.getGroundOverlayOptions());
    return undefined(env);
}

napi_value VisBridgeGroundOverlay::RemoveGroundOverlay(napi_env env, napi_callback_info info) {
    napi_value args[2];
    fetchArgs(env, info, args);
    const int64_t mapContextId = BridgeUtil::getBigInt64Param(env, args[0]);
    const int64_t id = BridgeUtil::getInt64Param2(env, args[1]);
    // Removal parses no options and needs no density, so the map context is not asked for here; an
    // unknown identifier is left to the controller, which ignores it.
    std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
    if (!vis) {
        LogUtil::d(kTag, "RemoveGroundOverlay visContext is null");
        return undefined(env);
    }
    std::shared_ptr<GroundOverlayController> controller = vis->getGroundOverlayController();
    if (controller) controller->removeGroundOverlay(long(id));
    return undefined(env);
}

}  // namespace orbmap
