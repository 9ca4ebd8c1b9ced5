// What a pick asks of the layers: a screen point (and a radius) over the last frame drawn,
// with the frame's projection to go between screen pixels and world units.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/VisTypes.h"
#include "module/frame/MapStatus.h"

namespace veldkit {

class Layer;

enum class PickKind : int32_t { Heat, Aggregation, ArcLine, Scatter, Trail, Ground };

// One object drawn at or near the pick point. Fields a kind does not use keep their defaults.
struct PickHit {
    Layer* layer = nullptr;
    PickKind kind = PickKind::Scatter;
    double distance = 0;  // pixels from the pick point to the drawn shape, 0 under it
    int64_t index = -1;   // scatter point, arc or track: its position in the overlay's notes
    vec2 world;           // world units: the scatter point, the cell's centre, the picked place
    int32_t column = 0, row = 0;  // aggregation cell; ground image pixel
    int64_t count = 0;            // aggregation: points in the cell
    double value = 0;             // aggregation summed weight; scatter and heat intensity
    double along = 0;             // arc: 0..1 from start to end; trail: the time there
    int32_t colorClass = -1;      // aggregation: the colour range the cell falls in
    // Draw order inside the layer (later drawn, higher) and of the layer in the frame.
    int64_t order = 0;
    int64_t layerRank = 0;
};

// The frame's camera as a pick needs it. Positions relative to the frame's centre, y up, as the
// view matrix takes them; pixels from the top-left corner.
class PickQuery {
  public:
    PickQuery(const MapStatus& status, double x, double y, double radius);

    const MapStatus& status;
    double x, y;    // pixels
    double radius;  // pixels, 0 for the object under the point alone

    bool usable() const { return invertible; }
    // World units (x east, y south, z up) to pixels; false behind the camera.
    bool project(double wx, double wy, double wz, double& px, double& py) const;
    // Clip coordinates of a centre-relative point (x, y up, z).
    void clip(double rx, double ry, double rz, double out[4]) const;
    // The map-plane point seen at a pixel; false when the ray misses the plane.
    bool groundPoint(double px, double py, vec2& world) const;
    // The sight ray of a pixel, centre-relative with y up: origin on the near plane, direction
    // toward the far plane.
    bool ray(double px, double py, vec3& origin, vec3& direction) const;
    // World units per pixel at the pick point on the plane (the frame's, where the ray misses).
    double unitsPerPixelAt(double px, double py) const;
    // The world rectangle the pick can reach on the plane: the pixel box of side 2·(radius +
    // pad) around the point, mapped to the plane. False when a corner misses the plane.
    bool groundBox(double pad, MapRect& box) const;

    int screenWidth() const { return int(status.screenWidth); }
    int screenHeight() const { return int(status.screenHeight); }

  private:
    double m[16];  // projection · view, column-major
    double inv[16];
    bool invertible = false;
};

// Hits in a buffer reserved once per pick. Without a radius it keeps the topmost hit of the
// first layer (from the top) that has one; with a radius it keeps the nearest up to capacity.
class PickCollector {
  public:
    static constexpr size_t kCapacity = 256;
    explicit PickCollector(bool nearestMany);

    bool many() const { return nearestMany; }
    void add(const PickHit& hit);
    // Nearest first; ties go to what was drawn later (on top).
    void finish();
    const std::vector<PickHit>& hits() const { return list; }
    bool empty() const { return list.empty(); }
    void setLayerRank(int64_t r) { rank = r; }
    // A hit farther than this cannot be kept any more (the list is full of nearer ones).
    double farthestKept() const {
        return nearestMany && list.size() == kCapacity ? list.front().distance : INFINITY;
    }

  private:
    bool nearestMany;
    int64_t rank = 0;
    std::vector<PickHit> list;
};

// Pixels from (x, y) to the triangle abc (0 inside); inside counts the GL rasterisation rule
// only as far as a pixel centre exactly on an edge goes (both sides claim it).
double distanceToTriangle(double x, double y, const double a[2], const double b[2], const double c[2]);
double distanceToSegment(double x, double y, const double a[2], const double b[2], double& t);

}  // namespace veldkit

namespace veldkit {

// A ribbon as the arc and trail shaders draw it: each point, centre-relative with y up, is
// widened across toward its next point by halfWidth in normalised device units, and
// consecutive points make a quad. The nearest segment within the query's radius, or the last
// one (as drawn, on top) under the point.
struct RibbonHit {
    bool hit = false;
    double distance = 0;  // pixels
    size_t segment = 0;   // from point segment to segment + 1
    double t = 0;         // along it, 0..1
};
RibbonHit pickRibbon(const PickQuery& query, const vec3* points, const vec3* nexts, size_t count,
                     double halfWidth);

}  // namespace veldkit
