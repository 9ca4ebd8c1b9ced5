/*
 * Finds what a click hit by comparing the colour of one pixel before and after the layers draw. A
 * frame runs onFrameStart, then onLayerDraw for its layers, then onFrameFinish; they share the
 * click point, the pick table and the active flag. The changed colour decodes to an id, the table
 * turns that into a layer and object, and the state is reset before the callback hears of it.
 */
#include "layer/LayerGestureDetector.h"

#include <GLES3/gl3.h>

#include <cmath>

namespace veldkit {

LayerGestureDetector::~LayerGestureDetector() {
    pickTable.clear();
    clickCallback = nullptr;
}

void LayerGestureDetector::onFrameStart(const MapStatus* status) {
    if (!status) return;
    active = clickPoint.x >= 0 && clickPoint.y >= 0;
    if (!active) return;
    pixelPoint[0] = int32_t(std::round(clickPoint.x));
    // GL counts rows from the bottom, the click from the top: y 100 on a screen 800 high reads row
    // 700.
    pixelPoint[1] = int32_t(float(status->screenHeight) - std::round(clickPoint.y));
    readPixel(status, pixelBefore);
}

void LayerGestureDetector::readPixel(const MapStatus* status, uint8_t out[4]) const {
    // A read outside the framebuffer leaves the bytes undefined: keep both reads equal so a
    // click off the screen never reports what an earlier click left behind.
    out[0] = out[1] = out[2] = out[3] = 0;
    if (pixelPoint[0] < 0 || pixelPoint[1] < 0 || pixelPoint[0] >= status->screenWidth ||
        pixelPoint[1] >= status->screenHeight)
        return;
    glReadPixels(pixelPoint[0], pixelPoint[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

void LayerGestureDetector::onLayerDraw(Layer* layer) {
    if (!layer || !active || !layer->supportClick() || !layer->isClickable()) return;
    const int32_t base = int32_t(pickTable.size());
    // Ids run on across layers: when the first layer's 3 objects take 0 to 2, the next layer
    // starts at 3.
    layer->setObjectIdOffset(base);
    layer->setClickPoint(float(pixelPoint[0]), float(pixelPoint[1]));
    int32_t id = base;
    for (ObjectInfo* object : layer->getObjects()) pickTable.emplace(id++, std::make_pair(layer, object));
}

int32_t LayerGestureDetector::pickIdentifier(const uint8_t before[4], const uint8_t after[4]) {
    bool differs = false;
    for (int i = 0; i < 4; ++i) differs |= before[i] != after[i];
    // An unchanged pixel is no hit, even if its blue matches. Red 2 and green 10 give 2 * 255 + 10
    // = 520.
    if (!differs || after[2] != kPickBlue) return -1;
    return int32_t(after[0]) * 255 + int32_t(after[1]);
}

bool LayerGestureDetector::onFrameFinish(const MapStatus* status) {
    if (!status) return active;
    const bool wasActive = active;
    if (active) {
        readPixel(status, pixelAfter);
        const int32_t id = pickIdentifier(pixelBefore, pixelAfter);
        auto it = id >= 0 ? pickTable.find(id) : pickTable.end();
        // Reset before reporting: the callback may set the next click point.
        const vec2f point = clickPoint;
        Layer* layer = nullptr;
        ObjectInfo* object = nullptr;
        if (it != pickTable.end()) {
            layer = it->second.first;
            object = it->second.second;
            if (object) object->objectId = id;
        }
        clickPoint = {-1, -1};
        pixelPoint[0] = pixelPoint[1] = -1;
        pickTable.clear();
        active = false;
        // A miss is reported too, with a null layer and object.
        if (clickCallback) clickCallback(point.x, point.y, layer, object, userData);
        return wasActive;
    }
    clickPoint = {-1, -1};
    pixelPoint[0] = pixelPoint[1] = -1;
    pickTable.clear();
    active = false;
    return wasActive;
}

}  // namespace veldkit
