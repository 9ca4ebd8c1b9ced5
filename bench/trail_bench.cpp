// The trail layer's per-frame CPU work: cutting the stretch of every track at the clock (once
// per pulse) and building the ribbons, for 10,000 tracks of 100 samples. GL is not involved.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kit/Projection.h"
#include "trail/TrailManager.h"

using namespace veldkit;

namespace {

// Random walks over Europe, a sample every 20 time units: times 0 .. 1980.
std::vector<SingleTrailNode*> makeTracks(int tracks, int samples) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> lat(36, 70), lng(-10, 40), step(-0.02, 0.02);
    std::vector<SingleTrailNode*> out;
    out.reserve(size_t(tracks));
    for (int t = 0; t < tracks; ++t) {
        double la = lat(rng), ln = lng(rng);
        std::vector<TimeMapCoordinate> points;
        points.reserve(size_t(samples));
        for (int i = 0; i < samples; ++i) {
            la += step(rng);
            ln += step(rng);
            const vec2 w = latLngToWorld(la, ln);
            points.push_back({w.x, w.y, 20 * i});
        }
        out.push_back(new SingleTrailNode(std::move(points)));
    }
    return out;
}

// Window 0..2000 and a highlight of 200 (about 11 samples a stretch); pulses 400 apart give
// 2200 / 400 = 5 per frame.
void TrailFrame(benchmark::State& state, TrailType type) {
    TrailManager manager;
    manager.setAnimateStartTime(0);
    manager.setAnimateEndTime(2000);
    manager.setHighLightDuration(200);
    manager.setPulseInterval(400);
    manager.setType(type);
    std::vector<SingleTrailNode*> tracks = makeTracks(int(state.range(0)), int(state.range(1)));
    manager.setData(tracks);
    const vec2 centre = latLngToWorld(50, 15);
    TrailGeometry geometry;
    int64_t clock = 300;
    for (auto _ : state) {
        geometry.clear();
        if (type == TRAIL_SINGLE) {
            manager.appendFrame(clock, centre, geometry);
        } else {
            for (int64_t c : manager.pulseClocks(clock)) manager.appendFrame(c, centre, geometry);
        }
        benchmark::DoNotOptimize(geometry.points.data());
        clock = manager.reduceClock(clock + 6);
    }
    // What a frame uploads.
    state.counters["bytes"] = double(geometry.points.size() * sizeof(TrailRibbonPoint) +
                                     geometry.indices.size() * sizeof(uint32_t));
}

void BM_TrailFrameSingle(benchmark::State& state) { TrailFrame(state, TRAIL_SINGLE); }
void BM_TrailFramePulses(benchmark::State& state) { TrailFrame(state, TRAIL_PULSE); }

}  // namespace

BENCHMARK(BM_TrailFrameSingle)->Args({10000, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrailFramePulses)->Args({10000, 100})->Unit(benchmark::kMillisecond);
