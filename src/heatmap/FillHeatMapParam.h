// Reading a heat map's options object into its record, beside the record it fills, so the
// type's folder does not depend on the bridge that calls it.
#pragma once

#include <napi/native_api.h>

#include <cstdint>

#include "heatmap/HeatmapData.h"
#include "module/NapiHelpers.h"

namespace orbmap {

// Assigns every field of the record, whether or not its key is present: a missing key
// stores what the engine's getter returns for it.
void FillHeatMapParam(veldkit::HeatmapData* data, napi_env env, napi_value options);

// The cells of the first `count` (lat, lng, intensity) records, built in record order and added
// to data->nodes. With logEach, on this thread with the two lines per note; otherwise a large
// count is split over worker threads, giving the very same cells.
void FillHeatCells(veldkit::HeatmapData* data, const js::TypedRecords& records, uint64_t count,
                   const js::NoteGroups& groups, bool logEach);

}  // namespace orbmap
