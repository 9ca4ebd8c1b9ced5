// The scatter overlay's option record as script hands it in, and the point types built from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "groundoverlay/BitmapContext.h"
#include "kit/Color.h"
#include "kit/Gradient.h"
#include "kit/QuadTree.h"
#include "kit/VisTypes.h"

namespace veldkit {

enum ScatterPlotType : int32_t {
    kScatterPlotType_Dot = 0,
    kScatterPlotType_Bitmap = 1,
    kScatterPlotType_Circle = 2,
    kScatterPlotType_Heat = 3,
};

class IScattertable {
  public:
    virtual vec2 getCoordinate() const = 0;
    virtual int32_t getType() const = 0;
    virtual double getIntensity() const = 0;
    virtual ~IScattertable() = default;
};

class ScatterDot : public IScattertable {
  public:
    ScatterDot() = default;
    ScatterDot(vec2 c, int32_t type, double intensity) : coordinate(c), type(type), intensity(intensity) {}
    vec2 getCoordinate() const override { return coordinate; }
    int32_t getType() const override { return type; }
    double getIntensity() const override { return intensity; }
    ~ScatterDot() override = default;

    vec2 coordinate;
    int32_t type = 0;
    double intensity = 0;
};

// One parsed point; owned by its ScatterPlotData.
class ScatterPlotCell : public ScatterDot {
  public:
    ScatterPlotCell() = default;
    ScatterPlotCell(vec2 c, int32_t type, double intensity, int32_t originalPosition)
        : ScatterDot(c, type, intensity), originalPosition(originalPosition) {}
    ~ScatterPlotCell() override = default;

    int32_t originalPosition = 0;  // position in "notes"
    int32_t index = 0;             // group in nodeIndex holding the point; 0 when in none
    int32_t indexLen = 0;          // that group's length; 0 when in none
};

// The item the scatter manager indexes in its quad tree.
class ScatterPlotNode final : public QuadTreeItem {
  public:
    explicit ScatterPlotNode(const IScattertable& cell)
        : coordinate(cell.getCoordinate()), type_(cell.getType()), intensity_(cell.getIntensity()) {}
    ScatterPlotNode(vec2 c, int32_t type, double intensity)
        : coordinate(c), type_(type), intensity_(intensity) {}
    ~ScatterPlotNode() = default;

    vec2 point() const override { return coordinate; }
    int32_t type() const { return type_; }
    double intensity() const { return intensity_; }

    vec2 coordinate;

  private:
    // Named apart from their getters.
    int32_t type_;
    double intensity_;
};

// The scatter manager's derived state for one data set and radius.
struct ScatterPlotCreationData {
    ScatterPlotCreationData() = default;
    ~ScatterPlotCreationData() { delete quadTree; }
    ScatterPlotCreationData(const ScatterPlotCreationData&) = delete;
    ScatterPlotCreationData& operator=(const ScatterPlotCreationData&) = delete;

    QuadTree* quadTree = nullptr;  // indexes the manager's points, does not own them
    MapRect bounds;
    int32_t radius = 0;
};

// Slots that name one image share it.
using SharedBitmap = std::shared_ptr<const BitmapContext>;

// Lives for one bridge call. The layer copies what it keeps and takes over the bitmaps; bitmaps
// still in the list when the record dies (a refused call, another style) are freed with it.
struct ScatterPlotData {
    ScatterPlotData() = default;
    ~ScatterPlotData();
    ScatterPlotData(const ScatterPlotData&) = delete;
    ScatterPlotData& operator=(const ScatterPlotData&) = delete;

    std::vector<ScatterPlotCell*> nodes;
    uint64_t nodeCount = 0;
    std::vector<int32_t> nodeIndex;
    uint64_t nodeIndexCount = 0;
    int32_t activeIndex = 0;
    int32_t level = 0;
    int32_t zIndex = 0;
    ScatterPlotType type = kScatterPlotType_Dot;
    int32_t radius = 20;  // pixels
    float opacity = 1.0f;
    bool visible = true;
    bool draw3D = false;
    int32_t minZoom = 3;
    int32_t maxZoom = 22;
    std::vector<RGBColor> colors;
    bool animate = false;
    // A null entry stands for an image that could not be read, so later types keep their image.
    std::vector<SharedBitmap> bitmaps;
    int32_t bitmapWidth = 0, bitmapHeight = 0;  // drawn size, pixels
    float maxIntensity = 2000.0f;
    float minIntensity = 0.0f;
    bool intensityFlag = false;
    int32_t minRadius = 0;             // pixels
    int32_t maxRadius = 30;            // pixels
    int32_t strokeWidth = 4;           // pixels
    int32_t strokeColor = 0x0FFFFFFF;  // ARGB: white at alpha 15
    // Circle classes: boundaries on [0, 1] and ARGB colours, owned (new[]); none from script.
    int32_t* colorRangeColors = nullptr;
    double* colorRanges = nullptr;
    int32_t colorRangeColorCount = 0;
    int32_t colorRangeCount = 0;
    Gradient* gradient = nullptr;
};

}  // namespace veldkit
