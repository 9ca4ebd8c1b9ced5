#include "overlay/HeatMapController.h"

namespace orbmap {

const OverlayControllerTexts& HeatMapControllerTraits::texts() {
    static const OverlayControllerTexts t = {
        "HeatMapController",
        "HeatMapContainer",
        "addHeatMap start",
        "addHeatMap mapContext is null",
        "addHeatMap visContext is null",
        "addHeatMap visContext.getLayerContainer is null",
        "addHeatMap end heatMapLayer: ",
        "updateHeatMap start",
        "updateHeatMap mapContext is null",
        "updateHeatMap visContext is null",
        "updateHeatMap heatMapInfoMap find is null",
        "updateHeatMap end heatMapLayer: ",
        "removeHeatMap start mapContext: ",
        "removeHeatMap mapContext is null",
        "removeHeatMap visContext is null",
        "removeHeatMap visContext.getLayerContainer is null",
        "removeHeatMap heatMapInfoMap find is null",
        "removeHeatMap end",
        "removeAllHeatMap call start",
        "removeAllHeatMap call end",
        "destructor start",
        "destructor end",
    };
    return t;
}

}  // namespace orbmap
