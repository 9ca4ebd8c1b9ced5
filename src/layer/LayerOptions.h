// What every overlay type's options set on its layer: visibility, zoom range, draw phase,
// order within the phase and opacity, applied in one place.
#pragma once

#include <cstdint>

namespace veldkit {

class Layer;

struct LayerOptions {
    bool visible = true;
    int32_t minZoom = 3;  // zoom levels, both inclusive
    int32_t maxZoom = 22;
    int32_t level = 8;  // draw phase (a MapDrawCallBackType value)
    int32_t zIndex = 0;
    float opacity = 1.0f;  // the layer's setOpacity decides where it goes
};

void applyLayerOptions(Layer& layer, const LayerOptions& options);

}  // namespace veldkit
