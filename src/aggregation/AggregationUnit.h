// One cell of an aggregation grid: its points, their summed weight and its corner geometry.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "aggregation/AggregationTypes.h"
#include "kit/VisTypes.h"

namespace veldkit {

class AggregationUnit {
  public:
    // dx, dy: the grid's cell spacing; the subclasses place the cell from them.
    AggregationUnit(const UnitID& id, double radius, double dx, double dy);
    virtual ~AggregationUnit();
    AggregationUnit(const AggregationUnit&) = delete;
    AggregationUnit& operator=(const AggregationUnit&) = delete;

    virtual vec2 getCenter() const { return center; }
    virtual double getIntensity() const { return intensity; }
    virtual void getPoints(IAggregatable**& out, size_t& count);

    std::vector<int> getUnitID() const { return {id.column, id.row}; }
    const UnitID& getID() const { return id; }
    MapBounds getBounds() const { return bounds; }
    // Takes the point over. A weight that is negative or not a number adds nothing, and the sum
    // stops at the largest double, so one bad point cannot swamp the scale of every other cell.
    double addPoint(IAggregatable* point);
    // One step of the cell's sum: what addPoint does with a point of weight w.
    static double accumulate(double sum, double w) {
        return usableWeight(w) ? std::fmin(sum + w, DBL_MAX) : sum;
    }
    // Hands the points over to the caller (appended to out); the cell keeps its intensity.
    void releasePoints(std::vector<IAggregatable*>& out);
    // Corner offsets from the centre, so that the edges lie radius from it.
    std::vector<vec2> getUnitOffset() const;
    int32_t getCornerCount() const { return cornerCount; }
    double getRadius() const { return radius; }
    size_t pointCount() const { return points.size(); }

    static bool usableWeight(double w);

  protected:
    // The bin fills its cells in bulk: room for n more points, written by the caller (each then
    // owned by the cell), and the sum of their weights made with accumulate in their order.
    friend class AggregationBin;
    IAggregatable** makeRoom(size_t n);
    void setIntensity(double sum) { intensity = sum; }

    UnitID id;
    std::vector<IAggregatable*> points;
    vec2 center;
    MapBounds bounds;
    double intensity = 0;
    double radius;
    int32_t cornerCount = 0;
    float cornerDirections[12] = {};  // 6 x, then 6 y
};

// Pointy-top hexagon; odd rows are shifted half a column east.
class HexagonUnit : public AggregationUnit {
  public:
    HexagonUnit(const UnitID& id, double radius, double dx, double dy);
    ~HexagonUnit() override;
};

class SquareUnit : public AggregationUnit {
  public:
    SquareUnit(const UnitID& id, double radius, double dx, double dy);
    ~SquareUnit() override;
};

}  // namespace veldkit
