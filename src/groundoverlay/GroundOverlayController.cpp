/*
 * Keeps the images drawn on one map by pairing each identifier with a layer. Adding, updating and
 * removing each look up the map's overlay host first, do nothing when it is gone, and ask for a
 * redraw after a change. The identifier table holds plain pointers only: a layer is handed to the
 * host when added and released through the host's container when removed.
 */
#include "groundoverlay/GroundOverlayController.h"

#include "engine/LogUtil.h"
#include "engine/MapEngine.h"
#include "groundoverlay/GroundOverlayBounds.h"
#include "overlay/OverlayHost.h"

namespace orbmap {

namespace {

const char* kTag = "GroundOverlayController";

// Shared by adding and updating, so an update hands over the complete set of options: one the
// script left out arrives with its default, not with the value the layer had before.
void configure(veldkit::BitmapLayer* layer, const GroundOverlayOptions& options) {
    layer->setBitmap(options.bitmap, options.bounds);
    veldkit::applyLayerOptions(*layer, options.layerOptions());
}

// The map context is looked up on each call and may be gone by then, in which case there is
// nothing left to redraw.
void requestRedraw(int64_t mapContextId) {
    std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
    if (map) GLMapSetNeedsDisplay(map->getPWorld(), true);
}

}  // namespace

GroundOverlayController::GroundOverlayController(long mapContextId) : BaseVisController(mapContextId) {
    LogUtil::d(kTag, "constructor");
}

// The layers stay with the container, which deletes them after the controllers are gone.
GroundOverlayController::~GroundOverlayController() {
    LogUtil::d(kTag, "destructor");
    groundOverlays.clear();
}

int64_t GroundOverlayController::addGroundOverlay(GroundOverlayOptions options) {
    LogUtil::d(kTag, "addGroundOverlay bitmap:%p, visible:%d, alpha:%f, zIndex:%d, level:%d",
               static_cast<void*>(options.bitmap), int(options.visible), double(options.alpha),
               int(options.zIndex), int(options.level));
    std::shared_ptr<OverlayHost> vis = OverlayHost::find(mapContextId);
    if (!vis) {
        LogUtil::d(kTag, "addGroundOverlay visCtx is null");
        return 0;
    }
    auto* layer = new veldkit::BitmapLayer();
    // The layer gets its image and options before the host receives it, so the host is never given
    // a layer that is not set up.
    configure(layer, options);
    vis->addLayer(layer);
    const int64_t id = int64_t(vis->generateOverlayId());
    // The same number is both the key here and the layer's own overlay id; the two have to stay
    // equal for an overlay to be found from either side.
    groundOverlays[id] = layer;
    layer->setOverlayId(id);
    LogUtil::d(kTag, "addGroundOverlay id:%d", int(id));
    // Without a frame the new image would not show until the map moves.
    requestRedraw(mapContextId);
    return id;
}

void GroundOverlayController::updateGroundOverlay(long id, GroundOverlayOptions options) {
    LogUtil::d(kTag, "updateGroundOverlay bitmap:%p, visible:%d, alpha:%f, zIndex:%d, level:%d",
               static_cast<void*>(options.bitmap), int(options.visible), double(options.alpha),
               int(options.zIndex), int(options.level));
    // The host itself is not used here. Its presence is the condition for touching the layer
    // pointers, which this class does not own.
    if (!OverlayHost::find(mapContextId)) {
        LogUtil::d(kTag, "return visCtx is null");
        return;
    }
    auto it = groundOverlays.find(int64_t(id));
    if (it == groundOverlays.end()) {
        LogUtil::d(kTag, "return overlay not found");
        return;
    }
    veldkit::BitmapLayer* layer = it->second;
    const veldkit::BitmapContext* shown = layer->getBitmap();
    // Bounds are worked out here only if no new image came, the parser left a position pending,
    // and the layer shows an image with a valid configuration. Otherwise the bounds go on as the
    // parser made them. This has to come before configure, which passes them to the layer.
    if (!options.bitmap && options.position.pending && shown && shown->configValid()) {
        // Moved by position without a new icon: the image in place gives the size.
        const GroundOverlayPosition& p = options.position;
        options.bounds =
            groundOverlayBounds(p.lat, p.lng, p.scaleLevel, p.anchorX, p.anchorY, double(shown->getWidth()),
                                double(shown->getHeight()), p.density);
        LogUtil::d(kTag,
                   "updateGroundOverlay bounds from the position and the image in place width:%d height:%d",
                   int(shown->getWidth()), int(shown->getHeight()));
    }
    configure(layer, options);
    requestRedraw(mapContextId);
}

void GroundOverlayController::removeGroundOverlay(long id) {
    LogUtil::d(kTag, "removeGroundOverlay id:%d", int(id));
    std::shared_ptr<OverlayHost> vis = OverlayHost::find(mapContextId);
    if (!vis) return;
    auto it = groundOverlays.find(int64_t(id));
    if (it == groundOverlays.end()) return;
    veldkit::BitmapLayer* layer = it->second;
    // The pointer was copied out first because erasing invalidates the iterator. Once the entry is
    // gone no later call can find the layer, and it leaves the host before it is released.
    groundOverlays.erase(it);
    vis->removeLayer(layer);
    // Deferred to the frame's end when called from inside a frame.
    std::shared_ptr<veldkit::LayerContainer> container = vis->getLayerContainer();
    // One branch or the other disposes of the layer: with no container to hand it to, it is
    // deleted here.
    if (container)
        container->releaseLayer(layer, nullptr);
    else
        delete layer;
    requestRedraw(mapContextId);
}

// The pointer is lent: it must not be used after the overlay has been removed.
veldkit::BitmapLayer* GroundOverlayController::getLayer(int64_t id) const {
    auto it = groundOverlays.find(id);
    return it == groundOverlays.end() ? nullptr : it->second;
}

}  // namespace orbmap
