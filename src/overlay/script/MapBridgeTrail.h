// Script functions that add, update and remove trail overlays.
#pragma once

#include <napi/native_api.h>

#include "trail/TrailData.h"

namespace orbmap {

class MapBridgeTrail {
  public:
    // (mapContextId, options, listener) -> identifier, -1 when refused, undefined without map or context.
    static napi_value AddTrailOverlay(napi_env env, napi_callback_info info);
    // (mapContextId, identifier, options) -> identifier, -1 when refused, undefined without map or context.
    static napi_value UpdateTrailOverlay(napi_env env, napi_callback_info info);
    // (mapContextId, identifier) -> undefined.
    static napi_value RemoveTrailOverlay(napi_env env, napi_callback_info info);

    // Reads the options object into the record. Times are 32-bit: values outside that range
    // are clamped into it, with one log line per call.
    static void FillTrailDataParam(veldkit::TrailData* data, napi_env env, napi_value options);
};

}  // namespace orbmap
