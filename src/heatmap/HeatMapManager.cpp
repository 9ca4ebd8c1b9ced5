/*
 * Holds the settings and weighted points of a heat map and turns them into the geometry of one
 * frame. Setters that affect derived data set a dirty flag, and getOriginalHeatPoints rebuilds
 * bounds, point grid and blur weights on its next call when the flag is set or nothing is built
 * yet. It then gathers the points near the visible area, builds the disc mesh and moves the rise
 * animation on by one step. The point block and the grid's cell starts describe each other, so
 * replacing the points drops the grid at once.
 */
#include "heatmap/HeatMapManager.h"

#include <algorithm>
#include <cmath>

#include "engine/LogUtil.h"

namespace veldkit {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kDiscRimPoints = 20;
// 1 / sqrt(2 pi): the normal density's factor, to the digits the weights were tuned with.
constexpr double kInvSqrtTwoPi = 0.3989422804014327;
// The rise animation advances by this many milliseconds per frame drawn, whatever the clock says.
constexpr int kFrameStepMs = 20;
// Points a cell of the index holds on average, and the most cells a side.
constexpr double kPointsPerCell = 16;
// Bounds the cell start table: 2048 x 2048 cells need about 16 MB of 32-bit starts.
constexpr int kMaxCellsPerSide = 2048;

// The index's column or row of a coordinate, clamped to the grid (NaN gives 0).
int cellOf(double v, double origin, double cell, int cells) {
    if (!(cell > 0)) return 0;
    const double k = std::floor((v - origin) / cell);
    // The clamp comes before the conversion because an out-of-range double has no defined int
    // value. With origin 100, cell 10 and 5 cells, 125 gives 2, and the far edge 150 gives 5,
    // clamped to 4.
    return k >= 1 ? int(std::min(k, double(cells - 1))) : 0;
}
int cellColumn(const HeatMapCreationData& d, double x) { return cellOf(x, d.bounds.x, d.cellWidth, d.columns); }
int cellRow(const HeatMapCreationData& d, double y) { return cellOf(y, d.bounds.y, d.cellHeight, d.rows); }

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
    delete gradient;
    delete creationData;
}

// Takes ownership, so g must come from new and have no other owner. Passing the current gradient
// again keeps it but still raises both flags.
void HeatMapManager::setGradient(Gradient* g) {
    if (g != gradient) delete gradient;
    gradient = g;
    gradientChanged = true;
    dirty = true;
}

// The upper limit keeps the kernel within kMaxKernelWeights: 19909 gives n = 999 and so 1000
// weights, while 19910 would give 1001.
int HeatMapManager::clampRadius(int r) { return std::min(std::max(r, kMinRadius), kMaxRadius); }

void HeatMapManager::setRadius(int r) {
    const int clamped = clampRadius(r);
    if (clamped != r)
        orbmap::LogUtil::d("HeatMapManager", "setRadius %d outside [%d, %d], using %d", r, kMinRadius,
                           kMaxRadius, clamped);
    // Compared after clamping, so a repeated out-of-range request doesn't force a rebuild.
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

// Each node must be a separate heap object, since each pointer is deleted once. Null entries are
// skipped. The swap also releases the caller's capacity, which clear() would keep.
void HeatMapManager::setData(std::vector<WeightedHeatNode*>& nodes) {
    std::vector<WeightedHeatNode> block;
    block.reserve(nodes.size());
    for (WeightedHeatNode* p : nodes)
        if (p) block.push_back(*p);
    for (WeightedHeatNode* p : nodes) delete p;
    std::vector<WeightedHeatNode*>().swap(nodes);
    setData(std::move(block));
}

void HeatMapManager::setData(std::vector<WeightedHeatNode>&& nodes) {
    pointBlock = std::move(nodes);
    pointBlock.shrink_to_fit();
    // The old cell starts index the old point order, so they can't outlive it. Pointers obtained
    // from getCreationData end here too.
    delete creationData;
    creationData = nullptr;
    dirty = true;
}

float HeatMapManager::animationProgress() const {
    // Also keeps a zero duration out of the division below.
    if (!animate || animateDuration <= 0) return 1.0f;
    const float f = float(elapsed) / float(animateDuration);
    return std::min(std::max(f, 0.0f), 1.0f);
}

MapRect HeatMapManager::caculateBounds() const {
    if (getPointCount() == 0) return MapRect{0, 0, 0, 0};
    const vec2 first = pointBlock[0].point();
    double minX = first.x, maxX = minX;
    double minY = first.y, maxY = minY;
    for (const WeightedHeatNode& p : pointBlock) {
        const vec2 c = p.point();
        // The running value goes first so that a later NaN coordinate leaves it as it was.
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return MapRect{minX, minY, maxX - minX, maxY - minY};
}

// Writes one half of a symmetric Gaussian, centre first, with sigma = n / 3. Radius 20 gives n = 5
// and six weights, from about 0.239 at the centre to 0.0027 at the end. A radius of 0 still gives
// n = 4, so nothing divides by zero. The blur shader works out n with the same formula, so the two
// must change together.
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

// The corners may come in either order. A null status leaves the tile untouched.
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
    // Bounds come first because indexPoints lays its grid over them.
    creationData->bounds = caculateBounds();
    indexPoints();
    // Without fixed limits the top starts from its present value: points of 3 and 7 lift -1 to 7
    // but leave 100 alone. A NaN intensity fails the comparison and is passed over.
    if (!intensityFlag) {
        minIntensity = 0;
        for (const WeightedHeatNode& p : pointBlock)
            if (p.intensity() > maxIntensity) maxIntensity = float(p.intensity());
    }
    creationData->radius = radius;
    kernelFor(radius, creationData->kernel);
    dirty = false;
}

// A counting sort of the points by grid cell, row by row, in time linear in points plus cells.
// Point numbers are 32-bit, so the point count must fit in that.
void HeatMapManager::indexPoints() {
    HeatMapCreationData& d = *creationData;
    const size_t n = pointBlock.size();
    const MapRect& b = d.bounds;
    // Cells a side if the area were square; share then stretches this to the real shape. 1600
    // points over 400 x 100 units give side 10, then 20 columns and 5 rows, about 16 points a
    // cell.
    const double side = std::sqrt(double(n) / kPointsPerCell);
    const bool finite = std::isfinite(b.width) && std::isfinite(b.height);
    // A side with no extent (every point on one line) takes one cell.
    const auto sideCells = [&](double extent, double other) {
        if (!finite || !(extent > 0)) return 1;
        const double share = other > 0 ? std::sqrt(extent / other) : 1.0;
        return int(std::min(double(kMaxCellsPerSide), std::max(1.0, std::ceil(side * share))));
    };
    d.columns = sideCells(b.width, b.height);
    d.rows = sideCells(b.height, b.width);
    // A size of 0 makes cellOf answer 0 for every coordinate, as a single column needs.
    d.cellWidth = d.columns > 1 ? b.width / d.columns : 0;
    d.cellHeight = d.rows > 1 ? b.height / d.rows : 0;
    const size_t cellCount = size_t(d.columns) * size_t(d.rows);
    // The last slot takes the points that are not a number.
    std::vector<uint32_t> cells(n);
    // Counts are stored one slot up, so the running sum turns them into starts. Three cells
    // holding 2, 0 and 3 points give 0 2 0 3 0, then 0 2 2 5 5.
    std::vector<uint32_t> count(cellCount + 2, 0);
    for (size_t k = 0; k < n; ++k) {
        const vec2 c = pointBlock[k].point();
        uint32_t cell = uint32_t(cellCount);
        if (std::isfinite(c.x) && std::isfinite(c.y)) {
            const int cx = cellColumn(d, c.x), cy = cellRow(d, c.y);
            cell = uint32_t(size_t(cy) * size_t(d.columns) + size_t(cx));
        }
        cells[k] = cell;
        ++count[cell + 1];
    }
    for (size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
    // Copied before the placing loop, which advances the entries of count as it fills each cell.
    d.cellStart.assign(count.begin(), count.begin() + ptrdiff_t(cellCount) + 1);
    std::vector<WeightedHeatNode> sorted(pointBlock.size(), WeightedHeatNode(vec2{0, 0}, 0));
    for (size_t k = 0; k < n; ++k) sorted[count[cells[k]]++] = pointBlock[k];
    pointBlock.swap(sorted);
}

// Returns the disc mesh, centre first and then the rim, and fills the overlay with indices and
// gathered points. Each call advances the animation, so call it once per drawn frame. A null
// status gives no margin and a disc of zero size.
std::vector<vec3f> HeatMapManager::getOriginalHeatPoints(MapTile& tile, HeatMapOverlay& overlay,
                                                         const MapStatus* status) {
    if (dirty || !creationData) rebuildCreationData();

    const float upp = status ? status->unitsPerPixel : 0.0f;
    // Widens the area so that points just outside still add the part of their disc that reaches
    // in. At 2 units per pixel and radius 20 the margin is 40 and the disc radius 20.
    const float pad = upp * float(creationData->radius);
    const double left = tile.x - pad, top = tile.y - pad;
    const double right = tile.x + double(float(tile.width)) + pad;
    const double bottom = tile.y + double(float(tile.height)) + pad;
    // The centre is subtracted in double before narrowing to float, whose steps are a whole unit
    // near 12,000,000.
    const double cx = status ? status->center.x : 0.0, cy = status ? status->center.y : 0.0;
    overlay.instances.clear();
    const HeatMapCreationData& d = *creationData;
    // The cells the area touches, then each point in them inside it (edges included).
    if (!pointBlock.empty() && right >= d.bounds.x && left <= d.bounds.x + d.bounds.width && bottom >= d.bounds.y &&
        top <= d.bounds.y + d.bounds.height) {
        const int c0 = cellColumn(d, left), c1 = cellColumn(d, right);
        const int r0 = cellRow(d, top), r1 = cellRow(d, bottom);
        size_t most = 0;
        for (int r = r0; r <= r1; ++r) {
            const size_t row = size_t(r) * size_t(d.columns);
            // Cells of a row lie side by side in the point block, so one range covers c0 to c1.
            // The extra entry of cellStart makes c1 + 1 valid for the last cell too.
            most += d.cellStart[row + size_t(c1) + 1] - d.cellStart[row + size_t(c0)];
        }
        overlay.instances.reserve(most);
        for (int r = r0; r <= r1; ++r) {
            const size_t row = size_t(r) * size_t(d.columns);
            for (uint32_t k = d.cellStart[row + size_t(c0)]; k < d.cellStart[row + size_t(c1) + 1]; ++k) {
                const WeightedHeatNode& p = pointBlock[k];
                if (p.coordinate.x < left || p.coordinate.x > right || p.coordinate.y < top || p.coordinate.y > bottom)
                    continue;
                overlay.instances.push_back(
                    vec3f{float(p.coordinate.x - cx), float(p.coordinate.y - cy), float(p.intensity())});
            }
        }
    }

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
    // The last triangle joins rim point 20 back to rim point 1 and closes the fan.
    overlay.discIndices[(kDiscRimPoints - 1) * 3 + 0] = 0;
    overlay.discIndices[(kDiscRimPoints - 1) * 3 + 1] = kDiscRimPoints;
    overlay.discIndices[(kDiscRimPoints - 1) * 3 + 2] = 1;

    advanceAnimation();
    return mesh;
}

// With a duration of 50, elapsed runs 20, 40, 60 and then settles at 50; animating turns false at
// 60. Switching animation off rewinds it to the start.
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

}  // namespace veldkit
