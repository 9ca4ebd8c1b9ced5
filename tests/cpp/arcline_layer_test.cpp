// The arc-line layer drawing with real GL into the engine's map framebuffer, checked by pixels
// and by what it asks of GL.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "arcline_fixture.h"
#include "heat_fixture.h"
#include "support/gl_counter.h"

using vztest::ArcLineFixture;
using vztest::Pixel;

namespace {

bool isRed(const Pixel& p) { return p[0] > 180 && p[1] < 90 && p[2] < 90; }
bool isBlue(const Pixel& p) { return p[2] > 180 && p[0] < 90 && p[1] < 90; }
bool isGreen(const Pixel& p) { return p[1] > 150 && p[0] < 120 && p[2] < 120; }

// Rows of column x whose pixel passes the test, top first.
std::vector<int> rowsWhere(const vztest::TestMap& map, int x, const std::function<bool(const Pixel&)>& test) {
    std::vector<int> rows;
    for (int y = 0; y < map.height(); ++y)
        if (test(map.pixel(x, y))) rows.push_back(y);
    return rows;
}

double meanRow(const std::vector<int>& rows) {
    double sum = 0;
    for (int r : rows) sum += r;
    return rows.empty() ? -1 : sum / double(rows.size()) + 0.5;
}

// Mean screen x of the pixels that pass the test; -1 when none does.
double meanColumn(const vztest::TestMap& map, const std::function<bool(const Pixel&)>& test,
                  int* count = nullptr) {
    const std::vector<uint8_t> px = map.pixels();
    double sum = 0;
    int n = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) {
            const size_t o = (size_t(y) * map.width() + x) * 4;
            if (test({px[o], px[o + 1], px[o + 2], px[o + 3]})) sum += x, ++n;
        }
    if (count) *count = n;
    return n ? sum / n : -1;
}

}  // namespace

TEST(ArcLineLayerDraw, WestToEastArcBulgesNorthOnANorthUpMap) {
    ArcLineFixture f(256, 256, 0, 0, 3);
    auto d = vztest::arcData({{0, -12, 0, 12, 30}});
    const int64_t id = f.controller().addArcLine(d.get(), nullptr);
    ASSERT_GT(id, 0);
    d.reset();  // the layer keeps copies
    EXPECT_TRUE(f.render().drawn);
    const MapVector2f mid = f.screenOf(0, 0);
    const std::vector<int> rows = rowsWhere(f.map, int(mid.x), isRed);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.back(), int(mid.y) - 8) << "the apex lies north of the chord";
    // Nothing is drawn south of the chord, and the ends sit on the given points.
    for (int y = int(mid.y) + 3; y < 256; ++y) EXPECT_FALSE(isRed(f.map.pixel(int(mid.x), y))) << y;
    const MapVector2f s = f.screenOf(0, -12), e = f.screenOf(0, 12);
    EXPECT_TRUE(isRed(f.map.pixel(int(s.x) + 2, int(s.y) - 1)));
    EXPECT_TRUE(isRed(f.map.pixel(int(e.x) - 2, int(e.y) - 1)));
}

TEST(ArcLineLayerDraw, RibbonIsAsWideOnScreenAtZoomFourAsAtZoomEight) {
    // The same arc on screen at both zooms: 16 times shorter in the world at zoom 8.
    auto thickness = [](double zoom, double halfSpan) {
        ArcLineFixture f(256, 256, 0, 0, zoom);
        auto d = vztest::arcData({{0, -halfSpan, 0, halfSpan, 20}});
        d->width = 80;  // 80 / 1024 of half the viewport: 10 px
        f.controller().addArcLine(d.get(), nullptr);
        f.render();
        const MapVector2f mid = f.screenOf(0, 0);
        return rowsWhere(f.map, int(mid.x), isRed).size();
    };
    const size_t at4 = thickness(4, 4.0), at8 = thickness(8, 0.25);
    EXPECT_GE(at4, 9u);
    EXPECT_LE(at4, 11u);
    EXPECT_NEAR(double(at4), double(at8), 1.0);
}

TEST(ArcLineLayerDraw, StartTakesTheGradientsFirstColourAndEndItsLast) {
    ArcLineFixture f(256, 256, 20, 0, 4);
    auto d = vztest::arcData({{20, -5, 20, 5, 40}}, vztest::twoColours({1, 0, 0, 1}, {0, 0, 1, 1}));
    f.controller().addArcLine(d.get(), nullptr);
    f.render();
    const MapVector2f s = f.screenOf(20, -5), e = f.screenOf(20, 5);
    const Pixel atStart = f.map.pixel(int(s.x) + 1, int(s.y) - 1);
    const Pixel atEnd = f.map.pixel(int(e.x) - 2, int(e.y) - 1);
    EXPECT_TRUE(isRed(atStart)) << int(atStart[0]) << "," << int(atStart[1]) << "," << int(atStart[2]);
    EXPECT_TRUE(isBlue(atEnd)) << int(atEnd[0]) << "," << int(atEnd[1]) << "," << int(atEnd[2]);
    // Half way the two mix.
    const MapVector2f mid = f.screenOf(20, 0);
    const std::vector<int> rows =
        rowsWhere(f.map, int(mid.x), [](const Pixel& p) { return p[0] > 60 && p[2] > 60 && p[1] < 60; });
    EXPECT_FALSE(rows.empty());
}

TEST(ArcLineLayerDraw, StandingArcRisesAboveTheFlatOneUnderATilt) {
    auto topRow = [](bool draw3D) {
        ArcLineFixture f(256, 256, 0, 0, 4, 55);
        auto d = vztest::arcData({{0, -6, 0, 6, 70}});
        d->draw3D = draw3D;
        f.controller().addArcLine(d.get(), nullptr);
        f.render();
        const MapVector2f mid = f.screenOf(0, 0);
        const std::vector<int> rows = rowsWhere(f.map, int(mid.x), isRed);
        EXPECT_FALSE(rows.empty());
        // Both leave the ground at the same points.
        const MapVector2f s = f.screenOf(0, -6);
        EXPECT_TRUE(isRed(f.map.pixel(int(s.x) + 2, int(s.y) - 1))) << draw3D;
        return rows.empty() ? 1000 : rows.front();
    };
    const int flat = topRow(false), standing = topRow(true);
    // Seen from the south at 55 degrees a height shows more than the same distance northward.
    EXPECT_LT(standing, flat - 8);
}

TEST(ArcLineLayerDraw, RibbonStaysOnItsPointsAtZoom18FarFromTheOrigin) {
    // Near 2^28 a float holds only every 16th world unit; these ends lie 8 units off that grid,
    // 2 px at zoom 18, in both directions.
    const double x0 = 268435456.0 - 4000 + 8.0, y0 = 268435456.0 - 20000 + 8.0;
    const veldkit::vec2 s{x0, y0}, e{x0 + 640, y0};
    ArcLineFixture f(256, 256, 0, 0, 18);
    auto d = std::make_unique<veldkit::ArcLineData>();
    d->cells.push_back(new veldkit::ArcLineCell(s, e, 4));
    d->width = 80;
    d->minZoom = 0;
    d->gradient = vztest::solid({1, 0, 0, 1});
    f.moveTo(x0 + 320, y0);
    f.controller().addArcLine(d.get(), nullptr);
    // The camera moves by fractions of a pixel; the ribbon must follow exactly, not in steps.
    for (double shift : {0.0, 1.3, 2.6, 3.9, 5.2, 7.7, 11.1, 16.0}) {
        SCOPED_TRACE(shift);
        f.moveTo(x0 + 320 + shift, y0 + shift);
        f.render();
        const MapVector2f ss = mapengine::worldToScreen(f.map.id(), s.x, s.y);
        const MapVector2f ee = mapengine::worldToScreen(f.map.id(), e.x, e.y);
        for (const MapVector2f& end : {ss, ee}) {
            const int column = int(std::floor(end.x)) + (end.x == ss.x ? 3 : -4);
            const std::vector<int> rows = rowsWhere(f.map, column, isRed);
            ASSERT_FALSE(rows.empty()) << column;
            // Within 3 px of an end the arc rises 4 degrees: 0.2 px.
            EXPECT_NEAR(meanRow(rows), end.y, 0.9) << "column " << column;
            EXPECT_EQ(int(rows.size()), rows.back() - rows.front() + 1) << "torn";
        }
    }
}

TEST(ArcLineLayerDraw, GeometryReachesTheGpuOnceAndNotEveryFrame) {
    ArcLineFixture f(256, 256, 0, 0, 3);
    std::vector<vztest::ArcSpec> arcs;
    for (int i = 0; i < 50; ++i) arcs.push_back({-30.0 + i, -40, 10.0 + i * 0.5, 40, 20.0 + i});
    auto d = vztest::arcData(arcs);
    const int64_t id = f.controller().addArcLine(d.get(), nullptr);
    auto& gl = vztest::glCounter();
    gl.reset();
    f.render();
    EXPECT_EQ(gl.count("glBufferData"), 2) << "vertices and indices";
    EXPECT_EQ(gl.count("glDrawElements"), 1);
    for (int i = 0; i < 3; ++i) {
        gl.reset();
        f.moveTo(134217728.0 + i * 100000, 134217728.0);
        f.render();
        EXPECT_EQ(gl.count("glBufferData"), 0) << "frame " << i;
        EXPECT_EQ(gl.count("glDrawElements"), 1);
    }
    // An update uploads once more, an animated one its motion records too.
    d = vztest::arcData(arcs);
    d->animate = true;
    ASSERT_EQ(f.controller().updateArcLine(id, d.get()), id);
    gl.reset();
    f.render();
    EXPECT_EQ(gl.count("glBufferData"), 3);
    EXPECT_EQ(gl.count("glDrawElements"), 2) << "line and highlight";
    gl.reset();
    f.render();
    EXPECT_EQ(gl.count("glBufferData"), 0);
    EXPECT_EQ(gl.count("glDrawElements"), 2);
}

TEST(ArcLineLayerDraw, HiddenOutsideZoomRangeOrEmptyDrawsNothing) {
    struct Case {
        bool visible;
        int minZoom, maxZoom;
        bool empty;
        bool drawn;
    };
    const Case cases[] = {
        {false, 0, 22, false, false}, {true, 5, 22, false, false}, {true, 0, 2, false, false},
        {true, 0, 22, true, false},   {true, 0, 22, false, true},
    };
    for (const Case& c : cases) {
        ArcLineFixture f(128, 128, 0, 0, 3);
        auto d = c.empty ? vztest::arcData({{0, 0, 0, 0, 30}}) : vztest::arcData({{0, -8, 0, 8, 30}});
        d->visible = c.visible;
        d->minZoom = c.minZoom;
        d->maxZoom = c.maxZoom;
        f.controller().addArcLine(d.get(), nullptr);
        auto& gl = vztest::glCounter();
        gl.reset();
        EXPECT_EQ(f.render().drawn, c.drawn);
        EXPECT_EQ(gl.count("glDrawElements"), c.drawn ? 1 : 0);
    }
}

TEST(ArcLineLayerAnimation, HighlightRunsAlongTheArcAndWrapsAfterTheDuration) {
    ArcLineFixture f(256, 256, 0, 0, 3);
    auto d = vztest::arcData({{0, -14, 0, 14, 60}});
    d->width = 60;
    d->animate = true;
    d->animateDuration = 500;  // 29 frames
    d->highlightDuration = 100;
    d->animateColor = 0xFF00FF00u;
    const int64_t id = f.controller().addArcLine(d.get(), nullptr);
    veldkit::ArcLineLayer* layer = f.layer(id);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getAnimationFrameCount(), 29);
    std::vector<double> positions;
    for (int frame = 0; frame < 29 + 6; ++frame) {
        SCOPED_TRACE(frame);
        const mapengine::FrameResult r = f.render();
        EXPECT_TRUE(r.drawn);
        EXPECT_TRUE(r.needsDisplay) << "an animated arc keeps frames coming";
        positions.push_back(meanColumn(f.map, isGreen));
    }
    // Frame 0 shows no highlight; then it moves east, frame after frame, until the last one.
    EXPECT_LT(positions[0], 0);
    int moves = 0;
    for (int k = 2; k < 29; ++k) {
        if (positions[k - 1] < 0) continue;
        EXPECT_GE(positions[k], positions[k - 1] - 0.5) << k;
        moves += positions[k] > positions[k - 1] + 0.5;
    }
    EXPECT_GT(moves, 15);
    EXPECT_GT(positions[28], positions[5] + 60);
    // After the duration it starts over: frame 29 is frame 0 again, 30 is frame 1, ...
    for (int k = 29; k < 29 + 6; ++k) EXPECT_DOUBLE_EQ(positions[k], positions[k - 29]) << k;
    EXPECT_EQ(layer->getFrameCounter(), 29 + 6);
}

TEST(ArcLineLayerAnimation, HighlightTakesTheOpacityOnce) {
    // A tail as long as the arc: just behind the head the highlight is nearly opaque green at
    // the layer's opacity over the half-transparent red arc.
    ArcLineFixture f(256, 256, 0, 0, 3);
    f.render();
    const Pixel ground = f.map.pixel(128, 100);
    auto d = vztest::arcData({{0, -14, 0, 14, 60}});
    d->width = 80;
    d->opacity = 0.5f;
    d->animate = true;
    d->animateDuration = 1000;
    d->highlightDuration = 1000;
    d->animateColor = 0xFF00FF00u;
    const int64_t id = f.controller().addArcLine(d.get(), nullptr);
    const int frame = 40;
    for (int k = 0; k <= frame; ++k) f.render();
    // Where the head is in that frame, from the manager.
    const veldkit::ArcLineManager* m = f.layer(id)->getManager();
    veldkit::ArcLineManager copy;
    std::vector<veldkit::SingleArcLineNode*> nodes;
    for (auto* n : m->getData()) nodes.push_back(new veldkit::SingleArcLineNode(*n));
    copy.setData(nodes);
    copy.setGradient(vztest::solid({1, 0, 0, 1}));
    copy.setOpacity(0.5f);
    copy.setAnimate(true);
    copy.setAnimateDuration(1000);
    copy.setHighLightDuration(1000);
    copy.setAnimateColor(int(0xFF00FF00u));
    const veldkit::ArcLineGeometry g = copy.generateVertex(copy.getData());
    const auto segments = copy.generateAnimateVertex(frame, g, copy.getBaseVertexIndex());
    ASSERT_EQ(segments.size(), 1u);
    const veldkit::vec11f& a = segments[0][0];
    const veldkit::vec11f& b = segments[0][2];
    const MapVector2f pa = mapengine::worldToScreen(f.map.id(), a.x, a.y);
    const MapVector2f pb = mapengine::worldToScreen(f.map.id(), b.x, b.y);
    const Pixel p = f.map.pixel(int(std::lround((pa.x + pb.x) / 2)), int(std::lround((pa.y + pb.y) / 2)));
    const float alpha = (a.a + b.a) / 2;
    EXPECT_NEAR(alpha, 0.5f, 0.05f);
    // Red arc at 0.5 over the ground, then green at alpha over that.
    const double arcGreen = 0.5 * ground[1];
    EXPECT_NEAR(p[1], alpha * 255 + (1 - alpha) * arcGreen, 6.0)
        << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

TEST(ArcLineLayerAnimation, NonPositiveDurationBuildsNoFrameAndDrawsOnlyTheLines) {
    for (int duration : {0, -1000}) {
        SCOPED_TRACE(duration);
        ArcLineFixture f(128, 128, 0, 0, 3);
        auto d = vztest::arcData({{0, -8, 0, 8, 30}});
        d->animate = true;
        d->animateDuration = duration;
        const int64_t id = f.controller().addArcLine(d.get(), nullptr);
        EXPECT_EQ(f.layer(id)->getAnimationFrameCount(), 0);
        auto& gl = vztest::glCounter();
        for (int k = 0; k < 3; ++k) {
            gl.reset();
            const mapengine::FrameResult r = f.render();
            EXPECT_TRUE(r.drawn);
            EXPECT_FALSE(r.needsDisplay) << "nothing moves, so no frames are asked for";
            EXPECT_EQ(gl.count("glDrawElements"), 1);
        }
    }
}

TEST(ArcLineLayerAnimation, WithoutAnimationTheCounterStaysAtZero) {
    ArcLineFixture f(128, 128, 0, 0, 3);
    auto d = vztest::arcData({{0, -8, 0, 8, 30}});
    d->animate = true;
    const int64_t id = f.controller().addArcLine(d.get(), nullptr);
    for (int k = 0; k < 5; ++k) f.render();
    EXPECT_EQ(f.layer(id)->getFrameCounter(), 5);
    d = vztest::arcData({{0, -8, 0, 8, 30}});
    d->animate = false;
    f.controller().updateArcLine(id, d.get());
    auto& gl = vztest::glCounter();
    gl.reset();
    EXPECT_FALSE(f.render().needsDisplay);
    EXPECT_EQ(f.layer(id)->getFrameCounter(), 0);
    EXPECT_EQ(gl.count("glDrawElements"), 1);
}

TEST(ArcLineLayerDraw, StandingArcsLeaveTheDepthOfEarlierLayersToLaterOnes) {
    // Two raised heat maps at the same place in the arcs' phase, one before and one after the
    // arcs: the later one is depth-tested against the earlier one's relief, with or without
    // standing arcs between them.
    auto draw = [](bool withArcs) {
        ArcLineFixture f(256, 256, 40, 10, 8, 55);
        auto a = vztest::heatData(vztest::cluster(40, 10, 0.1, 60), 12);
        a->draw3D = true;
        a->maxHeight = 80;
        a->zIndex = 0;
        f.context->getHeatMapController()->addHeatMap(a.get(), nullptr);
        auto b = vztest::heatData(vztest::cluster(40, 10.05, 0.1, 60), 12, vztest::blueToRed());
        b->draw3D = true;
        b->maxHeight = 120;
        b->zIndex = 2;
        b->opacity = 1;
        f.context->getHeatMapController()->addHeatMap(b.get(), nullptr);
        if (withArcs) {
            // Far from the heat maps on screen, so any difference comes from the depth buffer.
            auto d = vztest::arcData({{39.75, 9.65, 39.75, 9.8, 30}});
            d->draw3D = true;
            d->zIndex = 1;
            d->width = 10;
            f.controller().addArcLine(d.get(), nullptr);
        }
        f.render();
        std::vector<uint8_t> px = f.map.pixels();
        // Leave out the arcs' own corner.
        for (int y = 160; y < 256; ++y)
            for (int x = 0; x < 100; ++x)
                px[(size_t(y) * 256 + x) * 4] = px[(size_t(y) * 256 + x) * 4 + 1] =
                    px[(size_t(y) * 256 + x) * 4 + 2] = 0;
        return px;
    };
    const std::vector<uint8_t> without = draw(false), with = draw(true);
    int differing = 0;
    for (size_t i = 0; i < without.size(); i += 4)
        differing += without[i] != with[i] || without[i + 1] != with[i + 1] || without[i + 2] != with[i + 2];
    EXPECT_EQ(differing, 0);
}
