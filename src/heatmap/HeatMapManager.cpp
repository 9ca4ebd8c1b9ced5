#include "heatmap/HeatMapManager.h"

#include <algorithm>
#include <cmath>

#include "engine/LogUtil.h"
#include "kit/ScreenGrid.h"

namespace veldkit {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kDiscRimPoints = 20;
// 1 / sqrt(2 pi): the normal density's factor, to the digits the weights were tuned with.
constexpr double kInvSqrtTwoPi = 0.3989422804014327;
// The rise animation advances by this many milliseconds per frame drawn, whatever the clock says.
constexpr int kFrameStepMs = 20;

}  // namespace

Gradient* HeatMapManager::createDefaultGradient() {
    const RGBColor colors[5] = {
        RGBColor(21 / 255.0f, 46 / 255.0f, 18 / 255.0f, 0.0f),
        RGBColor(19 / 255.0f, 71 / 255.0f, 14 / 255.0f, 0.26f),
        RGBColor(128 / 255.0f, 114 / 255.0f, 38 / 255.0f, 0.3f),
        RGBColor(107 / 255.0f, 43 / 255.0f, 19 / 255.0f, 0.6f),
        RGBColor(92 / 255.0f, 34 / 255.0f, 18 / 255.0f, 0.4f),
    };
    const float stops[5] = {0.0f, 0.2f, 0.7f, 0.8f, 1.0f};
    return new Gradient(colors, stops, 5, 200);
}

HeatMapManager::HeatMapManager() : gradient(createDefaultGradient()) {}

HeatMapManager::~HeatMapManager() {
    for (WeightedHeatNode* p : points) delete p;
    delete gradient;
    delete creationData;
}

void HeatMapManager::setGradient(Gradient* g) {
    if (g != gradient) delete gradient;
    gradient = g;
    gradientChanged = true;
    dirty = true;
}

int HeatMapManager::clampRadius(int r) { return std::min(std::max(r, kMinRadius), kMaxRadius); }

void HeatMapManager::setRadius(int r) {
    const int clamped = clampRadius(r);
    if (clamped != r)
        orbmap::LogUtil::d("HeatMapManager", "setRadius %d outside [%d, %d], using %d", r, kMinRadius,
                           kMaxRadius, clamped);
    if (clamped == radius) return;
    radius = clamped;
    dirty = true;
}

void HeatMapManager::setGrid(int g) {
    if (g < 1) {
        orbmap::LogUtil::d("HeatMapManager", "setGrid %d is no cell size, using %d", g, kDefaultGrid);
        g = kDefaultGrid;
    }
    grid = g;
}

void HeatMapManager::setData(std::vector<WeightedHeatNode*>& nodes) {
    for (WeightedHeatNode* p : points) delete p;
    points.clear();
    points.swap(nodes);
    std::vector<WeightedHeatNode>().swap(pointBlock);
    // The tree indexes the points just freed; it must not outlive them until the next frame.
    delete creationData;
    creationData = nullptr;
    dirty = true;
}

void HeatMapManager::setData(std::vector<WeightedHeatNode>&& nodes) {
    for (WeightedHeatNode* p : points) delete p;
    std::vector<WeightedHeatNode*>().swap(points);
    pointBlock = std::move(nodes);
    pointBlock.shrink_to_fit();
    delete creationData;
    creationData = nullptr;
    dirty = true;
}

float HeatMapManager::animationProgress() const {
    if (!animate || animateDuration <= 0) return 1.0f;
    const float f = float(elapsed) / float(animateDuration);
    return std::min(std::max(f, 0.0f), 1.0f);
}

MapRect HeatMapManager::caculateBounds() const {
    if (getPointCount() == 0) return MapRect{0, 0, 0, 0};
    const vec2 first = points.empty() ? pointBlock[0].point() : points[0]->point();
    double minX = first.x, maxX = minX;
    double minY = first.y, maxY = minY;
    forEachPoint([&](const WeightedHeatNode& p) {
        const vec2 c = p.point();
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    });
    return MapRect{minX, minY, maxX - minX, maxY - minY};
}

void HeatMapManager::kernelFor(int r, std::vector<float>& out) {
    const int n = int32_t(double(float(r) / 20.0f) + 4.5);
    out.clear();
    out.resize(size_t(n) + 1);
    const float sigma = float(n / 3.0);
    const float d = (sigma + sigma) * sigma;
    for (int k = 0; k <= n; ++k)
        out[size_t(k)] = float(double(expf(float(-k * k) / d)) * kInvSqrtTwoPi / double(float(n)) * 3.0);
}

void HeatMapManager::caculateKernel(std::vector<float>& out) const { kernelFor(radius, out); }

void HeatMapManager::getMapTile(const MapStatus* status, MapTile& tile) const {
    if (!status) return;
    tile.x = std::min(status->bounds.minX, status->bounds.maxX);
    tile.y = std::min(status->bounds.minY, status->bounds.maxY);
    tile.unused = 1.0;
    tile.width = std::fabs(status->bounds.maxX - status->bounds.minX);
    tile.height = std::fabs(status->bounds.maxY - status->bounds.minY);
    tile.level = status->scaleLevel;
}

void HeatMapManager::rebuildCreationData() {
    delete creationData;
    creationData = new HeatMapCreationData();
    creationData->bounds = caculateBounds();
    creationData->quadTree = new QuadTree(creationData->bounds);
    {
        std::vector<QuadTreeItem*> items;
        items.reserve(getPointCount());
        forEachPoint([&](WeightedHeatNode& p) { items.push_back(&p); });
        creationData->quadTree->addAll(items);
    }
    if (!intensityFlag) {
        minIntensity = 0;
        forEachPoint([&](const WeightedHeatNode& p) {
            if (p.intensity() > maxIntensity) maxIntensity = float(p.intensity());
        });
    }
    creationData->radius = radius;
    kernelFor(radius, creationData->kernel);
    dirty = false;
}

std::vector<vec3f> HeatMapManager::getOriginalHeatPoints(MapTile& tile, HeatMapOverlay& overlay,
                                                         const MapStatus* status) {
    if (dirty || !creationData) rebuildCreationData();

    const float upp = status ? status->unitsPerPixel : 0.0f;
    const float pad = upp * float(creationData->radius);
    const double left = tile.x - pad, top = tile.y - pad;
    const double right = tile.x + double(float(tile.width)) + pad;
    const double bottom = tile.y + double(float(tile.height)) + pad;
    found.clear();
    creationData->quadTree->search(MapRect{left, top, right - left, bottom - top}, found);

    const double cx = status ? status->center.x : 0.0, cy = status ? status->center.y : 0.0;
    overlay.instances.resize(found.size());
    for (size_t k = 0; k < found.size(); ++k) {
        const WeightedHeatNode* p = static_cast<const WeightedHeatNode*>(found[k]);
        overlay.instances[k] =
            vec3f{float(p->coordinate.x - cx), float(p->coordinate.y - cy), float(p->intensity())};
    }
    // Gathering happens only when the weights are computed again; a pointer a point between
    // times is not worth keeping.
    std::vector<QuadTreeItem*>().swap(found);

    std::vector<vec3f> mesh(kDiscRimPoints + 1);
    mesh[0] = vec3f{0, 0, 1.0f};
    const float R = upp * float(radius) * 0.5f;
    for (int k = 0; k < kDiscRimPoints; ++k) {
        const double theta = k * 2.0 * kPi / kDiscRimPoints;
        mesh[size_t(k) + 1] = vec3f{float(R * std::cos(theta)), float(R * std::sin(theta)), 0.0f};
    }

    overlay.discIndices.resize(kDiscRimPoints * 3);
    for (int k = 1; k < kDiscRimPoints; ++k) {
        overlay.discIndices[size_t(k - 1) * 3 + 0] = 0;
        overlay.discIndices[size_t(k - 1) * 3 + 1] = k;
        overlay.discIndices[size_t(k - 1) * 3 + 2] = k + 1;
    }
    overlay.discIndices[(kDiscRimPoints - 1) * 3 + 0] = 0;
    overlay.discIndices[(kDiscRimPoints - 1) * 3 + 1] = kDiscRimPoints;
    overlay.discIndices[(kDiscRimPoints - 1) * 3 + 2] = 1;

    advanceAnimation();
    return mesh;
}

void HeatMapManager::advanceAnimation() {
    if (animate) {
        if (elapsed < animateDuration)
            elapsed += kFrameStepMs;
        else
            elapsed = animateDuration;
        animating = 0 <= elapsed && elapsed < animateDuration;
    } else {
        elapsed = 0;
        animating = false;
    }
}

int HeatMapManager::gridCellFor(int width, int height, int cell) {
    const auto vertices = [&](int64_t g) {
        return ((std::max(0, width) + g - 1) / g + 1) * ((std::max(0, height) + g - 1) / g + 1);
    };
    int64_t g = std::max(1, cell);
    if (vertices(g) <= kMaxGridVertices) return int(g);
    const int64_t asked = vertices(g);
    // From the square-root estimate upward to the first size that fits.
    g = std::max<int64_t>(g, int64_t(std::sqrt(double(width) * double(height) / double(kMaxGridVertices))));
    while (vertices(g) > kMaxGridVertices) ++g;
    orbmap::LogUtil::d(
        "HeatMapManager",
        "screen grid of cell size %d for %dx%d would need %lld vertices (at most %d): cell size %d "
        "used",
        cell, width, height, static_cast<long long>(asked), kMaxGridVertices, int(g));
    return int(g);
}

void HeatMapManager::calculateScreenTrianglePoints(const MapStatus* status, HeatMapOverlay& overlay) {
    if (!status) return;
    const int W = int(status->screenWidth), H = int(status->screenHeight);
    // A grid built with another cell size would not match the cell counts the draw pass uses.
    if (W == screenWidth && H == screenHeight && !overlay.screenGrid.empty() && builtGrid == grid) return;
    screenWidth = W;
    screenHeight = H;
    builtGrid = grid;
    ++screenGridVersion;
    const int g = gridCellFor(W, H, grid > 0 ? grid : kDefaultGrid);
    gridCell = g;
    buildScreenGrid(W, H, g, overlay.screenGrid, overlay.screenIndices);
}

}  // namespace veldkit
