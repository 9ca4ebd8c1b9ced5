// Value types shared by every overlay: world points, GL vertex records, rectangles and
// the weighted point interface.
#pragma once

#include <cstdint>

namespace veldkit {

struct vec2 {
    double x = 0, y = 0;
};

struct vec3 {
    double x = 0, y = 0, z = 0;
};

struct vec2f {
    float x = 0, y = 0;
};

struct vec3f {
    float x = 0, y = 0, z = 0;
};

struct vec4f {
    float x = 0, y = 0, z = 0, w = 0;
};

// World rectangle; on the map minY is the northern edge.
struct MapBounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Quad tree rectangle: x..x+width, y..y+height, edges included.
struct MapRect {
    double x = 0, y = 0, width = 0, height = 0;
};

class IAggregatable {
  public:
    virtual vec2 getCoordinate() const = 0;
    virtual double getWeight() const = 0;
    virtual ~IAggregatable() = default;
};

class AggregationNode : public IAggregatable {
  public:
    AggregationNode() = default;
    AggregationNode(vec2 c, double w) : coordinate(c), weight(w) {}
    vec2 getCoordinate() const override { return coordinate; }
    double getWeight() const override { return weight; }
    ~AggregationNode() override = default;

    vec2 coordinate;
    double weight = 0;
};

}  // namespace veldkit
