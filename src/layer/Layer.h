// Base of every drawable overlay layer.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "module/frame/MapStatus.h"

namespace veldkit {

class Layer;

// A pickable object; picking overwrites objectId with the identifier that was hit.
struct ObjectInfo {
    int32_t objectId = 0;
};

class ResourceCacheItem {
  public:
    virtual ~ResourceCacheItem() = default;
};

class ResourceCache;

// The callbacks do nothing by default. LayerContainer answers a position change by removing and
// re-adding the layer, and a content change by marking itself dirty.
class LayerChangeObserver {
  public:
    virtual void onLayerPoisitionChanged(Layer*) {}
    virtual void onLayerContentChanged(Layer*) {}
    virtual ResourceCache* getResouceCache() { return nullptr; }

  protected:
    // Protected and not virtual, so an observer cannot be deleted through this type; a layer only
    // borrows it.
    ~LayerChangeObserver() = default;
};

class LayerListener {
  public:
    virtual void onLoadProgressUpdated(Layer*, float /*progress*/, bool /*flag*/) {}
    // Virtual because LayerContainer deletes listeners through this base type.
    virtual ~LayerListener() = default;
};

class IDGenerator {
  public:
    static int64_t generateID();

  private:
    // Shared by every script environment's layers, so by several threads.
    static std::atomic<int64_t> shared_id;
};

class Layer {
  public:
    explicit Layer(int32_t level) : level(level) {}
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    virtual int32_t getLevel() { return level; }
    virtual void setLevel(int32_t l);
    virtual int32_t getZIndex() { return zIndex; }
    virtual void setZIndex(int32_t z);
    virtual void update(double time) { lastUpdateTime = time; }
    virtual ~Layer() = default;
    virtual void setVisible(bool v) { visible = v; }
    virtual float getOpacity() { return opacity; }
    virtual void setOpacity(float o) { opacity = o; }
    virtual void setVisibleLevelRange(int32_t min, int32_t max);
    virtual bool isAnimating() { return false; }
    virtual bool supportClick() { return false; }
    virtual void setClickPoint(float x, float y) {
        clickPoint.x = x;
        clickPoint.y = y;
    }
    virtual void setObjectIdOffset(int32_t offset) { objectIdOffset = offset; }
    virtual std::vector<ObjectInfo*> getObjects() { return {}; }
    // The result decides whether afterDraw() runs. This base version calls the view delegate, if
    // set, and returns drawDelegated.
    virtual bool drawImp(const MapStatus* status);
    virtual void afterDraw(const MapStatus*) {}
    virtual bool isLevelAvailable(int32_t l);
    virtual bool isLevelAvailable(float s);

    // Not virtual: subclasses take part through update(), drawImp() and afterDraw(), called in
    // that order. A null status draws nothing and returns false.
    bool draw(const MapStatus* status);
    // The delegate is called only when data is non-null too.
    void setViewDelegate(void (*delegate)(void*), void* data) {
        viewDelegate = delegate;
        viewDelegateData = data;
    }
    // With notify false the flag changes without the observer hearing of it.
    void setDrawDelegated(bool delegated, bool notify);
    void notifyContentChanged();
    // For code that changes the level or z-index without the setters: it makes the container file
    // the layer again.
    void notifyLevelChanged();
    int64_t getID() const { return id; }
    ResourceCache* getCache() const { return cache; }
    void setCache(ResourceCache* c) { cache = c; }
    void setObserver(LayerChangeObserver* o) { observer = o; }
    LayerChangeObserver* getObserver() const { return observer; }
    void setProgressListener(LayerListener* l) { progressListener = l; }
    LayerListener* getProgressListener() const { return progressListener; }
    void setPendingLoadNotice(bool pending) { pendingLoadNotice = pending; }
    bool isPendingLoadNotice() const { return pendingLoadNotice; }
    bool isVisible() const { return visible; }
    bool isClickable() const { return clickable; }
    void setClickable(bool c) { clickable = c; }
    int32_t getMinVisibleLevel() const { return minVisibleLevel; }
    int32_t getMaxVisibleLevel() const { return maxVisibleLevel; }

  protected:
    // Reports loading once per arming; cleared before the call so that a frame drawn from
    // inside the listener does not report again.
    void reportLoadedIfPending();

    bool pendingLoadNotice = true;
    // Set while the container draws the layer: the container has delivered the notice already.
    bool noticeByContainer = false;
    // The container sets this when it adds the layer and clears it on removal; its draw loop skips
    // a layer whose observer is no longer that container.
    LayerChangeObserver* observer = nullptr;
    LayerListener* progressListener = nullptr;
    bool drawDelegated = false;
    void (*viewDelegate)(void*) = nullptr;
    void* viewDelegateData = nullptr;
    ResourceCache* cache = nullptr;
    bool visible = true;
    float opacity = 1.0f;
    int32_t minVisibleLevel = 3;
    int32_t maxVisibleLevel = 22;
    double lastUpdateTime = 0;
    // Also the container's key for the layer and the phase it draws in. A layer whose level
    // changed without a notice stays filed under the old key and is skipped there.
    int32_t level;
    // Within a level, lower values draw first; a layer added or moved to a value already present
    // goes after its equals.
    int32_t zIndex = 0;
    // The container tells layers apart by this value alone, so two layers in one level need
    // different ones or the second is not added.
    int64_t id = 0;
    vec2f clickPoint{-1, -1};
    int32_t objectIdOffset = -1;
    bool clickable = false;

    // The container reads the pending notice and sets noticeByContainer around each draw.
    friend class LayerContainer;
};

}  // namespace veldkit
