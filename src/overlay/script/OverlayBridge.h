// The script-facing add / update / remove flow shared by the overlay types. A member supplies
// its record type, how script options fill it, which controller takes it, and its log texts.
#pragma once

#include <napi/native_api.h>

#include <cstdint>
#include <memory>

#include "engine/LogUtil.h"
#include "engine/MapEngine.h"
#include "module/VisualContext.h"
#include "module/script/CallAdvice.h"
#include "module/script/NapiHelpers.h"
#include "overlay/script/OverlayLayerListener.h"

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
    // The module functions and the overlay kind, for the lines of CallAdvice.
    const char* addCall = nullptr;
    const char* updateCall = nullptr;
    const char* removeCall = nullptr;
    const char* kind = nullptr;
};

// Traits: Data, static texts(), makeData() -> unique_ptr<Data> with the initial values,
// fill(Data*, env, options), add(VisualContext&, Data*, OverlayLayerListener*) -> int64,
// update(VisualContext&, int64 id, Data*) -> int64, remove(VisualContext&, int64 id),
// has(VisualContext&, int64 id) -> bool, table() -> the type's OptionTable, and reads
// (const void* record, const char* key) -> bool, or nullptr when every record reads every key.
//
// What the options got wrong, and a missing map or overlay, is told at info (CallAdvice).
//
// Every call runs inside js::guardCall: a C++ exception or a script exception (a throwing getter
// or Proxy trap in the options) never reaches script. Options that threw while being read create
// and change nothing: add and update return the refusal value -1.
template <class Traits>
class OverlayBridge {
  public:
    static constexpr int64_t kRefused = -1;

    static napi_value add(napi_env env, napi_callback_info info) {
        return js::guardCall(env, Traits::texts().tag, "add", refused, [&] { return addImp(env, info); });
    }
    static napi_value update(napi_env env, napi_callback_info info) {
        return js::guardCall(env, Traits::texts().tag, "update", refused,
                             [&] { return updateImp(env, info); });
    }
    static napi_value remove(napi_env env, napi_callback_info info) {
        return js::guardCall(env, Traits::texts().tag, "remove", js::undefined,
                             [&] { return removeImp(env, info); });
    }

  private:
    static napi_value refused(napi_env env) { return js::int64Value(env, kRefused); }

    static napi_value addImp(napi_env env, napi_callback_info info) {
        const OverlayBridgeTexts& t = Traits::texts();
        js::CallAdvice advice(t.tag, t.addCall);
        log(t.addStart);
        napi_value args[3];
        js::fetchArgs(env, info, args);
        int64_t mapContextId = 0;
        if (!js::readMapContextId(env, args[0], t.tag, mapContextId)) return js::undefined(env);
        if (!MapContext::getContext(mapContextId)) {
            log(t.addNoMap);
            advice.missingMap(env, args[0], mapContextId, false, "returns undefined");
            return js::undefined(env);
        }
        std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
        if (!vis) {
            log(t.addNoVis);
            advice.missingMap(env, args[0], mapContextId, true, "returns undefined");
            return js::undefined(env);
        }
        auto data = Traits::makeData();
        Traits::fill(data.get(), env, args[1]);
        if (js::clearPendingException(env, t.tag, "add")) return refused(env);
        advice.checkKeys(env, args[1], Traits::table(), data.get(), Traits::reads);
        // Held here until a layer has taken it: a refused or failed add attached it to nothing,
        // and holding it would pin the script object.
        auto listener = std::make_unique<OverlayLayerListener>(env, args[2]);
        const int64_t result = Traits::add(*vis, data.get(), listener.get());
        if (result != kRefused) listener.release();
        data.reset();
        log(t.addEnd);
        return js::int64Value(env, result);
    }

    static napi_value updateImp(napi_env env, napi_callback_info info) {
        const OverlayBridgeTexts& t = Traits::texts();
        js::CallAdvice advice(t.tag, t.updateCall);
        log(t.updateStart);
        napi_value args[3];
        js::fetchArgs(env, info, args);
        int64_t mapContextId = 0;
        if (!js::readMapContextId(env, args[0], t.tag, mapContextId)) return js::undefined(env);
        if (!MapContext::getContext(mapContextId)) {
            log(t.updateNoMap);
            advice.missingMap(env, args[0], mapContextId, false, "returns undefined");
            return js::undefined(env);
        }
        std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
        if (!vis) {
            log(t.updateNoVis);
            advice.missingMap(env, args[0], mapContextId, true, "returns undefined");
            return js::undefined(env);
        }
        int64_t id = 0;
        if (!js::readOverlayId(env, args[1], t.tag, id)) return refused(env);
        auto data = Traits::makeData();
        Traits::fill(data.get(), env, args[2]);
        if (js::clearPendingException(env, t.tag, "update")) return refused(env);
        const bool known = Traits::has(*vis, id);
        if (known) advice.checkKeys(env, args[2], Traits::table(), data.get(), Traits::reads);
        const int64_t result = Traits::update(*vis, id, data.get());
        if (!known) advice.missingOverlay(mapContextId, t.kind, id, "returns -1");
        data.reset();
        log(t.updateEnd);
        return js::int64Value(env, result);
    }

    static napi_value removeImp(napi_env env, napi_callback_info info) {
        const OverlayBridgeTexts& t = Traits::texts();
        js::CallAdvice advice(t.tag, t.removeCall);
        log(t.removeStart);
        napi_value args[2];
        js::fetchArgs(env, info, args);
        int64_t mapContextId = 0;
        if (!js::readMapContextId(env, args[0], t.tag, mapContextId)) return js::undefined(env);
        std::shared_ptr<VisualContext> vis;
        int64_t id = 0;
        if (!MapContext::getContext(mapContextId)) {
            log(t.removeNoMap);
            advice.missingMap(env, args[0], mapContextId, false, "nothing removed");
        } else if (!(vis = VisualContext::GetContext(mapContextId))) {
            log(t.removeNoVis);
            advice.missingMap(env, args[0], mapContextId, true, "nothing removed");
        } else if (js::readOverlayId(env, args[1], t.tag, id)) {
            if (!Traits::has(*vis, id)) advice.missingOverlay(mapContextId, t.kind, id, "nothing removed");
            Traits::remove(*vis, id);
            log(t.removeEnd);
        }
        return js::undefined(env);
    }

    static void log(const char* text) {
        if (text) LogUtil::d(Traits::texts().tag, "%s", text);
    }
};

}  // namespace orbmap
