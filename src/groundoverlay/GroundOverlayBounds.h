// The world rectangle of an image placed by position: the parser's and the controller's
// (which places it again when the image size is known) one computation.
#pragma once

#include "kit/VisTypes.h"

namespace orbmap {

// width·scale by height·scale world units, scale = 2^(20 − scaleLevel) / density, with the
// anchor (a fraction of the image from its top-left corner) on (lat, lng). Anchors are kept
// within 0..1 so that the rectangle contains the position; NaN counts as 0.5.
veldkit::MapBounds groundOverlayBounds(double lat, double lng, double scaleLevel, double anchorX,
                                       double anchorY, double width, double height, float density);

}  // namespace orbmap
