// Reading a trail overlay's options object into its record.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/BridgeUtil.h"
#include "engine/LogUtil.h"
#include "engine/StringUtil.h"
#include "kit/Projection.h"
#include "overlay/MapBridgeTrail.h"
#include "trail/TrailData.h"

namespace orbmap {

namespace {

// Tag on the log lines of this reader.
constexpr const char* kTag = "MapBridgeTrail";
// Samples are read in batches, each in its own handle scope.
constexpr uint32_t kBatch = 1024;
// Longer arrays (a sparse one can claim 2^32 - 1 elements) are refused rather than walked.
constexpr uint32_t kMaxArrayLength = uint32_t(1) << 24;

// Counts the values that did not fit a 32-bit time.
struct TimeReader {
    uint64_t clamped = 0;
    // Toward zero, kept inside int32; NaN reads as 0.
    int32_t operator()(double v) {
        // NaN has to be caught first: both range tests below are false for it, and casting NaN to
        // an integer is undefined behaviour.
        if (std::isnan(v)) {
            ++clamped;
            return 0;
        }
        // Negative infinity ends here too. A value such as -2147483648.5 counts as clamped, though
        // cutting its fraction would give the same result.
        if (v < double(std::numeric_limits<int32_t>::min())) {
            ++clamped;
            return std::numeric_limits<int32_t>::min();
        }
        // The bound is 2147483648.0, which a double holds exactly. So 2147483647.9 passes and is
        // cut to 2147483647, while 2147483648.0 would overflow the cast and is clamped.
        if (v >= double(std::numeric_limits<int32_t>::max()) + 1.0) {
            ++clamped;
            return std::numeric_limits<int32_t>::max();
        }
        // The cast drops the fraction: 2.9 gives 2 and -1.9 gives -1.
        return int32_t(v);
    }
};

// The handle belongs to whichever handle scope is open at the call, so a key used across a loop
// must be made before the loop opens its own scopes. It stays null if the string cannot be
// created.
napi_value key(napi_env env, const char* name) {
    napi_value k = nullptr;
    napi_create_string_utf8(env, name, NAPI_AUTO_LENGTH, &k);
    return k;
}

// A script exception (a throwing getter) is taken and logged; the value then reads as missing.
bool clearException(napi_env env, const char* what) {
    // Called after a failed property or element read. An exception left pending would make later
    // Node-API calls fail as well, so one bad getter would spoil the values read after it.
    bool pending = false;
    if (napi_is_exception_pending(env, &pending) != napi_ok || !pending) return false;
    napi_value error = nullptr;
    napi_get_and_clear_last_exception(env, &error);
    LogUtil::d(kTag, "FillTrailDataParam reading %s threw, read as missing", what);
    return true;
}

// napi_typeof reports functions as a kind of their own, yet they can carry properties too. Script
// null has its own kind as well and is turned away here.
bool isObject(napi_env env, napi_value value) {
    napi_valuetype t = napi_undefined;
    if (!value || napi_typeof(env, value, &t) != napi_ok) return false;
    return t == napi_object || t == napi_function;
}

// Null means the key is absent, the holder is no object, or the read threw. A key that is present
// but set to undefined comes back as a non-null handle, so callers that care must check its type.
napi_value property(napi_env env, napi_value object, napi_value k, const char* what) {
    napi_value v = nullptr;
    bool has = false;
    if (!isObject(env, object)) return nullptr;
    if (napi_has_property(env, object, k, &has) != napi_ok || !has) {
        clearException(env, what);
        return nullptr;
    }
    if (napi_get_property(env, object, k, &v) != napi_ok) {
        clearException(env, what);
        return nullptr;
    }
    return v;
}

// A number, or fallback when absent or not a number.
double numberOf(napi_env env, napi_value v, double fallback) {
    // The type test keeps script's coercion out: the string "5" gives the fallback, not 5. NaN is
    // a number and passes through, which is why times go through TimeReader afterwards.
    napi_valuetype t = napi_undefined;
    if (!v || napi_typeof(env, v, &t) != napi_ok || t != napi_number) return fallback;
    double out = fallback;
    napi_get_value_double(env, v, &out);
    return out;
}

// Null, a value that is not an array and a refused length all come back as 0, so the loops over
// the result simply do not run. A length of exactly 16777216 is still accepted.
uint32_t arrayLength(napi_env env, napi_value value, const char* what) {
    bool isArray = false;
    if (!value || napi_is_array(env, value, &isArray) != napi_ok || !isArray) return 0;
    uint32_t length = 0;
    if (napi_get_array_length(env, value, &length) != napi_ok) return 0;
    if (length > kMaxArrayLength) {
        LogUtil::d(kTag, "FillTrailDataParam %s length %u above %u, read as empty", what, length,
                   kMaxArrayLength);
        return 0;
    }
    return length;
}

// A hole in a sparse array is no error: it yields undefined, which property() then treats as
// having no keys.
napi_value elementAt(napi_env env, napi_value array, uint32_t i, const char* what) {
    napi_value element = nullptr;
    if (napi_get_element(env, array, i, &element) != napi_ok) {
        clearException(env, what);
        return nullptr;
    }
    return element;
}

// Levels 0, 1 and 2 become 4, 8 and 12; a number outside that range, such as -1 or 7, becomes 8.
int32_t mapLevel(int32_t level) { return (level >= 0 && level <= 2) ? level * 4 + 4 : 8; }

}  // namespace

// Fills the record in place: tracks first, then the plain settings, then the gradient. Cells and
// gradient from an earlier fill are released, so a record can be filled again. If options is no
// object, each lookup gives null, which leaves no tracks and no gradient.
void MapBridgeTrail::FillTrailDataParam(veldkit::TrailData* data, napi_env env, napi_value options) {
    if (!data) return;
    LogUtil::d(kTag, "FillTrailDataParam start");
    TimeReader time;
    const napi_value notes = property(env, options, key(env, "notes"), "notes");
    const napi_value nodeIndexes = property(env, options, key(env, "nodeIndexes"), "nodeIndexes");
    const uint32_t noteCount = arrayLength(env, notes, "notes");
    const uint32_t indexCount = arrayLength(env, nodeIndexes, "nodeIndexes");
    LogUtil::d(kTag, "FillTrailDataParam notes length: %d", int(noteCount));
    LogUtil::d(kTag, "FillTrailDataParam nodeIndex length: %d", int(indexCount));

    // The record owns its cells through raw pointers. The list is cleared right after the deletes
    // so that neither this function nor the destructor meets a freed cell again.
    for (veldkit::TrailCell* cell : data->cells) delete cell;
    data->cells.clear();
    data->cells.reserve(noteCount);
    // Made once, outside the scopes opened below, so the same four handles serve all notes and
    // samples instead of being created per sample.
    const napi_value trailKey = key(env, "trailData"), latKey = key(env, "lat"), lngKey = key(env, "lng"),
                     timeKey = key(env, "time");
    // A note without a readable "trailData" still adds a cell, with no points, so cell i stays the
    // one for note i.
    for (uint32_t i = 0; i < noteCount; ++i) {
        // This scope stays open around the batch scopes because the trail handle is used in all of
        // them.
        napi_handle_scope noteScope = nullptr;
        napi_open_handle_scope(env, &noteScope);
        const napi_value trail = property(env, elementAt(env, notes, i, "notes"), trailKey, "trailData");
        const uint32_t n = arrayLength(env, trail, "trailData");
        std::vector<veldkit::TimeMapCoordinate> points(n);
        // With 2500 samples the batches are 0 to 1023, 1024 to 2047 and 2048 to 2499. The handles
        // of a sample and its fields are released at the end of its batch, so a long track does
        // not pile them up. The sum first + kBatch cannot wrap, as n is at most 2^24.
        for (uint32_t first = 0; first < n; first += kBatch) {
            napi_handle_scope scope = nullptr;
            napi_open_handle_scope(env, &scope);
            const uint32_t last = std::min(n, first + kBatch);
            for (uint32_t j = first; j < last; ++j) {
                // An unreadable sample is kept, not skipped: it becomes latitude 0, longitude 0,
                // time 1. The points vector already has its full size, so position j is simply
                // overwritten.
                const napi_value p = elementAt(env, trail, j, "trailData");
                const double lat = numberOf(env, property(env, p, latKey, "lat"), 0.0);
                const double lng = numberOf(env, property(env, p, lngKey, "lng"), 0.0);
                const double t = numberOf(env, property(env, p, timeKey, "time"), 1.0);
                const veldkit::vec2 w = veldkit::latLngToWorld(lat, lng);
                points[j] = veldkit::TimeMapCoordinate{w.x, w.y, time(t)};
                LogUtil::d(kTag, "FillTrailDataParam note %d point %d lat: %f, lng: %f, time: %d", int(i),
                           int(j), lat, lng, int(points[j].time));
            }
            napi_close_handle_scope(env, scope);
        }
        napi_close_handle_scope(env, noteScope);
        // The cell takes over the vector without copying it, and the record owns the cell. Samples
        // keep script order here; SingleTrailNode sorts its own copy later.
        data->cells.push_back(new veldkit::TrailCell(std::move(points)));
    }

    // Read once for all notes; nothing downstream uses the groups.
    data->nodeIndexes.assign(indexCount, 0);
    // The integer is copied out before the scope closes, so no handle is needed afterwards.
    for (uint32_t j = 0; j < indexCount; ++j) {
        napi_handle_scope scope = nullptr;
        napi_open_handle_scope(env, &scope);
        data->nodeIndexes[j] = BridgeUtil::getInt32Param(env, elementAt(env, nodeIndexes, j, "nodeIndexes"));
        napi_close_handle_scope(env, scope);
        LogUtil::d(kTag, "FillTrailDataParam nodeIndex idx: %d length %d", int(j), int(data->nodeIndexes[j]));
    }
    data->cellCount = data->cells.size();
    data->nodeIndexCount = data->nodeIndexes.size();

    auto number = [&](const char* name, double fallback) {
        return numberOf(env, property(env, options, key(env, name), name), fallback);
    };
    // The fallback covers an absent key only; a value that is present, whatever its type, goes to
    // getInt32Param.
    auto integer = [&](const char* name, int32_t fallback) {
        const napi_value v = property(env, options, key(env, name), name);
        return v ? BridgeUtil::getInt32Param(env, v) : fallback;
    };
    // Accepts real booleans only: 0, 1 or "true" give the fallback.
    auto boolean = [&](const char* name, bool fallback) {
        const napi_value v = property(env, options, key(env, name), name);
        napi_valuetype t = napi_undefined;
        if (!v || napi_typeof(env, v, &t) != napi_ok || t != napi_boolean) return fallback;
        bool out = fallback;
        napi_get_value_bool(env, v, &out);
        return out;
    };
    // Read before the pulse interval, which depends on it. For other types "mPulseInterval" is not
    // looked up and the record keeps the value it had, 200 in a new one.
    data->type = integer("type", 0);
    data->level = mapLevel(integer("level", 0));
    if (data->type == 1) data->pulseInterval = time(number("mPulseInterval", 200));
    data->zIndex = integer("zIndex", 0);
    data->opacity = float(number("opacity", 1.0));
    data->visible = boolean("visible", true);
    data->minZoom = integer("minZoom", 0);
    data->maxZoom = integer("maxZoom", 0);
    data->width = float(number("mWidth", 4.0));
    data->animate = boolean("mAnimate", true);
    // Durations and the window are times like the samples', and clamped as those are.
    data->highLightDuration = time(number("mHighLightDuration", 1000));
    // Start and end are not compared here. TrailLayer::drawImp draws nothing when the end lies
    // before the start or the highlight duration is below 1.
    data->animateStartTime = time(number("mAnimateStartTime", 0));
    data->animateEndTime = time(number("mAnimateEndTime", 2000));
    // TrailLayer::clockStep multiplies this by 6 and cuts the fraction, so the default of 1.0 asks
    // for 6 time units per drawn frame.
    data->playRatio = float(number("mPlayRatio", 1.0));

    const napi_value colorArray = property(env, options, key(env, "colors"), "colors");
    const napi_value pointArray = property(env, options, key(env, "colorPoints"), "colorPoints");
    const uint32_t colorCount = arrayLength(env, colorArray, "colors");
    const uint32_t pointCount = arrayLength(env, pointArray, "colorPoints");
    const int32_t colorMapSize = integer("colorMapSize", 0);
    std::vector<veldkit::RGBColor> colors;
    colors.reserve(colorCount);
    for (uint32_t i = 0; i < colorCount; ++i) {
        napi_handle_scope scope = nullptr;
        napi_open_handle_scope(env, &scope);
        const uint32_t v = StringUtil::parseColorStrToInt(
            BridgeUtil::getStringParam(env, elementAt(env, colorArray, i, "colors")));
        napi_close_handle_scope(env, scope);
        // The packed colour holds alpha in the top byte, then red, green and blue. 0x80FF0000
        // gives r 1, g 0, b 0 and a 128/255, about 0.5.
        const veldkit::RGBColor c(((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f,
                                  (v & 0xFF) / 255.0f, ((v >> 24) & 0xFF) / 255.0f);
        LogUtil::d(kTag, "FillTrailDataParam color %d, r %f, g %f, b %f, a %f", int(i), double(c.r),
                   double(c.g), double(c.b), double(c.a));
        colors.push_back(c);
    }
    std::vector<float> stops;
    stops.reserve(pointCount);
    for (uint32_t i = 0; i < pointCount; ++i) {
        napi_handle_scope scope = nullptr;
        napi_open_handle_scope(env, &scope);
        stops.push_back(float(BridgeUtil::getDoubleParam(env, elementAt(env, pointArray, i, "colorPoints"))));
        napi_close_handle_scope(env, scope);
        LogUtil::d(kTag, "FillTrailDataParam colorPoints %d,  %f", int(i), double(stops.back()));
    }
    LogUtil::d(kTag, "FillTrailDataParam colors length: %d", int(colors.size()));
    LogUtil::d(kTag, "FillTrailDataParam colorPoint length: %d", int(stops.size()));
    // Released before the choice below, so a refill without colours does not keep the old
    // gradient. Null tells TrailLayer::updateLayer to create the default one.
    delete data->gradient;
    data->gradient = nullptr;
    if (!colors.empty()) {
        // Only as many stops as both lists hold: a short "colorPoints" is never read past.
        data->gradient = new veldkit::Gradient(colors.data(), int(colors.size()), stops.data(),
                                               int(stops.size()), colorMapSize);
    } else {
        LogUtil::d(kTag, "FillTrailDataParam no colors, the default gradient applies");
    }

    LogUtil::d(
        kTag,
        "FillTrailDataParam type %d level %d pulseInterval %d zIndex %d opacity %f visible %d minZoom %d "
        "maxZoom %d width %f animate %d highLightDuration %d animateStartTime %d animateEndTime %d "
        "playRatio %f",
        int(data->type), int(data->level), int(data->pulseInterval), int(data->zIndex), double(data->opacity),
        int(data->visible), int(data->minZoom), int(data->maxZoom), double(data->width), int(data->animate),
        int(data->highLightDuration), int(data->animateStartTime), int(data->animateEndTime),
        double(data->playRatio));
    // One total for the whole call, covering sample times as well as the durations and window; NaN
    // values are counted in it.
    if (time.clamped > 0)
        LogUtil::d(kTag, "FillTrailDataParam %llu times outside the 32-bit range clamped into it",
                   static_cast<unsigned long long>(time.clamped));
    LogUtil::d(kTag, "FillTrailDataParam nodesCount: %d", int(data->cells.size()));
}

}  // namespace orbmap
