// Calls the script listener's "onVisOverlayLoaded" when its overlay has been drawn.
#pragma once

#include <napi/native_api.h>

#include <cstdint>

#include "overlay/OverlayListener.h"

namespace orbmap {

class OverlayLayerListener : public OverlayListener {
  public:
    // A listener that is no object gets no reference and never calls back.
    OverlayLayerListener(napi_env env, napi_value listener);
    ~OverlayLayerListener() override;
    OverlayLayerListener(const OverlayLayerListener&) = delete;
    OverlayLayerListener& operator=(const OverlayLayerListener&) = delete;

    void onLoadProgressUpdated(veldkit::Layer* layer, float progress, bool flag) override;

    napi_env env = nullptr;
    napi_ref listenerRef = nullptr;
};

}  // namespace orbmap
