// The grid of an aggregation overlay: assigns points to hexagonal or square cells, keeps the
// cells with their summed weights in an R-tree, and turns the cells in view into vertex streams.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "aggregation/AggregationTypes.h"
#include "aggregation/AggregationUnit.h"
#include "aggregation/RTree.h"
#include "kit/RangeColor.h"
#include "kit/VisTypes.h"
#include "module/frame/MapStatus.h"

namespace veldkit {

// ((instances, unitTemplate), indices); see generateVertex.
using AggregationVertex = std::pair<std::pair<std::vector<vec4f>, std::vector<vec4f>>, std::vector<uint32_t>>;

class AggregationBin {
  public:
    // Every cell with its id, ordered by id as a map would be; found by binary search.
    using UnitList = std::vector<std::pair<UnitID, AggregationUnit*>>;

    // Grid spacings outside [kMinSpacing, kMaxSpacing] world units, or not numbers, build no
    // cells: below the minimum a column or row index of a point of the world would not fit
    // in 32 bits.
    static constexpr double kMinSpacing = 0.5;
    static constexpr double kMaxSpacing = 1073741824.0;  // four worlds
    // Points further than this from the world's origin are not placed (their index would not fit).
    static constexpr double kCoordinateLimit = 536870912.0;
    // Growth counter units per generated frame.
    static constexpr int32_t kAnimateStep = 20;

    // 0 hexagons, 1 squares, anything else null.
    static AggregationBin* createBin(AggregationType type);

    AggregationBin();
    virtual ~AggregationBin();
    AggregationBin(const AggregationBin&) = delete;
    AggregationBin& operator=(const AggregationBin&) = delete;

    virtual void recalculateConfig() = 0;
    // The cell of a point; coordinates whose index would not fit in 32 bits are clamped.
    virtual UnitID index(vec2 p) = 0;
    virtual AggregationUnit* createUnit(const UnitID& id) = 0;
    virtual AggregationType getType() const = 0;

    void setRadius(double radius, double gap);
    // Replaces every cell; the bin owns the points from here on (points it cannot place are freed).
    void build(const std::vector<IAggregatable*>& points);
    AggregationUnit* getUnit(vec2 p);
    AggregationUnit* findUnit(const UnitID& id) const;
    AggregationVertex getVertex(MapBounds bounds, const MapStatus* status);
    AggregationVertex generateVertex(const std::vector<AggregationUnit*>& cells, const MapStatus* status);
    void resetData();

    void setColorRange(const std::vector<double>& points, const std::vector<int>& colors);
    void setOpacity(float o);
    float getOpacity() const { return opacity; }
    void setDraw3D(bool d);
    bool getDraw3D() const { return draw3D; }
    void setAnimate(bool a);
    void setAnimateTime(int32_t duration);
    bool isAnimating() const { return animating; }
    void setRangeFlag(bool flag);
    void setHeightRange(double min, double max);
    void setIntensityRange(double min, double max);
    void setAdditionalHeight(const std::vector<double>& heights) { additionalHeights = heights; }

    double getRadius() const { return radius; }
    double getGap() const { return gap; }
    double getMaxHeight() const { return maxHeight; }
    double getMinHeight() const { return minHeight; }
    double getBaseMaxIntensity() const { return showMaxIntensity; }
    double getBaseMinIntensity() const { return showMinIntensity; }
    // The largest cell intensity, 1.0 when there is none above 0.
    double getBaseIntensity() const { return maxUnitIntensity > 0 ? maxUnitIntensity : 1.0; }
    double getMaxUnitIntensity() const { return maxUnitIntensity; }
    double getCellSpacingX() const { return cellSpacingX; }
    double getCellSpacingY() const { return cellSpacingY; }
    int32_t getAnimateElapsed() const { return animateElapsed; }
    int32_t getAnimateDuration() const { return animateDuration; }
    bool isGridUsable() const { return gridUsable; }
    size_t getUnitCount() const { return units.size(); }
    const UnitList& getUnits() const { return units; }
    const RTree<AggregationUnit*>& getUnitTree() const { return unitTree; }
    const vec3f* getUnitNormals() const { return unitNormals; }
    const RangeColor<double, int>& getRangeColor() const { return rangeColor; }
    bool isColorTableDirty() const { return colorTableDirty; }
    void clearColorTableDirty() { colorTableDirty = false; }
    // Changes whenever the vertex streams of the same cells could come out differently.
    uint32_t getVersion() const { return version; }

    // The height ratio of a cell of intensity I (before the growth factor).
    double heightRatio(double intensity) const;
    // The colour range a height ratio falls in, -1 for none (a ratio of 1 or no ranges).
    int32_t colorClass(double ratio) const;
    // The growth factor the last generated frame drew with.
    double heightFactor() const;
    // The visible part of the map plane, a convex quadrilateral: under a tilt or a rotation it
    // is much smaller than its bounding box, and cells beyond its far edge would stand in the sky.
    class ViewQuad {
      public:
        explicit ViewQuad(const MapStatus* s);
        // False only when the box lies wholly outside one of the edges.
        bool meets(const MapBounds& b) const;
        // Whether a cell of these bounds is among those a frame of this status draws.
        bool drawn(const MapBounds& cell) const;

      private:
        vec2 corner[4];
        MapBounds bounds;
        double sign = 1;
        bool usable = false;
        bool hasBounds = false;
    };

  protected:
    // Stores the spacing and whether cells can be built with it.
    void setSpacing(double dx, double dy);
    // Nearest integer, halves away from zero, kept inside int32; NaN gives 0.
    static int32_t roundIndex(double v);
    static int32_t floorIndex(double v);
    bool placeable(vec2 p) const;
    // Deletes every cell's points (the cells stay, empty).
    void freePoints();

    vec3f unitNormals[7];
    RangeColor<double, int> rangeColor;
    bool colorTableDirty = false;
    double radius = 1000;
    double gap = 0;
    double cellSpacingX = 0, cellSpacingY = 0;
    UnitList units;
    RTree<AggregationUnit*> unitTree;
    double showMaxIntensity = 2000;
    double showMinIntensity = 0;
    double maxUnitIntensity = 0;
    bool rangeFlag = false;
    float opacity = 1.0f;
    bool draw3D = true;
    double maxHeight = 200;
    double minHeight = 0;
    std::vector<double> additionalHeights;
    int32_t animateDuration = 5000;
    int32_t animateElapsed = 0;
    bool animate = false;
    bool animating = false;

    bool gridUsable = false;
    bool showRangeUsable = true;  // both ends numbers and min below max
    uint32_t version = 1;
};

class HexagonBin : public AggregationBin {
  public:
    void recalculateConfig() override;
    UnitID index(vec2 p) override;
    AggregationUnit* createUnit(const UnitID& id) override;
    AggregationType getType() const override { return AGGREGATION_HEXAGON; }
};

class SquareBin : public AggregationBin {
  public:
    void recalculateConfig() override;
    UnitID index(vec2 p) override;
    AggregationUnit* createUnit(const UnitID& id) override;
    AggregationType getType() const override { return AGGREGATION_SQUARE; }
};

}  // namespace veldkit
