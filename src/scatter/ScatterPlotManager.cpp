/*
 * Turns a set of owned points and the layer's settings into the per-frame instance lists that the
 * shaders draw. Setters store values, and a new radius, point set, bitmap list or gradient also
 * marks the state dirty. The next gathering call then rebuilds the quad tree through
 * rebuildIfDirty, searches it with the view's rectangle padded on all sides, and writes one vec4
 * for a kept point, relative to the view's centre. The tree holds raw pointers to the owned
 * points, so replacing the points discards the tree. The circle animation's frame advances inside
 * its gathering call, while the dot pulse's counter belongs to the caller.
 */
#include "scatter/ScatterPlotManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/LogUtil.h"

namespace veldkit {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kTag = "ScatterPlotManager";

// The triangle fan (0, k, k + 1) for k = 1..n - 1, closed by (0, n, 1).
void fanIndices(int n, std::vector<int32_t>& out) {
    // A count of 0 or less leaves the list empty. For n = 3 the result is 0,1,2, 0,2,3, 0,3,1.
    out.resize(size_t(std::max(n, 0)) * 3);
    for (int k = 1; k < n; ++k) {
        out[size_t(k - 1) * 3 + 0] = 0;
        out[size_t(k - 1) * 3 + 1] = k;
        out[size_t(k - 1) * 3 + 2] = k + 1;
    }
    if (n > 0) {
        out[size_t(n - 1) * 3 + 0] = 0;
        out[size_t(n - 1) * 3 + 1] = n;
        out[size_t(n - 1) * 3 + 2] = 1;
    }
}

// Numbers 0..n as floats, one for the fan's centre and one for each rim vertex, so the highest
// index fanIndices writes, n, has a vertex.
std::vector<float> vertexNumbers(int n) {
    std::vector<float> mesh(size_t(std::max(n, 0)) + 1);
    for (size_t k = 0; k < mesh.size(); ++k) mesh[k] = float(k);
    return mesh;
}

}  // namespace

ScatterPlotManager::~ScatterPlotManager() {
    for (ScatterPlotNode* p : points) delete p;
    delete creationData;
    delete gradient;
}

int ScatterPlotManager::clampRadius(int r) { return std::min(std::max(r, 0), kMaxRadius); }

void ScatterPlotManager::setSegmentCount(int n) { segmentCount = std::min(std::max(n, 1), kMaxSegments); }

void ScatterPlotManager::setRadius(int r) {
    const int clamped = clampRadius(r);
    if (clamped != r)
        orbmap::LogUtil::d(kTag, "setRadius %d outside [0, %d], using %d", r, kMaxRadius, clamped);
    // Compared after clamping: asking for 20000 when the radius is already 10000 costs no rebuild.
    if (clamped == radius) return;
    radius = clamped;
    dirty = true;
}

// Takes ownership of the nodes, which must come from new. The old points are freed and the list
// cleared before the swap, so the caller gets an empty vector back.
void ScatterPlotManager::setData(std::vector<ScatterPlotNode*>& nodes) {
    for (ScatterPlotNode* p : points) delete p;
    points.clear();
    points.swap(nodes);
    // The tree indexes the points just freed; it must not outlive them until the next frame.
    delete creationData;
    creationData = nullptr;
    dirty = true;
}

void ScatterPlotManager::setBitmapContext(std::vector<SharedBitmap>& images, int width, int height) {
    bitmapWidth = width;
    bitmapHeight = height;
    bitmaps.clear();
    bitmaps.swap(images);
    if (bitmaps.size() > size_t(kMaxBitmaps)) bitmaps.resize(size_t(kMaxBitmaps));
    ++bitmapVersion;
    dirty = true;
}

// Null slots are kept as gaps, so a list that is not empty can still hold no image.
bool ScatterPlotManager::hasBitmaps() const {
    return std::any_of(bitmaps.begin(), bitmaps.end(), [](const SharedBitmap& b) { return b != nullptr; });
}

void ScatterPlotManager::setGradient(Gradient* g) {
    if (!g) g = HeatMapManager::createDefaultGradient();
    // Setting the gradient already held must not free it; any other one replaces and deletes the
    // old.
    if (g != gradient) delete gradient;
    gradient = g;
    gradientChanged = true;
    dirty = true;
}

void ScatterPlotManager::setColorRange(const std::vector<double>& boundaries,
                                       const std::vector<int>& colours) {
    if (boundaries.empty() && colours.empty())
        colorRange.generateColorTable(boundaries, std::vector<int>{kDefaultCircleColor}, kColorTableSize);
    else
        colorRange.generateColorTable(boundaries, colours, kColorTableSize);
    colorRangeChanged = true;
}

int ScatterPlotManager::getRadius(float scale) const {
    const float v = float(radius) * scale;
    if (std::isnan(v)) return 0;
    // The int maximum rounds up to 2^31 as a float, so this catches the first float that no longer
    // fits. Converting such a value to int would be undefined.
    if (v >= float(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= float(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(v);
}

float ScatterPlotManager::stepPulse(int32_t& pulseFrame) const {
    if (!animate) {
        pulseFrame = 0;
        return 1.0f;
    }
    // Steps before use, so a counter at 0 gives frame 1 and scale 1.1; frame 59 gives 6.9, and the
    // next step wraps to 0 and scale 1.
    pulseFrame = (pulseFrame + 1) % kPulseFrames;
    return float(pulseFrame / 10.0 + 1.0);
}

// Entry 0 stays at the origin as the fan's centre, and entries 1..n lie on the unit circle, three
// floats each with z at 0. For n = 4, entry 1 is about (0, 1) and entry 4 about (1, 0).
void ScatterPlotManager::calculateOffsetArray(int n, std::vector<float>& out) const {
    n = std::max(n, 0);
    out.clear();
    out.resize(size_t(n + 1) * 3, 0.0f);
    for (int k = 1; k <= n; ++k) {
        const double theta = double(float(k)) * 2.0 * kPi / n;
        out[size_t(k) * 3 + 0] = float(std::cos(theta));
        out[size_t(k) * 3 + 1] = float(std::sin(theta));
    }
}

// The result is origin and size, not two corners: points (2, 5) and (6, 1) give {2, 1, 4, 4}. A
// single point gives a rectangle of no size.
MapRect ScatterPlotManager::caculateBounds() const {
    if (points.empty()) return MapRect{0, 0, 0, 0};
    double minX = points[0]->coordinate.x, maxX = minX;
    double minY = points[0]->coordinate.y, maxY = minY;
    for (const ScatterPlotNode* p : points) {
        const vec2 c = p->point();
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return MapRect{minX, minY, maxX - minX, maxY - minY};
}

void ScatterPlotManager::getMapTile(const MapStatus* status, ScatterPlotMapTile& tile) const {
    if (!status) return;
    // Taking the smaller edge here and absolute differences below gives a proper origin and size
    // even if the bounds' edges are swapped.
    tile.x = std::min(status->bounds.minX, status->bounds.maxX);
    tile.y = std::min(status->bounds.minY, status->bounds.maxY);
    tile.unused = 1.0;
    tile.width = std::fabs(status->bounds.maxX - status->bounds.minX);
    tile.height = std::fabs(status->bounds.maxY - status->bounds.minY);
    tile.level = status->scaleLevel;
}

// Callers run this before gather, which uses creationData without a null check. treatIntensity is
// set by the styles that scale by intensity.
void ScatterPlotManager::rebuildIfDirty(bool treatIntensity) {
    if (!dirty && creationData) return;
    delete creationData;
    creationData = new ScatterPlotCreationData();
    creationData->bounds = caculateBounds();
    creationData->quadTree = new QuadTree(creationData->bounds);
    // Without limits set by the caller, the low limit is 0 and a point above the current high
    // limit raises it, in the same pass that fills the tree.
    if (treatIntensity && !intensityFlag) {
        minIntensity = 0;
        for (ScatterPlotNode* p : points) {
            creationData->quadTree->add(p);
            if (p->intensity() > maxIntensity) maxIntensity = float(p->intensity());
        }
    } else {
        for (ScatterPlotNode* p : points) creationData->quadTree->add(p);
    }
    creationData->radius = radius;
    dirty = false;
}

float ScatterPlotManager::markExtent() const {
    // The gathering pads the view by what a mark can cover, so marks near an edge do not pop.
    switch (type) {
        case kScatterPlotType_Dot:
            // Uses the pulse's largest scale, not the current one: radius 10 reaches 69 pixels
            // when animated, so the query does not change with the frame.
            return float(animate ? getRadius(float(kPulseFrames - 1) / 10.0f + 1.0f) : radius);
        case kScatterPlotType_Circle:
            // The outline is centred on the rim, so half of it lies outside. Limits 5 and 20 with
            // a stroke of 4 reach 22 pixels.
            return float(std::max(minRadius, maxRadius)) + strokeWidth * 0.5f;
        default:
            return float(creationData ? creationData->radius : radius);
    }
}

// Padding is in map units and applies to both sides: x = 100, width 50 and padX 10 give left 90
// and width 70.
MapRect ScatterPlotManager::paddedQuery(const ScatterPlotMapTile& tile, double padX, double padY) const {
    const double left = tile.x - padX, top = tile.y - padY;
    const double right = tile.x + double(float(tile.width)) + padX;
    const double bottom = tile.y + double(float(tile.height)) + padY;
    return MapRect{left, top, right - left, bottom - top};
}

template <class Keep, class Make>
void ScatterPlotManager::gather(const MapRect& query, const MapStatus* status, ScatterPlotOverlay& overlay,
                                Keep keep, Make make) {
    // Search results go into a reused member, so it is emptied first; its capacity carries over
    // between frames.
    found.clear();
    creationData->quadTree->search(query, found);
    const double cx = status ? status->center.x : 0.0, cy = status ? status->center.y : 0.0;
    overlay.instances.clear();
    overlay.instances.reserve(found.size());
    for (const QuadTreeItem* item : found) {
        // The cast holds because rebuildIfDirty puts nothing but ScatterPlotNode objects in the
        // tree.
        const ScatterPlotNode* p = static_cast<const ScatterPlotNode*>(item);
        if (!keep(*p)) continue;
        // The centre is subtracted in double before narrowing to float, which keeps fine detail
        // when map coordinates are large.
        overlay.instances.push_back(make(*p, float(p->coordinate.x - cx), float(p->coordinate.y - cy)));
    }
}

void ScatterPlotManager::getScatterDots(ScatterPlotMapTile& tile, ScatterPlotOverlay& overlay,
                                        const MapStatus* status) {
    rebuildIfDirty(false);
    // unitsPerPixel turns the mark's pixel reach into map units; without a status there is no
    // padding.
    const float pad = (status ? status->unitsPerPixel : 0.0f) * markExtent();
    gather(
        paddedQuery(tile, pad, pad), status, overlay,
        [](const ScatterPlotNode& p) { return p.type() >= 0 && p.type() < kMaxColors; },
        [](const ScatterPlotNode& p, float x, float y) {
            // The type travels in w, where the dot shader reads it as an index into its colours.
            // It clamps that index, so a type of 32 let through would take colour 31.
            return vec4f{x, y, 0.0f, float(p.type())};
        });
}

void ScatterPlotManager::getScatterBitmapPoints(ScatterPlotMapTile& tile, ScatterPlotOverlay& overlay,
                                                const MapStatus* status) {
    rebuildIfDirty(false);
    // Pads by half the view on each side instead of by markExtent, so the query covers twice the
    // view's width and height.
    const double padX = double(float(tile.width)) * 0.5, padY = double(float(tile.height)) * 0.5;
    const size_t count = bitmaps.size();
    gather(
        paddedQuery(tile, padX, padY), status, overlay,
        [this, count](const ScatterPlotNode& p) {
            // The range is tested before the slot is read, since a type may be negative or past
            // the list's end.
            return p.type() >= 0 && size_t(p.type()) < count && bitmaps[size_t(p.type())] != nullptr;
        },
        [](const ScatterPlotNode& p, float x, float y) {
            return vec4f{x, y, 0.0f, float(p.type())};
        });
}

void ScatterPlotManager::getCirclePlotPoints(ScatterPlotMapTile& tile, ScatterPlotOverlay& overlay,
                                             const MapStatus* status) {
    rebuildIfDirty(true);
    if (animate) {
        // Advances once per call, so calling this twice in a frame doubles the animation's speed.
        // Progress goes from 1/60 up to 59/60, then 0.
        circleFrame = (circleFrame + 1) % kPulseFrames;
        circleProgress = float(circleFrame / 60.0);
    } else {
        circleFrame = 0;
        circleProgress = 1.0f;
    }
    const float pad = (status ? status->unitsPerPixel : 0.0f) * markExtent();
    const float progress = circleProgress;
    gather(
        paddedQuery(tile, pad, pad), status, overlay, [](const ScatterPlotNode&) { return true; },
        [progress](const ScatterPlotNode& p, float x, float y) {
            // The circle shader multiplies the radius by progress, so 1, the value without
            // animation, draws the full size.
            return vec4f{x, y, progress, float(p.intensity())};
        });
}

std::vector<float> ScatterPlotManager::getScatterHeatPoints(ScatterPlotMapTile& tile,
                                                            ScatterPlotOverlay& overlay, int n,
                                                            const MapStatus* status) {
    rebuildIfDirty(true);
    const float pad = (status ? status->unitsPerPixel : 0.0f) * markExtent();
    gather(
        paddedQuery(tile, pad, pad), status, overlay, [](const ScatterPlotNode&) { return true; },
        [](const ScatterPlotNode& p, float x, float y) {
            return vec4f{x, y, 0.0f, float(p.intensity())};
        });
    // The indices and the returned vertex numbers must use the same n: n = 4 gives 12 indices over
    // 5 vertices.
    fanIndices(n, overlay.indices);
    return vertexNumbers(n);
}


}  // namespace veldkit
