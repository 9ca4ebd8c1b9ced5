/*
 * Passes a finished layer load on to a script object through N-API. The constructor takes a
 * reference on the object, the progress callback resolves it and calls its method inside a handle
 * scope of its own, and the destructor gives the reference back. All three use env, so they belong
 * on the thread that owns it.
 */
#include "overlay/script/OverlayLayerListener.h"

#include "engine/script/BridgeUtil.h"
#include "engine/LogUtil.h"
#include "module/script/NapiHelpers.h"

namespace orbmap {

namespace {
constexpr const char* kTag = "VisOverlayLayerListener";
}  // namespace

OverlayLayerListener::OverlayLayerListener(napi_env env, napi_value listener) : env(env) {
    // The count of 1 makes the reference strong: the script object cannot be collected until the
    // destructor deletes it.
    if (env && js::isObject(env, listener) &&
        napi_create_reference(env, listener, 1, &listenerRef) != napi_ok)
        listenerRef = nullptr;
    LogUtil::d(kTag, "constructor call");
}

OverlayLayerListener::~OverlayLayerListener() {
    LogUtil::d(kTag, "deconstructor call");
    if (listenerRef && env) napi_delete_reference(env, listenerRef);
    env = nullptr;
    listenerRef = nullptr;
}

void OverlayLayerListener::onLoadProgressUpdated(veldkit::Layer* layer, float progress, bool flag) {
    // The negated comparison also turns away a NaN progress; 0.99 returns here, 1.0 goes on.
    if (!layer || !(progress >= 1.0f) || !listenerRef || !env) return;
    napi_handle_scope scope = nullptr;
    if (napi_open_handle_scope(env, &scope) != napi_ok) return;
    napi_value target = nullptr;
    if (napi_get_reference_value(env, listenerRef, &target) == napi_ok && js::isObject(env, target)) {
        LogUtil::d(kTag, "onLoadProgressUpdated dataLoaded");
        // Looked up at every call: script may add or replace the method after the add.
        napi_value method = nullptr;
        if (napi_get_named_property(env, target, "onVisOverlayLoaded", &method) == napi_ok) {
            // The script receives flag inverted: a false flag arrives as true.
            napi_value args[2] = {BridgeUtil::createInt64Value(env, overlayId),
                                  BridgeUtil::createBooleanValue(env, !flag)};
            napi_value result = nullptr;
            napi_call_function(env, target, method, 2, args, &result);
        }
        // A throwing listener must not leave an exception behind in the middle of a frame.
        bool pending = false;
        if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
            napi_value error = nullptr;
            napi_get_and_clear_last_exception(env, &error);
        }
    }
    napi_close_handle_scope(env, scope);
}

}  // namespace orbmap
