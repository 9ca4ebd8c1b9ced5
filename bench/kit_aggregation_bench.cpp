// Aggregation bins without GL: building hexagon and square bins from a million distinct random
// points, and one frame's search and vertex generation at city zoom.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "aggregation/AggregationBin.h"
#include "kit/Projection.h"

using namespace veldkit;

namespace {

// n distinct world points round Paris (about 50 x 55 km), or spread over the world, checked distinct.
std::vector<vec2> distinctPoints(size_t n, bool worldWide = false) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> lat(worldWide ? -80 : 48.6, worldWide ? 80 : 49.1),
        lng(worldWide ? -180 : 2.0, worldWide ? 180 : 2.7);
    std::vector<vec2> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(latLngToWorld(lat(rng), lng(rng)));
    std::vector<vec2> sorted = out;
    std::sort(sorted.begin(), sorted.end(),
              [](vec2 a, vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].x == sorted[i - 1].x && sorted[i].y == sorted[i - 1].y)
            throw std::runtime_error("duplicate");
    return out;
}

std::vector<IAggregatable*> nodesAt(const std::vector<vec2>& points) {
    std::vector<IAggregatable*> nodes;
    nodes.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        nodes.push_back(new AggregationNode(points[i], 1 + double(i % 10)));
    return nodes;
}

// radius: the cell's inner radius in world units (metres / 0.0982 at Paris).
void BinBuild(benchmark::State& state) {
    const std::vector<vec2> points = distinctPoints(1000000, state.range(2) != 0);
    const AggregationType type = AggregationType(state.range(0));
    const double radius = double(state.range(1));
    size_t cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<AggregationBin> bin(AggregationBin::createBin(type));
        std::vector<IAggregatable*> nodes = nodesAt(points);
        state.ResumeTiming();
        bin->setRadius(radius, radius * 0.1);
        bin->build(nodes);
        cells = bin->getUnitCount();
        state.PauseTiming();
        bin.reset();  // freeing a million points is not building
        state.ResumeTiming();
    }
    state.counters["cells"] = double(cells);
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
// Hexagons and squares of 500 m and 2 km at Paris; world-wide, a cell for almost every point.
BENCHMARK(BinBuild)
    ->Args({0, 5090, 0})
    ->Args({1, 5090, 0})
    ->Args({0, 20360, 0})
    ->Args({1, 20360, 0})
    ->Args({0, 5090, 1})
    ->Args({1, 5090, 1})
    ->Args({0, 415000, 1})  // world-wide, about 100,000 hexagons
    ->Unit(benchmark::kMillisecond);

// One frame at zoom 11 over Paris on a 1080 x 1920 screen: search the R-tree, make the streams.
void BinFrame(benchmark::State& state) {
    const std::vector<vec2> points = distinctPoints(1000000);
    std::unique_ptr<AggregationBin> bin(AggregationBin::createBin(AGGREGATION_HEXAGON));
    bin->setRadius(5090, 509);
    bin->build(nodesAt(points));
    MapStatus s;
    const vec2 c = latLngToWorld(48.85, 2.35);
    const double upp = std::pow(2.0, 20 - 11);
    s.center = c;
    s.bounds = {c.x - 540 * upp, c.y - 960 * upp, c.x + 540 * upp, c.y + 960 * upp};
    size_t instances = 0;
    for (auto _ : state) {
        AggregationVertex v = bin->getVertex(s.bounds, &s);
        instances = v.first.first.size();
        benchmark::DoNotOptimize(v.first.first.data());
    }
    state.counters["cells"] = double(bin->getUnitCount());
    state.counters["instances"] = double(instances);
}
BENCHMARK(BinFrame)->Unit(benchmark::kMillisecond);

}  // namespace
