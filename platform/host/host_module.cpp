// mapengine.node: lets script play the device's map component over the engine stand-in.
#include <dlfcn.h>
#include <node_api.h>
#include <pixelmap/native_pixel_map.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/script/BridgeUtil.h"
#include "engine/StringUtil.h"
#include "host_api.h"
#include "pixel_map_tag.h"

using orbmap::BridgeUtil;

namespace {

constexpr size_t kMaxArgs = 8;

// Arguments of one script call. argc goes into napi_get_cb_info as the room in argv and comes back
// as the number the script passed, which can be more than kMaxArgs. The handles in argv are good
// only until the callback returns.
struct Args {
    napi_value argv[kMaxArgs];
    size_t argc = kMaxArgs;
};

// Callbacks index argv without looking at argc, so every slot has to hold a valid handle. With one
// argument passed, slots 1 to 7 read as undefined; with nine, the first eight are kept and the
// loop does not run.
Args getArgs(napi_env env, napi_callback_info info) {
    Args a;
    napi_get_cb_info(env, info, &a.argc, a.argv, nullptr, nullptr);
    for (size_t i = a.argc; i < kMaxArgs; ++i) napi_get_undefined(env, &a.argv[i]);
    return a;
}

napi_value undefinedValue(napi_env env) {
    napi_value v;
    napi_get_undefined(env, &v);
    return v;
}

// Leaves a TypeError pending, which script sees once the native callback returns. Callers return
// the nullptr at once and make no further calls on env.
napi_value throwType(napi_env env, const char* message) {
    napi_throw_type_error(env, nullptr, message);
    return nullptr;
}

// A key set to null or undefined counts as absent, the same as one that was never set.
bool has(napi_env env, napi_value obj, const char* name) {
    return !BridgeUtil::isNullOrUndefined(env, BridgeUtil::getProperty(env, obj, name));
}

// Takes the bigint that createMap hands out, or a plain number; any other type becomes 0, the
// value createMap keeps for failure.
int64_t mapId(napi_env env, napi_value v) { return BridgeUtil::getBigInt64Param(env, v); }

napi_value number(napi_env env, double d) {
    napi_value v;
    napi_create_double(env, d, &v);
    return v;
}

void setNamed(napi_env env, napi_value obj, const char* name, napi_value v) {
    napi_set_named_property(env, obj, name, v);
}

// The initial values of MapOptions are passed as the fallbacks, so a key that is missing or of the
// wrong type leaves its default, and a call with no argument makes a map from defaults alone.
napi_value CreateMap(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    napi_value o = a.argv[0];
    mapengine::MapOptions m;
    m.width = BridgeUtil::getPropertyAsInt32(env, o, "width", m.width);
    m.height = BridgeUtil::getPropertyAsInt32(env, o, "height", m.height);
    m.density = float(BridgeUtil::getPropertyAsDouble(env, o, "density", m.density));
    m.lat = BridgeUtil::getPropertyAsDouble(env, o, "lat", m.lat);
    m.lng = BridgeUtil::getPropertyAsDouble(env, o, "lng", m.lng);
    m.zoom = BridgeUtil::getPropertyAsDouble(env, o, "zoom", m.zoom);
    m.rotate = BridgeUtil::getPropertyAsDouble(env, o, "rotate", m.rotate);
    m.tilt = BridgeUtil::getPropertyAsDouble(env, o, "tilt", m.tilt);
    int64_t id = mapengine::createMap(m);
    if (id == 0) return throwType(env, "createMap: no GL context");
    napi_value out;
    // A bigint carries all 64 bits of the id; a script number is exact only up to 2^53.
    napi_create_bigint_int64(env, id, &out);
    return out;
}

napi_value DestroyMap(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    return BridgeUtil::createBooleanValue(env, mapengine::destroyMap(mapId(env, a.argv[0])));
}

napi_value LoseMap(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    return BridgeUtil::createBooleanValue(env, mapengine::loseMap(mapId(env, a.argv[0])));
}

// A partial update: each key has a flag beside its value, so the engine can tell a camera field
// that was left out from one that was given.
napi_value SetCamera(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    napi_value o = a.argv[1];
    mapengine::CameraUpdate u;
    // A key that is missing or not a number reads as NaN, which the engine ignores.
    const double nan = std::nan("");
    // Value and flag are read separately and can differ: { zoom: "5" } gives hasZoom true with a
    // NaN zoom, while { zoom: null } gives hasZoom false. Both out-pointers must belong to the
    // same field of u.
    auto read = [&](const char* key, bool* present, double* out) {
        *out = BridgeUtil::getPropertyAsDouble(env, o, key, nan);
        *present = has(env, o, key);
    };
    read("lat", &u.hasLat, &u.lat);
    read("lng", &u.hasLng, &u.lng);
    read("zoom", &u.hasZoom, &u.zoom);
    read("rotate", &u.hasRotate, &u.rotate);
    read("tilt", &u.hasTilt, &u.tilt);
    read("centerX", &u.hasCenterX, &u.centerX);
    read("centerY", &u.hasCenterY, &u.centerY);
    return BridgeUtil::createBooleanValue(env, mapengine::setCamera(mapId(env, a.argv[0]), u));
}

napi_value GetCamera(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    int64_t id = mapId(env, a.argv[0]);
    // An id with no map gives script undefined rather than a camera filled with made-up numbers.
    if (!mapengine::hasMap(id)) return undefinedValue(env);
    mapengine::CameraState c = mapengine::getCamera(id);
    napi_value out;
    napi_create_object(env, &out);
    setNamed(env, out, "lat", number(env, c.lat));
    setNamed(env, out, "lng", number(env, c.lng));
    setNamed(env, out, "zoom", number(env, c.zoom));
    setNamed(env, out, "rotate", number(env, c.rotate));
    setNamed(env, out, "tilt", number(env, c.tilt));
    setNamed(env, out, "centerX", number(env, c.centerX));
    setNamed(env, out, "centerY", number(env, c.centerY));
    setNamed(env, out, "unitsPerPixel", number(env, c.unitsPerPixel));
    return out;
}

// Builds a complete Basemap from its defaults on each call; nothing is read back from the map, so
// a key left out of this call carries its default, not what an earlier call set.
napi_value SetBasemap(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    napi_value o = a.argv[1];
    mapengine::Basemap b;
    // Writes only when the key is given, which keeps the default colour otherwise. Colours have to
    // be strings: a number such as 0xff0000 reaches the parser as an empty string.
    auto color = [&](const char* key, uint32_t* out) {
        if (has(env, o, key))
            *out = orbmap::StringUtil::parseColorStrToInt(BridgeUtil::getPropertyAsString(env, o, key));
    };
    color("background", &b.background);
    color("lineColor", &b.lineColor);
    color("landColor", &b.landColor);
    color("graticuleColor", &b.graticuleColor);
    // On unless script passes a real false; 0 or a string is not a boolean and leaves it on.
    b.graticule = BridgeUtil::getPropertyAsBool(env, o, "graticule", true);
    // A missing or non-array "lines" gives an empty list here, so the loop needs no check of its
    // own.
    for (napi_value line : BridgeUtil::getArray(env, BridgeUtil::getProperty(env, o, "lines"))) {
        std::vector<double> pts;
        bool typed = false;
        // Typed arrays need their own branch because N-API does not count them as arrays, and
        // getArray would return nothing for them.
        napi_is_typedarray(env, line, &typed);
        if (typed) {
            napi_typedarray_type type;
            size_t length;
            void* data;
            napi_get_typedarray_info(env, line, &type, &length, &data, nullptr, nullptr);
            // length counts elements, not bytes, and data already includes the view's byte offset,
            // so the range covers just this view. An element type other than the two floats leaves
            // pts empty.
            if (type == napi_float64_array)
                pts.assign(static_cast<double*>(data), static_cast<double*>(data) + length);
            if (type == napi_float32_array)
                pts.assign(static_cast<float*>(data), static_cast<float*>(data) + length);
        } else {
            // An element that is not a number becomes 0 instead of being dropped, so the values
            // after it keep their positions.
            for (napi_value v : BridgeUtil::getArray(env, line))
                pts.push_back(BridgeUtil::getDoubleParam(env, v));
        }
        // Added even when empty, so b.lines has one entry for each entry of the script's list, at
        // the same index.
        b.lines.push_back(std::move(pts));
    }
    return BridgeUtil::createBooleanValue(env, mapengine::setBasemap(mapId(env, a.argv[0]), b));
}

// One queue of (phase, GL error) pairs for the whole process, shared by all maps. RenderFrame
// appends, TakeGLErrors empties, and it grows for as long as script does not take from it.
std::vector<std::pair<int, unsigned>>& pendingGLErrors() {
    static std::vector<std::pair<int, unsigned>> errors;
    return errors;
}

// The result holds only the two flags. GL errors go to the shared queue instead, so a test can
// render many frames and ask once at the end.
napi_value RenderFrame(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    mapengine::FrameResult r = mapengine::renderFrame(mapId(env, a.argv[0]));
    napi_value out;
    napi_create_object(env, &out);
    setNamed(env, out, "drawn", BridgeUtil::createBooleanValue(env, r.drawn));
    setNamed(env, out, "needsDisplay", BridgeUtil::createBooleanValue(env, r.needsDisplay));
    pendingGLErrors().insert(pendingGLErrors().end(), r.glErrors.begin(), r.glErrors.end());
    return out;
}

// GL errors of every frame rendered since the last takeGLErrors: [{ phase, error }].
napi_value TakeGLErrors(napi_env env, napi_callback_info) {
    std::vector<std::pair<int, unsigned>> taken;
    // Swapping with an empty vector drains the queue in one step, so an error is reported to
    // script once only.
    taken.swap(pendingGLErrors());
    napi_value errors;
    napi_create_array_with_length(env, taken.size(), &errors);
    for (size_t i = 0; i < taken.size(); ++i) {
        napi_value e;
        napi_create_object(env, &e);
        setNamed(env, e, "phase", number(env, taken[i].first));
        setNamed(env, e, "error", number(env, double(taken[i].second)));
        napi_set_element(env, errors, uint32_t(i), e);
    }
    return errors;
}

// Live GL names in the process, when the counter library is preloaded; null otherwise.
napi_value GLObjectCounts(napi_env env, napi_callback_info) {
    using LiveFn = long (*)(int);
    // Looked up by name at run time so that this module links without the counter. The answer is
    // kept, a null one too, so the counter has to be in the process before the first call.
    static LiveFn fn = reinterpret_cast<LiveFn>(dlsym(RTLD_DEFAULT, "vz_glcount_live"));
    napi_value out;
    if (!fn) {
        napi_get_null(env, &out);
        return out;
    }
    // The order must follow the kind numbers of vz_glcount_live: index 4 is "vertexArrays" because
    // kind 4 counts vertex arrays. A new kind needs a name here and a higher bound in the loop
    // below.
    static const char* const kinds[] = {"buffers",      "textures", "framebuffers", "renderbuffers",
                                        "vertexArrays", "programs", "shaders"};
    napi_create_object(env, &out);
    for (int k = 0; k < 7; ++k) setNamed(env, out, kinds[k], number(env, double(fn(k))));
    return out;
}

napi_value IsDisplayRequested(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    return BridgeUtil::createBooleanValue(env, mapengine::isDisplayRequested(mapId(env, a.argv[0])));
}

// Returns { width, height, data }, or undefined when the engine cannot read the map.
napi_value ReadPixels(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    if (!mapengine::readPixels(mapId(env, a.argv[0]), &w, &h, &px)) return undefinedValue(env);
    void* data = nullptr;
    napi_value buffer, array, out;
    // The script engine owns this memory and frees it with the array. px dies with the callback,
    // so its bytes are copied and not lent.
    napi_create_arraybuffer(env, px.size(), &data, &buffer);
    std::memcpy(data, px.data(), px.size());
    napi_create_typedarray(env, napi_uint8_array, px.size(), buffer, 0, &array);
    napi_create_object(env, &out);
    setNamed(env, out, "width", number(env, w));
    setNamed(env, out, "height", number(env, h));
    setNamed(env, out, "data", array);
    return out;
}

napi_value WritePNG(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    return BridgeUtil::createBooleanValue(
        env, mapengine::writePNG(mapId(env, a.argv[0]), BridgeUtil::getStringParam(env, a.argv[1])));
}

// Lends the bytes of a typed array or buffer without copying. The pointer belongs to the script
// value, so it may be used only within the current callback. On false neither output should be
// read.
bool bytesOf(napi_env env, napi_value v, const uint8_t** data, size_t* length) {
    bool typed = false;
    napi_is_typedarray(env, v, &typed);
    if (typed) {
        napi_typedarray_type type;
        void* p;
        size_t n;
        napi_get_typedarray_info(env, v, &type, &n, &p, nullptr, nullptr);
        // Only one-byte element types pass, since n counts elements and is handed out as a byte
        // count. A Float32Array of 4 elements would report 4 where it holds 16 bytes, so it is
        // refused.
        size_t elem =
            (type == napi_uint8_array || type == napi_uint8_clamped_array || type == napi_int8_array) ? 1 : 0;
        if (!elem) return false;
        *data = static_cast<const uint8_t*>(p);
        *length = n;
        return true;
    }
    // A Node Buffer is a Uint8Array as well, so it normally leaves through the branch above.
    bool isBuffer = false;
    napi_is_buffer(env, v, &isBuffer);
    if (isBuffer) {
        void* p;
        napi_get_buffer_info(env, v, &p, length);
        *data = static_cast<const uint8_t*>(p);
        return true;
    }
    return false;
}

// writePNGData(path, width, height, rgba): for pictures composed in script.
napi_value WritePNGData(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    int w = BridgeUtil::getInt32Param(env, a.argv[1]), h = BridgeUtil::getInt32Param(env, a.argv[2]);
    const uint8_t* data = nullptr;
    size_t n = 0;
    // The sizes are tested for sign before the cast, as a negative int would turn into a huge
    // size_t. The cast then keeps the product out of int: 30000 x 30000 x 4 is 3.6 billion. A 2 x
    // 3 picture needs 24 bytes and a longer array is accepted. The same error covers a bad size
    // and a wrong array type.
    if (w <= 0 || h <= 0 || !bytesOf(env, a.argv[3], &data, &n) || n < size_t(w) * h * 4)
        return throwType(env, "writePNGData(path, width, height, rgba): rgba too short");
    return BridgeUtil::createBooleanValue(
        env, mapengine::writePNGFile(BridgeUtil::getStringParam(env, a.argv[0]), w, h, data));
}

// Coordinates that are not numbers read as 0. The engine answers in float, and number() widens
// that to the double script uses.
napi_value WorldToScreen(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    MapVector2f p =
        mapengine::worldToScreen(mapId(env, a.argv[0]), BridgeUtil::getDoubleParam(env, a.argv[1]),
                                 BridgeUtil::getDoubleParam(env, a.argv[2]));
    napi_value out;
    napi_create_object(env, &out);
    setNamed(env, out, "x", number(env, p.x));
    setNamed(env, out, "y", number(env, p.y));
    return out;
}

// The counterpart of WorldToScreen, but the engine answers in double, so world coordinates reach
// script at full precision.
napi_value ScreenToWorld(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    MapVector2d p =
        mapengine::screenToWorld(mapId(env, a.argv[0]), BridgeUtil::getDoubleParam(env, a.argv[1]),
                                 BridgeUtil::getDoubleParam(env, a.argv[2]));
    napi_value out;
    napi_create_object(env, &out);
    setNamed(env, out, "x", number(env, p.x));
    setNamed(env, out, "y", number(env, p.y));
    return out;
}

// getMatrices(map) → { projection: Float32Array(16), view: Float64Array(16), unitsPerPixel }
napi_value GetMatrices(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    mapengine::Matrices m;
    if (!mapengine::getMatrices(mapId(env, a.argv[0]), &m)) return undefinedValue(env);
    napi_value out, pb, vb, pa, va;
    // Reused for both buffers: the projection has to be copied before the second
    // napi_create_arraybuffer overwrites it.
    void* p;
    // sizeof gives the size of both the buffer and the copy, so Matrices must hold arrays and not
    // pointers: 16 floats make 64 bytes here, 16 doubles make 128 for the view.
    napi_create_arraybuffer(env, sizeof m.projection, &p, &pb);
    std::memcpy(p, m.projection, sizeof m.projection);
    napi_create_typedarray(env, napi_float32_array, 16, pb, 0, &pa);
    napi_create_arraybuffer(env, sizeof m.view, &p, &vb);
    std::memcpy(p, m.view, sizeof m.view);
    napi_create_typedarray(env, napi_float64_array, 16, vb, 0, &va);
    napi_create_object(env, &out);
    setNamed(env, out, "projection", pa);
    setNamed(env, out, "view", va);
    setNamed(env, out, "unitsPerPixel", number(env, m.unitsPerPixel));
    return out;
}

// No name means RGBA_8888. An unknown name gives the NONE format instead of an error, so script
// can build a pixel map whose format is not a known one.
int32_t formatOf(const std::string& name) {
    if (name == "RGBA_8888" || name.empty()) return OHOS_PIXEL_MAP_FORMAT_RGBA_8888;
    if (name == "BGRA_8888") return OHOS_PIXEL_MAP_FORMAT_BGRA_8888;
    if (name == "RGB_565") return OHOS_PIXEL_MAP_FORMAT_RGB_565;
    return OHOS_PIXEL_MAP_FORMAT_NONE;
}

// createPixelMap({ width, height, data, rowStride, format }): the pixels are copied; data
// shorter than rowStride·height is padded with zeros.
napi_value CreatePixelMap(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    napi_value o = a.argv[0];
    // Owned by this function until napi_wrap ties it to the script object.
    auto* pm = new mapengine::PixelMapData();
    int32_t w = BridgeUtil::getPropertyAsInt32(env, o, "width"),
            h = BridgeUtil::getPropertyAsInt32(env, o, "height");
    // Negative sizes become 0 before the cast to unsigned, which would otherwise make them
    // enormous.
    pm->width = uint32_t(w > 0 ? w : 0);
    pm->height = uint32_t(h > 0 ? h : 0);
    // The default is four bytes a pixel whatever the format, so tightly packed RGB_565 rows must
    // pass their own stride. A width of 100 gives 400; a larger value describes rows with padding.
    int32_t stride = BridgeUtil::getPropertyAsInt32(env, o, "rowStride", int32_t(pm->width * 4));
    pm->rowStride = uint32_t(stride > 0 ? stride : 0);
    pm->format = formatOf(BridgeUtil::getPropertyAsString(env, o, "format"));
    // Zero-filled first, so a short "data", or none, leaves zeros in the rest. With a stride of
    // 400 and a height of 50 this is 20000 bytes.
    pm->bytes.assign(size_t(pm->rowStride) * pm->height, 0);
    const uint8_t* data = nullptr;
    size_t n = 0;
    // The smaller length bounds the copy: extra input is cut off, and nothing is read past the end
    // of a short array.
    if (bytesOf(env, BridgeUtil::getProperty(env, o, "data"), &data, &n))
        std::memcpy(pm->bytes.data(), data, std::min(n, pm->bytes.size()));
    napi_value out;
    napi_create_object(env, &out);
    // The tag lets native code check what an object wraps before it casts the pointer; a plain
    // object with the same properties does not carry it.
    napi_type_tag_object(env, out, &mapengine::kPixelMapTag);
    // From here the script object owns pm, and the finalizer deletes it after the object is
    // collected. Nothing else may delete it.
    napi_wrap(
        env, out, pm, [](napi_env, void* d, void*) { delete static_cast<mapengine::PixelMapData*>(d); },
        nullptr, nullptr);
    // Plain copies for script to read; assigning to them later does not change the wrapped
    // PixelMapData.
    setNamed(env, out, "width", number(env, pm->width));
    setNamed(env, out, "height", number(env, pm->height));
    return out;
}

napi_value SetLogLevel(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    mapengine::setLogLevel(BridgeUtil::getStringParam(env, a.argv[0]));
    return undefinedValue(env);
}

napi_value SetLogEcho(napi_env env, napi_callback_info info) {
    Args a = getArgs(env, info);
    // Stays false when the argument is missing or not a boolean, because the failed read leaves it
    // untouched; setLogEcho() with no argument therefore turns the echo off.
    bool echo = false;
    napi_get_value_bool(env, a.argv[0], &echo);
    mapengine::setLogEcho(echo);
    return undefinedValue(env);
}

// Gives script one { level, tag, text } object for each line, all three as strings, in the order
// the engine returned them.
napi_value TakeLogs(napi_env env, napi_callback_info) {
    std::vector<mapengine::LogLine> lines = mapengine::takeLogs();
    napi_value out;
    napi_create_array_with_length(env, lines.size(), &out);
    for (size_t i = 0; i < lines.size(); ++i) {
        napi_value line;
        napi_create_object(env, &line);
        setNamed(env, line, "level", BridgeUtil::createStringUTF8Value(env, lines[i].level));
        setNamed(env, line, "tag", BridgeUtil::createStringUTF8Value(env, lines[i].tag));
        setNamed(env, line, "text", BridgeUtil::createStringUTF8Value(env, lines[i].text));
        napi_set_element(env, out, uint32_t(i), line);
    }
    return out;
}

// Maps the script names to the callbacks above. napi_default makes the properties read-only, so
// script cannot replace a function on the exports object.
napi_value Init(napi_env env, napi_value exports) {
    const napi_property_descriptor props[] = {
        {"createMap", nullptr, CreateMap, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"destroyMap", nullptr, DestroyMap, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"loseMap", nullptr, LoseMap, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"setCamera", nullptr, SetCamera, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"getCamera", nullptr, GetCamera, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"setBasemap", nullptr, SetBasemap, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"renderFrame", nullptr, RenderFrame, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"isDisplayRequested", nullptr, IsDisplayRequested, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"readPixels", nullptr, ReadPixels, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"writePNG", nullptr, WritePNG, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"writePNGData", nullptr, WritePNGData, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"worldToScreen", nullptr, WorldToScreen, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"screenToWorld", nullptr, ScreenToWorld, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"getMatrices", nullptr, GetMatrices, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"createPixelMap", nullptr, CreatePixelMap, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"setLogLevel", nullptr, SetLogLevel, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"setLogEcho", nullptr, SetLogEcho, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"takeLogs", nullptr, TakeLogs, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"takeGLErrors", nullptr, TakeGLErrors, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"glObjectCounts", nullptr, GLObjectCounts, nullptr, nullptr, nullptr, napi_default, nullptr},
    };
    // The count comes from the table itself, so a new function needs only a new row.
    napi_define_properties(env, exports, sizeof props / sizeof props[0], props);
    return exports;
}

}  // namespace

// Registers Init as the function Node runs when it loads the addon.
NAPI_MODULE(mapengine, Init)
