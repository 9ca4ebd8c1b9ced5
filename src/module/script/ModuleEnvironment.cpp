/*
 * Keeps the module's per-environment state reachable through Node-API instance data, and turns
 * script text into functions that native code can call. callScriptHelper gets its function from
 * scriptHelper, which looks in the environment's record before compiling.
 */
#include "module/script/ModuleEnvironment.h"

namespace orbmap {
namespace js {

void ModuleEnvironment::release() {
    contexts.releaseAll();
    // Each reference was created with count 1, so it keeps its function alive until it is deleted.
    for (auto& helper : helpers) napi_delete_reference(env, helper.second);
    helpers.clear();
}

ModuleEnvironment* moduleEnvironment(napi_env env) {
    void* data = nullptr;
    if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
    return static_cast<ModuleEnvironment*>(data);
}

napi_value scriptHelper(napi_env env, const std::string& source) {
    ModuleEnvironment* module = moduleEnvironment(env);
    napi_value fn = nullptr;
    if (module)
        for (const auto& helper : module->helpers)
            if (helper.first == source) {
                if (napi_get_reference_value(env, helper.second, &fn) == napi_ok && fn) return fn;
                break;
            }
    napi_value text = nullptr;
    if (napi_create_string_utf8(env, source.data(), source.size(), &text) != napi_ok ||
        napi_run_script(env, text, &fn) != napi_ok)
        return nullptr;
    // Without a record or a reference the function is still returned; it is just not kept, and the
    // next call compiles the text again.
    napi_ref ref = nullptr;
    if (module && napi_create_reference(env, fn, 1, &ref) == napi_ok) module->helpers.emplace_back(source, ref);
    return fn;
}

bool callScriptHelper(napi_env env, const std::string& source, size_t argc, const napi_value* argv, napi_value& answer) {
    // Starts as true so that a failed query counts as pending and no script runs.
    bool pending = true;
    if (napi_is_exception_pending(env, &pending) != napi_ok || pending) return false;
    napi_value fn = scriptHelper(env, source), global = nullptr;
    if (fn && napi_get_global(env, &global) == napi_ok &&
        napi_call_function(env, global, fn, argc, argv, &answer) == napi_ok)
        return true;
    // A throw from compiling or from the call ends here, so the caller sees only false and can go
    // on using Node-API.
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
        napi_value ignored;
        napi_get_and_clear_last_exception(env, &ignored);
    }
    return false;
}

}  // namespace js
}  // namespace orbmap
