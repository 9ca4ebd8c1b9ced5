// All drawable layers of one map, grouped by draw phase and ordered by z-index.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "layer/Layer.h"
#include "layer/LayerGestureDetector.h"

namespace veldkit {

class ResourceCache {
  public:
    ResourceCache() { items.max_load_factor(1.0f); }
    std::unordered_map<std::string, std::unique_ptr<ResourceCacheItem>> items;
};

class LayerContainer : public LayerChangeObserver {
  public:
    explicit LayerContainer(intptr_t owner);
    virtual ~LayerContainer();
    LayerContainer(const LayerContainer&) = delete;
    LayerContainer& operator=(const LayerContainer&) = delete;

    void onLayerPoisitionChanged(Layer* layer) override;
    void onLayerContentChanged(Layer* layer) override;
    ResourceCache* getResouceCache() override { return resourceCache; }

    virtual void addLayer(Layer* layer);
    virtual void removeLayer(Layer* layer);
    virtual void setClickPoint(float x, float y);
    virtual void setClickCallback(LayerClickCallback callback);
    virtual void setAmbientLight(LightColor color, float intensity);
    virtual void setSpotOrDirectionalLight(LightType type, LightColor color, LightDirection direction,
                                           float intensity);
    virtual bool draw(MapStatus* status);
    virtual bool getAndResetDirty();

    // Deletes a layer (and the listener, when given) that its owner has taken out of the
    // container. Inside a frame the deletion waits for the frame's end, because script
    // called back from a layer's draw may remove that very layer or one still to be drawn.
    void releaseLayer(Layer* layer, LayerListener* listener);
    bool isDrawing() const { return drawDepth > 0; }
    // The map is gone (its context destroyed): nothing more is drawn, not even the rest of a
    // frame whose listener closed it.
    void close() { closed = true; }
    bool isClosed() const { return closed; }

    bool contains(const Layer* layer) const;
    const std::map<int32_t, std::vector<Layer*>>& getLayers() const { return layers; }
    LayerGestureDetector* getGestureDetector() const { return gestureDetector; }
    intptr_t getOwner() const { return owner; }
    float getAmbientIntensity() const { return ambientIntensity; }
    float getLightIntensity() const { return lightIntensity; }
    LightColor getAmbientColor() const { return ambientColor; }

  private:
    void flushReleased();

    intptr_t owner;
    bool dirty = true;
    std::map<int32_t, std::vector<Layer*>> layers;
    LayerGestureDetector* gestureDetector;
    ResourceCache* resourceCache;
    float ambientIntensity = 0;
    float lightIntensity = 2.5f;
    LightType lightType = LIGHT_DIRECTIONAL;
    LightColor ambientColor;
    LightColor lightColor;
    LightDirection lightDirection;

    int drawDepth = 0;
    bool closed = false;
    std::vector<std::pair<Layer*, LayerListener*>> released;
    std::vector<Layer*> drawList;  // reused snapshot of the phase being drawn
};

}  // namespace veldkit
