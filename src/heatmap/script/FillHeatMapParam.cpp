#include "heatmap/script/FillHeatMapParam.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/LogUtil.h"
#include "engine/StringUtil.h"
#include "heatmap/HeatCells.h"
#include "heatmap/HeatOptions.h"
#include "heatmap/HeatmapData.h"
#include "kit/ParallelChunks.h"
#include "kit/Projection.h"
#include "module/script/GradientOption.h"
#include "module/script/NapiHelpers.h"
#include "module/script/OptionWalk.h"

namespace orbmap {

namespace {

constexpr const char* kTag = "MapBridgeHeat";

}  // namespace

void FillHeatMapParam(veldkit::HeatmapData* data, napi_env env, napi_value options) {
    if (!data) return;
    js::OptionReader r(env, kTag);
    const veldkit::OptionTable& table = veldkit::heatOptionTable();
    js::OptionWalk walk(r, options, table, *data);
    LogUtil::d(kTag, "FillHeatMapParam start");
    walk.byHand({"notes", "nodeIndexes", "colors", "colorPoints", "colorMapSize"});
    napi_value notes = r.property(options, "notes");
    napi_value nodeIndexes = r.property(options, "nodeIndexes");
    LogUtil::d(kTag, "FillHeatMapParam notes length: %d", js::logCount(js::arrayLength(env, notes)));
    LogUtil::d(kTag, "FillHeatMapParam nodeIndex length: %d",
               js::logCount(js::arrayLength(env, nodeIndexes)));
    data->clearNodes();
    data->nodeCount = 0;

    js::NoteGroups groups;
    js::readNoteGroups(r, nodeIndexes, "FillHeatMapParam", groups);
    data->nodeIndex = groups.lengths();
    data->nodeIndexCount = data->nodeIndex.size();

    // A point is an object with "lat", "lng" and "intensity", or three numbers in a row of a
    // Float64Array / Float32Array ("notes" then holds lat, lng, intensity, lat, ...).
    const js::RecordFields fields = js::recordFields(env, *table.element("notes"));
    // A million points log two lines each when asked to; when not, the lines are not even made.
    const bool debug = LogUtil::isLoggable(LogUtil::LEVEL_DEBUG);
    js::TypedRecords typed;
    if (js::typedRecordList(r, notes, "notes", fields, typed) || js::gatherRecords(env, notes, fields, typed)) {
        // No script runs while the cells are built, so the array's memory stays where it is.
        FillHeatCells(data, typed, std::numeric_limits<uint32_t>::max(), groups, debug);
    } else {
        // Without the per-note lines a cell holds its (lat, lng) until the pass below projects
        // every cell at once, over all cores; reading objects must stay on this thread.
        js::forEachRecord(r, notes, "notes", fields, [&](uint32_t i, const double* v) {
            const double lat = v[0], lng = v[1], intensity = v[2];
            if (debug) logHeatNote(i, lat, lng, intensity);
            const veldkit::vec2 where = debug ? veldkit::latLngToWorld(lat, lng) : veldkit::vec2{lat, lng};
            veldkit::HeatmapCell* cell = data->makeCell(where, intensity, int32_t(i));
            groups.find(i, cell->index, cell->indexLen);
            if (debug) logHeatCell(i, *cell);
            data->nodes.push_back(cell);
        });
        if (!debug)
            veldkit::parallelChunks(data->nodes.size(), [&](uint64_t begin, uint64_t end) {
                for (uint64_t k = begin; k < end; ++k) {
                    veldkit::vec2& c = data->nodes[k]->coordinate;
                    c = veldkit::latLngToWorld(c.x, c.y);
                }
            });
    }
    data->nodeCount = data->nodes.size();

    delete data->gradient;
    data->gradient = js::readGradientOption(r, options, kTag, "FillHeatMapParam");

    walk.read();

    LogUtil::d(
        kTag,
        "FillHeatMapParam level %d zIndex %d sample %d radius %d activeIndex %d opacity %f visibility %d "
        "minZoom %d maxZoom %d",
        int(data->level), int(data->zIndex), int(data->sample), int(data->radius), int(data->activeIndex),
        double(data->opacity), int(data->visible), int(data->minZoom), int(data->maxZoom));
    LogUtil::d(kTag, "FillHeatMapParam maxHeight: %f", double(data->maxHeight));
    LogUtil::d(kTag, "FillHeatMapParam maxIntensity: %f", double(data->maxIntensity));
    LogUtil::d(kTag, "FillHeatMapParam minIntensity: %f", double(data->minIntensity));
    LogUtil::d(kTag, "FillHeatMapParam animateDuration: %f", double(data->animateDuration));
}

}  // namespace orbmap
