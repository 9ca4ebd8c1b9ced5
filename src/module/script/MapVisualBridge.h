#pragma once

#include <napi/native_api.h>

namespace orbmap {

// The module's own script functions.
class MapVisualBridge {
  public:
    static napi_value Init(napi_env env, napi_callback_info info);
    static napi_value Destroy(napi_env env, napi_callback_info info);
    static napi_value Render(napi_env env, napi_callback_info info);
};

}  // namespace orbmap
