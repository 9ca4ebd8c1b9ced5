/*
 * Lets script add, update and remove ground overlays on a map picked by its context id. Each entry
 * point runs its worker through js::guardCall; the worker reads the ids, finds the map's
 * VisualContext, parses options with GroundOverlayParam where the call has them, and passes the
 * result to the GroundOverlayController. Adding and updating also need the MapContext, whose
 * density the parser takes. The advice calls run beside this work, and the values returned to
 * script do not depend on them.
 */
#include "groundoverlay/script/VisBridgeGroundOverlay.h"

#include <memory>

#include "engine/LogUtil.h"
#include "engine/MapEngine.h"
#include "groundoverlay/GroundOverlayController.h"
#include "groundoverlay/GroundOverlayOptionTable.h"
#include "groundoverlay/script/GroundOverlayParam.h"
#include "module/VisualContext.h"
#include "module/script/CallAdvice.h"
#include "module/script/NapiHelpers.h"

namespace orbmap {

namespace {

const char* kTag = "VisBridgeGroundOverlay";

// The identifier add returns when the options threw while being read: nothing was created.
napi_value refused(napi_env env) { return js::int64Value(env, -1); }

// Tells two cases of a null VisualContext apart for the advice: the engine may still hold a map
// under this id, or it may hold none.
bool engineHasMap(int64_t mapContextId) { return MapContext::getContext(mapContextId) != nullptr; }

// False both when the map has no controller and when its controller has no layer under this id.
bool hasOverlay(VisualContext& vis, int64_t id) {
    std::shared_ptr<GroundOverlayController> c = vis.getGroundOverlayController();
    return c && c->getLayer(id);
}

// Apart from a new overlay's id, script can get undefined (unreadable map id or no map), -1 (the
// options threw while being read) or 0 (the VisualContext has no controller).
napi_value addImp(napi_env env, napi_callback_info info) {
    js::CallAdvice advice(kTag, "addGroundOverlay");
    napi_value args[2];
    js::fetchArgs(env, info, args);
    int64_t mapContextId = 0;
    if (!js::readMapContextId(env, args[0], kTag, mapContextId)) return js::undefined(env);
    std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
    if (!vis) {
        LogUtil::d(kTag, "AddGroundOverlay visContext is null");
        advice.missingMap(env, args[0], mapContextId, engineHasMap(mapContextId), "returns undefined");
        return js::undefined(env);
    }
    std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
    if (!map) {
        LogUtil::d(kTag, "AddGroundOverlay mapContext is null");
        advice.missingMap(env, args[0], mapContextId, false, "returns undefined");
        return js::undefined(env);
    }
    const float density = map->getDensity();
    GroundOverlayParam param(env, args[1], density);
    // Reading properties can run script getters, which may throw. Most N-API calls fail while an
    // exception is pending, so this check comes before the record is used or its keys are looked
    // at.
    if (js::clearPendingException(env, kTag, "AddGroundOverlay")) return refused(env);
    // The record borrows its bitmap from param, so param has to stay in scope until the controller
    // call below has returned.
    const GroundOverlayOptions options = param.getGroundOverlayOptions();
    advice.checkKeys(env, args[1], groundOverlayOptionTable(), &options);
    std::shared_ptr<GroundOverlayController> controller = vis->getGroundOverlayController();
    const int64_t id = controller ? controller->addGroundOverlay(options) : 0;
    return js::int64Value(env, id);
}

napi_value updateImp(napi_env env, napi_callback_info info) {
    js::CallAdvice advice(kTag, "updateGroundOverlay");
    napi_value args[3];
    js::fetchArgs(env, info, args);
    int64_t mapContextId = 0, id = 0;
    if (!js::readMapContextId(env, args[0], kTag, mapContextId)) return js::undefined(env);
    if (!js::readOverlayId(env, args[1], kTag, id)) return js::undefined(env);
    std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
    if (!vis) {
        LogUtil::d(kTag, "UpdateGroundOverlay visContext is null");
        advice.missingMap(env, args[0], mapContextId, engineHasMap(mapContextId), "nothing updated");
        return js::undefined(env);
    }
    std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
    if (!map) {
        LogUtil::d(kTag, "UpdateGroundOverlay mapContext is null");
        advice.missingMap(env, args[0], mapContextId, false, "nothing updated");
        return js::undefined(env);
    }
    GroundOverlayParam param(env, args[2], map->getDensity());
    if (js::clearPendingException(env, kTag, "UpdateGroundOverlay")) return js::undefined(env);
    const GroundOverlayOptions options = param.getGroundOverlayOptions();
    // This only chooses which advice is given. An unknown id does not end the call: the controller
    // still receives the update below.
    if (hasOverlay(*vis, id))
        advice.checkKeys(env, args[2], groundOverlayOptionTable(), &options);
    else
        advice.missingOverlay(mapContextId, "ground", id, "nothing updated");
    std::shared_ptr<GroundOverlayController> controller = vis->getGroundOverlayController();
    if (controller) controller->updateGroundOverlay(long(id), options);
    return js::undefined(env);
}

// Reads no options and so needs no density, which is why the MapContext is not required here: a
// VisualContext alone is enough to remove an overlay.
napi_value removeImp(napi_env env, napi_callback_info info) {
    js::CallAdvice advice(kTag, "removeGroundOverlay");
    napi_value args[2];
    js::fetchArgs(env, info, args);
    int64_t mapContextId = 0, id = 0;
    if (!js::readMapContextId(env, args[0], kTag, mapContextId)) return js::undefined(env);
    if (!js::readOverlayId(env, args[1], kTag, id)) return js::undefined(env);
    std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
    if (!vis) {
        LogUtil::d(kTag, "RemoveGroundOverlay visContext is null");
        advice.missingMap(env, args[0], mapContextId, engineHasMap(mapContextId), "nothing removed");
        return js::undefined(env);
    }
    if (!hasOverlay(*vis, id)) advice.missingOverlay(mapContextId, "ground", id, "nothing removed");
    std::shared_ptr<GroundOverlayController> controller = vis->getGroundOverlayController();
    if (controller) controller->removeGroundOverlay(long(id));
    return js::undefined(env);
}

}  // namespace

// Hands refused to the guard where the other two hand js::undefined, so its failure value matches
// the -1 addImp gives for options that threw.
napi_value VisBridgeGroundOverlay::AddGroundOverlay(napi_env env, napi_callback_info info) {
    return js::guardCall(env, kTag, "AddGroundOverlay", refused, [&] { return addImp(env, info); });
}

napi_value VisBridgeGroundOverlay::UpdateGroundOverlay(napi_env env, napi_callback_info info) {
    return js::guardCall(env, kTag, "UpdateGroundOverlay", js::undefined,
                         [&] { return updateImp(env, info); });
}

napi_value VisBridgeGroundOverlay::RemoveGroundOverlay(napi_env env, napi_callback_info info) {
    return js::guardCall(env, kTag, "RemoveGroundOverlay", js::undefined,
                         [&] { return removeImp(env, info); });
}

}  // namespace orbmap
