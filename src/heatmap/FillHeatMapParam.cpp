/*
 * Turns a script options object into a HeatmapData record, replacing the cells, group list and
 * gradient it held before. The group lengths in "nodeIndexes" are read first and turned into
 * running maxima, because each point of "notes" is then placed in its group by a binary search
 * over them while its cell is built. Colours, stops and the scalar settings follow and do not
 * depend on the points. The record holds cells and gradient as raw pointers, so a refill deletes
 * the old ones before storing new ones.
 */
#include "heatmap/FillHeatMapParam.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/BridgeUtil.h"
#include "engine/LogUtil.h"
#include "engine/StringUtil.h"
#include "heatmap/HeatmapData.h"
#include "kit/Projection.h"

namespace orbmap {

namespace {

constexpr const char* kTag = "MapBridgeHeat";
// Points are read in batches, each in its own handle scope, so a million points do not pin
// millions of handles at once.
constexpr uint32_t kBatch = 1024;

// Gives 0 for a null handle, a value that is not an array or a failed call, so an absent list
// reads as an empty one and the loops over it do not run.
uint32_t arrayLength(napi_env env, napi_value value) {
    bool isArray = false;
    if (!value || napi_is_array(env, value, &isArray) != napi_ok || !isArray) return 0;
    uint32_t length = 0;
    if (napi_get_array_length(env, value, &length) != napi_ok) return 0;
    return length;
}

// A failed read becomes undefined instead of a null handle; for a point, that then fails isObject
// and takes the default values.
napi_value elementAt(napi_env env, napi_value array, uint32_t i) {
    napi_value element = nullptr;
    if (napi_get_element(env, array, i, &element) != napi_ok) napi_get_undefined(env, &element);
    return element;
}

// Toward zero, kept inside int32; NaN reads as 0.
int32_t truncateToInt32(double v) {
    // NaN would fail both comparisons below and reach the cast, which is undefined behaviour for
    // it. Both int32 limits are exact as doubles, so the clamping is exact too: 3e9 gives
    // 2147483647, and -1.9 gives -1.
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

// napi_typeof reports functions apart from other objects although both can carry properties, so
// both pass. Script null has a type of its own and is turned down.
bool isObject(napi_env env, napi_value value) {
    napi_valuetype t = napi_undefined;
    if (!value || napi_typeof(env, value, &t) != napi_ok) return false;
    return t == napi_object || t == napi_function;
}

// As BridgeUtil::getPropertyAsDouble, with the key made once for all points: turning the name
// into a script string for every lookup cost more than the lookup itself.
double numberProperty(napi_env env, napi_value object, napi_value key, double fallback) {
    bool has = false;
    if (napi_has_property(env, object, key, &has) != napi_ok || !has) return fallback;
    napi_value v = nullptr;
    napi_valuetype t = napi_undefined;
    // No conversion is tried: a point whose intensity is the string "5" gets the fallback 1.0,
    // just as if the key were missing.
    if (napi_get_property(env, object, key, &v) != napi_ok || napi_typeof(env, v, &t) != napi_ok ||
        t != napi_number)
        return fallback;
    double out = fallback;
    napi_get_value_double(env, v, &out);
    return out;
}

napi_value key(napi_env env, const char* name) {
    napi_value k = nullptr;
    napi_create_string_utf8(env, name, NAPI_AUTO_LENGTH, &k);
    return k;
}

// Script levels 0, 1 and 2 become 4, 8 and 12. Anything else, such as -1 or 3, becomes 8, the same
// as level 1.
int32_t mapLevel(int32_t level) { return (level >= 0 && level <= 2) ? level * 4 + 4 : 8; }

}  // namespace

void FillHeatMapParam(veldkit::HeatmapData* data, napi_env env, napi_value options) {
    if (!data) return;
    LogUtil::d(kTag, "FillHeatMapParam start");
    napi_value notes = BridgeUtil::getProperty(env, options, "notes");
    napi_value nodeIndexes = BridgeUtil::getProperty(env, options, "nodeIndexes");
    const uint32_t noteCount = arrayLength(env, notes);
    const uint32_t indexCount = arrayLength(env, nodeIndexes);
    LogUtil::d(kTag, "FillHeatMapParam notes length: %d", int(noteCount));
    LogUtil::d(kTag, "FillHeatMapParam nodeIndex length: %d", int(indexCount));
    for (veldkit::HeatmapCell* cell : data->nodes) delete cell;
    // Sized up front with nulls so that each cell can be stored by its position in the list.
    data->nodes.assign(noteCount, nullptr);
    data->nodeCount = noteCount;
    data->nodeIndex.assign(indexCount, 0);
    data->nodeIndexCount = indexCount;

    // The groups are read once. A point's group is the first entry whose running sum exceeds its
    // position; the running maximum of the sums finds the same entry by bisection, also when
    // entries are negative.
    std::vector<int64_t> reach(indexCount);
    // The sum is 64-bit because two large int32 entries already exceed int32. Starting best at the
    // lowest value lets the first sum replace it even when that sum is negative.
    int64_t sum = 0, best = std::numeric_limits<int64_t>::min();
    for (uint32_t j = 0; j < indexCount; ++j) {
        napi_handle_scope scope = nullptr;
        napi_open_handle_scope(env, &scope);
        const int32_t value = BridgeUtil::getInt32Param(env, elementAt(env, nodeIndexes, j));
        napi_close_handle_scope(env, scope);
        data->nodeIndex[j] = value;
        LogUtil::d(kTag, "FillHeatMapParam nodeIndex idx: %d length %d", int(j), int(value));
        sum += value;
        // With entries 3, -1, 4 the sums are 3, 2, 6 and reach becomes 3, 3, 6. Points 0 to 2 fall
        // in group 0, points 3 to 5 in group 2, and point 6 onwards in none. Without the maximum
        // the list would not be sorted, and the binary search needs it sorted.
        best = std::max(best, sum);
        reach[j] = best;
    }

    // Made outside the batch scopes on purpose: a handle created inside one would be invalid once
    // that batch closes, and these keys serve every batch.
    const napi_value latKey = key(env, "lat"), lngKey = key(env, "lng"), intensityKey = key(env, "intensity");
    for (uint32_t first = 0; first < noteCount; first += kBatch) {
        napi_handle_scope scope = nullptr;
        napi_open_handle_scope(env, &scope);
        const uint32_t last = std::min(noteCount, first + kBatch);
        for (uint32_t i = first; i < last; ++i) {
            napi_value point = elementAt(env, notes, i);
            // A point that is not an object still gets a cell, at 0, 0 with intensity 1, so later
            // points keep their positions and their groups.
            const bool object = isObject(env, point);
            const double lat = object ? numberProperty(env, point, latKey, 0.0) : 0.0;
            const double lng = object ? numberProperty(env, point, lngKey, 0.0) : 0.0;
            const double intensity = object ? numberProperty(env, point, intensityKey, 1.0) : 1.0;
            LogUtil::d(kTag, "FillHeatMapParam notes idx: %d lat: %f, lng: %f, intensity: %f", int(i), lat,
                       lng, intensity);
            auto* cell = new veldkit::HeatmapCell(veldkit::latLngToWorld(lat, lng), intensity, int32_t(i));
            // upper_bound finds the first reach strictly greater than i. With a first group of 3
            // points, point 2 is still inside it and point 3 already belongs further on.
            const auto group = std::upper_bound(reach.begin(), reach.end(), int64_t(i));
            // A point beyond the last reach keeps the index and indexLen its constructor set.
            if (group != reach.end()) {
                const size_t j = size_t(group - reach.begin());
                cell->index = int32_t(j);
                // The group's own entry is stored here, not the running sum used to find it.
                cell->indexLen = data->nodeIndex[j];
            }
            LogUtil::d(
                kTag,
                "FillHeatMapParam HeatmapCell idx: %d coordinate{%f, %f}, weight: %f, originalPosition %d, "
                "index: %d, indexLen: %d",
                int(i), cell->coordinate.x, cell->coordinate.y, cell->weight, int(cell->originalPosition),
                int(cell->index), int(cell->indexLen));
            data->nodes[i] = cell;
        }
        napi_close_handle_scope(env, scope);
    }

    std::vector<napi_value> colorValues =
        BridgeUtil::getArray(env, BridgeUtil::getProperty(env, options, "colors"));
    std::vector<napi_value> pointValues =
        BridgeUtil::getArray(env, BridgeUtil::getProperty(env, options, "colorPoints"));
    const int32_t colorMapSize = BridgeUtil::getPropertyAsInt32(env, options, "colorMapSize");
    std::vector<veldkit::RGBColor> colors;
    colors.reserve(colorValues.size());
    for (size_t i = 0; i < colorValues.size(); ++i) {
        const uint32_t v = StringUtil::parseColorStrToInt(BridgeUtil::getStringParam(env, colorValues[i]));
        // The packed value holds alpha in the top byte, then red, green and blue, while RGBColor
        // takes alpha last. 0x80FF0000 gives r 1, g 0, b 0 and a 128/255, about 0.5.
        const veldkit::RGBColor c(((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f,
                                  (v & 0xFF) / 255.0f, ((v >> 24) & 0xFF) / 255.0f);
        LogUtil::d(kTag, "FillHeatMapParam color %d, r %f, g %f, b %f, a %f", int(i), double(c.r),
                   double(c.g), double(c.b), double(c.a));
        colors.push_back(c);
    }
    std::vector<float> stops;
    stops.reserve(pointValues.size());
    for (size_t i = 0; i < pointValues.size(); ++i) {
        stops.push_back(float(BridgeUtil::getDoubleParam(env, pointValues[i])));
        LogUtil::d(kTag, "FillHeatMapParam colorPoints %d,  %f", int(i), double(stops.back()));
    }
    LogUtil::d(kTag, "FillHeatMapParam colors length: %d", int(colors.size()));
    LogUtil::d(kTag, "FillHeatMapParam colorPoint length: %d", int(stops.size()));
    delete data->gradient;
    // Null has a meaning of its own: HeatMapLayer::updateLayer uses the default gradient when it
    // finds no gradient here, so a refill without colours must not keep the old pointer.
    data->gradient = nullptr;
    if (!colors.empty()) {
        // Only as many stops as both lists hold: a short "colorPoints" is never read past.
        data->gradient = new veldkit::Gradient(colors.data(), int(colors.size()), stops.data(),
                                               int(stops.size()), colorMapSize);
    } else {
        LogUtil::d(kTag, "FillHeatMapParam no colors, the default gradient applies");
    }

    data->activeIndex = BridgeUtil::getPropertyAsInt32(env, options, "activeIndex");
    data->radius = BridgeUtil::getPropertyAsInt32(env, options, "radius");
    data->sample = BridgeUtil::getPropertyAsInt32(env, options, "sample");
    data->level = mapLevel(BridgeUtil::getPropertyAsInt32(env, options, "level"));
    data->zIndex = BridgeUtil::getPropertyAsInt32(env, options, "zIndex");
    data->opacity = float(BridgeUtil::getPropertyAsDouble(env, options, "opacity"));
    data->visible = BridgeUtil::getPropertyAsBool(env, options, "visible");
    data->minZoom = BridgeUtil::getPropertyAsInt32(env, options, "minZoom");
    data->maxZoom = BridgeUtil::getPropertyAsInt32(env, options, "maxZoom");
    data->maxHeight = float(BridgeUtil::getPropertyAsDouble(env, options, "maxHeight"));
    data->maxIntensity = float(BridgeUtil::getPropertyAsDouble(env, options, "maxIntensity"));
    data->minIntensity = float(BridgeUtil::getPropertyAsDouble(env, options, "minIntensity"));
    data->intensityFlag = BridgeUtil::getPropertyAsBool(env, options, "intensityFlag");
    data->draw3D = BridgeUtil::getPropertyAsBool(env, options, "draw3D");
    // These two keys carry an "m" prefix unlike the other settings, so a plain "animate" in the
    // options is not read.
    data->animate = BridgeUtil::getPropertyAsBool(env, options, "mAnimate");
    // Read as a double and then cut to a whole number, so 1500.7 stores 1500 and an oversized
    // value stops at the int32 limit.
    data->animateDuration =
        truncateToInt32(BridgeUtil::getPropertyAsDouble(env, options, "mAnimateDuration"));

    // Logged from the record after assignment, so level shows the mapped value: a script level of
    // 2 prints as 12.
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
