// Script functions that add, update and remove scatter plots.
#pragma once

#include <napi/native_api.h>

#include "scatter/ScatterPlotData.h"

namespace orbmap {

class MapBridgeScatter {
  public:
    // (mapContextId, options, listener) -> identifier, -1 when refused, undefined without map or context.
    static napi_value AddScatter(napi_env env, napi_callback_info info);
    // (mapContextId, identifier, options) -> identifier, -1 when refused, undefined without map or context.
    static napi_value UpdateScatter(napi_env env, napi_callback_info info);
    // (mapContextId, identifier) -> undefined.
    static napi_value RemoveScatter(napi_env env, napi_callback_info info);

    // Reads the options object into the record; missing keys read as the engine's getters return
    // them. Images whose "uri" is no pixel map leave an empty slot in the record's bitmaps.
    static void FillScatterParam(veldkit::ScatterPlotData* data, napi_env env, napi_value options);
};

}  // namespace orbmap
