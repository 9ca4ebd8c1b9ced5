/*
 * Places one grid cell, owns the points that fall into it and keeps their running weight. The
 * subclass constructors set centre, bounds and corner directions from the cell's id and the grid
 * spacing; getUnitOffset later scales those directions to the radius. Points arrive singly through
 * addPoint or in bulk through makeRoom, and are deleted with the cell unless releasePoints hands
 * them over first.
 */
#include "aggregation/AggregationUnit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

namespace veldkit {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Corner directions of a shape: 6 x, then 6 y; the same for every cell of the shape.
struct Directions {
    // The y half starts at index 6 even for a square, whose unused slots stay zero.
    float xy[12] = {};
    Directions(int n, double firstDegrees) {
        for (int k = 0; k < n; ++k) {
            const double a = (firstDegrees + 360.0 / n * k) * kPi / 180.0;
            xy[k] = float(std::cos(a));
            xy[6 + k] = float(std::sin(a));
        }
    }
};

const Directions& hexagonDirections() {
    static const Directions d(6, 30.0);
    return d;
}
const Directions& squareDirections() {
    static const Directions d(4, 45.0);
    return d;
}
}  // namespace

AggregationUnit::AggregationUnit(const UnitID& id, double radius, double, double) : id(id), radius(radius) {}

AggregationUnit::~AggregationUnit() {
    for (IAggregatable* p : points) delete p;
}

// Lends the cell's own array: adding points may move it, and the cell still owns them.
void AggregationUnit::getPoints(IAggregatable**& out, size_t& count) {
    out = points.data();
    count = points.size();
}

bool AggregationUnit::usableWeight(double w) { return std::isfinite(w) && w > 0; }

// A point with an unusable weight is still stored and counted; only the sum ignores it.
double AggregationUnit::addPoint(IAggregatable* point) {
    if (!point) return intensity;
    points.push_back(point);
    intensity = accumulate(intensity, point->getWeight());
    return intensity;
}

IAggregatable** AggregationUnit::makeRoom(size_t n) {
    const size_t at = points.size();
    // Null slots keep the destructor harmless until the caller fills them.
    points.resize(at + n, nullptr);
    return points.data() + at;
}

void AggregationUnit::releasePoints(std::vector<IAggregatable*>& out) {
    out.insert(out.end(), points.begin(), points.end());
    // Without this the destructor would delete points the caller now owns.
    points.clear();
}

std::vector<vec2> AggregationUnit::getUnitOffset() const {
    std::vector<vec2> out;
    if (cornerCount <= 0) return out;
    // Turns the edge distance into the corner distance: radius 10 gives about 14.14 for a square,
    // so its first corner is (10, 10).
    const double scale = radius / std::cos(kPi / cornerCount);
    out.reserve(size_t(cornerCount));
    for (int k = 0; k < cornerCount; ++k)
        out.push_back({double(cornerDirections[k]) * scale, double(cornerDirections[6 + k]) * scale});
    return out;
}

HexagonUnit::HexagonUnit(const UnitID& id, double radius, double dx, double dy)
    : AggregationUnit(id, radius, dx, dy) {
    cornerCount = 6;
    std::copy(std::begin(hexagonDirections().xy), std::end(hexagonDirections().xy), cornerDirections);
    // The low bit is also 1 for negative odd rows, so row -1 shifts like row 1.
    center = {(double(id.column) + 0.5 * double(id.row & 1)) * dx, double(id.row) * dy};
    // With rows 1.5 corner distances apart, 2/3 of dy reaches exactly to the top and bottom
    // corners.
    bounds = {center.x - dx / 2, center.y - 2 * dy / 3, center.x + dx / 2, center.y + 2 * dy / 3};
}

HexagonUnit::~HexagonUnit() = default;

SquareUnit::SquareUnit(const UnitID& id, double radius, double dx, double dy)
    : AggregationUnit(id, radius, dx, dy) {
    cornerCount = 4;
    std::copy(std::begin(squareDirections().xy), std::end(squareDirections().xy), cornerDirections);
    center = {double(id.column) * dx, double(id.row) * dy};
    bounds = {center.x - dx / 2, center.y - dy / 2, center.x + dx / 2, center.y + dy / 2};
}

SquareUnit::~SquareUnit() = default;

}  // namespace veldkit
