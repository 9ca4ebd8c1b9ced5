#include "overlay/TrailMapController.h"

namespace orbmap {

namespace {
constexpr const char* kTag = "TrailMapController";
}

const OverlayControllerTexts& TrailMapControllerTraits::texts() {
    static const OverlayControllerTexts t = {
        kTag,
        kTag,
        nullptr,  // the start line carries the map: addTrailMap logs it
        "addTrailMap mapContext is null",
        "addTrailMap visContext is null",
        "addTrailMap visContext.getLayerContainer is null",
        "addTrailMap end TrailLayer: ",
        "updateTrailMap start",
        "updateTrailMap mapContext is null",
        "updateTrailMap visContext is null",
        "updateTrailMap trailMapInfoMap find is null",
        nullptr,  // logUpdateEnd
        "removeTrailMap start mapContext: ",
        "removeTrailMap mapContext is null",
        "removeTrailMap visContext is null",
        "removeTrailMap visContext.getLayerContainer is null",
        "removeTrailMap trailMapInfoMap find is null",
        "removeTrailMap end",
        "removeAllTrailMap call",
        nullptr,
        "destructor call",
        nullptr,
    };
    return t;
}

// The listener is put back after an update as for every other type: a level or z-index change
// would otherwise detach it, and removal could no longer delete it.
const OverlayControllerRules& TrailMapControllerTraits::rules() {
    static const OverlayControllerRules r = {
        true,   // removal stops without the engine's map
        true,   // restore the listener on update
        false,  // the animation check logs nothing
        false,  // the container deletes what is left at destruction
    };
    return r;
}

int64_t TrailMapController::addTrailMap(veldkit::TrailData* data, OverlayListener* listener) {
    LogUtil::d(kTag, "addTrailMap start: %d", int(mapContextId));
    return addOverlay(data, listener);
}

void TrailMapController::logUpdateEnd(int64_t id, const veldkit::TrailLayer*,
                                      const veldkit::TrailData* data) {
    LogUtil::d(kTag, "updateTrailMap end trailLayer: %d %f", int(id), double(data->width));
}

}  // namespace orbmap
