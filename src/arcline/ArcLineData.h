// The arc-line option record as script hands it in, and the per-arc items built from it.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/Gradient.h"
#include "kit/QuadTree.h"
#include "kit/VisTypes.h"
#include "layer/LayerOptions.h"

namespace veldkit {

class IArcLinetable {
  public:
    virtual vec2 getStartCoordinate() const = 0;
    virtual vec2 getEndCoordinate() const = 0;
    // Tangent angle in degrees between the chord and the arc at its ends.
    virtual double getArc() const = 0;
    virtual ~IArcLinetable() {}
};

class ArcLineNode : public IArcLinetable {
  public:
    ArcLineNode() = default;
    ArcLineNode(vec2 start, vec2 end, double arc) : startCoordinate(start), endCoordinate(end), arc(arc) {}
    vec2 getStartCoordinate() const override { return startCoordinate; }
    vec2 getEndCoordinate() const override { return endCoordinate; }
    double getArc() const override { return arc; }

    vec2 startCoordinate;  // world coordinates
    vec2 endCoordinate;    // world coordinates
    double arc = 0;
};

// One parsed note; owned by its ArcLineData.
class ArcLineCell : public ArcLineNode {
  public:
    ArcLineCell() = default;
    ArcLineCell(vec2 start, vec2 end, double arc) : ArcLineNode(start, end, arc) {}
    ~ArcLineCell() override = default;

    int32_t index = 0;     // group in "nodeIndexes" holding the note; 0 when in none
    int32_t indexLen = 0;  // that group's length; 0 when in none
};

// The arc-line manager's own copy of one arc.
class SingleArcLineNode final : public QuadTreeItem {
  public:
    explicit SingleArcLineNode(const ArcLineCell* cell)
        : startCoordinate(cell->getStartCoordinate()),
          endCoordinate(cell->getEndCoordinate()),
          arc_(cell->getArc()) {}
    SingleArcLineNode(vec2 start, vec2 end, double arc)
        : startCoordinate(start), endCoordinate(end), arc_(arc) {}
    ~SingleArcLineNode() = default;

    vec2 point() const override {
        return {(startCoordinate.x + endCoordinate.x) * 0.5, (startCoordinate.y + endCoordinate.y) * 0.5};
    }
    vec2 getStartCoordinate() const { return startCoordinate; }
    vec2 getEndCoordinate() const { return endCoordinate; }
    double arc() const { return arc_; }

    vec2 startCoordinate;
    vec2 endCoordinate;

  private:
    double arc_;  // named apart from its getter
};

// Lives for one bridge call; whatever the layer keeps it copies.
struct ArcLineData {
    ArcLineData() = default;
    ~ArcLineData();
    ArcLineData(const ArcLineData&) = delete;
    ArcLineData& operator=(const ArcLineData&) = delete;
    LayerOptions layerOptions() const { return {visible, minZoom, maxZoom, level, zIndex, opacity}; }

    std::vector<ArcLineCell*> cells;
    uint64_t cellCount = 0;
    std::vector<int32_t> nodeIndexes;
    uint64_t nodeIndexCount = 0;
    int32_t level = 12;
    int32_t zIndex = 0;
    float opacity = 1.0f;
    bool visible = true;
    int32_t minZoom = 3;
    int32_t maxZoom = 22;
    float width = 10.0f;
    bool draw3D = false;
    bool animate = false;
    int32_t highlightDuration = 500;  // milliseconds
    int32_t animateDuration = 1000;   // milliseconds
    uint32_t animateColor = 0xFF0000FFu;
    Gradient* gradient = nullptr;  // null: the arcs take the manager's plain colour
};

}  // namespace veldkit
