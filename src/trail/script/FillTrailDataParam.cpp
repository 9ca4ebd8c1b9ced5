// Reading a trail overlay's options object into its record.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/LogUtil.h"
#include "engine/StringUtil.h"
#include "kit/Projection.h"
#include "module/script/GradientOption.h"
#include "module/script/NapiHelpers.h"
#include "module/script/OptionWalk.h"
#include "overlay/script/MapBridgeTrail.h"
#include "trail/TrailData.h"
#include "trail/TrailOptions.h"

namespace orbmap {

namespace {

constexpr const char* kTag = "MapBridgeTrail";

// Counts the values that did not fit a 32-bit time.
struct TimeReader {
    uint64_t clamped = 0;
    int32_t operator()(double v) {
        bool out = false;
        const int32_t t = veldkit::clampedTime(v, out);
        if (out) ++clamped;
        return t;
    }
};

}  // namespace

void MapBridgeTrail::FillTrailDataParam(veldkit::TrailData* data, napi_env env, napi_value options) {
    if (!data) return;
    js::OptionReader r(env, kTag);
    const veldkit::OptionTable& table = veldkit::trailOptionTable();
    js::OptionWalk walk(r, options, table, *data);
    TimeReader time;
    LogUtil::d(kTag, "FillTrailDataParam start");
    walk.byHand({"notes", "nodeIndexes"});
    const napi_value notes = r.property(options, "notes");
    const napi_value nodeIndexes = r.property(options, "nodeIndexes");
    LogUtil::d(kTag, "FillTrailDataParam notes length: %d", js::logCount(js::arrayLength(env, notes)));
    LogUtil::d(kTag, "FillTrailDataParam nodeIndex length: %d",
               js::logCount(js::arrayLength(env, nodeIndexes)));

    // Read once for all notes; nothing downstream uses the groups.
    js::NoteGroups groups;
    js::readNoteGroups(r, nodeIndexes, "FillTrailDataParam", groups);
    data->nodeIndexes = groups.lengths();
    data->nodeIndexCount = data->nodeIndexes.size();

    for (veldkit::TrailCell* cell : data->cells) delete cell;
    data->cells.clear();
    // A sample is an object with "lat", "lng" and "time", or three numbers in a row of a
    // Float64Array / Float32Array "trailData" (lat, lng, time, lat, ...).
    const js::RecordFields fields = js::recordFields(env, *table.element("trailData"));
    js::forEachElement(r, notes, "notes", [&](uint32_t i, napi_value note) {
        std::vector<veldkit::TimeMapCoordinate> points;
        // Grown with the samples there are, never sized by the length an array declares.
        js::forEachRecord(
            r, r.property(note, "trailData"), "trailData", fields, [&](uint32_t j, const double* v) {
                const double lat = v[0], lng = v[1], t = v[2];
                const veldkit::vec2 w = veldkit::latLngToWorld(lat, lng);
                points.push_back(veldkit::TimeMapCoordinate{w.x, w.y, time(t)});
                LogUtil::d(kTag, "FillTrailDataParam note %d point %d lat: %f, lng: %f, time: %d", int(i),
                           int(j), lat, lng, int(points.back().time));
            });
        if (r.failed()) return;
        data->cells.push_back(new veldkit::TrailCell(std::move(points)));
    });
    data->cellCount = data->cells.size();

    walk.read();
    walk.byHand({"colors", "colorPoints", "colorMapSize"});

    delete data->gradient;
    data->gradient = js::readGradientOption(r, options, kTag, "FillTrailDataParam");

    LogUtil::d(
        kTag,
        "FillTrailDataParam type %d level %d pulseInterval %d zIndex %d opacity %f visible %d minZoom %d "
        "maxZoom %d width %f animate %d highLightDuration %d animateStartTime %d animateEndTime %d "
        "playRatio %f",
        int(data->type), int(data->level), int(data->pulseInterval), int(data->zIndex), double(data->opacity),
        int(data->visible), int(data->minZoom), int(data->maxZoom), double(data->width), int(data->animate),
        int(data->highLightDuration), int(data->animateStartTime), int(data->animateEndTime),
        double(data->playRatio));
    time.clamped += walk.clampedTimes();
    if (time.clamped > 0)
        LogUtil::d(kTag, "FillTrailDataParam %llu times outside the 32-bit range clamped into it",
                   static_cast<unsigned long long>(time.clamped));
    LogUtil::d(kTag, "FillTrailDataParam nodesCount: %d", int(data->cells.size()));
}

}  // namespace orbmap
