// Reading a trail overlay's options object into its record.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/LogUtil.h"
#include "engine/StringUtil.h"
#include "kit/ParallelChunks.h"
#include "kit/Projection.h"
#include "module/script/GradientOption.h"
#include "module/script/ModuleEnvironment.h"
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

// Reading every sample's three properties through Node-API costs ten times what the same walk
// costs in script, where property reads are compiled. So plain input, an array of objects whose
// "trailData" are arrays of objects with numeric "lat", "lng" and "time", is first gathered by a
// script function into [samples, counts]: a Float64Array of (lat, lng, time) and a Uint32Array of
// samples per note. On anything else (a hole, a typed array, another type, a throwing getter)
// it answers null and the notes are read one by one below, with their log lines.
constexpr const char* kGatherPlainTracks = R"((function (notes) {
  'use strict';
  try {
    if (!Array.isArray(notes)) return null;
    const n = notes.length;
    if (!(n <= 0x4000000)) return null;
    const counts = new Uint32Array(n);
    const tracks = new Array(n);
    let total = 0;
    for (let i = 0; i < n; i++) {
      if (!(i in notes)) return null;
      const note = notes[i];
      if (note === null || typeof note !== 'object') return null;
      const t = note.trailData;
      if (!Array.isArray(t) || !(t.length <= 0x4000000)) return null;
      tracks[i] = t;
      counts[i] = t.length;
      total += t.length;
      if (total > 0x8000000) return null;
    }
    const samples = new Float64Array(3 * total);
    let k = 0;
    for (let i = 0; i < n; i++) {
      const t = tracks[i], m = counts[i];
      for (let j = 0; j < m; j++) {
        if (!(j in t)) return null;
        const p = t[j];
        if (p === null || typeof p !== 'object') return null;
        const lat = p.lat, lng = p.lng, time = p.time;
        if (typeof lat !== 'number' || typeof lng !== 'number' || typeof time !== 'number') return null;
        samples[k++] = lat;
        samples[k++] = lng;
        samples[k++] = time;
      }
    }
    return [samples, counts];
  } catch (e) {
    return null;
  }
}))";

// The typed array at index of a gathered answer, if it has the element type asked for.
template <typename T>
bool gatheredArray(napi_env env, napi_value answer, uint32_t index, napi_typedarray_type type, const T*& data,
                   size_t& length) {
    napi_value v = nullptr;
    napi_typedarray_type actual;
    void* raw = nullptr;
    if (napi_get_element(env, answer, index, &v) != napi_ok) return false;
    if (napi_get_typedarray_info(env, v, &actual, &length, &raw, nullptr, nullptr) != napi_ok) return false;
    data = static_cast<const T*>(raw);
    return actual == type && (data || length == 0);
}

// Fills cells from plain notes in one script call; false (and nothing filled) when the notes
// are not plain or the call did not go through, so that they are read one by one.
bool readPlainTracks(napi_env env, napi_value notes, TimeReader& time,
                     std::vector<veldkit::TrailCell*>& cells) {
    napi_value answer = nullptr;
    bool isArray = false;
    if (!js::callScriptHelper(env, kGatherPlainTracks, 1, &notes, answer) ||
        napi_is_array(env, answer, &isArray) != napi_ok || !isArray)
        return false;
    const double* samples = nullptr;
    const uint32_t* counts = nullptr;
    size_t sampleCount = 0, noteCount = 0;
    if (!gatheredArray(env, answer, 0, napi_float64_array, samples, sampleCount) ||
        !gatheredArray(env, answer, 1, napi_uint32_array, counts, noteCount))
        return false;
    uint64_t total = 0;
    for (size_t i = 0; i < noteCount; ++i) total += counts[i];
    if (3 * total != sampleCount) return false;
    // No script runs below, so the arrays stay where they are. Projecting is most of the work
    // and each sample stands alone: all of them at once, over all cores.
    std::vector<veldkit::TimeMapCoordinate> projected(total);
    std::atomic<uint64_t> clamped{0};
    veldkit::parallelChunks(total, [&](uint64_t begin, uint64_t end) {
        TimeReader chunk;
        for (uint64_t k = begin; k < end; ++k) {
            const double* v = samples + 3 * k;
            const veldkit::vec2 w = veldkit::latLngToWorld(v[0], v[1]);
            projected[k] = veldkit::TimeMapCoordinate{w.x, w.y, chunk(v[2])};
        }
        clamped += chunk.clamped;
    });
    time.clamped += clamped.load();
    const bool debug = LogUtil::isLoggable(LogUtil::LEVEL_DEBUG);
    cells.reserve(noteCount);
    uint64_t k = 0;
    for (size_t i = 0; i < noteCount; ++i) {
        const auto first = projected.begin() + std::ptrdiff_t(k);
        if (debug)
            for (uint32_t j = 0; j < counts[i]; ++j) {
                const double* v = samples + 3 * (k + j);
                LogUtil::d(kTag, "FillTrailDataParam note %d point %d lat: %f, lng: %f, time: %d", int(i), int(j),
                           v[0], v[1], int(projected[k + j].time));
            }
        k += counts[i];
        cells.push_back(new veldkit::TrailCell(std::vector<veldkit::TimeMapCoordinate>(first, first + counts[i])));
    }
    return true;
}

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
    if (r.failed() || !readPlainTracks(env, notes, time, data->cells)) {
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
    }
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
