// The visualisation context of one map: its layers, its overlay controllers and its frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>

#include "engine/MapEngine.h"
#include "layer/LayerContainer.h"
#include "module/frame/MapStatus.h"
#include "overlay/OverlayHost.h"

namespace orbmap {

class HeatMapController;
class TrailMapController;
class AggregationController;
class GroundOverlayController;
class ArcLineController;
class ScatterController;

class VisualContext final : public OverlayHost {
  public:
    // The contexts of one Node-API environment by map (the module's instance data there), so
    // that a worker's environment, ending, releases its own contexts and no others. On
    // release each entry leaves the map before it is released.
    class Registry {
      public:
        ~Registry();
        void releaseAll();
        std::map<int64_t, std::shared_ptr<VisualContext>> entries;
    };
    // Makes `registry` the one the static registry functions use on this thread; returns the
    // previous one. Null selects the registry of code that runs outside any environment.
    static Registry* SelectRegistry(Registry* registry);

    static std::shared_ptr<VisualContext> create(int64_t mapContextId);
    explicit VisualContext(int64_t mapContextId);
    ~VisualContext();
    VisualContext(const VisualContext&) = delete;
    VisualContext& operator=(const VisualContext&) = delete;

    static std::shared_ptr<VisualContext> GetContext(int64_t id);
    // A map has one context in the process: false, and nothing changed, when another
    // environment's registry holds one for the map. In the selected registry it replaces.
    static bool PutContext(int64_t id, const std::shared_ptr<VisualContext>& context);
    static void EraseContext(int64_t id);
    // Releases every context of the selected registry, each taken out of it first.
    static void EraseAllContexts();
    static size_t ContextCount();

    int32_t generateOverlayId() override;
    std::shared_ptr<veldkit::LayerContainer> getLayerContainer() const override { return layerContainer; }
    std::shared_ptr<HeatMapController> getHeatMapController() const { return heatMapController; }
    std::shared_ptr<TrailMapController> getTrailMapController() const { return trailMapController; }
    std::shared_ptr<AggregationController> getAggregationController() const { return aggregationController; }
    std::shared_ptr<GroundOverlayController> getGroundOverlayController() const {
        return groundOverlayController;
    }
    std::shared_ptr<ArcLineController> getArcLineController() const { return arcLineController; }
    std::shared_ptr<ScatterController> getScatterController() const { return scatterController; }
    bool isNeedAnimate() const;
    void addLayer(veldkit::Layer* layer) override;
    void removeLayer(veldkit::Layer* layer) override;

    void prepareRenderCallback();
    void clearRenderCallback();
    bool drawFrame(MapDrawCallBackType callbackType, const float* projection, const double* view, int width,
                   int height, float unitsPerPixel);
    static veldkit::LayerClickCallback VisualLayerClick();

    int64_t getMapContextId() const { return mapContextId; }
    // The thread the context was made on, its environment's: the only one it draws on, since
    // its listeners are that environment's script.
    bool onOwnThread() const { return std::this_thread::get_id() == ownThread; }
    // True the first time only: a frame from another thread is logged once per context.
    bool firstForeignFrame() { return !foreignFrameLogged.exchange(true); }
    uint32_t getContextSeed() const { return contextSeed; }
    uint32_t getOverlayCounter() const { return overlayCounter; }

    static std::atomic<uint32_t> visContextSeed;
    // Screen sides a frame is kept to when GL cannot tell its largest viewport.
    static constexpr int kFallbackScreenLimit = 16384;

  private:
    static Registry& ContextMap();

    std::weak_ptr<VisualContext> self;
    int64_t mapContextId;
    std::thread::id ownThread = std::this_thread::get_id();
    std::atomic<bool> foreignFrameLogged{false};
    uint32_t overlayCounter = 0;
    uint32_t contextSeed = 0;
    std::shared_ptr<veldkit::LayerContainer> layerContainer;
    std::shared_ptr<HeatMapController> heatMapController;
    std::shared_ptr<TrailMapController> trailMapController;
    std::shared_ptr<AggregationController> aggregationController;
    std::shared_ptr<GroundOverlayController> groundOverlayController;
    std::shared_ptr<ArcLineController> arcLineController;
    std::shared_ptr<ScatterController> scatterController;
    // Overlay controllers follow the container, so they are torn down while it still exists.
};

}  // namespace orbmap
