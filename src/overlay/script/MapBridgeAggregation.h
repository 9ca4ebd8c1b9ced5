// Script functions that add, update and remove aggregation overlays.
#pragma once

#include <napi/native_api.h>

#include "aggregation/AggregationBridgeOverlayInfo.h"
#include "aggregation/script/FillAggregationParam.h"

namespace orbmap {

class MapBridgeAggregation {
  public:
    // (mapContextId, options, listener) -> identifier, -1 when refused, undefined without map or context.
    static napi_value AddAggregationOverlay(napi_env env, napi_callback_info info);
    // (mapContextId, identifier, options) -> identifier, -1 when refused, undefined without map or context.
    static napi_value UpdateAggregationOverlay(napi_env env, napi_callback_info info);
    // (mapContextId, identifier) -> undefined.
    static napi_value RemoveAggregationOverlay(napi_env env, napi_callback_info info);

    // Reads the options object into the record; missing keys read as the engine's getters return them.
    static void FillAggregationParam(AggregationBridgeOverlayInfo* info, napi_env env, napi_value options) {
        orbmap::FillAggregationParam(info, env, options);
    }
};

}  // namespace orbmap
