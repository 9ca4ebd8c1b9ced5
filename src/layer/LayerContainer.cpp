#include "layer/LayerContainer.h"

#include <algorithm>
#include <exception>

#include "engine/LogUtil.h"
#include "kit/GLStateScope.h"

namespace veldkit {

namespace {
constexpr float kLightEpsilon = 1e-7f;
}

LayerContainer::LayerContainer(intptr_t owner)
    : owner(owner), gestureDetector(new LayerGestureDetector(owner)), resourceCache(new ResourceCache()) {}

LayerContainer::~LayerContainer() {
    flushReleased();
    for (auto& entry : layers) {
        for (Layer* layer : entry.second) {
            if (!layer) continue;
            delete layer->getProgressListener();
            delete layer;
        }
    }
    layers.clear();
    delete gestureDetector;
    delete resourceCache;
}

bool LayerContainer::contains(const Layer* layer) const {
    if (!layer) return false;
    for (const auto& entry : layers)
        for (const Layer* l : entry.second)
            if (l && l->getID() == layer->getID()) return true;
    return false;
}

void LayerContainer::addLayer(Layer* layer) {
    if (!layer) return;
    const int32_t key = layer->getLevel();
    auto it = layers.find(key);
    if (it != layers.end()) {
        std::vector<Layer*>& v = it->second;
        for (Layer* l : v)
            if (l && l->getID() == layer->getID()) return;
        const int32_t z = layer->getZIndex();
        auto pos =
            std::upper_bound(v.begin(), v.end(), z, [](int32_t zi, Layer* l) { return zi < l->getZIndex(); });
        v.insert(pos, layer);
    } else {
        layers.emplace(key, std::vector<Layer*>{layer});
    }
    layer->setObserver(this);
    layer->setCache(getResouceCache());
}

void LayerContainer::removeLayer(Layer* layer) {
    if (!layer) return;
    for (auto it = layers.begin(); it != layers.end(); ++it) {
        std::vector<Layer*>& v = it->second;
        for (auto l = v.begin(); l != v.end(); ++l) {
            if (*l && (*l)->getID() == layer->getID()) {
                (*l)->setObserver(nullptr);
                (*l)->setProgressListener(nullptr);
                v.erase(l);
                if (v.empty()) layers.erase(it);
                return;
            }
        }
    }
}

void LayerContainer::onLayerPoisitionChanged(Layer* layer) {
    if (!contains(layer)) return;
    removeLayer(layer);
    addLayer(layer);
    dirty = true;
}

void LayerContainer::onLayerContentChanged(Layer* layer) {
    if (contains(layer)) dirty = true;
}

void LayerContainer::setClickPoint(float x, float y) {
    gestureDetector->setClickPoint(x, y);
    dirty = true;
}

void LayerContainer::setClickCallback(LayerClickCallback callback) {
    gestureDetector->setClickCallback(callback);
}

void LayerContainer::setAmbientLight(LightColor color, float intensity) {
    if (intensity <= -kLightEpsilon) return;
    ambientColor = color;
    ambientIntensity = intensity < kLightEpsilon ? 0.0f : intensity;
}

void LayerContainer::setSpotOrDirectionalLight(LightType type, LightColor color, LightDirection direction,
                                               float intensity) {
    if (intensity <= -kLightEpsilon) return;
    lightType = type;
    lightColor = color;
    lightDirection = direction;
    lightIntensity = intensity < kLightEpsilon ? 0.0f : intensity;
}

bool LayerContainer::getAndResetDirty() {
    const bool d = dirty;
    dirty = false;
    return d;
}

void LayerContainer::releaseLayer(Layer* layer, LayerListener* listener) {
    // An owner that skipped removeLayer must not leave the container holding freed memory.
    for (auto it = layers.begin(); layer && it != layers.end(); ++it) {
        auto found = std::find(it->second.begin(), it->second.end(), layer);
        if (found == it->second.end()) continue;
        layer->setObserver(nullptr);
        layer->setProgressListener(nullptr);
        it->second.erase(found);
        if (it->second.empty()) layers.erase(it);
        break;
    }
    if (drawDepth > 0) {
        released.emplace_back(layer, listener);
        return;
    }
    delete listener;
    delete layer;
}

void LayerContainer::flushReleased() {
    std::vector<std::pair<Layer*, LayerListener*>> pending;
    pending.swap(released);
    for (auto& p : pending) {
        delete p.second;
        delete p.first;
    }
}

bool LayerContainer::draw(MapStatus* status) {
    if (!status) return false;
    status->ambientIntensity = ambientIntensity;
    status->lightIntensity = lightIntensity;
    status->lightType = lightType;
    status->ambientColor = ambientColor;
    status->lightColor = lightColor;
    status->lightDirection = lightDirection;

    if (closed) return false;
    const int32_t phase = status->callbackType;
    if (phase == 8) gestureDetector->onFrameStart(status);
    auto it = layers.find(phase);
    if (it == layers.end() && phase != 12) return false;

    bool result = false;
    if (it != layers.end()) {
        // Walk a snapshot: layers may be added, moved or removed by script called from a draw.
        // Removed layers lose their observer and are not drawn; their memory lives until the
        // outermost draw ends. A layer moved to another phase meanwhile waits for that phase.
        ++drawDepth;
        std::vector<Layer*> snapshot;
        snapshot.swap(drawList);
        snapshot.assign(it->second.begin(), it->second.end());
        for (Layer* layer : snapshot) {
            if (!layer || layer->getObserver() != this || layer->getLevel() != phase) continue;
            if (layer->pendingLoadNotice && layer->progressListener) {
                // The listener is script, which may render another map and leave that map's target
                // bound: it runs before the layer reads the target it draws into, and the state
                // it found is put back before the layer draws.
                {
                    GLStateScope scope;
                    layer->reportLoadedIfPending();
                }
                // It may also have destroyed the map, and with it the framebuffer drawn into.
                if (closed || (status->listener && !status->listener->targetAlive())) break;
                if (layer->getObserver() != this || layer->getLevel() != phase) continue;
            }
            gestureDetector->onLayerDraw(layer);
            // A notice re-armed by that script waits for the next frame, as it would in the layer.
            layer->noticeByContainer = true;
            // A layer that cannot draw (out of memory, say) costs its own picture, not the others'.
            try {
                result |= layer->draw(status);
            } catch (const std::exception& e) {
                orbmap::LogUtil::d("LayerContainer", "layer %lld draw failed: %s",
                                   static_cast<long long>(layer->getID()), e.what());
            }
            layer->noticeByContainer = false;
        }
        snapshot.clear();
        if (drawList.capacity() < snapshot.capacity()) drawList.swap(snapshot);
        if (--drawDepth == 0) flushReleased();
    }
    if (phase == 12) dirty |= gestureDetector->onFrameFinish(status);
    return result;
}

}  // namespace veldkit
