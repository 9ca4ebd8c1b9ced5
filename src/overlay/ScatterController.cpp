/*
 * Provides the log wording for scatter overlays as one table that lives until the program ends.
 * OverlayController chooses a field at each step or failure of its flow, so every text must sit in
 * the field for its own case.
 */
#include "overlay/ScatterController.h"

namespace orbmap {

const OverlayControllerTexts& ScatterControllerTraits::texts() {
    // A missing entry is logged as the heat member logs it.
    static const OverlayControllerTexts t = [] {
        OverlayControllerTexts x;
        x.tag = "ScatterController";
        x.contextTag = "HeatMapContainer";
        x.addStart = "addScatter start";
        x.addNoMap = "addScatter mapContext is null";
        x.addNoVis = "addScatter visContext is null";
        x.addNoContainer = "addScatter visContext.getLayerContainer is null";
        x.addEndPrefix = "addScatter end scatterPlotLayer: ";
        x.updateStart = "updateScatter start";
        x.updateNoMap = "updateScatter mapContext is null";
        x.updateNoVis = "updateScatter visContext is null";
        x.updateNotFound = "updateScatter scatterInfo find is null";
        // Followed by the identifier alone, with no layer address: id 12 gives "updateScatter end
        // scatterPlotLayer: 12".
        x.updateEndPrefix = "updateScatter end scatterPlotLayer: ";
        // The number appended here is the map context's identifier, not that of the overlay being
        // removed.
        x.removeStartPrefix = "removeScatter start mapContext: ";
        x.removeNoMap = "removeScatter mapContext is null";
        x.removeNoVis = "removeScatter visContext is null";
        x.removeNoContainer = "removeScatter visContext.getLayerContainer is null";
        x.removeNotFound = "removeScatter scatterInfo find is null";
        x.removeEnd = "removeScatter end";
        // Removing three overlays logs this once, then the lines of three single removals, then
        // removeAllEnd.
        x.removeAllStart = "removeAllScatter call start";
        x.removeAllEnd = "removeAllScatter call end";
        x.destructorStart = "destructor start";
        x.destructorEnd = "destructor end";
        return x;
    }();
    return t;
}

}  // namespace orbmap
