// The arc-line layer's per-frame cost when nothing changed: the library's own time for one
// phase with 10,000 arcs, apart from the time the GL driver spends inside the draw calls (on
// the software renderer that is the GPU's vertex work), for arcs of 20, 60 and 120 points.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <memory>
#include <random>

#include "arcline/ArcLineData.h"
#include "arcline/ArcLineLayer.h"
#include "host_api.h"
#include "layer_status.h"
#include "kit/Projection.h"
#include "module/frame/MapStatus.h"

namespace {

using Clock = std::chrono::steady_clock;
double gDriverSeconds = 0;

}  // namespace

// Every glDrawElements of the process passes here, so the driver's share can be taken off.
extern "C" void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    using Fn = void (*)(GLenum, GLsizei, GLenum, const void*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glDrawElements"));
    const auto t0 = Clock::now();
    real(mode, count, type, indices);
    gDriverSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
}

namespace {

// The tangent angle in degrees is about the point count.
std::unique_ptr<veldkit::ArcLineData> arcs(size_t n, double theta, bool animate) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> lat(-50, 60), lng(-150, 150);
    auto d = std::make_unique<veldkit::ArcLineData>();
    for (size_t i = 0; i < n; ++i)
        d->cells.push_back(new veldkit::ArcLineCell(veldkit::latLngToWorld(lat(rng), lng(rng)),
                                                    veldkit::latLngToWorld(lat(rng), lng(rng)), theta));
    d->cellCount = n;
    const veldkit::RGBColor colors[2] = {{1, 0.8f, 0.2f, 1}, {0.9f, 0.1f, 0.4f, 1}};
    const float stops[2] = {0, 1};
    d->gradient = new veldkit::Gradient(colors, stops, 2, 256);
    d->width = 6;
    d->minZoom = 0;
    d->animate = animate;
    d->animateDuration = 2000;
    return d;
}

void BM_ArcLineFrameLibraryTime(benchmark::State& state) {
    const double theta = double(state.range(0));
    const bool animate = state.range(1) != 0;
    if (!mapengine::ensureGLContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    mapengine::MapOptions o;
    o.width = 1080;
    o.height = 1920;
    o.zoom = 1;
    const int64_t map = mapengine::createMap(o);
    {
        veldkit::ArcLineLayer layer;
        auto data = arcs(10000, theta, animate);
        layer.prepareLayer(data.get());
        data.reset();
        const veldkit::MapStatus status = vzbench::statusOf(map, o.width, o.height);
        mapengine::bindMapFramebuffer(map);
        layer.draw(&status);  // uploads
        glFinish();
        for (auto _ : state) {
            gDriverSeconds = 0;
            const auto t0 = Clock::now();
            layer.draw(&status);
            const double total = std::chrono::duration<double>(Clock::now() - t0).count();
            state.SetIterationTime(total - gDriverSeconds);
            glFinish();
        }
        state.counters["vertices"] = double(layer.getVertexCount());
    }
    mapengine::destroyMap(map);
}

}  // namespace

BENCHMARK(BM_ArcLineFrameLibraryTime)
    ->ArgNames({"theta", "animate"})
    ->Args({21, 0})
    ->Args({61, 0})
    ->Args({121, 0})
    ->Args({61, 1})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
