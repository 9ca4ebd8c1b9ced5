/*
 * Builds heat cells from a flat array of (lat, lng, intensity) triples and adds them to a record
 * in input order. FillHeatCells takes one block of slots from the record, and buildCells
 * constructs each cell at its own index there, so separate ranges can be filled by different
 * threads without locking. The cell pointers gather in a local vector that joins data->nodes only
 * after the fill.
 */
#include "heatmap/HeatCells.h"

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

#include "engine/LogUtil.h"
#include "kit/ParallelChunks.h"
#include "kit/Projection.h"

namespace orbmap {

namespace {
constexpr const char* kTag = "MapBridgeHeat";
}  // namespace

void logHeatNote(uint64_t i, double lat, double lng, double intensity) {
    LogUtil::d(kTag, "FillHeatMapParam notes idx: %d lat: %f, lng: %f, intensity: %f", int(i), lat, lng,
               intensity);
}

void logHeatCell(uint64_t i, const veldkit::HeatmapCell& cell) {
    LogUtil::d(kTag,
               "FillHeatMapParam HeatmapCell idx: %d coordinate{%f, %f}, weight: %f, originalPosition %d, "
               "index: %d, indexLen: %d",
               int(i), cell.coordinate.x, cell.coordinate.y, cell.weight, int(cell.originalPosition),
               int(cell.index), int(cell.indexLen));
}

namespace {

// Records [begin, end) of v into their slots; touches nothing shared but what it is given.
template <class T>
void buildCells(const T* v, uint64_t begin, uint64_t end, veldkit::HeatmapCell* slots,
                veldkit::HeatmapCell** out, const NoteGroups& groups, bool logEach) {
    for (uint64_t i = begin; i < end; ++i) {
        // Record i starts at element 3 * i, so record 2 is read from elements 6, 7 and 8.
        const double lat = double(v[3 * i]), lng = double(v[3 * i + 1]), intensity = double(v[3 * i + 2]);
        if (logEach) logHeatNote(i, lat, lng, intensity);
        veldkit::HeatmapCell* cell =
            new (slots + i) veldkit::HeatmapCell(veldkit::latLngToWorld(lat, lng), intensity, int32_t(i));
        groups.find(i, cell->index, cell->indexLen);
        if (logEach) logHeatCell(i, *cell);
        out[i] = cell;
    }
}

}  // namespace

void FillHeatCells(veldkit::HeatmapData* data, const TypedRecords& records, uint64_t count,
                   const NoteGroups& groups, bool logEach) {
    // Keeps a count larger than the array from reading past its end.
    count = std::min(count, records.count);
    if (!data || count == 0 || !records.data) return;
    // Everything that may throw comes before the slots, which count as built once handed out.
    std::vector<veldkit::HeatmapCell*> nodes(count);
    // Captured by reference below and still null at that point, so fill must not run before
    // cellSlots has assigned it.
    veldkit::HeatmapCell* slots = nullptr;
    const std::function<void(uint64_t, uint64_t)> fill = [&](uint64_t begin, uint64_t end) {
        // The element type is chosen once per range, not once per record.
        if (records.wide)
            buildCells(static_cast<const double*>(records.data), begin, end, slots, nodes.data(), groups,
                       logEach);
        else
            buildCells(static_cast<const float*>(records.data), begin, end, slots, nodes.data(), groups,
                       logEach);
    };
    slots = data->cellSlots(count);
    if (logEach)
        fill(0, count);
    else
        veldkit::parallelChunks(count, fill);
    // An empty list takes over the whole vector without copying. Otherwise earlier cells stay in
    // front, while the new cells' originalPosition still counts from 0 within this call.
    if (data->nodes.empty())
        data->nodes = std::move(nodes);
    else
        data->nodes.insert(data->nodes.end(), nodes.begin(), nodes.end());
}

}  // namespace orbmap
