// Heat cells from flat records: the bulk fill of a typed "notes" list, over worker threads.
#pragma once

#include <cstdint>

#include "heatmap/HeatmapData.h"
#include "kit/PointRecords.h"

namespace orbmap {

// The cells of the first `count` (lat, lng, intensity) records, built in record order and added
// to data->nodes. With logEach, on this thread with the two lines per note; otherwise a large
// count is split over worker threads, giving the very same cells.
void FillHeatCells(veldkit::HeatmapData* data, const TypedRecords& records, uint64_t count,
                   const NoteGroups& groups, bool logEach);

// The two debug lines of one note, as every heat reader writes them.
void logHeatNote(uint64_t i, double lat, double lng, double intensity);
void logHeatCell(uint64_t i, const veldkit::HeatmapCell& cell);

}  // namespace orbmap
