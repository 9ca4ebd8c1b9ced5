// Reads a ground overlay's options object: the image from its pixel map and where it lies.
#pragma once

#include <napi/native_api.h>
#include <pixelmap/native_pixel_map.h>

#include <cstdint>

#include "groundoverlay/BitmapContext.h"
#include "groundoverlay/GroundOverlayOptions.h"
#include "kit/VisTypes.h"

namespace orbmap {

class GroundOverlayParam {
  public:
    GroundOverlayParam(napi_env env, napi_value options, float density);
    ~GroundOverlayParam();
    GroundOverlayParam(const GroundOverlayParam&) = delete;
    GroundOverlayParam& operator=(const GroundOverlayParam&) = delete;

    // The record's bitmap stays owned by this parser, which must outlive every use of it.
    GroundOverlayOptions getGroundOverlayOptions() const;

    // A new context (the caller owns it) or null; see BitMapUtil::createBitmapContext.
    static veldkit::BitmapContext* createBitmapContext(NativePixelMap* pixelMap);
    // The rectangle of a width x height image at scale level scaleLevel whose anchor point,
    // a fraction of the image from its top-left corner, sits on (lat, lng). Anchors are
    // kept within 0..1 so that the rectangle contains the position; NaN counts as 0.5.
    static veldkit::MapBounds calculateBounds(double lat, double lng, double scaleLevel, double anchorX,
                                              double anchorY, double width, double height, float density);

  private:
    veldkit::BitmapContext* bitmap = nullptr;
    veldkit::MapBounds bounds;
    bool visible = true;
    float alpha = 1.0f;
    int32_t zIndex = 0;
    int32_t level = 8;
    GroundOverlayPosition position;
};

}  // namespace orbmap
