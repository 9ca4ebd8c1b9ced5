// The script functions "addGroundOverlay", "updateGroundOverlay" and "removeGroundOverlay".
#pragma once

#include <napi/native_api.h>

namespace orbmap {

class VisBridgeGroundOverlay {
  public:
    // (mapContextId: BigInt, options) -> overlay identifier (Number); undefined without the map.
    static napi_value AddGroundOverlay(napi_env env, napi_callback_info info);
    // (mapContextId: BigInt, id: Number or BigInt, options) -> undefined.
    static napi_value UpdateGroundOverlay(napi_env env, napi_callback_info info);
    // (mapContextId: BigInt, id: Number or BigInt) -> undefined.
    static napi_value RemoveGroundOverlay(napi_env env, napi_callback_info info);
};

}  // namespace orbmap
