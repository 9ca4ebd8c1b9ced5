/*
 * Carries script calls to a map's VisualContext: Init creates and registers one for a map
 * identifier, Render draws a frame through it and Destroy takes it out. Each entry point runs its
 * Imp function inside guardCall, which selects the calling environment's registry first, so the
 * lookups here must stay inside that wrapper. Init and Destroy answer undefined whether or not
 * they did anything; Render answers with a boolean.
 */
#include "module/script/MapVisualBridge.h"

#include <cstring>

#include "engine/script/BridgeUtil.h"
#include "engine/LogUtil.h"
#include "module/script/NapiHelpers.h"
#include "module/VisualContext.h"

namespace orbmap {

namespace {
constexpr const char* kTag = "MapVisualBridge";

// A callback returning no value gives script undefined.
napi_value nullResult(napi_env) { return nullptr; }
// Serves both as Render's early answer and as the refusal guardCall gives after an exception.
napi_value falseResult(napi_env env) { return BridgeUtil::createBooleanValue(env, false); }

napi_value initImp(napi_env env, napi_callback_info info) {
    napi_value args[1];
    js::fetchArgs(env, info, args);
    int64_t mapContextId = 0;
    if (!js::readMapContextId(env, args[0], kTag, mapContextId)) return nullResult(env);
    LogUtil::d(kTag, "VisContextInit mapContextId:%d", int(mapContextId));
    // A repeated init for the same map keeps the existing context and its callback.
    if (VisualContext::GetContext(mapContextId)) return nullResult(env);
    std::shared_ptr<VisualContext> context = VisualContext::create(mapContextId);
    // The map's one render callback stays with the environment that holds its context.
    if (!VisualContext::PutContext(mapContextId, context)) {
        LogUtil::i(kTag, "init of map %lld refused: another script environment holds its context",
                   static_cast<long long>(mapContextId));
        return nullResult(env);
    }
    // Comes after registration on purpose: a refused context is dropped at the return above
    // without having prepared a callback.
    context->prepareRenderCallback();
    return nullResult(env);
}

napi_value destroyImp(napi_env env, napi_callback_info info) {
    napi_value args[1];
    js::fetchArgs(env, info, args);
    int64_t mapContextId = 0;
    if (!js::readMapContextId(env, args[0], kTag, mapContextId)) return nullResult(env);
    LogUtil::d(kTag, "VisContextDestroy mapContextId:%d", int(mapContextId));
    // This shared pointer keeps the context alive through the erase, and the callback is cleared
    // before the context leaves the registry. For a map without a context the erase still runs and
    // the call ends quietly.
    std::shared_ptr<VisualContext> context = VisualContext::GetContext(mapContextId);
    if (context) context->clearRenderCallback();
    VisualContext::EraseContext(mapContextId);
    context.reset();
    return nullResult(env);
}

napi_value renderImp(napi_env env, napi_callback_info info) {
    napi_value args[7];
    js::fetchArgs(env, info, args);
    int64_t mapContextId = 0;
    if (!js::readMapContextId(env, args[0], kTag, mapContextId)) return falseResult(env);
    const int32_t type = BridgeUtil::getInt32Param(env, args[1]);
    // Entries the script does not supply come from the identity matrix. Only the 16 entries
    // are read, whatever length the arrays declare.
    double p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    js::OptionReader r(env, kTag);
    js::readNumbers(r, args[2], "projection", p, 16);
    js::readNumbers(r, args[3], "view", view, 16);
    // An element read that threw leaves the matrices partly filled, so no frame is drawn from
    // them, and the parameter reads below do not run with an exception pending.
    if (r.failed()) return falseResult(env);
    // Only the projection is narrowed to float; the view goes to drawFrame in double.
    float projection[16];
    for (int i = 0; i < 16; ++i) projection[i] = float(p[i]);
    const int32_t width = BridgeUtil::getInt32Param(env, args[4]);
    const int32_t height = BridgeUtil::getInt32Param(env, args[5]);
    // Fractional on dense screens and above zoom 20: an integer read would lose it.
    const float unitsPerPixel = float(BridgeUtil::getDoubleParam(env, args[6]));
    // A render before init or after destroy finds no context and answers false.
    std::shared_ptr<VisualContext> context = VisualContext::GetContext(mapContextId);
    bool result = false;
    if (context)
        result =
            context->drawFrame(MapDrawCallBackType(type), projection, view, width, height, unitsPerPixel);
    return BridgeUtil::createBooleanValue(env, result);
}
}  // namespace

napi_value MapVisualBridge::Init(napi_env env, napi_callback_info info) {
    return js::guardCall(env, kTag, "init", nullResult, [&] { return initImp(env, info); });
}

napi_value MapVisualBridge::Destroy(napi_env env, napi_callback_info info) {
    return js::guardCall(env, kTag, "destroy", nullResult, [&] { return destroyImp(env, info); });
}

napi_value MapVisualBridge::Render(napi_env env, napi_callback_info info) {
    return js::guardCall(env, kTag, "render", falseResult, [&] { return renderImp(env, info); });
}

}  // namespace orbmap
