// Reading a heat map's options object into its record, beside the record it fills, so the
// type's folder does not depend on the bridge that calls it.
#pragma once

#include <napi/native_api.h>

#include <cstdint>

#include "heatmap/HeatCells.h"
#include "heatmap/HeatmapData.h"
#include "module/script/NapiHelpers.h"

namespace orbmap {

// Assigns every field of the record, whether or not its key is present: a missing key
// stores what the engine's getter returns for it.
void FillHeatMapParam(veldkit::HeatmapData* data, napi_env env, napi_value options);

}  // namespace orbmap
