/*
 * Holds the log wording for heat-map overlays, built on first use and then shared by reference.
 * OverlayController reads it while adding, updating, removing and being destroyed.
 */
#include "overlay/HeatMapController.h"

namespace orbmap {

const OverlayControllerTexts& HeatMapControllerTraits::texts() {
    static const OverlayControllerTexts t = [] {
        OverlayControllerTexts x;
        x.tag = "HeatMapController";
        x.contextTag = "HeatMapContainer";
        x.addStart = "addHeatMap start";
        x.addNoMap = "addHeatMap mapContext is null";
        x.addNoVis = "addHeatMap visContext is null";
        x.addNoContainer = "addHeatMap visContext.getLayerContainer is null";
        x.addEndPrefix = "addHeatMap end heatMapLayer: ";
        x.updateStart = "updateHeatMap start";
        x.updateNoMap = "updateHeatMap mapContext is null";
        x.updateNoVis = "updateHeatMap visContext is null";
        // Logged for an unknown identifier and also for null data; either makes the update return
        // -1 before the layer is touched.
        x.updateNotFound = "updateHeatMap heatMapInfoMap find is null";
        x.updateEndPrefix = "updateHeatMap end heatMapLayer: ";
        x.removeStartPrefix = "removeHeatMap start mapContext: ";
        // Under this member's default rules a lost map is logged but does not end the removal,
        // which goes on to the visualisation context and later skips only the redraw request.
        x.removeNoMap = "removeHeatMap mapContext is null";
        x.removeNoVis = "removeHeatMap visContext is null";
        x.removeNoContainer = "removeHeatMap visContext.getLayerContainer is null";
        x.removeNotFound = "removeHeatMap heatMapInfoMap find is null";
        x.removeEnd = "removeHeatMap end";
        x.removeAllStart = "removeAllHeatMap call start";
        x.removeAllEnd = "removeAllHeatMap call end";
        x.destructorStart = "destructor start";
        x.destructorEnd = "destructor end";
        return x;
    }();
    return t;
}

}  // namespace orbmap
