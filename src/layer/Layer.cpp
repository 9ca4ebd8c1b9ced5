/*
 * Runs one frame of a layer and passes its changes on. draw() hands the frame's time to update(),
 * then calls drawImp(), and reaches afterDraw() only when drawImp() returned true. Changes of
 * level, z-index or content go out through the observer, if one is set.
 */
#include "layer/Layer.h"

#include <cmath>

namespace veldkit {

std::atomic<int64_t> IDGenerator::shared_id{0};

// fetch_add returns the value before the increment, so the first ID is 1, not 0.
int64_t IDGenerator::generateID() { return shared_id.fetch_add(1, std::memory_order_relaxed) + 1; }

void Layer::setLevel(int32_t l) {
    if (l == level) return;
    level = l;
    if (observer) observer->onLayerPoisitionChanged(this);
}

void Layer::setZIndex(int32_t z) {
    if (z == zIndex) return;
    zIndex = z;
    if (observer) observer->onLayerPoisitionChanged(this);
}

void Layer::setVisibleLevelRange(int32_t min, int32_t max) {
    if (min > max) return;
    minVisibleLevel = min;
    maxVisibleLevel = max;
}

bool Layer::drawImp(const MapStatus*) {
    if (viewDelegateData && viewDelegate) viewDelegate(viewDelegateData);
    return drawDelegated;
}

bool Layer::isLevelAvailable(int32_t l) { return minVisibleLevel <= l && l <= maxVisibleLevel; }

bool Layer::isLevelAvailable(float s) {
    if (std::isnan(s)) return false;
    // Both ends count: with 3 to 22, 22.0 passes and 22.5 does not.
    return float(minVisibleLevel) <= s && s <= float(maxVisibleLevel);
}

bool Layer::draw(const MapStatus* status) {
    if (!status) return false;
    update(status->lastUpdateTime);
    if (!drawImp(status)) return false;
    afterDraw(status);
    return true;
}

void Layer::setDrawDelegated(bool delegated, bool notify) {
    drawDelegated = delegated;
    if (notify && observer) observer->onLayerContentChanged(this);
}

void Layer::notifyContentChanged() {
    if (observer) observer->onLayerContentChanged(this);
}

void Layer::notifyLevelChanged() {
    if (observer) observer->onLayerPoisitionChanged(this);
}

void Layer::reportLoadedIfPending() {
    // Without a listener the notice stays armed, so one attached later still receives it.
    if (!pendingLoadNotice || !progressListener || noticeByContainer) return;
    pendingLoadNotice = false;
    progressListener->onLoadProgressUpdated(this, 1.0f, false);
}

}  // namespace veldkit
