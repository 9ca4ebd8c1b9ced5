// Stand-in for the device's native pixel-map access.
#pragma once

#include <napi/native_api.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NativePixelMap NativePixelMap;

typedef struct {
    uint32_t width;
    uint32_t height;
    uint32_t rowSize;     // bytes from one row to the next
    int32_t pixelFormat;  // one of the OHOS_PIXEL_MAP_FORMAT values
} OhosPixelMapInfo;

enum {
    OHOS_PIXEL_MAP_FORMAT_NONE = 0,
    OHOS_PIXEL_MAP_FORMAT_RGBA_8888 = 3,
    OHOS_PIXEL_MAP_FORMAT_RGB_565 = 2,
    OHOS_PIXEL_MAP_FORMAT_BGRA_8888 = 4,
};

enum { OHOS_IMAGE_RESULT_SUCCESS = 0, OHOS_IMAGE_RESULT_BAD_PARAMETER = -1 };

// The native handle of a script pixel map, or null when the value is none.
NativePixelMap* OH_PixelMap_InitNativePixelMap(napi_env env, napi_value source);
int32_t OH_PixelMap_GetImageInfo(NativePixelMap* pixelMap, OhosPixelMapInfo* info);
int32_t OH_PixelMap_AccessPixels(NativePixelMap* pixelMap, void** address);
int32_t OH_PixelMap_UnAccessPixels(NativePixelMap* pixelMap);

#ifdef __cplusplus
}
#endif
