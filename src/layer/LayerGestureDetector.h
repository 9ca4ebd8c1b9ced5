// Colour picking: reads the pixel under a click before and after the frame's layers drew.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "layer/Layer.h"

namespace veldkit {

using LayerClickCallback = void (*)(float x, float y, Layer* layer, ObjectInfo* object, intptr_t userData);

class LayerGestureDetector {
  public:
    static constexpr uint8_t kPickBlue = 191;

    explicit LayerGestureDetector(intptr_t userData) : userData(userData) {}
    ~LayerGestureDetector();

    void setClickPoint(float x, float y) {
        clickPoint.x = x;
        clickPoint.y = y;
    }
    void setClickCallback(LayerClickCallback callback) { clickCallback = callback; }

    void onFrameStart(const MapStatus* status);
    void onLayerDraw(Layer* layer);
    bool onFrameFinish(const MapStatus* status);

    // Identifier of a hit between two reads of the same pixel, or -1.
    static int32_t pickIdentifier(const uint8_t before[4], const uint8_t after[4]);

    bool isActive() const { return active; }
    vec2f getClickPoint() const { return clickPoint; }
    int32_t pixelX() const { return pixelPoint[0]; }
    int32_t pixelY() const { return pixelPoint[1]; }

  private:
    void readPixel(const MapStatus* status, uint8_t out[4]) const;

    std::map<int32_t, std::pair<Layer*, ObjectInfo*>> pickTable;
    uint8_t pixelBefore[4] = {0, 0, 0, 0};
    uint8_t pixelAfter[4] = {0, 0, 0, 0};
    bool active = false;
    vec2f clickPoint{-1, -1};
    int32_t pixelPoint[2] = {-1, -1};
    LayerClickCallback clickCallback = nullptr;
    intptr_t userData;
};

}  // namespace veldkit
