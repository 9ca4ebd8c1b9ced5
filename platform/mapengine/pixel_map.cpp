// Script pixel maps made by the host: a script object wrapping PixelMapData, recognised
// by its type tag so that any other value yields no native pixel map.
#include <pixelmap/native_pixel_map.h>

#include "host_api.h"
#include "pixel_map_tag.h"

namespace mapengine {

// A const at namespace scope is private to its file unless declared extern first, so including
// pixel_map_tag.h is what lets other files link to this tag.
const napi_type_tag kPixelMapTag = {0x7a1c3e5b9d2f4a61ULL, 0x8e0b6c4d2a193f57ULL};

}  // namespace mapengine

extern "C" NativePixelMap* OH_PixelMap_InitNativePixelMap(napi_env env, napi_value source) {
    if (env == nullptr || source == nullptr) return nullptr;
    napi_valuetype t = napi_undefined;
    if (napi_typeof(env, source, &t) != napi_ok || t != napi_object) return nullptr;
    bool tagged = false;
    // Must come before the unwrap, which returns whatever pointer an object wraps; only the tag
    // shows that it is a PixelMapData, as the casts below assume.
    if (napi_check_object_type_tag(env, source, &mapengine::kPixelMapTag, &tagged) != napi_ok || !tagged)
        return nullptr;
    void* data = nullptr;
    if (napi_unwrap(env, source, &data) != napi_ok) return nullptr;
    // The handle is the wrapped pointer itself, not a copy, so it is valid only while the script
    // object's data lives.
    return reinterpret_cast<NativePixelMap*>(data);
}

extern "C" int32_t OH_PixelMap_GetImageInfo(NativePixelMap* pixelMap, OhosPixelMapInfo* info) {
    if (pixelMap == nullptr || info == nullptr) return OHOS_IMAGE_RESULT_BAD_PARAMETER;
    auto* p = reinterpret_cast<mapengine::PixelMapData*>(pixelMap);
    info->width = p->width;
    info->height = p->height;
    info->rowSize = p->rowStride;
    info->pixelFormat = p->format;
    return OHOS_IMAGE_RESULT_SUCCESS;
}

extern "C" int32_t OH_PixelMap_AccessPixels(NativePixelMap* pixelMap, void** address) {
    if (pixelMap == nullptr || address == nullptr) return OHOS_IMAGE_RESULT_BAD_PARAMETER;
    auto* p = reinterpret_cast<mapengine::PixelMapData*>(pixelMap);
    *address = p->bytes.empty() ? nullptr : p->bytes.data();
    // A pixel map with no bytes reports a bad parameter and leaves a null address. Otherwise the
    // address points into the vector and does not outlast a reallocation.
    return *address ? OHOS_IMAGE_RESULT_SUCCESS : OHOS_IMAGE_RESULT_BAD_PARAMETER;
}

// Nothing to release, since access neither locks nor copies.
extern "C" int32_t OH_PixelMap_UnAccessPixels(NativePixelMap* pixelMap) {
    return pixelMap ? OHOS_IMAGE_RESULT_SUCCESS : OHOS_IMAGE_RESULT_BAD_PARAMETER;
}
