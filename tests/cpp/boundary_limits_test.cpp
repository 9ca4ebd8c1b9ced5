// Limits that keep script-sized input from sizing the library's memory: the heat screen grid's
// vertex bound, and overlay identifiers that never come out as the refusal value.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "heat_fixture.h"
#include "kit/HeatSurface.h"
#include "host_api.h"

using veldkit::HeatSurface;

namespace {

int differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
}

}  // namespace

TEST(HeatGridBound, VertexCountStaysWithinTheBoundWhateverTheScreen) {
    struct Row {
        int width, height, sample;
        bool coarsened;
    };
    const Row rows[] = {
        {640, 960, 1, false},        {1023, 1023, 1, false},    {1100, 1000, 1, true},
        {16384, 16384, 1, true},     {16384, 16384, 2, true},   {INT_MAX, 1, 1, true},
        {INT_MAX, INT_MAX, 4, true}, {16384, 16384, 64, false},
    };
    mapengine::setLogLevel("debug");
    for (const Row& r : rows) {
        mapengine::takeLogs();
        const int g = HeatSurface::gridCellFor(r.width, r.height, r.sample);
        const std::string at =
            std::to_string(r.width) + "x" + std::to_string(r.height) + " sample " + std::to_string(r.sample);
        EXPECT_EQ(g == r.sample, !r.coarsened) << at << ": cell " << g;
        const size_t nx = (size_t(r.width) + g - 1) / g, ny = (size_t(r.height) + g - 1) / g;
        EXPECT_LE((nx + 1) * (ny + 1), size_t(HeatSurface::kMaxGridVertices)) << at;
        // The smallest cell that fits: one pixel less would exceed the bound.
        if (r.coarsened) {
            const size_t fx = (size_t(r.width) + g - 2) / (g - 1), fy = (size_t(r.height) + g - 2) / (g - 1);
            EXPECT_GT((fx + 1) * (fy + 1), size_t(HeatSurface::kMaxGridVertices)) << at;
        }
        int lines = 0;
        for (const auto& l : mapengine::takeLogs())
            if (l.tag == "HeatSurface" && l.text.find("cell size " + std::to_string(g) + " used") != std::string::npos)
                ++lines;
        EXPECT_EQ(lines, r.coarsened ? 1 : 0) << at;
    }
    mapengine::setLogLevel("info");
}

// On a screen whose grid would exceed the bound, the surface is drawn with the coarser cell:
// exactly the picture that "sample" set to that cell gives.
TEST(HeatGridBound, CoarsenedGridDrawsAsThatCellSizeWould) {
    auto draw = [](int sample) {
        vztest::HeatMapFixture f(1100, 1000, 40, 10, 8);
        auto d = vztest::heatData(vztest::cluster(40, 10, 0.3, 80));
        d->sample = sample;
        d->visible = true;
        d->maxZoom = 20;
        EXPECT_GT(f.controller().addHeatMap(d.get(), nullptr), 0);
        f.render();
        return f.map.pixels();
    };
    EXPECT_EQ(HeatSurface::gridCellFor(1100, 1000, 1), 2);
    const std::vector<uint8_t> bounded = draw(1), coarse = draw(2);
    EXPECT_EQ(differingPixels(bounded, coarse), 0);
    vztest::TestMap blank(1100, 1000, 40, 10, 8);
    mapengine::renderFrame(blank.id());
    EXPECT_GT(differingPixels(bounded, blank.pixels()), 10000) << "the heat map is drawn";
}

TEST(OverlayIdentifiers, TheRefusalValueIsSkipped) {
    const uint32_t saved = orbmap::VisualContext::visContextSeed.load();
    // 42949 * 100000 + 67295 is 2^32 - 1: the 67295th identifier would read as -1.
    orbmap::VisualContext::visContextSeed = 42949;
    auto ctx = orbmap::VisualContext::create(7);
    orbmap::VisualContext::visContextSeed = saved;
    for (int i = 1; i < 67295; ++i) ASSERT_NE(ctx->generateOverlayId(), -1);
    EXPECT_EQ(ctx->getOverlayCounter(), 67294u);
    EXPECT_EQ(ctx->generateOverlayId(), 0);
    EXPECT_EQ(ctx->getOverlayCounter(), 67296u);
    EXPECT_EQ(ctx->generateOverlayId(), 1);
}
