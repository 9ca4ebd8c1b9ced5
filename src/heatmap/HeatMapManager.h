// The non-GL half of a heat map: settings, points, their grid index, and the per-frame
// geometry of the heat layer's picture pass.
#pragma once

#include <cstdint>
#include <vector>

#include "heatmap/HeatmapData.h"
#include "kit/Gradient.h"
#include "kit/VisTypes.h"
#include "module/frame/MapStatus.h"

namespace veldkit {

// The visible area of a frame.
struct MapTile {
    double x = 0, y = 0;
    double unused = 1.0;
    double width = 0, height = 0;
    float level = 0;
};

// Per-frame geometry the manager fills and the layer uploads; kept from frame to frame.
struct HeatMapOverlay {
    std::vector<int32_t> discIndices;    // triangles of the disc mesh, a fan around its centre
    // One per gathered point: x, y in world units relative to the frame's centre (y south),
    // z its intensity as given.
    std::vector<vec3f> instances;
};

class HeatMapManager {
  public:
    // The blur shader holds this many weights; radii are kept to what it can take.
    static constexpr int kMaxKernelWeights = 1000;
    static constexpr int kMinRadius = 0;
    static constexpr int kMaxRadius = 19909;  // (int)(19909 / 20 + 4.5) == 999
    static constexpr int kDefaultGrid = 2;    // the option record's own default cell size

    HeatMapManager();
    ~HeatMapManager();
    // The gradient a manager starts with, owned by the caller.
    static Gradient* createDefaultGradient();
    HeatMapManager(const HeatMapManager&) = delete;
    HeatMapManager& operator=(const HeatMapManager&) = delete;

    void setGradient(Gradient* g);
    void setRadius(int r);
    void setMaxHeight(float h) { maxHeight = h; }
    void setMaxIntensity(float v) { maxIntensity = v; }
    void setMinIntensity(float v) { minIntensity = v; }
    void setGrid(int g);
    void setScreenProperty(int width, int height) {
        screenWidth = width;
        screenHeight = height;
    }
    void setOpacity(float o) { opacity = o; }
    void setIntensityFlag(bool f) { intensityFlag = f; }
    void setAutoIntensity(bool a) { autoIntensity = a; }
    bool isAutoIntensity() const { return autoIntensity; }
    void setZoomRange(int min, int max) {
        minZoom = min;
        maxZoom = max;
    }
    void setDraw3D(bool d) { draw3D = d; }
    void setAnimate(bool a) { animate = a; }
    void setAnimateDuration(int ms) {
        animateDuration = ms;
        elapsed = 0;
    }
    // Takes the points (copied into the manager's block, the nodes deleted); nodes is left empty.
    void setData(std::vector<WeightedHeatNode*>& nodes);
    // The same as setData, with the points handed over as one block.
    void setData(std::vector<WeightedHeatNode>&& nodes);

    int getRadius() const { return radius; }
    int getScreenWidth() const { return screenWidth; }
    int getScreenHeight() const { return screenHeight; }
    float getMaxHeight() const { return maxHeight; }
    float getMaxIntensity() const { return maxIntensity; }
    float getMinIntensity() const { return minIntensity; }
    float getOpacity() const { return opacity; }
    int getGrid() const { return grid; }
    bool isDraw3D() const { return draw3D; }
    bool isAnimate() const { return animate; }
    int getAnimateDuration() const { return animateDuration; }
    bool isAnimating() const { return animating; }
    int getElapsed() const { return elapsed; }
    int getMinZoom() const { return minZoom; }
    int getMaxZoom() const { return maxZoom; }
    bool isDirty() const { return dirty; }
    size_t getPointCount() const { return pointBlock.size(); }
    const HeatMapCreationData* getCreationData() const { return creationData; }
    const Gradient* getGradient() const { return gradient; }
    bool isGradientChanged() const { return gradientChanged; }
    void clearGradientChanged() { gradientChanged = false; }
    // Share of the rise animation reached, on [0, 1]; 1 without animation.
    float animationProgress() const;

    MapRect caculateBounds() const;
    void caculateKernel(std::vector<float>& out) const;
    void getMapTile(const MapStatus* status, MapTile& tile) const;
    std::vector<vec3f> getOriginalHeatPoints(MapTile& tile, HeatMapOverlay& overlay, const MapStatus* status);
    // One drawn frame of the rise animation (getOriginalHeatPoints takes it too; a frame that
    // reuses its weights takes it alone).
    void advanceAnimation();

    // The Gaussian weights for a radius already within [kMinRadius, kMaxRadius].
    static void kernelFor(int radius, std::vector<float>& out);
    static int clampRadius(int r);

  private:
    void rebuildCreationData();
    // Sorts the points by their cell of the creation data's grid and fills its cell starts.
    void indexPoints();

    bool dirty = true;
    int32_t minZoom = 3, maxZoom = 22;
    int32_t grid = 64;
    float maxHeight = 100.0f;
    float maxIntensity = -1.0f;
    float minIntensity = 0.0f;
    bool intensityFlag = false;
    bool autoIntensity = false;
    float opacity = 1.0f;
    bool draw3D = false;
    int32_t screenWidth = 1024, screenHeight = 1024;
    int32_t radius = 10;
    int32_t animateDuration = 5000;
    bool animate = false;
    std::vector<WeightedHeatNode> pointBlock;  // in the order of the creation data's grid once built
    HeatMapCreationData* creationData = nullptr;
    Gradient* gradient;
    bool gradientChanged = true;
    int32_t elapsed = 0;
    bool animating = false;
};

}  // namespace veldkit
