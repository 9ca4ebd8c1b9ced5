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

void setNumber(napi_env env, napi_value object, const char* key, double value) {
    napi_value v = nullptr;
    napi_create_double(env, value, &v);
    napi_set_named_property(env, object, key, v);
}

void setString(napi_env env, napi_value object, const char* key, const char* value) {
    napi_value v = nullptr;
    napi_create_string_utf8(env, value, NAPI_AUTO_LENGTH, &v);
    napi_set_named_property(env, object, key, v);
}

void setLatLng(napi_env env, napi_value object, veldkit::vec2 world) {
    const veldkit::LatLng ll = veldkit::CoordinateForMapPoint(world);
    setNumber(env, object, "lat", ll.latitude);
    setNumber(env, object, "lng", ll.longitude);
}

const char* typeName(veldkit::PickKind kind) {
    switch (kind) {
        case veldkit::PickKind::Heat:
            return "heat";
        case veldkit::PickKind::Aggregation:
            return "aggregation";
        case veldkit::PickKind::ArcLine:
            return "arcLine";
        case veldkit::PickKind::Scatter:
            return "scatter";
        case veldkit::PickKind::Trail:
            return "trail";
        default:
            return "ground";
    }
}

napi_value hitObject(napi_env env, const veldkit::PickHit& hit) {
    napi_value o = nullptr;
    napi_create_object(env, &o);
    napi_set_named_property(env, o, "id", js::int64Value(env, hit.layer ? hit.layer->getOverlayId() : -1));
    setString(env, o, "type", typeName(hit.kind));
    setNumber(env, o, "distance", hit.distance);
    switch (hit.kind) {
        case veldkit::PickKind::Aggregation:
            setNumber(env, o, "column", hit.column);
            setNumber(env, o, "row", hit.row);
            setLatLng(env, o, hit.world);
            setNumber(env, o, "count", double(hit.count));
            setNumber(env, o, "weight", hit.value);
            setNumber(env, o, "colorClass", hit.colorClass);
            break;
        case veldkit::PickKind::Scatter:
            setNumber(env, o, "index", double(hit.index));
            setLatLng(env, o, hit.world);
            setNumber(env, o, "intensity", hit.value);
            break;
        case veldkit::PickKind::ArcLine:
            setNumber(env, o, "index", double(hit.index));
            setNumber(env, o, "position", hit.along);
            break;
        case veldkit::PickKind::Trail:
            setNumber(env, o, "index", double(hit.index));
            setNumber(env, o, "time", hit.along);
            break;
        case veldkit::PickKind::Heat:
            setNumber(env, o, "intensity", hit.value);
            break;
        case veldkit::PickKind::Ground:
            setNumber(env, o, "pixelX", hit.column);
            setNumber(env, o, "pixelY", hit.row);
            break;
    }
    return o;
}

// A finite number, or false (logged) for anything else.
bool readCoordinate(napi_env env, napi_value value, const char* name, double& out) {
    napi_valuetype t = napi_undefined;
    napi_typeof(env, value, &t);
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
    const bool many = radiusType != napi_undefined;
    if (many) {
        if (!readCoordinate(env, args[3], "radius", radius)) return nullValue(env);
        if (radius < 0 || radius > kMaxRadius) {
            LogUtil::d(kTag, "pickOverlay radius %f outside 0..%f, nothing picked", radius, kMaxRadius);
            return nullValue(env);
        }
    }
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
        LogUtil::d(kTag, "pickOverlay point (%f, %f) is off the screen", x, y);
        return nullValue(env);
    }
    veldkit::PickCollector collector(many);
    if (!container->pick(x, y, radius, collector)) {
        LogUtil::d(kTag, "pickOverlay the last frame's camera cannot be inverted, nothing picked");
        return nullValue(env);
    }
    if (!many) return collector.empty() ? nullValue(env) : hitObject(env, collector.hits().front());
    napi_value list = nullptr;
    napi_create_array_with_length(env, collector.hits().size(), &list);
    uint32_t i = 0;
    for (const veldkit::PickHit& hit : collector.hits()) napi_set_element(env, list, i++, hitObject(env, hit));
    return list;
}

napi_value undefinedResult(napi_env env) { return js::undefined(env); }

}  // namespace

napi_value PickBridge::PickOverlay(napi_env env, napi_callback_info info) {
    return js::guardCall(env, kTag, "pickOverlay", undefinedResult, [&] { return pickImp(env, info); });
}

}  // namespace orbmap
