// The non-GL half of a scatter layer: settings, points, their quad tree, bitmaps, and the
// per-frame instance data of each drawing style (and the heat style's mesh).
#pragma once

#include <cstdint>
#include <vector>

#include "groundoverlay/BitmapContext.h"
#include "heatmap/HeatMapManager.h"
#include "kit/Color.h"
#include "kit/Gradient.h"
#include "kit/RangeColor.h"
#include "kit/VisTypes.h"
#include "module/frame/MapStatus.h"
#include "scatter/ScatterPlotData.h"

namespace veldkit {

// The visible area of a frame, as the heat manager's.
struct ScatterPlotMapTile : MapTile {};

// Per-frame geometry the manager fills and the layer uploads.
struct ScatterPlotOverlay {
    std::vector<int32_t> indices;
    std::vector<vec4f> instances;
};

class ScatterPlotManager {
  public:
    // Radii from script are kept here: 6.9 times this still fits an int and a GL coordinate.
    static constexpr int kMaxRadius = 10000;
    // The dot shader's colour array and the circle shader's boundary array.
    static constexpr int kMaxColors = 32;
    static constexpr int kMaxKeyPoints = 400;
    static constexpr int kColorTableSize = 400;
    // Largest segment count the shaders' offset arrays (21 entries) can take.
    static constexpr int kMaxSegments = 20;
    static constexpr int kPulseFrames = 60;
    // Images kept for the bitmap style (slots past it are dropped), and their largest side.
    static constexpr int kMaxBitmaps = 64;
    static constexpr int kMaxBitmapSide = 1024;
    // Colour of the circle style when no colour ranges are given (ARGB).
    static constexpr int32_t kDefaultCircleColor = int32_t(0xC8E4572Eu);

    ScatterPlotManager() = default;
    ~ScatterPlotManager();
    ScatterPlotManager(const ScatterPlotManager&) = delete;
    ScatterPlotManager& operator=(const ScatterPlotManager&) = delete;

    void setType(ScatterPlotType t) { type = t; }
    void setOpacity(float o) { opacity = o; }
    void setDraw3D(bool d) { draw3D = d; }
    void setMaxIntensity(float v) { maxIntensity = v; }
    void setMinIntensity(float v) { minIntensity = v; }
    void setIntensityFlag(bool f) { intensityFlag = f; }
    void setGrid(int g) { grid = g > 0 ? g : 2; }
    void setMinRadius(int r) { minRadius = clampRadius(r); }
    void setMaxRadius(int r) { maxRadius = clampRadius(r); }
    void setStrokeWidth(int w) { strokeWidth = float(clampRadius(w)); }
    void setStrokeColor(int c) { strokeColor = c; }
    void setAnimate(bool a) { animate = a; }
    void setScreenProperty(int width, int height) {
        screenWidth = width;
        screenHeight = height;
    }
    void setSegmentCount(int n);
    // Kept within [0, kMaxRadius]; only a change forces a rebuild.
    void setRadius(int r);
    void setData(std::vector<ScatterPlotNode*>& nodes);
    void setColors(const std::vector<RGBColor>& c) { colors = c; }
    // Takes the pointers and empties the caller's list; null entries stay as gaps.
    void setBitmapContext(std::vector<SharedBitmap>& images, int width, int height);
    // Takes ownership; null means the heat map's default gradient.
    void setGradient(Gradient* g);
    // No boundaries and no colours give one default colour over the whole range.
    void setColorRange(const std::vector<double>& boundaries, const std::vector<int>& colours);

    ScatterPlotType getType() const { return type; }
    // (int)(radius * scale), toward zero, kept inside int; NaN gives 0.
    int getRadius(float scale) const;
    float getOpacity(float scale) const { return opacity * scale; }
    int getMinRadius() const { return minRadius; }
    int getMaxRadius() const { return maxRadius; }
    int getStrokeWidth() const { return int(strokeWidth); }
    int getStrokeColor() const { return strokeColor; }
    int getScreenWidth() const { return screenWidth; }
    int getScreenHeight() const { return screenHeight; }
    bool isDraw3D() const { return draw3D; }
    int getGrid() const { return grid; }
    float getMaxIntensity() const { return maxIntensity; }
    float getMinIntensity() const { return minIntensity; }
    bool isAnimate() const { return animate; }
    int getSegmentCount() const { return segmentCount; }
    std::vector<float>& getOffsets() { return offsets; }
    const std::vector<RGBColor>& getColors() const { return colors; }
    // One entry a point type; an empty one names no readable image.
    const std::vector<SharedBitmap>& getBitmaps() const { return bitmaps; }
    bool hasBitmaps() const;
    int getBitmapWidth() const { return bitmapWidth; }
    int getBitmapHeight() const { return bitmapHeight; }
    // Counts bitmap replacements, so the layer fills its texture array again.
    uint32_t getBitmapVersion() const { return bitmapVersion; }
    const Gradient* getGradient() const { return gradient; }
    bool isGradientChanged() const { return gradientChanged; }
    void clearGradientChanged() { gradientChanged = false; }
    const CircleRangeColor<double, int>& getColorRange() const { return colorRange; }
    bool isColorRangeChanged() const { return colorRangeChanged; }
    void clearColorRangeChanged() { colorRangeChanged = false; }
    int getCircleFrame() const { return circleFrame; }
    float getCircleProgress() const { return circleProgress; }
    bool isDirty() const { return dirty; }
    size_t getPointCount() const { return points.size(); }
    const ScatterPlotCreationData* getCreationData() const { return creationData; }

    // One step of the dot pulse: the frame counter runs 1..59, 0 and the mark's scale is
    // frame / 10 + 1; without animation the frame stays 0 and the scale 1.
    float stepPulse(int32_t& pulseFrame) const;

    void calculateOffsetArray(int n, std::vector<float>& out) const;
    MapRect caculateBounds() const;
    void getMapTile(const MapStatus* status, ScatterPlotMapTile& tile) const;
    // The instances of the mark styles (x, y from the view's centre, then per style):
    // dots (0, type), leaving out types outside 0..31 (the colour array has 32 entries);
    void getScatterDots(ScatterPlotMapTile& tile, ScatterPlotOverlay& overlay, const MapStatus* status);
    // bitmaps (0, type), leaving out types that name no image;
    void getScatterBitmapPoints(ScatterPlotMapTile& tile, ScatterPlotOverlay& overlay, const MapStatus* status);
    // circles (the animation's progress, intensity).
    void getCirclePlotPoints(ScatterPlotMapTile& tile, ScatterPlotOverlay& overlay, const MapStatus* status);
    std::vector<float> getScatterHeatPoints(ScatterPlotMapTile& tile, ScatterPlotOverlay& overlay, int n,
                                            const MapStatus* status);

    static int clampRadius(int r);

  private:
    void rebuildIfDirty(bool treatIntensity);
    // Pixels a mark reaches out from its point in the current style.
    float markExtent() const;
    template <class Keep, class Make>
    void gather(const MapRect& query, const MapStatus* status, ScatterPlotOverlay& overlay, Keep keep,
                Make make);
    MapRect paddedQuery(const ScatterPlotMapTile& tile, double padX, double padY) const;

    bool dirty = true;
    float opacity = 1.0f;
    bool draw3D = false;
    int32_t screenWidth = 1024, screenHeight = 1024;
    float maxIntensity = 0, minIntensity = 0;
    bool intensityFlag = false;
    int32_t grid = 4;
    int32_t radius = 10;
    int32_t minRadius = 0, maxRadius = 0;
    float strokeWidth = 0;
    int32_t strokeColor = 0;
    bool animate = false;
    std::vector<ScatterPlotNode*> points;
    ScatterPlotCreationData* creationData = nullptr;
    ScatterPlotType type = kScatterPlotType_Dot;
    std::vector<RGBColor> colors;
    std::vector<SharedBitmap> bitmaps;
    int32_t bitmapHeight = 0, bitmapWidth = 0;
    std::vector<float> offsets;
    int32_t segmentCount = 20;
    int32_t circleFrame = 0;
    float circleProgress = 1.0f;
    Gradient* gradient = nullptr;
    bool gradientChanged = false;
    CircleRangeColor<double, int> colorRange;
    bool colorRangeChanged = false;

    uint32_t bitmapVersion = 0;
    std::vector<QuadTreeItem*> found;  // reused query result
};

}  // namespace veldkit
