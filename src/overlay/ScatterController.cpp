#include "overlay/ScatterController.h"

namespace orbmap {

const OverlayControllerTexts& ScatterControllerTraits::texts() {
    // A missing entry is logged as the heat member logs it.
    static const OverlayControllerTexts t = {
        "ScatterController",
        "HeatMapContainer",
        "addScatter start",
        "addScatter mapContext is null",
        "addScatter visContext is null",
        "addScatter visContext.getLayerContainer is null",
        "addScatter end scatterPlotLayer: ",
        "updateScatter start",
        "updateScatter mapContext is null",
        "updateScatter visContext is null",
        "updateScatter scatterInfo find is null",
        "updateScatter end scatterPlotLayer: ",
        "removeScatter start mapContext: ",
        "removeScatter mapContext is null",
        "removeScatter visContext is null",
        "removeScatter visContext.getLayerContainer is null",
        "removeScatter scatterInfo find is null",
        "removeScatter end",
        "removeAllScatter call start",
        "removeAllScatter call end",
        "destructor start",
        "destructor end",
    };
    return t;
}

}  // namespace orbmap
