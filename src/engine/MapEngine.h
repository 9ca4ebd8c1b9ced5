// The map engine's interface as the library sees it: map contexts, camera queries,
// screen/world conversion and the per-phase render callback.
#pragma once

#include <cstdint>
#include <memory>

// Opaque handle of one map's world inside the engine.
struct MapWorld;

// Draw phases in which the engine calls the render callback, in frame order.
enum MapDrawCallBackType : int32_t {
    MAP_DRAW_AFTER_LAND = 4,        // after background and land
    MAP_DRAW_AFTER_COASTLINE = 8,   // after coastlines
    MAP_DRAW_AFTER_GRATICULE = 10,  // after the graticule
    MAP_DRAW_TOP = 12,              // last, above all basemap content
};

struct MapVector2d {
    double x;
    double y;
};

struct MapVector2f {
    float x;
    float y;
};

namespace orbmap {

class RenderCallback {
  public:
    virtual ~RenderCallback() = default;
    // projection and view hold 16 values each, column-major.
    virtual bool onRenderCallback(MapDrawCallBackType type, const float* projection, const double* view,
                                  int width, int height, float unitsPerPixel) = 0;
};

class MapContext {
  public:
    // The engine's context of a map, or empty when the engine has none.
    static std::shared_ptr<MapContext> getContext(int64_t mapContextId);

    explicit MapContext(std::shared_ptr<MapWorld> world) : world_(std::move(world)) {}
    MapWorld* getPWorld() const { return world_.get(); }
    int64_t getLastUpdateTime() const;
    float getDensity() const;
    // Replaces the map's callback; an empty pointer clears it.
    void setInnerRenderCallback(std::shared_ptr<RenderCallback> callback);

  private:
    std::shared_ptr<MapWorld> world_;  // kept alive while anyone holds the context
};

}  // namespace orbmap

MapVector2d GLMapGetCenterMapPoint(MapWorld* world);
float GLMapGetScale(MapWorld* world);
float MapScaleToScaleLevelF(float scale);
float GLMapGetRotate(MapWorld* world);
float GLMapGetSkew(MapWorld* world);
float MapSightGetOnScreenHeight(MapWorld* world);
MapVector2d MapGetWorldCoordinate(MapWorld* world, float x, float y);
MapVector2f MapGetScreenCoordinate(MapWorld* world, double x, double y);
void GLMapSetNeedsDisplay(MapWorld* world, bool needsDisplay);
