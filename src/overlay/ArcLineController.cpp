#include "overlay/ArcLineController.h"

namespace orbmap {

const OverlayControllerTexts& ArcLineControllerTraits::texts() {
    static const OverlayControllerTexts t = {
        "ArcLineController",
        "HeatMapContainer",
        "addArcLine start",
        "addArcLine mapContext is null",
        "addArcLine visContext is null",
        "addArcLine visContext.getLayerContainer is null",
        "addArcLine end arcLineLayer: ",
        "updateArcLine start",
        "updateArcLine mapContext is null",
        "updateArcLine visContext is null",
        "updateArcLine arclineInfo find is null",
        "updateArcLine end arcLineLayer: ",
        "removeArcLine start mapContext: ",
        "removeArcLine mapContext is null",
        "removeArcLine visContext is null",
        "removeArcLine visContext.getLayerContainer is null",
        "removeArcLine arcLineInfo find is null",
        "removeArcLine end",
        "removeAllArcLine call start",
        "removeAllArcLine call end",
        "destructor start",
        "destructor end",
    };
    return t;
}

}  // namespace orbmap
