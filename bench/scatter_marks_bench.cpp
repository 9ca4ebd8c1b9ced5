// The scatter layer's whole panned frame (gathering, upload, draw and the GPU's work, to
// glFinish) at 1080 x 1920 for 100,000 marks in view: dots of radius 4 px, circles of the same
// footprint (a 4 px outline round a 2 px disc, 4 px to the outline's outer edge), and circles of
// the style's default sizes (radius 0 to 30 px by intensity, 4 px outline). The first two
// compare what a mark costs; the third is bound by the pixels it shades, about 23 times a dot's.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "host_api.h"
#include "layer_status.h"
#include "kit/Projection.h"
#include "module/frame/MapStatus.h"
#include "scatter/ScatterPlotData.h"
#include "scatter/ScatterPlotLayer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 1080, kH = 1920;

// The layer's record of the frame, with the world box the screen shows (the marks are gathered
// from it).
veldkit::MapStatus statusOf(int64_t map) {
    veldkit::MapStatus s = vzbench::statusOf(map, kW, kH);
    const MapVector2d a = mapengine::screenToWorld(map, 0, 0), b = mapengine::screenToWorld(map, kW, kH);
    s.bounds = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    return s;
}

enum Marks { kDots = 0, kSmallCircles = 1, kDefaultCircles = 2 };

// 100,000 distinct points over the ground in view, intensities over the circle style's range.
std::unique_ptr<veldkit::ScatterPlotData> marks(int64_t map, Marks kind) {
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> u(0, 1);
    const MapVector2d a = mapengine::screenToWorld(map, 0, 0), b = mapengine::screenToWorld(map, kW, kH);
    auto d = std::make_unique<veldkit::ScatterPlotData>();
    for (int i = 0; i < 100000; ++i) {
        const veldkit::vec2 w{a.x + (b.x - a.x) * u(rng), a.y + (b.y - a.y) * u(rng)};
        d->nodes.push_back(new veldkit::ScatterPlotCell(w, i % 4, 2000 * u(rng), i));
    }
    d->nodeCount = d->nodes.size();
    // The points must be as many distinct places as marks.
    std::vector<std::pair<double, double>> at;
    for (const veldkit::ScatterPlotCell* c : d->nodes) at.emplace_back(c->getCoordinate().x, c->getCoordinate().y);
    std::sort(at.begin(), at.end());
    if (std::adjacent_find(at.begin(), at.end()) != at.end()) return nullptr;
    d->minZoom = 0;
    d->type = kind == kDots ? veldkit::kScatterPlotType_Dot : veldkit::kScatterPlotType_Circle;
    d->radius = 4;
    d->colors = {{0.9f, 0.1f, 0.3f, 1}, {0.2f, 0.7f, 0.3f, 1}, {0.3f, 0.4f, 0.8f, 1}, {1, 0.5f, 0.2f, 1}};
    if (kind == kSmallCircles) d->minRadius = d->maxRadius = 2;
    return d;
}

// The layer's draw of a panned frame and the GPU's work for it, to glFinish; no basemap.
void BM_ScatterLayerPannedFrameToFinish(benchmark::State& state, Marks kind) {
    if (!mapengine::ensureGLContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    mapengine::MapOptions o;
    o.width = kW;
    o.height = kH;
    o.lat = 50;
    o.lng = 10;
    o.zoom = 4.5;
    const int64_t map = mapengine::createMap(o);
    {
        veldkit::ScatterPlotLayer layer;
        auto data = marks(map, kind);
        if (!data) {
            state.SkipWithError("the points are not distinct");
            mapengine::destroyMap(map);
            return;
        }
        layer.prepareLayer(data.get());
        data.reset();
        // Two cameras a pixel apart, so that every frame gathers and uploads its marks again.
        veldkit::MapStatus status[2] = {statusOf(map), statusOf(map)};
        status[1].center.x += double(status[1].unitsPerPixel);
        status[1].bounds.minX += double(status[1].unitsPerPixel);
        status[1].bounds.maxX += double(status[1].unitsPerPixel);
        mapengine::bindMapFramebuffer(map);
        glViewport(0, 0, kW, kH);
        // A few frames first, so that the driver has built its shaders.
        for (int k = 0; k < 4; ++k) layer.draw(&status[k & 1]);
        glFinish();
        int frame = 0;
        for (auto _ : state) {
            glClear(GL_COLOR_BUFFER_BIT);
            glFinish();
            const auto t0 = Clock::now();
            layer.draw(&status[++frame & 1]);
            glFinish();
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        }
    }
    mapengine::destroyMap(map);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ScatterLayerPannedFrameToFinish, 100k_dots_radius_4px, kDots)
    ->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScatterLayerPannedFrameToFinish, 100k_circles_of_a_dots_footprint, kSmallCircles)
    ->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScatterLayerPannedFrameToFinish, 100k_circles_radius_0_to_30px, kDefaultCircles)
    ->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
