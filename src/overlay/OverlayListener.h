// A load listener as the controllers see it: a layer listener that learns its overlay's
// identifier once the overlay exists. The script side (OverlayLayerListener) calls back into
// script; controllers and their tests need nothing of that.
#pragma once

#include <cstdint>

#include "layer/Layer.h"

namespace orbmap {

class OverlayListener : public veldkit::LayerListener {
  public:
    int64_t overlayId = 0;
};

}  // namespace orbmap
