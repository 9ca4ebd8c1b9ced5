// The heat map's option record as script hands it in, and the small point types built from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/Gradient.h"
#include "kit/VisTypes.h"
#include "layer/LayerOptions.h"

namespace veldkit {

// One parsed point; owned by its HeatmapData.
class HeatmapCell final : public AggregationNode {
  public:
    HeatmapCell() = default;
    HeatmapCell(vec2 c, double w, int32_t originalPosition)
        : AggregationNode(c, w), originalPosition(originalPosition) {}
    ~HeatmapCell() override = default;

    int32_t originalPosition = 0;  // position in "notes"
    int32_t index = 0;             // group in nodeIndex holding the point; 0 when in none
    int32_t indexLen = 0;          // that group's length; 0 when in none
};

// The item the heat manager indexes in its quad tree.
class WeightedHeatNode final {
  public:
    explicit WeightedHeatNode(const HeatmapCell& cell)
        : coordinate(cell.getCoordinate()), intensity_(cell.getWeight()) {}
    WeightedHeatNode(vec2 c, double intensity) : coordinate(c), intensity_(intensity) {}
    ~WeightedHeatNode() = default;

    vec2 point() const { return coordinate; }
    double intensity() const { return intensity_; }

    vec2 coordinate;

  private:
    double intensity_;  // named apart from its getter
};

// Lives for one bridge call; whatever the layer keeps it copies.
struct HeatmapData {
    HeatmapData() = default;
    ~HeatmapData();
    HeatmapData(const HeatmapData&) = delete;
    HeatmapData& operator=(const HeatmapData&) = delete;
    LayerOptions layerOptions() const { return {visible, minZoom, maxZoom, level, zIndex, opacity}; }

    std::vector<HeatmapCell*> nodes;  // coordinates in world units
    uint64_t nodeCount = 0;
    std::vector<int32_t> nodeIndex;  // group lengths, in points
    uint64_t nodeIndexCount = 0;
    int32_t activeIndex = 0;
    int32_t level = 0;  // draw phase (a MapDrawCallBackType value)
    int32_t zIndex = 0;
    int32_t sample = 2;    // screen-grid cell size, pixels
    int32_t radius = 20;   // pixels
    float opacity = 1.0f;  // multiplies the colour table's alpha
    bool visible = true;
    bool draw3D = false;
    int32_t minZoom = 3;  // zoom levels, both inclusive
    int32_t maxZoom = 22;
    // Relief at the top intensity, in pixels: times units per pixel on the map.
    float maxHeight = 1000.0f;
    float maxIntensity = 100.0f;  // in the points' own intensity units
    float minIntensity = 0.0f;
    // The limits are used as given; otherwise the bottom is 0 and the data may raise the top.
    bool intensityFlag = false;
    // Colours scaled to the data in view: its densest spot takes the top colour (opt-in).
    bool autoIntensity = false;
    bool animate = false;
    int32_t animateDuration = 5000;  // milliseconds
    Gradient* gradient = nullptr;

    // A cell for `nodes` from the record's own blocks: a million points make a few dozen
    // allocations, not a million. Cells put into `nodes` with new are deleted one by one.
    HeatmapCell* makeCell(vec2 c, double w, int32_t originalPosition);
    // Storage for n cells in one block of their own, for a caller that knows the count. The
    // caller builds every one of them in place (new (slot) HeatmapCell(...)), from any thread,
    // before anything else touches this record; nothing is built for it, so the pages are
    // first written by the threads that fill them.
    HeatmapCell* cellSlots(size_t n);
    // Deletes every cell of `nodes` and empties it.
    void clearNodes();

  private:
    // The block holding cell (hint is tried first), or the number of blocks when none does.
    size_t blockOf(const HeatmapCell* cell, size_t hint) const;
    // Raw storage whose first `used` cells are built.
    struct CellBlock {
        explicit CellBlock(size_t n);
        CellBlock(CellBlock&& other) noexcept;
        CellBlock& operator=(CellBlock&&) = delete;
        ~CellBlock();
        HeatmapCell* cells = nullptr;
        size_t size = 0, used = 0;
    };
    std::vector<CellBlock> cellBlocks;
};

// The heat manager's derived state for one data set and radius.
struct HeatMapCreationData {
    HeatMapCreationData() = default;
    HeatMapCreationData(const HeatMapCreationData&) = delete;
    HeatMapCreationData& operator=(const HeatMapCreationData&) = delete;

    // The manager's points are sorted by the cell of a columns x rows grid over bounds that holds
    // them; cell c's points are [cellStart[c], cellStart[c + 1]). Points with a coordinate that is
    // not a number come after the last cell and are never found.
    MapRect bounds;
    int columns = 0, rows = 0;
    double cellWidth = 0, cellHeight = 0;
    std::vector<uint32_t> cellStart;
    int32_t radius = 0;
    std::vector<float> kernel;
};

}  // namespace veldkit
