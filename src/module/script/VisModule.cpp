// Registers the "vazeruvizori" module when the library is loaded.
#include <hilog/log.h>
#include <napi/native_api.h>

#include "module/script/MapVisualBridge.h"
#include "module/script/ModuleEnvironment.h"
#include "module/script/VisModuleTable.h"
#include "module/VisualContext.h"

namespace {

using orbmap::js::ModuleEnvironment;

// Contexts and helpers hold script references; they must go before the environment does. Only
// this environment's: a worker ending leaves the other threads' maps alone.
void releaseEnvironment(void* module) { static_cast<ModuleEnvironment*>(module)->release(); }

void deleteEnvironment(napi_env, void* module, void*) { delete static_cast<ModuleEnvironment*>(module); }

napi_value RegisterFunctions(napi_env env, napi_value exports) {
    OH_LOG_Print(LOG_APP, LOG_DEBUG, 0xFF00, "orbmap", "[%{public}s] %{public}s\n", "MapVisualBridge",
                 "Init()...");
    const std::vector<napi_property_descriptor>& table = orbmap::moduleFunctionTable();
    napi_define_properties(env, exports, table.size(), table.data());
    auto* module = new ModuleEnvironment(env);
    if (napi_set_instance_data(env, module, deleteEnvironment, nullptr) != napi_ok) {
        delete module;
        return exports;
    }
    napi_add_env_cleanup_hook(env, releaseEnvironment, module);
    return exports;
}

napi_module gVisModule = {
    1,        // nm_version
    0,        // nm_flags
    nullptr,  // nm_filename
    RegisterFunctions,
    "vazeruvizori",
    nullptr,  // nm_priv
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((constructor)) void RegisterVazeruvizoriModule(void) {
    napi_module_register(&gVisModule);
}
