// Script functions that add, update and remove heat maps.
#pragma once

#include <napi/native_api.h>

#include "heatmap/script/FillHeatMapParam.h"
#include "heatmap/HeatmapData.h"

namespace orbmap {

class MapBridgeHeat {
  public:
    // (mapContextId, options, listener) -> identifier, -1 when refused, undefined without map or context.
    static napi_value AddHeatOverlay(napi_env env, napi_callback_info info);
    // (mapContextId, identifier, options) -> identifier, -1 when refused, undefined without map or context.
    static napi_value UpdateHeatOverlay(napi_env env, napi_callback_info info);
    // (mapContextId, identifier) -> undefined.
    static napi_value RemoveHeatOverlay(napi_env env, napi_callback_info info);

    // Reads the options object into the record; missing keys read as the engine's getters return them.
    static void FillHeatMapParam(veldkit::HeatmapData* data, napi_env env, napi_value options) {
        orbmap::FillHeatMapParam(data, env, options);
    }
};

}  // namespace orbmap
