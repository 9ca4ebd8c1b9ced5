/*
 * Turns an options object from script into an ArcLineData record: arcs as pairs of world points,
 * the group each arc falls into, the colour gradient and the plain settings. The group lengths are
 * read before the notes, because their running sums decide which group a note belongs to. A record
 * can be filled again, since the cells and gradient it held are freed before new ones are stored.
 * Missing or mistyped values do not stop the reading; they turn into zeros, false or empty lists.
 */
#include "arcline/FillArcLineParam.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/BridgeUtil.h"
#include "engine/LogUtil.h"
#include "engine/StringUtil.h"
#include "kit/Projection.h"

namespace veldkit {

namespace {

using orbmap::BridgeUtil;
using orbmap::LogUtil;

constexpr const char* kTag = "MapBridgeArcLine";
// Notes are read in batches, each in its own handle scope, so a hundred thousand arcs do not
// pin all their handles at once.
constexpr uint32_t kBatch = 1024;

// Anything but a true array counts as empty, typed arrays included, so the batch loops below do
// not run for a missing or mistyped list.
uint32_t arrayLength(napi_env env, napi_value value) {
    bool isArray = false;
    if (!value || napi_is_array(env, value, &isArray) != napi_ok || !isArray) return 0;
    uint32_t length = 0;
    if (napi_get_array_length(env, value, &length) != napi_ok) return 0;
    return length;
}

napi_value elementAt(napi_env env, napi_value array, uint32_t i) {
    napi_value element = nullptr;
    if (napi_get_element(env, array, i, &element) != napi_ok) napi_get_undefined(env, &element);
    return element;
}

// Functions pass because they can carry properties too. Script null has a type of its own,
// napi_null, and fails, so a null note is read as zeros.
bool isObject(napi_env env, napi_value value) {
    napi_valuetype t = napi_undefined;
    if (!value || napi_typeof(env, value, &t) != napi_ok) return false;
    return t == napi_object || t == napi_function;
}

napi_value key(napi_env env, const char* name) {
    napi_value k = nullptr;
    napi_create_string_utf8(env, name, NAPI_AUTO_LENGTH, &k);
    return k;
}

// Nothing is coerced: the text "12" gives 0.0, not 12. The lookup includes the prototype chain,
// and a failed has, get or type check also gives 0.0.
double numberProperty(napi_env env, napi_value object, napi_value name) {
    bool has = false;
    if (napi_has_property(env, object, name, &has) != napi_ok || !has) return 0.0;
    napi_value v = nullptr;
    napi_valuetype t = napi_undefined;
    if (napi_get_property(env, object, name, &v) != napi_ok || napi_typeof(env, v, &t) != napi_ok ||
        t != napi_number)
        return 0.0;
    double out = 0.0;
    napi_get_value_double(env, v, &out);
    return out;
}

// Toward zero, kept inside int32; NaN reads as 0.
int32_t truncateToInt32(double v) {
    // NaN compares false with both limits and would otherwise reach the cast, which is undefined
    // for it.
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    // The cast below is defined only for values that fit, so 3e9 stops here as 2147483647, while
    // 1500.9 goes on and becomes 1500.
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

// Levels 0, 1 and 2 become 4, 8 and 12, the values of MAP_DRAW_AFTER_LAND,
// MAP_DRAW_AFTER_COASTLINE and MAP_DRAW_TOP; other numbers become 8. A missing level reads as 0
// before it gets here, so it gives 4 and not 8.
int32_t mapLevel(int32_t level) { return (level >= 0 && level <= 2) ? level * 4 + 4 : 8; }

}  // namespace

void fillArcLineParam(ArcLineData* data, napi_env env, napi_value options) {
    if (!data) return;
    LogUtil::d(kTag, "FillArcLineParam start");
    napi_value notes = BridgeUtil::getProperty(env, options, "notes");
    napi_value nodeIndexes = BridgeUtil::getProperty(env, options, "nodeIndexes");
    const uint32_t noteCount = arrayLength(env, notes);
    const uint32_t indexCount = arrayLength(env, nodeIndexes);
    LogUtil::d(kTag, "FillArcLineParam notes length: %u", noteCount);
    LogUtil::d(kTag, "FillArcLineParam nodeIndex length: %u", indexCount);
    // The vector holds owning raw pointers, so clearing it alone would leak the cells of an
    // earlier fill.
    for (ArcLineCell* cell : data->cells) delete cell;
    data->cells.clear();
    data->nodeIndexes.clear();

    // The groups are read once. A note's group is the first entry whose running sum exceeds its
    // position; the running maximum of the 64-bit sums finds that entry by bisection, also when
    // entries are negative.
    std::vector<int64_t> reach;
    // Starting best at the lowest value lets the first sum replace it even when that sum is
    // negative. With entries 3, -1, 2 the sums are 3, 2, 4 and reach becomes 3, 3, 4, so notes 0
    // to 2 fall to entry 0 and note 3 to entry 2.
    int64_t sum = 0, best = std::numeric_limits<int64_t>::min();
    for (uint32_t first = 0; first < indexCount; first += kBatch) {
        napi_handle_scope scope = nullptr;
        napi_open_handle_scope(env, &scope);
        const uint32_t last = std::min(indexCount, first + kBatch);
        for (uint32_t j = first; j < last; ++j) {
            const int32_t value = BridgeUtil::getInt32Param(env, elementAt(env, nodeIndexes, j));
            data->nodeIndexes.push_back(value);
            LogUtil::d(kTag, "FillArcLineParam nodeIndex idx: %u length %d", j, int(value));
            sum += value;
            best = std::max(best, sum);
            // One element is added per entry, so a position in reach is also a position in
            // nodeIndexes. The values never fall, which the bisection below needs.
            reach.push_back(best);
        }
        napi_close_handle_scope(env, scope);
    }
    data->nodeIndexCount = data->nodeIndexes.size();

    // Made once, outside the batch scopes, so the same five handles stay valid for every note.
    const napi_value startLatKey = key(env, "startLat"), startLngKey = key(env, "startLng"),
                     endLatKey = key(env, "endLat"), endLngKey = key(env, "endLng"), arcKey = key(env, "arc");
    for (uint32_t first = 0; first < noteCount; first += kBatch) {
        napi_handle_scope scope = nullptr;
        napi_open_handle_scope(env, &scope);
        const uint32_t last = std::min(noteCount, first + kBatch);
        for (uint32_t i = first; i < last; ++i) {
            napi_value note = elementAt(env, notes, i);
            // A note that is no object still yields a cell, built from zeros, so the positions of
            // later notes and with them their groups do not shift.
            const bool object = isObject(env, note);
            const double startLat = object ? numberProperty(env, note, startLatKey) : 0.0;
            const double startLng = object ? numberProperty(env, note, startLngKey) : 0.0;
            const double endLat = object ? numberProperty(env, note, endLatKey) : 0.0;
            const double endLng = object ? numberProperty(env, note, endLngKey) : 0.0;
            const double arc = object ? numberProperty(env, note, arcKey) : 0.0;
            LogUtil::d(
                kTag,
                "FillArcLineParam notes idx %u startLat: %f, startLng: %f, endLat: %f, endLng: %f, arc: %f",
                i, startLat, startLng, endLat, endLng, arc);
            auto* cell =
                new ArcLineCell(latLngToWorld(startLat, startLng), latLngToWorld(endLat, endLng), arc);
            // Finds the first reach above i. Lengths 2, 0, 3 give reach 2, 2, 5: notes 0 and 1 get
            // entry 0, notes 2 to 4 get entry 2, and the empty group gets none. Note 5 lies beyond
            // the sum and keeps the index and indexLen its constructor left.
            const auto group = std::upper_bound(reach.begin(), reach.end(), int64_t(i));
            if (group != reach.end()) {
                const size_t j = size_t(group - reach.begin());
                cell->index = int32_t(j);
                cell->indexLen = data->nodeIndexes[j];
            }
            LogUtil::d(kTag,
                       "FillArcLineParam ArcLineCell idx: %u startCoordinate{%f, %f}, endCoordinate{%f, %f}, "
                       "arc: %f, index: %d, indexLen: %d",
                       i, cell->startCoordinate.x, cell->startCoordinate.y, cell->endCoordinate.x,
                       cell->endCoordinate.y, cell->arc, int(cell->index), int(cell->indexLen));
            data->cells.push_back(cell);
        }
        napi_close_handle_scope(env, scope);
    }
    data->cellCount = data->cells.size();

    const std::vector<napi_value> colorValues =
        BridgeUtil::getArray(env, BridgeUtil::getProperty(env, options, "colors"));
    const std::vector<napi_value> pointValues =
        BridgeUtil::getArray(env, BridgeUtil::getProperty(env, options, "colorPoints"));
    const int32_t colorMapSize = BridgeUtil::getPropertyAsInt32(env, options, "colorMapSize");
    std::vector<RGBColor> colors;
    colors.reserve(colorValues.size());
    for (size_t k = 0; k < colorValues.size(); ++k) {
        const std::string text = BridgeUtil::getStringParam(env, colorValues[k]);
        // The packed colour has alpha in its top byte, then red, green and blue: "#80FF0000"
        // becomes r 1.0, g 0, b 0 and a 128/255, about 0.5. Text that cannot be parsed becomes
        // transparent black and still takes its place in the list.
        const uint32_t c = orbmap::StringUtil::parseColorStrToInt(text);
        const RGBColor color(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                             ((c >> 24) & 0xFF) / 255.0f);
        LogUtil::d(kTag, "FillArcLineParam color %zu, colorInt %u, colorStr %s, r %f, g %f, b %f, a %f", k, c,
                   text.c_str(), double(color.r), double(color.g), double(color.b), double(color.a));
        colors.push_back(color);
    }
    std::vector<float> stops;
    stops.reserve(pointValues.size());
    for (size_t k = 0; k < pointValues.size(); ++k) {
        stops.push_back(float(BridgeUtil::getDoubleParam(env, pointValues[k])));
        LogUtil::d(kTag, "FillArcLineParam colorPoints %zu,  %f", k, double(stops.back()));
    }
    LogUtil::d(kTag, "FillArcLineParam colors length: %zu", colors.size());
    LogUtil::d(kTag, "FillArcLineParam colorPoint length: %zu", stops.size());
    // Set to null right after the delete, since without colours nothing is assigned below and the
    // old pointer would dangle.
    delete data->gradient;
    data->gradient = nullptr;
    if (!colors.empty()) {
        // Only as many stops as both lists hold: a short "colorPoints" is never read past.
        data->gradient =
            new Gradient(colors.data(), int(colors.size()), stops.data(), int(stops.size()), colorMapSize);
    } else {
        LogUtil::d(kTag, "FillArcLineParam no colors, arcs draw in the plain default colour");
    }

    data->level = mapLevel(BridgeUtil::getPropertyAsInt32(env, options, "level"));
    // The plain settings get no defaults here: an absent width or opacity is 0 and an absent
    // visible is false.
    data->width = float(BridgeUtil::getPropertyAsDouble(env, options, "mWidth"));
    data->opacity = float(BridgeUtil::getPropertyAsDouble(env, options, "opacity"));
    data->visible = BridgeUtil::getPropertyAsBool(env, options, "visible");
    data->minZoom = BridgeUtil::getPropertyAsInt32(env, options, "minZoom");
    data->maxZoom = BridgeUtil::getPropertyAsInt32(env, options, "maxZoom");
    data->zIndex = BridgeUtil::getPropertyAsInt32(env, options, "zIndex");
    data->draw3D = BridgeUtil::getPropertyAsBool(env, options, "draw3D");
    data->animate = BridgeUtil::getPropertyAsBool(env, options, "mAnimate");
    data->animateDuration =
        truncateToInt32(BridgeUtil::getPropertyAsDouble(env, options, "mAnimateDuration"));
    data->highlightDuration =
        truncateToInt32(BridgeUtil::getPropertyAsDouble(env, options, "mHighlightDuration"));
    const std::string animateColor = BridgeUtil::getPropertyAsString(env, options, "mAnimateColor");
    data->animateColor = orbmap::StringUtil::parseColorStrToInt(animateColor);
    LogUtil::d("MapBridgeArcLing",
               "FillArcLineParam mwidth %f, opacity: %f, visibility %d, minZoom %d, maxZoom %d, zIndex %d, "
               "darw3D %d, "
               "animate %d, animateDuration %d, highlightDuration %d animateColor %s",
               double(data->width), double(data->opacity), int(data->visible), int(data->minZoom),
               int(data->maxZoom), int(data->zIndex), int(data->draw3D), int(data->animate),
               int(data->animateDuration), int(data->highlightDuration), animateColor.c_str());
}

}  // namespace veldkit
