// The visualisation context of one map: its layers, its overlay controllers and its frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "engine/MapEngine.h"
#include "layer/LayerContainer.h"
#include "module/MapStatus.h"

namespace orbmap {

class HeatMapController;
class AggregationController;
class GroundOverlayController;
class ScatterController;

class VisualContext {
  public:
    // The registry of contexts by map; on unload each entry leaves the map before it is released.
    class Registry {
      public:
        ~Registry();
        std::map<int64_t, std::shared_ptr<VisualContext>> entries;
    };

    static std::shared_ptr<VisualContext> create(int64_t mapContextId);
    explicit VisualContext(int64_t mapContextId);
    ~VisualContext();
    VisualContext(const VisualContext&) = delete;
    VisualContext& operator=(const VisualContext&) = delete;

    static std::shared_ptr<VisualContext> GetContext(int64_t id);
    static void PutContext(int64_t id, const std::shared_ptr<VisualContext>& context);
    static void EraseContext(int64_t id);
    // Releases every context, each taken out of the registry first.
    static void EraseAllContexts();
    static size_t ContextCount();

    int32_t generateOverlayId();
    std::shared_ptr<veldkit::LayerContainer> getLayerContainer() const { return layerContainer; }
    std::shared_ptr<HeatMapController> getHeatMapController() const { return heatMapController; }
    std::shared_ptr<AggregationController> getAggregationController() const { return aggregationController; }
    std::shared_ptr<GroundOverlayController> getGroundOverlayController() const {
        return groundOverlayController;
    }
    std::shared_ptr<ScatterController> getScatterController() const { return scatterController; }
    bool isNeedAnimate() const;
    void addLayer(veldkit::Layer* layer);
    void removeLayer(veldkit::Layer* layer);

    void prepareRenderCallback();
    void clearRenderCallback();
    bool drawFrame(MapDrawCallBackType callbackType, const float* projection, const double* view, int width,
                   int height, float unitsPerPixel);
    static veldkit::LayerClickCallback VisualLayerClick();

    int64_t getMapContextId() const { return mapContextId; }
    uint32_t getContextSeed() const { return contextSeed; }
    uint32_t getOverlayCounter() const { return overlayCounter; }

    static std::atomic<uint32_t> visContextSeed;

  private:
    static Registry& ContextMap();

    std::weak_ptr<VisualContext> self;
    int64_t mapContextId;
    uint32_t overlayCounter = 0;
    uint32_t contextSeed = 0;
    std::shared_ptr<veldkit::LayerContainer> layerContainer;
    std::shared_ptr<HeatMapController> heatMapController;
    std::shared_ptr<AggregationController> aggregationController;
    std::shared_ptr<GroundOverlayController> groundOverlayController;
    std::shared_ptr<ScatterController> scatterController;
    // Overlay controllers follow the container, so they are torn down while it still exists.
};

}  // namespace orbmap
