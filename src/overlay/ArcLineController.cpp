/*
 * Supplies the log wording for arc-line overlays. The shared flow in OverlayController fetches
 * this table through the traits and picks the text for the step it has reached, so changing a
 * string alters the log and nothing else.
 */
#include "overlay/ArcLineController.h"

namespace orbmap {

const OverlayControllerTexts& ArcLineControllerTraits::texts() {
    static const OverlayControllerTexts t = [] {
        OverlayControllerTexts x;
        x.tag = "ArcLineController";
        // Add uses this tag when the map or visualisation context is missing; a missing container
        // or null data is logged under tag instead.
        x.contextTag = "HeatMapContainer";
        x.addStart = "addArcLine start";
        x.addNoMap = "addArcLine mapContext is null";
        x.addNoVis = "addArcLine visContext is null";
        x.addNoContainer = "addArcLine visContext.getLayerContainer is null";
        // The identifier follows directly, hence the trailing space: id 7 gives "addArcLine end
        // arcLineLayer: 7 ptr: " and then the layer address.
        x.addEndPrefix = "addArcLine end arcLineLayer: ";
        x.updateStart = "updateArcLine start";
        x.updateNoMap = "updateArcLine mapContext is null";
        x.updateNoVis = "updateArcLine visContext is null";
        x.updateNotFound = "updateArcLine arclineInfo find is null";
        x.updateEndPrefix = "updateArcLine end arcLineLayer: ";
        x.removeStartPrefix = "removeArcLine start mapContext: ";
        x.removeNoMap = "removeArcLine mapContext is null";
        x.removeNoVis = "removeArcLine visContext is null";
        x.removeNoContainer = "removeArcLine visContext.getLayerContainer is null";
        x.removeNotFound = "removeArcLine arcLineInfo find is null";
        x.removeEnd = "removeArcLine end";
        x.removeAllStart = "removeAllArcLine call start";
        x.removeAllEnd = "removeAllArcLine call end";
        x.destructorStart = "destructor start";
        x.destructorEnd = "destructor end";
        return x;
    }();
    return t;
}

}  // namespace orbmap
