// Script functions that add, update and remove arc-line overlays.
#pragma once

#include <napi/native_api.h>

#include "arcline/ArcLineData.h"

namespace orbmap {

class MapBridgeArcLine {
  public:
    // (mapContextId, options, listener) -> identifier, -1 when refused, undefined without map or context.
    static napi_value AddArcLine(napi_env env, napi_callback_info info);
    // (mapContextId, identifier, options) -> identifier, -1 when refused, undefined without map or context.
    static napi_value UpdateArcLine(napi_env env, napi_callback_info info);
    // (mapContextId, identifier) -> undefined.
    static napi_value RemoveArcLine(napi_env env, napi_callback_info info);

    // Reads the options object into the record; missing keys read as the engine's getters return them.
    static void FillArcLineParam(veldkit::ArcLineData* data, napi_env env, napi_value options);
};

}  // namespace orbmap
