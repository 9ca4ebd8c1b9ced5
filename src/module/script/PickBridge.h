#pragma once

#include <napi/native_api.h>

namespace orbmap {

// pickOverlay(mapContextId, x, y[, radius]): what the last frame drew at a screen point.
class PickBridge {
  public:
    static napi_value PickOverlay(napi_env env, napi_callback_info info);
};

}  // namespace orbmap
