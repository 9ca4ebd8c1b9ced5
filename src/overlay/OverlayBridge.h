// The script-facing add / update / remove flow shared by the overlay types. A member supplies
// its record type, how script options fill it, which controller takes it, and its log texts.
#pragma once

#include <napi/native_api.h>

#include <cstdint>
#include <memory>

#include "engine/BridgeUtil.h"
#include "engine/LogUtil.h"
#include "engine/MapEngine.h"
#include "module/VisualContext.h"
#include "overlay/OverlayLayerListener.h"

namespace orbmap {

// A null text is not logged. Filled by name, as the controller texts are.
struct OverlayBridgeTexts {
    const char* tag = nullptr;
    const char* addStart = nullptr;
    const char* addNoMap = nullptr;
    const char* addNoVis = nullptr;
    const char* addEnd = nullptr;
    const char* updateStart = nullptr;
    const char* updateNoMap = nullptr;
    const char* updateNoVis = nullptr;
    const char* updateEnd = nullptr;
    const char* removeStart = nullptr;
    const char* removeNoMap = nullptr;
    const char* removeNoVis = nullptr;
    const char* removeEnd = nullptr;
};

// Traits: Data, static texts(), makeData() -> unique_ptr<Data> with the initial values,
// fill(Data*, env, options), add(VisualContext&, Data*, OverlayLayerListener*) -> int64,
// update(VisualContext&, int64 id, Data*) -> int64, remove(VisualContext&, int64 id).
template <class Traits>
class OverlayBridge {
  public:
    static napi_value add(napi_env env, napi_callback_info info) {
        const OverlayBridgeTexts& t = Traits::texts();
        log(t.addStart);
        napi_value args[3];
        fetchArgs(env, info, args);
        const int64_t mapContextId = BridgeUtil::getBigInt64Param(env, args[0]);
        if (!MapContext::getContext(mapContextId)) {
            log(t.addNoMap);
            return undefined(env);
        }
        std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
        if (!vis) {
            log(t.addNoVis);
            return undefined(env);
        }
        auto data = Traits::makeData();
        Traits::fill(data.get(), env, args[1]);
        auto* listener = new OverlayLayerListener(env, args[2]);
        const int64_t result = Traits::add(*vis, data.get(), listener);
        // A refused add attached the listener to nothing; holding it would pin the script object.
        if (result == -1) delete listener;
        data.reset();
        log(t.addEnd);
        return BridgeUtil::createInt64Value(env, result);
    }

    static napi_value update(napi_env env, napi_callback_info info) {
        const OverlayBridgeTexts& t = Traits::texts();
        log(t.updateStart);
        napi_value args[3];
        fetchArgs(env, info, args);
        const int64_t mapContextId = BridgeUtil::getBigInt64Param(env, args[0]);
        if (!MapContext::getContext(mapContextId)) {
            log(t.updateNoMap);
            return undefined(env);
        }
        std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
        if (!vis) {
            log(t.updateNoVis);
            return undefined(env);
        }
        const int64_t id = BridgeUtil::getInt64Param2(env, args[1]);
        auto data = Traits::makeData();
        Traits::fill(data.get(), env, args[2]);
        const int64_t result = Traits::update(*vis, id, data.get());
        data.reset();
        log(t.updateEnd);
        return BridgeUtil::createInt64Value(env, result);
    }

    static napi_value remove(napi_env env, napi_callback_info info) {
        const OverlayBridgeTexts& t = Traits::texts();
        log(t.removeStart);
        napi_value args[2];
        fetchArgs(env, info, args);
        const int64_t mapContextId = BridgeUtil::getBigInt64Param(env, args[0]);
        std::shared_ptr<VisualContext> vis;
        if (!MapContext::getContext(mapContextId)) {
            log(t.removeNoMap);
        } else if (!(vis = VisualContext::GetContext(mapContextId))) {
            log(t.removeNoVis);
        } else {
            Traits::remove(*vis, BridgeUtil::getInt64Param2(env, args[1]));
            log(t.removeEnd);
        }
        return undefined(env);
    }

  private:
    static void log(const char* text) {
        if (text) LogUtil::d(Traits::texts().tag, "%s", text);
    }
    static napi_value undefined(napi_env env) {
        napi_value v = nullptr;
        napi_get_undefined(env, &v);
        return v;
    }
    template <size_t N>
    static void fetchArgs(napi_env env, napi_callback_info info, napi_value (&args)[N]) {
        size_t argc = N;
        if (napi_get_cb_info(env, info, &argc, args, nullptr, nullptr) != napi_ok) argc = 0;
        for (size_t i = argc; i < N; ++i) napi_get_undefined(env, &args[i]);
    }
};

}  // namespace orbmap
