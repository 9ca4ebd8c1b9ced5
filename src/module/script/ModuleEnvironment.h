// What the module keeps for one Node-API environment (its instance data): the map contexts it
// made and the script helpers it compiled. A worker's environment has its own.
#pragma once

#include <napi/native_api.h>

#include <string>
#include <utility>
#include <vector>

#include "module/VisualContext.h"

namespace orbmap {
namespace js {

struct ModuleEnvironment {
    explicit ModuleEnvironment(napi_env e) : env(e) {}
    // Before the environment goes: contexts hold listeners, helpers are script functions.
    void release();

    napi_env env;
    VisualContext::Registry contexts;
    std::vector<std::pair<std::string, napi_ref>> helpers;
};

// This environment's record, or null before the module registered in it.
ModuleEnvironment* moduleEnvironment(napi_env env);

// The function the script text `source` evaluates to, compiled once per environment and kept
// (by its text). Null, with any exception left pending, when
// it could not be made.
napi_value scriptHelper(napi_env env, const std::string& source);

// Calls that helper with `argc` arguments. False, and any exception it raised cleared, when it
// did not answer; also false, running nothing, while an earlier exception is pending (that one
// must reach the call's guard).
bool callScriptHelper(napi_env env, const std::string& source, size_t argc, const napi_value* argv, napi_value& answer);

}  // namespace js
}  // namespace orbmap
