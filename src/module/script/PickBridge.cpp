/*
 * Answers a script call that asks which drawn objects lie at a screen point. The arguments and the
 * state of the map are checked first, then the layer container picks against its last frame into a
 * collector, and Answer turns the hits into script objects. A map or visual context that is not
 * there gives undefined; a bad coordinate or radius, or a frame that cannot be picked, gives null.
 * Without a radius the result is one object, or null when nothing was hit; with one it is an
 * array, which may be empty.
 */
#include "module/script/PickBridge.h"

#include <cmath>

#include "engine/LogUtil.h"
#include "engine/MapEngine.h"
#include "kit/Projection.h"
#include "layer/LayerPick.h"
#include "module/VisualContext.h"
#include "module/script/NapiHelpers.h"

namespace orbmap {

namespace {
constexpr const char* kTag = "PickBridge";
// Far beyond any screen; larger radii are refused rather than walking every object.
constexpr double kMaxRadius = 4096.0;

napi_value nullValue(napi_env env) {
    napi_value v = nullptr;
    napi_get_null(env, &v);
    return v;
}

// The answer's keys and type names, made once per call: a radius pick answers up to 256 objects.
class Answer {
  public:
    // The strings cached here are plain handles of the running callback, so an Answer must not
    // outlive the call it was made in.
    explicit Answer(napi_env env) : env(env) {}

    napi_value of(const veldkit::PickHit& hit) {
        // The keys are made at the first hit, so a pick that finds nothing creates none.
        if (!keys[0]) {
            // The order must match the Key enum, whose values index this array.
            static const char* const names[kKeyCount] = {"id", "type", "distance", "column", "row", "lat",
                                                         "lng", "count", "weight", "colorClass", "index",
                                                         "intensity", "position", "time", "pixelX", "pixelY"};
            for (int i = 0; i < kKeyCount; ++i) napi_create_string_utf8(env, names[i], NAPI_AUTO_LENGTH, &keys[i]);
        }
        napi_value o = nullptr;
        napi_create_object(env, &o);
        // A hit without a layer gets the id -1.
        napi_set_property(env, o, keys[kId], js::int64Value(env, hit.layer ? hit.layer->getOverlayId() : -1));
        napi_set_property(env, o, keys[kType], typeName(hit.kind));
        number(o, kDistance, hit.distance);
        // Some fields of a hit change meaning with its kind: along goes out as a position for an
        // arc line but as a time for a trail, and column and row go out under those names for an
        // aggregation but as pixelX and pixelY for a ground hit.
        switch (hit.kind) {
            case veldkit::PickKind::Aggregation:
                number(o, kColumn, hit.column);
                number(o, kRow, hit.row);
                latLng(o, hit.world);
                number(o, kCount, double(hit.count));
                number(o, kWeight, hit.value);
                number(o, kColorClass, hit.colorClass);
                break;
            case veldkit::PickKind::Scatter:
                number(o, kIndex, double(hit.index));
                latLng(o, hit.world);
                number(o, kIntensity, hit.value);
                break;
            case veldkit::PickKind::ArcLine:
                number(o, kIndex, double(hit.index));
                number(o, kPosition, hit.along);
                break;
            case veldkit::PickKind::Trail:
                number(o, kIndex, double(hit.index));
                number(o, kTime, hit.along);
                break;
            case veldkit::PickKind::Heat:
                number(o, kIntensity, hit.value);
                break;
            case veldkit::PickKind::Ground:
                number(o, kPixelX, hit.column);
                number(o, kPixelY, hit.row);
                break;
        }
        return o;
    }

  private:
    // kKeyCount must stay last, as it sizes the key arrays.
    enum Key {
        kId, kType, kDistance, kColumn, kRow, kLat, kLng, kCount, kWeight, kColorClass, kIndex, kIntensity,
        kPosition, kTime, kPixelX, kPixelY, kKeyCount
    };

    void number(napi_value o, Key key, double value) {
        napi_value v = nullptr;
        napi_create_double(env, value, &v);
        napi_set_property(env, o, keys[key], v);
    }
    void latLng(napi_value o, veldkit::vec2 world) {
        const veldkit::LatLng ll = veldkit::CoordinateForMapPoint(world);
        number(o, kLat, ll.latitude);
        number(o, kLng, ll.longitude);
    }
    napi_value typeName(veldkit::PickKind kind) {
        // The numeric value of PickKind is the index, so the names must follow the order of its
        // enumerators, and a new kind needs a name here and a larger types array.
        static const char* const names[] = {"heat", "aggregation", "arcLine", "scatter", "trail", "ground"};
        const int k = int(kind);
        if (!types[k]) napi_create_string_utf8(env, names[k], NAPI_AUTO_LENGTH, &types[k]);
        return types[k];
    }

    napi_env env;
    napi_value keys[kKeyCount] = {};
    napi_value types[6] = {};
};

// A finite number, or false (logged) for anything else.
bool readCoordinate(napi_env env, napi_value value, const char* name, double& out) {
    napi_valuetype t = napi_undefined;
    napi_typeof(env, value, &t);
    // The type is tested and nothing is converted, so the string "12" is refused. out may already
    // hold a NaN or an infinity when this returns false.
    if (t != napi_number || napi_get_value_double(env, value, &out) != napi_ok || !std::isfinite(out)) {
        LogUtil::d(kTag, "pickOverlay %s is no finite number, nothing picked", name);
        return false;
    }
    return true;
}

napi_value pickImp(napi_env env, napi_callback_info info) {
    napi_value args[4];
    js::fetchArgs(env, info, args);
    int64_t mapContextId = 0;
    if (!js::readMapContextId(env, args[0], kTag, mapContextId)) return js::undefined(env);
    if (!MapContext::getContext(mapContextId)) {
        LogUtil::d(kTag, "pickOverlay mapContext is null");
        return js::undefined(env);
    }
    std::shared_ptr<VisualContext> vis = VisualContext::GetContext(mapContextId);
    if (!vis || !vis->getLayerContainer()) {
        LogUtil::d(kTag, "pickOverlay visContext is null");
        return js::undefined(env);
    }
    double x = 0, y = 0, radius = 0;
    if (!readCoordinate(env, args[1], "x", x) || !readCoordinate(env, args[2], "y", y)) return nullValue(env);
    napi_valuetype radiusType = napi_undefined;
    napi_typeof(env, args[3], &radiusType);
    // An explicit undefined counts as no radius, whereas null is no number and ends the call
    // below. A radius of 0 still asks for an array.
    const bool many = radiusType != napi_undefined;
    if (many) {
        if (!readCoordinate(env, args[3], "radius", radius)) return nullValue(env);
        if (radius < 0 || radius > kMaxRadius) {
            LogUtil::d(kTag, "pickOverlay radius %f outside 0..%f, nothing picked", radius, kMaxRadius);
            return nullValue(env);
        }
    }
    // Holding a copy keeps the container alive until the call returns, while frame and the hits
    // are in use.
    const std::shared_ptr<veldkit::LayerContainer> container = vis->getLayerContainer();
    if (container->isDrawing()) {
        LogUtil::d(kTag, "pickOverlay called inside a frame, nothing picked");
        return nullValue(env);
    }
    const veldkit::MapStatus* frame = container->getLastFrameStatus();
    if (!frame) {
        LogUtil::d(kTag, "pickOverlay before the first frame, nothing picked");
        return nullValue(env);
    }
    // Beyond the screen by more than the radius nothing drawn can be reached.
    if (x < -radius || y < -radius || x > double(frame->screenWidth) + radius ||
        y > double(frame->screenHeight) + radius) {
        // With a screen width of 1080 and a radius of 20, x = 1100 still passes and 1100.5 ends
        // here. When no radius was given it is 0, so x = 1080 is the last that passes.
        LogUtil::d(kTag, "pickOverlay point (%f, %f) is off the screen", x, y);
        return nullValue(env);
    }
    veldkit::PickCollector collector(many);
    Answer answer(env);
    // False means the pick could not be made at all; finding nothing is true with an empty
    // collector.
    if (!container->pick(x, y, radius, collector)) {
        LogUtil::d(kTag, "pickOverlay the last frame's camera cannot be inverted, nothing picked");
        return nullValue(env);
    }
    if (!many) return collector.empty() ? nullValue(env) : answer.of(collector.hits().front());
    napi_value list = nullptr;
    napi_create_array_with_length(env, collector.hits().size(), &list);
    uint32_t i = 0;
    for (const veldkit::PickHit& hit : collector.hits()) napi_set_element(env, list, i++, answer.of(hit));
    return list;
}

napi_value undefinedResult(napi_env env) { return js::undefined(env); }

}  // namespace

napi_value PickBridge::PickOverlay(napi_env env, napi_callback_info info) {
    return js::guardCall(env, kTag, "pickOverlay", undefinedResult, [&] { return pickImp(env, info); });
}

}  // namespace orbmap
