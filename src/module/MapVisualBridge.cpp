/*
 * Script's entry points for a map's visual context: one creates it, one tears it down and one
 * draws a frame. Each reads its arguments from N-API, the map's id first, and finds the context
 * through VisualContext's registry. Render and Destroy do nothing to a map that has no context, so
 * script may call them in any order.
 */
#include "module/MapVisualBridge.h"

#include <cstring>

#include "engine/BridgeUtil.h"
#include "engine/LogUtil.h"
#include "module/VisualContext.h"

namespace orbmap {

namespace {
// A callback returning no value gives script undefined.
napi_value nullResult(napi_env) { return nullptr; }

template <size_t N>
void fetchArgs(napi_env env, napi_callback_info info, napi_value (&args)[N]) {
    // On return argc is the number script passed, so the loop below fills only the arguments it
    // left out.
    size_t argc = N;
    napi_get_cb_info(env, info, &argc, args, nullptr, nullptr);
    for (size_t i = argc; i < N; ++i) napi_get_undefined(env, &args[i]);
}
}  // namespace

napi_value MapVisualBridge::Init(napi_env env, napi_callback_info info) {
    napi_value args[1];
    fetchArgs(env, info, args);
    const int64_t mapContextId = BridgeUtil::getBigInt64Param(env, args[0]);
    LogUtil::d("MapVisualBridge", "VisContextInit mapContextId:%d", int(mapContextId));
    // A second Init for the same map keeps the existing context and its overlays.
    if (VisualContext::GetContext(mapContextId)) return nullResult(env);
    std::shared_ptr<VisualContext> context = VisualContext::create(mapContextId);
    context->prepareRenderCallback();
    VisualContext::PutContext(mapContextId, context);
    return nullResult(env);
}

napi_value MapVisualBridge::Destroy(napi_env env, napi_callback_info info) {
    napi_value args[1];
    fetchArgs(env, info, args);
    const int64_t mapContextId = BridgeUtil::getBigInt64Param(env, args[0]);
    LogUtil::d("MapVisualBridge", "VisContextDestroy mapContextId:%d", int(mapContextId));
    std::shared_ptr<VisualContext> context = VisualContext::GetContext(mapContextId);
    // Closes the layers and detaches the callback while the context is still registered; erasing
    // comes after.
    if (context) context->clearRenderCallback();
    VisualContext::EraseContext(mapContextId);
    context.reset();
    return nullResult(env);
}

napi_value MapVisualBridge::Render(napi_env env, napi_callback_info info) {
    napi_value args[7];
    fetchArgs(env, info, args);
    const int64_t mapContextId = BridgeUtil::getBigInt64Param(env, args[0]);
    const int32_t type = BridgeUtil::getInt32Param(env, args[1]);
    // Entries the script does not supply come from the identity matrix.
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Kept in double, unlike the projection: drawFrame still has to combine its translation with
    // the large centre coordinates.
    double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<napi_value> p = BridgeUtil::getArray(env, args[2]);
    // A short array leaves the remaining identity entries in place, and entries past the sixteenth
    // are ignored.
    for (size_t i = 0; i < p.size() && i < 16; ++i)
        projection[i] = float(BridgeUtil::getDoubleParam(env, p[i]));
    std::vector<napi_value> v = BridgeUtil::getArray(env, args[3]);
    for (size_t i = 0; i < v.size() && i < 16; ++i) view[i] = BridgeUtil::getDoubleParam(env, v[i]);
    const int32_t width = BridgeUtil::getInt32Param(env, args[4]);
    const int32_t height = BridgeUtil::getInt32Param(env, args[5]);
    // Fractional on dense screens and above zoom 20: an integer read would lose it.
    const float unitsPerPixel = float(BridgeUtil::getDoubleParam(env, args[6]));
    // This reference keeps the context alive through the frame, even if script called from a layer
    // destroys the map's context.
    std::shared_ptr<VisualContext> context = VisualContext::GetContext(mapContextId);
    bool result = false;
    if (context)
        result =
            context->drawFrame(MapDrawCallBackType(type), projection, view, width, height, unitsPerPixel);
    return BridgeUtil::createBooleanValue(env, result);
}

}  // namespace orbmap
