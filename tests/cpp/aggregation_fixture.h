// A registered visualisation context on a real engine map, aggregation records built in C++, and
// the screen position of a point above the map.
#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "aggregation/AggregationBridgeOverlayInfo.h"
#include "kit/Projection.h"
#include "module/VisualContext.h"
#include "overlay/AggregationController.h"
#include "support/gl_env.h"

namespace vztest {

// Degrees first, then the weight. Tests fill this by position, so reordering the fields would
// silently swap their meaning.
struct AggPoint {
    double lat, lng, intensity;
};

// Colours are packed with alpha in the top byte. The literals exceed the int32_t range, hence the
// casts, and the values are negative.
constexpr int32_t kRed = int32_t(0xFFFF0000u), kGreen = int32_t(0xFF00FF00u), kBlue = int32_t(0xFF0000FFu),
                  kWhite = int32_t(0xFFFFFFFFu);

// Visible, zoom 3..22, phase 8, one colour per half of the range (red below 0.5, blue above).
inline std::unique_ptr<orbmap::AggregationBridgeOverlayInfo> aggInfo(const std::vector<AggPoint>& points,
                                                                     veldkit::AggregationType type,
                                                                     double sizeMetres, bool draw3D = false) {
    auto d = std::make_unique<orbmap::AggregationBridgeOverlayInfo>();
    for (const AggPoint& p : points) {
        // The record holds the raw node until an add or update is accepted; from then on the
        // layer's cells own it.
        auto* n = new veldkit::AggregationNode(veldkit::latLngToWorld(p.lat, p.lng), p.intensity);
        // The first point starts the box at itself, so the comparisons below never mix in the
        // record's initial bounds. With no points the bounds stay as they were.
        if (d->nodes.empty())
            d->bounds = {n->coordinate.x, n->coordinate.y, n->coordinate.x, n->coordinate.y};
        d->bounds.minX = std::min(d->bounds.minX, n->coordinate.x);
        d->bounds.minY = std::min(d->bounds.minY, n->coordinate.y);
        d->bounds.maxX = std::max(d->bounds.maxX, n->coordinate.x);
        d->bounds.maxY = std::max(d->bounds.maxY, n->coordinate.y);
        d->nodes.push_back(n);
    }
    d->nodeCount = d->nodes.size();
    d->type = type;
    d->size = sizeMetres;
    d->opacity = 1;
    d->visibility = true;
    d->minZoom = 3;
    d->maxZoom = 22;
    d->level = 8;
    d->colors = {kRed, kBlue};
    d->colorCount = 2;
    // The thresholds apply to the intensity ratio: 0.25 falls in the first class and is red, 0.75
    // in the second and is blue.
    d->colorPoints = {0, 0.5, 1};
    d->colorPointCount = 3;
    d->draw3D = draw3D;
    d->maxHeight = draw3D ? 100 : 0;
    d->hasGeoReferencePoint = true;  // the equator: metres per unit independent of the points
    return d;
}

// Keeps a map and its context together for one test. Registration under the map id lasts exactly
// as long as the object.
class AggregationFixture {
  public:
    AggregationFixture(int width, int height, double lat, double lng, double zoom)
        : map(width, height, lat, lng, zoom), context(orbmap::VisualContext::create(map.id())) {
        context->prepareRenderCallback();
        orbmap::VisualContext::PutContext(map.id(), context);
    }
    // Undoes the constructor while both members are still alive; the context pointer and the map
    // go afterwards.
    ~AggregationFixture() {
        context->clearRenderCallback();
        orbmap::VisualContext::EraseContext(map.id());
    }
    // A copy would clear the callback and erase the entry for the same map id a second time.
    AggregationFixture(const AggregationFixture&) = delete;
    AggregationFixture& operator=(const AggregationFixture&) = delete;

    orbmap::AggregationController& controller() { return *context->getAggregationController(); }
    mapengine::FrameResult render() { return mapengine::renderFrame(map.id()); }
    void camera(double tilt, double rotate) {
        mapengine::CameraUpdate u;
        // Only flagged fields belong to the update, so position and zoom are not part of it.
        u.hasTilt = u.hasRotate = true;
        u.tilt = tilt;
        u.rotate = rotate;
        mapengine::setCamera(map.id(), u);
    }
    // Screen pixel (origin top-left) of a world point raised z world units above the map.
    std::array<double, 2> screenOf(double x, double y, double z) const {
        mapengine::Matrices m;
        mapengine::getMatrices(map.id(), &m);
        // World y runs south while the matrices expect north, hence the sign change.
        const double p[4] = {x, -y, z, 1};
        double v[4], c[4];
        // The matrices are stored by column: element (row r, column c) sits at c * 4 + r.
        for (int r = 0; r < 4; ++r)
            v[r] = m.view[r] * p[0] + m.view[4 + r] * p[1] + m.view[8 + r] * p[2] + m.view[12 + r] * p[3];
        for (int r = 0; r < 4; ++r)
            c[r] = m.projection[r] * v[0] + m.projection[4 + r] * v[1] + m.projection[8 + r] * v[2] +
                   m.projection[12 + r] * v[3];
        // Division by w gives -1 to 1 on both axes, and y is flipped because rows count downwards.
        // The centre (0, 0) of a 256 pixel map becomes (128, 128). The point must lie in front of
        // the camera.
        return {(c[0] / c[3] + 1) / 2 * map.width(), (1 - c[1] / c[3]) / 2 * map.height()};
    }
    // The camera's position in world coordinates (x east, y south, z up).
    std::array<double, 3> eye() const {
        // The camera is the origin of view space, so A * e + t = 0 and e = -inverse(A) * t.
        mapengine::Matrices m;
        mapengine::getMatrices(map.id(), &m);
        // Inverse of the view's affine part by Gauss-Jordan on [A | I].
        double a[3][6];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                a[r][c] = m.view[c * 4 + r];
                a[r][3 + c] = r == c ? 1 : 0;
            }
        for (int c = 0; c < 3; ++c) {
            // Taking the largest remaining entry as pivot avoids dividing by zero or nearly zero,
            // which a rotated camera can put on the diagonal.
            int pivot = c;
            for (int r = c + 1; r < 3; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
            for (int k = 0; k < 6; ++k) std::swap(a[c][k], a[pivot][k]);
            // A copy is needed, since the loop overwrites a[c][c] with 1 on its way; the factor f
            // below is copied for the same reason.
            const double d = a[c][c];
            for (int k = 0; k < 6; ++k) a[c][k] /= d;
            for (int r = 0; r < 3; ++r) {
                if (r == c) continue;
                const double f = a[r][c];
                for (int k = 0; k < 6; ++k) a[r][k] -= f * a[c][k];
            }
        }
        const double t[3] = {m.view[12], m.view[13], m.view[14]};
        double e[3];
        for (int r = 0; r < 3; ++r) e[r] = -(a[r][3] * t[0] + a[r][4] * t[1] + a[r][5] * t[2]);
        // The sign of y turns back to south, matching the flip in screenOf.
        return {e[0], -e[1], e[2]};
    }

    // Must stay declared before context: members are initialised in this order, and creating the
    // context needs map.id(). Destruction then takes the context pointer first.
    TestMap map;
    std::shared_ptr<orbmap::VisualContext> context;
};

}  // namespace vztest
