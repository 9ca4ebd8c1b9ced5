#include "groundoverlay/script/VisBridgeGroundOverlay.h"

#include <memory>

#include "engine/LogUtil.h"
#include "engine/MapEngine.h"
#include "groundoverlay/GroundOverlayController.h"
#include "groundoverlay/script/GroundOverlayParam.h"
#include "module/script/NapiHelpers.h"
#include "module/VisualContext.h"

namespace orbmap {

namespace {

const char* kTag = "VisBridgeGroundOverlay";

// The identifier add returns when the options threw while being read: nothing was created.
napi_value refused(napi_env env) { return js::int64Value(env, -1); }

napi_value addImp(napi_env env, napi_callback_info info) {
    napi_value args[2];
    js::fetchArgs(env, info, args);
    int64_t mapContextId = 0;
    if (!js::readMapContextId(env, args[0], kTag, mapContextId)) return js::undefined(env);
    std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
    if (!vis) {
        LogUtil::d(kTag, "AddGroundOverlay visContext is null");
        return js::undefined(env);
    }
    std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
    if (!map) {
        LogUtil::d(kTag, "AddGroundOverlay mapContext is null");
        return js::undefined(env);
    }
    const float density = map->getDensity();
    GroundOverlayParam param(env, args[1], density);
    if (js::clearPendingException(env, kTag, "AddGroundOverlay")) return refused(env);
    std::shared_ptr<GroundOverlayController> controller = vis->getGroundOverlayController();
    const int64_t id = controller ? controller->addGroundOverlay(param.getGroundOverlayOptions()) : 0;
    return js::int64Value(env, id);
}

napi_value updateImp(napi_env env, napi_callback_info info) {
    napi_value args[3];
    js::fetchArgs(env, info, args);
    int64_t mapContextId = 0, id = 0;
    if (!js::readMapContextId(env, args[0], kTag, mapContextId)) return js::undefined(env);
    if (!js::readOverlayId(env, args[1], kTag, id)) return js::undefined(env);
    std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
    if (!vis) {
        LogUtil::d(kTag, "UpdateGroundOverlay visContext is null");
        return js::undefined(env);
    }
    std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
    if (!map) {
        LogUtil::d(kTag, "UpdateGroundOverlay mapContext is null");
        return js::undefined(env);
    }
    GroundOverlayParam param(env, args[2], map->getDensity());
    if (js::clearPendingException(env, kTag, "UpdateGroundOverlay")) return js::undefined(env);
    std::shared_ptr<GroundOverlayController> controller = vis->getGroundOverlayController();
    if (controller) controller->updateGroundOverlay(long(id), param.getGroundOverlayOptions());
    return js::undefined(env);
}

napi_value removeImp(napi_env env, napi_callback_info info) {
    napi_value args[2];
    js::fetchArgs(env, info, args);
    int64_t mapContextId = 0, id = 0;
    if (!js::readMapContextId(env, args[0], kTag, mapContextId)) return js::undefined(env);
    if (!js::readOverlayId(env, args[1], kTag, id)) return js::undefined(env);
    std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
    if (!vis) {
        LogUtil::d(kTag, "RemoveGroundOverlay visContext is null");
        return js::undefined(env);
    }
    std::shared_ptr<GroundOverlayController> controller = vis->getGroundOverlayController();
    if (controller) controller->removeGroundOverlay(long(id));
    return js::undefined(env);
}

}  // namespace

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
