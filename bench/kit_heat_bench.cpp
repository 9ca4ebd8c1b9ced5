// CPU paths that scale with the data: quad-tree build and per-frame query, the heat manager's
// per-frame gathering, and the colour tables. GL is not involved.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "heatmap/HeatMapManager.h"
#include "heatmap/HeatmapData.h"
#include "kit/Gradient.h"
#include "kit/Projection.h"
#include "kit/QuadTree.h"
#include "kit/RangeColor.h"

using namespace veldkit;

namespace {

// A weighted point as the tree's users (scatter, arcs) index them.
class TreePoint final : public QuadTreeItem {
  public:
    TreePoint(vec2 c, double w) : coordinate(c), weight(w) {}
    vec2 point() const override { return coordinate; }
    vec2 coordinate;
    double weight;
};

// Points spread over Europe, as a phone heat map of towns would hold them.
template <class Node = TreePoint>
std::vector<Node*> makeNodes(size_t n) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> lat(36, 70), lng(-10, 40), w(1, 10);
    std::vector<Node*> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(new Node(latLngToWorld(lat(rng), lng(rng)), w(rng)));
    return out;
}

template <class Node>
void freeNodes(std::vector<Node*>& nodes) {
    for (auto* p : nodes) delete p;
    nodes.clear();
}

template <class Node>
MapRect boundsOf(const std::vector<Node*>& nodes) {
    vec2 lo{1e300, 1e300}, hi{-1e300, -1e300};
    for (auto* p : nodes) {
        vec2 c = p->point();
        lo.x = std::min(lo.x, c.x), lo.y = std::min(lo.y, c.y);
        hi.x = std::max(hi.x, c.x), hi.y = std::max(hi.y, c.y);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// A 1080 x 1920 view around Paris at the given zoom.
MapStatus viewAt(double zoom) {
    MapStatus s;
    const vec2 c = latLngToWorld(48.85, 2.35);
    const double upp = std::pow(2.0, 20 - zoom);
    s.center = c;
    s.unitsPerPixel = float(upp);
    s.screenWidth = 1080;
    s.screenHeight = 1920;
    s.scaleLevel = float(zoom);
    s.intScaleLevel = int(zoom);
    s.bounds = {c.x - 540 * upp, c.y - 960 * upp, c.x + 540 * upp, c.y + 960 * upp};
    return s;
}

void QuadTreeBuild(benchmark::State& state) {
    std::vector<TreePoint*> nodes = makeNodes(size_t(state.range(0)));
    const MapRect bounds = boundsOf(nodes);
    for (auto _ : state) {
        QuadTree tree(bounds);
        for (auto* p : nodes) tree.add(p);
        benchmark::DoNotOptimize(tree.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    freeNodes(nodes);
}
BENCHMARK(QuadTreeBuild)->Arg(135000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same tree, built by partitioning all the points at once.
void QuadTreeAddAll(benchmark::State& state) {
    std::vector<TreePoint*> nodes = makeNodes(size_t(state.range(0)));
    const std::vector<QuadTreeItem*> items(nodes.begin(), nodes.end());
    const MapRect bounds = boundsOf(nodes);
    for (auto _ : state) {
        QuadTree tree(bounds);
        benchmark::DoNotOptimize(tree.addAll(items));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    freeNodes(nodes);
}
BENCHMARK(QuadTreeAddAll)->Arg(135000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One frame's query: the visible area of a phone screen at zoom 5 (most of Europe) and 9 (a region).
void QuadTreeQuery(benchmark::State& state) {
    std::vector<TreePoint*> nodes = makeNodes(1000000);
    QuadTree tree(boundsOf(nodes));
    for (auto* p : nodes) tree.add(p);
    const MapStatus s = viewAt(double(state.range(0)));
    const MapRect q{s.bounds.minX, s.bounds.minY, s.bounds.maxX - s.bounds.minX,
                    s.bounds.maxY - s.bounds.minY};
    std::vector<QuadTreeItem*> out;
    for (auto _ : state) {
        out.clear();
        tree.search(q, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["found"] = double(out.size());
    freeNodes(nodes);
}
BENCHMARK(QuadTreeQuery)->Arg(5)->Arg(9)->Unit(benchmark::kMillisecond);

// The heat manager's per-frame gathering once the tree exists: query, instances, disc, animation.
void HeatManagerGather(benchmark::State& state) {
    HeatMapManager manager;
    manager.setRadius(18);
    std::vector<WeightedHeatNode*> nodes = makeNodes<WeightedHeatNode>(size_t(state.range(0)));
    manager.setData(nodes);
    const MapStatus s = viewAt(6);
    HeatMapOverlay overlay;
    MapTile tile;
    manager.setScreenProperty(1080, 1920);
    manager.getMapTile(&s, tile);
    manager.getOriginalHeatPoints(tile, overlay, &s);  // builds the tree outside the timing
    for (auto _ : state) {
        manager.getMapTile(&s, tile);
        benchmark::DoNotOptimize(manager.getOriginalHeatPoints(tile, overlay, &s));
    }
    state.counters["instances"] = double(overlay.instances.size());
}
BENCHMARK(HeatManagerGather)->Arg(135000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void GradientBuild(benchmark::State& state) {
    const RGBColor colors[] = {{0, 0, 1, 0}, {0, 1, 1, 0.5f}, {1, 1, 0, 0.8f}, {1, 0, 0, 1}};
    const float stops[] = {0, 0.3f, 0.7f, 1};
    for (auto _ : state) {
        Gradient g(colors, stops, 4, int(state.range(0)));
        benchmark::DoNotOptimize(g.colorMap);
    }
}
BENCHMARK(GradientBuild)->Arg(200)->Arg(1024)->Unit(benchmark::kMicrosecond);

void RangeColorTable(benchmark::State& state) {
    RangeColor<double, int> table;
    const std::vector<double> points = {0, 0.2, 0.4, 0.6, 0.8};
    const std::vector<int> colors = {int(0xFF2B83BA), int(0xFFABDDA4), int(0xFFFFFFBF), int(0xFFFDAE61),
                                     int(0xFFD7191C)};
    for (auto _ : state) {
        table.generateColorTable(points, colors, 400);
        benchmark::DoNotOptimize(table.table);
    }
}
BENCHMARK(RangeColorTable)->Unit(benchmark::kMicrosecond);

}  // namespace
