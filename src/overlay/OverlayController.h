// The add / update / remove flow shared by the per-type overlay controllers. A member type
// supplies its layer and record types, how a record configures a layer, and its log texts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/LogUtil.h"
#include "engine/MapEngine.h"
#include "layer/LayerContainer.h"
#include "overlay/BaseVisController.h"
#include "overlay/OverlayHost.h"
#include "overlay/OverlayListener.h"

namespace orbmap {

// An overlay as its controller remembers it. The controller deletes the layer, not the record.
template <class LayerT>
struct OverlayInfo {
    LayerT* layer = nullptr;
    bool visible = false;
    bool animate = false;
};

// Log texts of one member; a null text is not logged. The prefixes are followed by the value(s)
// named in brackets. Members fill them by name (see HeatMapController.cpp), so each text sits
// next to the field it is for.
struct OverlayControllerTexts {
    const char* tag = nullptr;
    const char* contextTag = nullptr;  // the tag of the missing-context lines of add
    const char* addStart = nullptr;
    const char* addNoMap = nullptr;
    const char* addNoVis = nullptr;
    const char* addNoContainer = nullptr;
    const char* addEndPrefix = nullptr;  // [id] " ptr: " [layer address]
    const char* updateStart = nullptr;
    const char* updateNoMap = nullptr;
    const char* updateNoVis = nullptr;
    const char* updateNotFound = nullptr;
    const char* updateEndPrefix = nullptr;    // [id]
    const char* removeStartPrefix = nullptr;  // [mapContextId]
    const char* removeNoMap = nullptr;
    const char* removeNoVis = nullptr;
    const char* removeNoContainer = nullptr;
    const char* removeNotFound = nullptr;
    const char* removeEnd = nullptr;
    const char* removeAllStart = nullptr;
    const char* removeAllEnd = nullptr;
    const char* destructorStart = nullptr;
    const char* destructorEnd = nullptr;
};

// Where members part from the common flow; the defaults are the heat-map member's.
struct OverlayControllerRules {
    bool removeNeedsMapContext = false;   // a removal stops when the engine has lost the map
    bool restoreListenerOnUpdate = true;  // put back the listener that moving the layer detached
    bool logAnimationCheck = true;
    bool removeAllOnDestruction = true;
    // Non-null: an update also needs the layer container, and logs this when it is missing.
    const char* updateNoContainer = nullptr;
};

// Traits: Layer, Data, static texts(), static rules(), createLayer(Data*), prepare(Layer*, Data*),
// update(Layer*, Data*), visible(const Data*), animate(const Data*).
template <class Traits>
class OverlayController : public BaseVisController {
  public:
    using LayerType = typename Traits::Layer;
    using DataType = typename Traits::Data;
    using Info = OverlayInfo<LayerType>;

    explicit OverlayController(int64_t mapContextId) : BaseVisController(mapContextId) {}
    ~OverlayController() override {
        const OverlayControllerTexts& t = Traits::texts();
        log(t.destructorStart);
        if (Traits::rules().removeAllOnDestruction) removeAllOverlays();
        log(t.destructorEnd);
    }

    bool checkIsNeedAnimate() override {
        const char* tag = Traits::texts().tag;
        const bool verbose = Traits::rules().logAnimationCheck;
        if (verbose) LogUtil::d(tag, "checkIsNeedAnimate call start");
        std::vector<std::shared_ptr<Info>> infos;
        infos.reserve(infoMap.size());
        for (auto& entry : infoMap) infos.push_back(entry.second);
        bool result = false;
        for (const auto& info : infos) {
            if (info && info->animate && info->visible) {
                result = true;
                break;
            }
        }
        if (verbose) {
            LogUtil::d(tag, "checkIsNeedAnimate result %d", int(result));
            LogUtil::d(tag, "checkIsNeedAnimate call end");
        }
        return result;
    }

    bool isAnimationMoving(int32_t phase) const override {
        if (!needAnimate) return false;
        for (const auto& entry : infoMap) {
            const Info* info = entry.second.get();
            if (info && info->animate && info->visible && info->layer && info->layer->getLevel() <= phase &&
                info->layer->isAnimationMoving())
                return true;
        }
        return false;
    }

    size_t overlayCount() const { return infoMap.size(); }
    std::shared_ptr<Info> findOverlay(int64_t id) const {
        auto it = infoMap.find(id);
        return it == infoMap.end() ? nullptr : it->second;
    }

  protected:
    int64_t addOverlay(DataType* data, OverlayListener* listener) {
        const OverlayControllerTexts& t = Traits::texts();
        log(t.addStart);
        std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
        if (!map) {
            logTag(t.contextTag, t.addNoMap);
            return -1;
        }
        std::shared_ptr<OverlayHost> vis = OverlayHost::find(mapContextId);
        if (!vis) {
            logTag(t.contextTag, t.addNoVis);
            return -1;
        }
        std::shared_ptr<veldkit::LayerContainer> container = vis->getLayerContainer();
        if (!container || !data) {
            log(t.addNoContainer);
            return -1;
        }
        LayerType* layer = Traits::createLayer(data);
        const int64_t id = int64_t(vis->generateOverlayId());
        if (listener) listener->overlayId = id;
        layer->setOverlayId(id);
        // Configured before it is in the container, so level and z-index need no repositioning.
        Traits::prepare(layer, data);
        layer->setProgressListener(listener);
        container->addLayer(layer);
        GLMapSetNeedsDisplay(map->getPWorld(), true);
        auto info = std::make_shared<Info>();
        info->layer = layer;
        info->visible = Traits::visible(data);
        info->animate = Traits::animate(data);
        infoMap[id] = info;
        needAnimate = checkIsNeedAnimate();
        if (t.addEndPrefix)
            LogUtil::d(t.tag, "%s%lld ptr: %p", t.addEndPrefix, static_cast<long long>(id),
                       static_cast<void*>(layer));
        return id;
    }

    int64_t updateOverlay(int64_t id, DataType* data) {
        const OverlayControllerTexts& t = Traits::texts();
        log(t.updateStart);
        std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
        if (!map) {
            log(t.updateNoMap);
            return -1;
        }
        std::shared_ptr<OverlayHost> vis = OverlayHost::find(mapContextId);
        if (!vis) {
            log(t.updateNoVis);
            return -1;
        }
        if (Traits::rules().updateNoContainer && !vis->getLayerContainer()) {
            log(Traits::rules().updateNoContainer);
            return -1;
        }
        auto it = infoMap.find(id);
        if (it == infoMap.end() || !it->second || !data) {
            log(t.updateNotFound);
            return -1;
        }
        std::shared_ptr<Info> info = it->second;
        LayerType* layer = info->layer;
        // A level or z-index change inside the update moves the layer, which detaches its listener.
        veldkit::LayerListener* listener = layer->getProgressListener();
        Traits::update(layer, data);
        if (Traits::rules().restoreListenerOnUpdate) layer->setProgressListener(listener);
        info->visible = Traits::visible(data);
        info->animate = Traits::animate(data);
        GLMapSetNeedsDisplay(map->getPWorld(), true);
        needAnimate = checkIsNeedAnimate();
        logUpdateEnd(id, layer, data);
        return id;
    }

    // Members whose end line carries more than the identifier override this.
    virtual void logUpdateEnd(int64_t id, const LayerType*, const DataType*) {
        const OverlayControllerTexts& t = Traits::texts();
        if (t.updateEndPrefix) LogUtil::d(t.tag, "%s%lld", t.updateEndPrefix, static_cast<long long>(id));
    }

    void removeOverlay(int64_t id) {
        const OverlayControllerTexts& t = Traits::texts();
        if (t.removeStartPrefix)
            LogUtil::d(t.tag, "%s%lld", t.removeStartPrefix, static_cast<long long>(mapContextId));
        std::shared_ptr<MapContext> map = MapContext::getContext(mapContextId);
        if (!map) {
            log(t.removeNoMap);
            if (Traits::rules().removeNeedsMapContext) return;
        }
        std::shared_ptr<OverlayHost> vis = OverlayHost::find(mapContextId);
        if (!vis) {
            log(t.removeNoVis);
            return;
        }
        std::shared_ptr<veldkit::LayerContainer> container = vis->getLayerContainer();
        if (!container) {
            log(t.removeNoContainer);
            return;
        }
        auto it = infoMap.find(id);
        if (it == infoMap.end() || !it->second) {
            log(t.removeNotFound);
            return;
        }
        LayerType* layer = it->second->layer;
        if (layer && container->contains(layer)) {
            veldkit::LayerListener* listener = layer->getProgressListener();
            container->removeLayer(layer);
            // Deferred to the frame's end when script removes the overlay from inside a draw.
            container->releaseLayer(layer, listener);
        }
        // A layer missing from the container is not ours to delete: whoever holds it does.
        if (map) GLMapSetNeedsDisplay(map->getPWorld(), true);
        infoMap.erase(id);
        needAnimate = checkIsNeedAnimate();
        log(t.removeEnd);
    }

    void removeAllOverlays() {
        const OverlayControllerTexts& t = Traits::texts();
        log(t.removeAllStart);
        std::vector<int64_t> ids;
        ids.reserve(infoMap.size());
        for (auto& entry : infoMap) ids.push_back(entry.first);
        for (int64_t id : ids) removeOverlay(id);
        log(t.removeAllEnd);
    }

    std::map<int64_t, std::shared_ptr<Info>> infoMap;

  private:
    static void log(const char* text) {
        if (text) LogUtil::d(Traits::texts().tag, "%s", text);
    }
    static void logTag(const char* tag, const char* text) {
        if (text) LogUtil::d(tag ? tag : Traits::texts().tag, "%s", text);
    }
};

}  // namespace orbmap
