// The heat layer drawing with real GL into the engine's map framebuffer, checked by pixels and
// by what it asks of GL.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>

#include "heat_fixture.h"
#include "heatmap/HeatMapLayer.h"
#include "support/gl_counter.h"

using vztest::HeatMapFixture;
using vztest::Pixel;

namespace {

// Both bounds are strict and alpha is ignored. A blend such as 200, 0, 55 doesn't count as red, so
// only colours near the top stop of the gradient pass.
bool isRed(const Pixel& p) { return p[0] > 200 && p[1] < 70 && p[2] < 70; }

// Counts a pixel once however many of its colour channels differ, and ignores alpha. Buffers of
// unequal size are compared only over the pixels both have.
int differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
}

// Keeps each call in order, so a test can check how often a layer reported as well as what it
// passed. The layer pointer is stored only to compare its identity.
struct RecordingListener : veldkit::LayerListener {
    void onLoadProgressUpdated(veldkit::Layer* layer, float progress, bool flag) override {
        calls.push_back({layer, progress, flag});
    }
    struct Call {
        veldkit::Layer* layer;
        float progress;
        bool flag;
    };
    std::vector<Call> calls;
};

}  // namespace

TEST(HeatLayerDraw, HeavyClusterShowsTopColourAndFarAreaStaysBasemap) {
    HeatMapFixture f(256, 256, 40, 10, 8);
    // The bare map has to be drawn and copied before the layer is added, since later checks
    // compare against these pixels.
    f.render();
    const std::vector<uint8_t> basemap = f.map.pixels();

    auto data = vztest::heatData(vztest::cluster(40, 10, 0.12, 80));
    ASSERT_GT(f.controller().addHeatMap(data.get(), nullptr), 0);
    data.reset();  // the layer keeps copies
    EXPECT_TRUE(f.render().drawn);
    const MapVector2f c = f.screenOf(40, 10);
    const Pixel centre = f.map.pixel(int(c.x), int(c.y));
    EXPECT_TRUE(isRed(centre)) << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);

    // Far from every point: the colour-table entry for 0 is transparent, the basemap shows unchanged.
    const std::vector<uint8_t> now = f.map.pixels();
    for (int y : {2, 30, 225, 253})
        for (int x : {2, 30, 225, 253}) {
            // Four bytes a pixel, 256 pixels a row: x = 2, y = 30 starts at byte (30 * 256 + 2) *
            // 4 = 30728.
            const size_t o = (size_t(y) * 256 + x) * 4;
            EXPECT_EQ(now[o], basemap[o]) << x << "," << y;
            EXPECT_EQ(now[o + 1], basemap[o + 1]);
            EXPECT_EQ(now[o + 2], basemap[o + 2]);
        }
    // Heat falls off outward: between the centre and the edge lies a cooler, bluer ring.
    int coloured = differingPixels(now, basemap);
    // The lower bound shows that the heat spreads beyond a few pixels, and the upper one that it
    // leaves more than half of the 65536 pixels alone.
    EXPECT_GT(coloured, 400);
    EXPECT_LT(coloured, 256 * 256 / 2);
}

TEST(HeatLayerDraw, HiddenOrOutsideZoomRangeDrawsNothing) {
    struct Case {
        bool visible;
        int minZoom, maxZoom;
        const char* what;
    };
    const Case cases[] = {
        {false, 3, 22, "hidden"},
        {true, 10, 22, "zoom 8 below 10"},
        {true, 3, 7, "zoom 8 above 7"},
        {true, 3, 22, "shown"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps a layer shown by one case out of the next one's
        // basemap and frame.
        HeatMapFixture f(128, 128, 40, 10, 8.5);
        f.render();
        const std::vector<uint8_t> basemap = f.map.pixels();
        auto data = vztest::heatData(vztest::cluster(40, 10, 0.05));
        data->visible = c.visible;
        data->minZoom = c.minZoom;
        data->maxZoom = c.maxZoom;
        f.controller().addHeatMap(data.get(), nullptr);
        // The map is at zoom 8.5 while this compares with 8. The limits used here give the same
        // answer for both: 10 is above either, and 7 is below either.
        const bool shown = c.visible && c.minZoom <= 8 && 8 <= c.maxZoom;
        EXPECT_EQ(f.render().drawn, shown) << c.what;
        EXPECT_EQ(differingPixels(f.map.pixels(), basemap) > 0, shown) << c.what;
    }
}

TEST(HeatLayerDraw, PhaseAndZIndexOrder) {
    // At zoom 3 over (0, 0) the equator and the prime meridian are graticule lines, drawn by the
    // engine between phases 8 and 10.
    HeatMapFixture f(256, 256, 0, 0, 3);
    f.render();
    const std::vector<uint8_t> basemap = f.map.pixels();
    const MapVector2f c = f.screenOf(0, 0);
    const int cx = int(std::lround(c.x)), cy = int(std::lround(c.y));
    // Find the graticule column through the centre.
    int lineX = -1;
    // Looks along a row 20 pixels below the centre, clear of the equator's line, for a column
    // whose red value differs from that of the pixel six to its right. If several columns match,
    // the rightmost is kept.
    for (int x = cx - 2; x <= cx + 2; ++x) {
        const size_t o = (size_t(cy + 20) * 256 + x) * 4, n = (size_t(cy + 20) * 256 + x + 6) * 4;
        if (basemap[o] != basemap[n]) lineX = x;
    }
    ASSERT_GE(lineX, 0) << "no graticule line near the centre";

    // The level passed here is the drawing phase. The radius is doubled from the fixture's 30 so
    // that the solid red reaches the probed pixels, which lie up to 20 pixels from the centre.
    auto redIn = [&](int level) {
        auto d = vztest::heatData(vztest::cluster(0, 0, 1.5, 80), level);
        d->radius = 60;
        return d;
    };
    {
        auto d = redIn(8);
        const int64_t id = f.controller().addHeatMap(d.get(), nullptr);
        f.render();
        // The two probes share a row and lie six columns apart, so under full red heat only the
        // graticule line can make them differ. Once the layer moves to phase 12 they must be
        // equal.
        const Pixel onLine = f.map.pixel(lineX, cy + 20), beside = f.map.pixel(lineX + 6, cy + 20);
        EXPECT_TRUE(isRed(beside));
        EXPECT_NE(onLine, beside) << "phase 8 lies under the graticule";
        d = redIn(12);
        f.controller().updateHeatMap(id, d.get());
        f.render();
        EXPECT_EQ(f.map.pixel(lineX, cy + 20), f.map.pixel(lineX + 6, cy + 20)) << "phase 12 covers it";
        // Without this removal the phase 12 layer would still cover everything the z-index checks
        // below draw.
        f.controller().removeHeatMap(id);
    }

    // Same phase: the larger z-index draws on top, whatever the order of adding.
    const veldkit::RGBColor green[2] = {veldkit::RGBColor(0, 1, 0, 0), veldkit::RGBColor(0, 1, 0, 1)};
    const float stops[2] = {0, 1};
    auto top = redIn(8);
    top->zIndex = 5;
    auto under =
        vztest::heatData(vztest::cluster(0, 0, 1.5, 80), 8, new veldkit::Gradient(green, stops, 2, 64));
    under->radius = 60;
    under->zIndex = 1;
    // The layer with the larger z-index is added first, so drawing in the order of adding would
    // leave green on top and fail the check.
    f.controller().addHeatMap(top.get(), nullptr);
    const int64_t underId = f.controller().addHeatMap(under.get(), nullptr);
    f.render();
    // Ten pixels off the centre both ways keeps the probe away from the two graticule lines that
    // cross there.
    EXPECT_TRUE(isRed(f.map.pixel(cx + 10, cy + 10)));
    // And a later phase beats a larger z-index.
    under->level = 12;
    f.controller().updateHeatMap(underId, under.get());
    f.render();
    const Pixel p = f.map.pixel(cx + 10, cy + 10);
    // The former lower layer keeps its z-index of 1 against 5, so only its move from phase 8 to
    // phase 12 can bring green to the top.
    EXPECT_TRUE(p[1] > 200 && p[0] < 70) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

TEST(HeatLayerDraw, RaisedSurfaceGrowsWithTheAnimation) {
    HeatMapFixture f(200, 200, 40, 10, 9);
    mapengine::CameraUpdate tilt;
    tilt.hasTilt = true;
    tilt.tilt = 55;
    mapengine::setCamera(f.map.id(), tilt);
    auto d = vztest::heatData(vztest::cluster(40, 10, 0.06, 80));
    d->draw3D = true;
    d->maxHeight = 80;
    d->animate = true;
    // A duration of 200 spread over 10 frames is a step of 20 a frame.
    d->animateDuration = 200;  // 10 frames
    f.controller().addHeatMap(d.get(), nullptr);
    f.render();
    // The comparison picture comes from a second map with the same size and camera, because the
    // first one already shows the heat layer. That fixture is gone again when the lambda returns.
    const std::vector<uint8_t> basemap = [&] {
        HeatMapFixture g(200, 200, 40, 10, 9);
        mapengine::setCamera(g.map.id(), tilt);
        g.render();
        return g.map.pixels();
    }();
    // The topmost row the relief reaches climbs as it grows.
    auto topRow = [&]() {
        const std::vector<uint8_t> px = f.map.pixels();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const size_t o = (size_t(y) * 200 + x) * 4;
                if (px[o] > 150 && px[o + 1] < 90 && px[o + 2] < 90 && px[o] != basemap[o]) return y;
            }
        return 200;
    };
    int previous = topRow();
    int rises = 0;
    for (int frame = 0; frame < 10; ++frame) {
        f.render();
        const int row = topRow();
        // Rows are counted from the top, so a smaller number is higher. The surface may stand
        // still for a frame but must not sink.
        EXPECT_LE(row, previous);
        if (row < previous) ++rises;
        previous = row;
    }
    // Only half of the ten frames have to show a climb, since growth of less than a pixel row
    // leaves the top row where it was.
    EXPECT_GE(rises, 5);
    const MapVector2f c = f.screenOf(40, 10);
    EXPECT_LT(previous, int(c.y) - 40) << "grown well above its base";
}

TEST(HeatLayerGL, ObjectsAreReleasedAndFrameTargetsAreKeptWhileTheSizeHolds) {
    HeatMapFixture f(128, 128, 40, 10, 8);
    f.render();
    vztest::GLCounter& gl = vztest::glCounter();
    vztest::GLWork& work = vztest::glWork();
    // The baseline is taken after a frame of the bare map, so what the engine itself creates for
    // that frame is already in it and the differences below belong to the layer.
    const size_t textures = gl.liveCount("texture"), buffers = gl.liveCount("buffer"),
                 framebuffers = gl.liveCount("framebuffer"), vaos = gl.liveCount("vertexArray"),
                 programs = gl.liveCount("program"), shaders = gl.liveCount("shader");
    auto d = vztest::heatData(vztest::cluster(40, 10, 0.05));
    const size_t points = d->nodes.size();
    const int64_t id = f.controller().addHeatMap(d.get(), nullptr);
    EXPECT_EQ(gl.liveCount("texture"), textures) << "nothing is made before the first draw";
    // Both counters are cleared after the layer is added, so the numbers below cover exactly one
    // frame: the first that draws it.
    gl.reset();
    work.reset(128, 128);
    f.render();
    EXPECT_EQ(gl.liveCount("texture"), textures + 2) << "the blurred weights and the colour table; the picture and the first blur pass's target are released";
    EXPECT_EQ(gl.liveCount("framebuffer"), framebuffers + 3);
    EXPECT_EQ(gl.liveCount("program"), programs + 3) << "point picture, blur, flat surface (no quad picture)";
    EXPECT_EQ(gl.liveCount("shader"), shaders);
    EXPECT_EQ(gl.count("glDrawArraysInstanced"), 0) << "the discs are point sprites";
    EXPECT_EQ(gl.count("glDrawArrays"), 4) << "one draw of all discs, two blur passes and the surface's quad";
    EXPECT_EQ(gl.count("glDrawElements"), 0) << "a flat surface draws no grid";
    // Three targets (the picture, the first blur pass's target and the blurred weights) and the
    // colour table make four. Two of them are released within the frame, which is why only two
    // textures were added above.
    EXPECT_EQ(gl.count("glTexImage2D"), 4);
    // One vertex a point in the picture pass, six a blur pass, four for the surface's strip.
    EXPECT_EQ(work.vertices, points + 2 * 6 + 4);
    // Point sprites add no triangles. Each blur pass draws two from its six vertices, and the
    // surface's four-vertex strip is two more, six in all.
    EXPECT_EQ(work.triangles, 2u * 2 + 2);

    // Still frames reuse the weights: the surface's quad alone, nothing uploaded or cleared.
    gl.reset();
    work.reset(128, 128);
    // Running three still frames makes a cost that recurs visible: each frame may add one draw
    // call and two triangles, so the totals are 3 and 6, while the creation and upload counts must
    // stay at zero.
    for (int i = 0; i < 3; ++i) f.render();
    EXPECT_EQ(gl.liveCount("texture"), textures + 2);
    EXPECT_EQ(gl.count("glTexImage2D"), 0) << "targets kept, the colour table uploaded once";
    EXPECT_EQ(work.objectsCreated, 0u);
    EXPECT_EQ(work.frameTargetsAllocated, 0u);
    EXPECT_EQ(work.bytesUploaded, 0u);
    EXPECT_EQ(work.clears, 0u);
    EXPECT_EQ(gl.count("glDrawArraysInstanced"), 0);
    EXPECT_EQ(gl.count("glDrawArrays"), 3);
    EXPECT_EQ(work.triangles, 3u * 2);
    EXPECT_EQ(gl.count("glCreateProgram"), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A small pan keeps them too; a zoom step computes them again.
    const veldkit::HeatMapLayer* layer = f.controller().findOverlay(id)->layer;
    // Later steps compare with this count rather than with a fixed number, so only computations
    // made after this point matter.
    const uint64_t computed = layer->getWeightComputations();
    mapengine::CameraUpdate pan;
    pan.hasLat = pan.hasLng = true;
    // Both camera moves start from this state, read before the pan. The zoom step changes only the
    // zoom and leaves the panned position as it is.
    const mapengine::CameraState cam = mapengine::getCamera(f.map.id());
    pan.lat = cam.lat + 0.01;
    pan.lng = cam.lng + 0.01;
    mapengine::setCamera(f.map.id(), pan);
    gl.reset();
    work.reset(128, 128);
    f.render();
    EXPECT_EQ(layer->getWeightComputations(), computed);
    // No bytes are uploaded for the pan, so the kept weights are moved without new vertex or
    // texture data.
    EXPECT_EQ(work.bytesUploaded, 0u);
    EXPECT_EQ(work.triangles, 2u);
    mapengine::CameraUpdate zoom;
    zoom.hasZoom = true;
    zoom.zoom = cam.zoom + 0.1;
    mapengine::setCamera(f.map.id(), zoom);
    f.render();
    // Exactly one more: the pan added none, and the zoom change of 0.1 is enough to make the kept
    // weights unusable.
    EXPECT_EQ(layer->getWeightComputations(), computed + 1);

    // Another frame size makes the three targets again, once.
    mapengine::Matrices m;
    // The matrices are read after the zoom step, so the direct calls below draw with the map's
    // current camera and only the frame size is different.
    mapengine::getMatrices(f.map.id(), &m);
    gl.reset();
    work.reset(96, 64);
    // Two frames at the new size tell targets made once from targets made each frame: the count is
    // 3 in the first case and would be 6 in the second.
    for (int i = 0; i < 2; ++i) {
        // Calling the context directly bypasses the engine's own frame, so the map's framebuffer
        // has to be bound here before each call.
        f.map.bind();
        f.context->drawFrame(MAP_DRAW_AFTER_COASTLINE, m.projection, m.view, 96, 64, m.unitsPerPixel);
    }
    EXPECT_EQ(gl.count("glTexImage2D"), 3);
    EXPECT_EQ(gl.liveCount("texture"), textures + 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A new gradient is uploaded again on the next frame.
    auto d2 = vztest::heatData(vztest::cluster(40, 10, 0.05));
    // The update keeps the id, so the same overlay is drawn with the new record and can be removed
    // by that id below.
    f.controller().updateHeatMap(id, d2.get());
    gl.reset();
    f.render();
    EXPECT_EQ(gl.count("glTexImage2D"), 1 + 3) << "the colour table, and the targets back at 128 x 128";

    // Removing the overlay must bring these counts back to the baseline at once, without another
    // frame being drawn. Shaders had already returned to theirs after the first draw.
    f.controller().removeHeatMap(id);
    EXPECT_EQ(gl.liveCount("texture"), textures);
    EXPECT_EQ(gl.liveCount("buffer"), buffers);
    EXPECT_EQ(gl.liveCount("framebuffer"), framebuffers);
    EXPECT_EQ(gl.liveCount("vertexArray"), vaos);
    EXPECT_EQ(gl.liveCount("program"), programs);
}

// The picture holds, for each point, what its disc's 20-triangle fan interpolates: the
// normalised intensity times one minus the distance from the centre measured against the
// apothem of the outline, in the sector the place lies in; discs add up and saturate.
TEST(HeatLayerPicture, DiscsFollowTheTwentySidedFalloffFlatAndTilted) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr int kSize = 160;
    struct Case {
        double tilt;
        int radius;
        bool points;  // drawn as sprites (else as quads: too large for the GL's sprites)
        int scale;    // screen pixels a texel: a rim of radius / 2 pixels spans two texels or more
    };
    // The rim is half the radius. Radius 16 gives 8 pixels, or two texels at scale 4. Radius 15
    // gives 7.5 pixels, only 1.9 texels at scale 4, so scale 2 is expected. Radius 6 gives 3
    // pixels, 1.5 texels at scale 2, so it needs scale 1. Larger radii stay at 4.
    const Case cases[] = {{0, 60, true, 4}, {50, 60, true, 4}, {0, 1200, false, 4},
                          {0, 6, true, 1}, {0, 12, true, 2}, {50, 15, true, 2}, {0, 16, true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tilt);
        SCOPED_TRACE(c.radius);
        HeatMapFixture f(kSize, kSize, 40, 10, 8);
        if (c.tilt > 0) {
            mapengine::CameraUpdate u;
            u.hasTilt = u.hasRotate = true;
            u.tilt = c.tilt;
            u.rotate = 25;
            mapengine::setCamera(f.map.id(), u);
        }
        // Apart, overlapping, and stacked past saturation.
        const double spread = c.radius / 60.0;
        const std::vector<vztest::HeatPoint> pts = {{40.0, 10.0, 10},
                                                    {40 + 0.05 * spread, 10 - 0.1 * spread, 5},
                                                    {40 - 0.05 * spread, 10 + 0.05 * spread, 2.5},
                                                    {40 - 0.045 * spread, 10 + 0.06 * spread, 7},
                                                    {40 + 0.08 * spread, 10 + 0.09 * spread, 10},
                                                    {40 + 0.08 * spread, 10 + 0.09 * spread, 10},
                                                    {40 + 0.08 * spread, 10 + 0.09 * spread, 10}};
        auto d = vztest::heatData(pts);
        d->radius = c.radius;
        const int64_t id = f.controller().addHeatMap(d.get(), nullptr);
        veldkit::HeatMapLayer* layer = f.controller().findOverlay(id)->layer;
        // This has to be set before the frame is drawn, because the layer otherwise releases the
        // picture once it has been blurred and there would be no texture left to read.
        layer->keepPictureForReading(true);
        ASSERT_TRUE(f.render().drawn);
        ASSERT_NE(layer->getPictureTexture(), 0u);
        EXPECT_EQ(layer->drewPoints(), c.points);
        EXPECT_EQ(layer->getTargetScale(), c.scale);

        // The picture covers the screen and a margin round it, at a coarser resolution; each
        // texel holds the falloff at its centre. The texels whose centres lie on the screen are
        // compared.
        const int m = layer->getTargetMargin();
        const int pw = layer->getTargetWidth(), ph = layer->getTargetHeight();
        // Screen pixels per texel are worked out from the real target size and not taken from the
        // scale, because the size with its margins need not divide evenly by it.
        const double spanX = double(kSize + 2 * m) / pw, spanY = double(kSize + 2 * m) / ph;
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               layer->getPictureTexture(), 0);
        // Rows of four-byte pixels always fit GL's default pack alignment of 4, so the buffer has
        // no padding between rows and can be indexed by width alone.
        std::vector<uint8_t> picture(size_t(pw) * ph * 4);
        glReadPixels(0, 0, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        // Deleting the framebuffer leaves the attached texture alone, which still belongs to the
        // layer.
        glDeleteFramebuffers(1, &fb);
        const veldkit::vec2 anchor = layer->getTargetCenter();
        const mapengine::CameraState centre = mapengine::getCamera(f.map.id());

        // Half the radius in pixels, turned into world units at the current zoom. The round trip
        // through float gives the reference single precision before the cosine is applied.
        const double rim = double(float(centre.unitsPerPixel * c.radius * 0.5f));
        // The distance from the centre to the middle of a side. For 20 sides it is cos(9 degrees),
        // about 0.988 of the rim, so the falloff reaches zero slightly inside the rim along those
        // directions.
        const double apothem = rim * std::cos(kPi / 20);
        int worst = 0, lit = 0, compared = 0;
        for (int j = 0; j < ph; ++j)
            for (int i = 0; i < pw; ++i) {
                // Adding a half goes to the texel's centre, and the margin shifts it into screen
                // coordinates. GL returns the bottom row first while screen y runs downward, so j
                // = 0 maps to the largest y.
                const double x = (i + 0.5) * spanX - m, y = kSize + m - (j + 0.5) * spanY;
                if (x < 0 || y < 0 || x >= kSize || y >= kSize) continue;
                ++compared;
                // The targets' camera sits at the layer's anchor, within a pixel of the map's centre.
                MapVector2d w = mapengine::screenToWorld(f.map.id(), x, y);
                // Moves the point from the map camera's frame into that of the targets. Leaving
                // this out would shift the expected picture by up to a pixel against the real one.
                w.x += anchor.x - centre.centerX;
                w.y += anchor.y - centre.centerY;
                double sum = 0;
                for (const vztest::HeatPoint& p : pts) {
                    const veldkit::vec2 at = veldkit::latLngToWorld(p.lat, p.lng);
                    const double dx = w.x - at.x, dy = w.y - at.y;
                    double toward = 0;
                    // Projects the offset on the outward normal of each of the 20 sides. The
                    // largest projection belongs to the sector the point lies in, and it equals
                    // the apothem exactly on that side, so the share there is 0.
                    for (int k = 0; k < 20; ++k) {
                        const double a = (k + 0.5) * 2 * kPi / 20;
                        toward = std::max(toward, dx * std::cos(a) + dy * std::sin(a));
                    }
                    const double share = 1 - toward / apothem;
                    // Each disc is rounded to a whole level before it is added, as blending into
                    // an 8-bit target does. At its centre, intensity 2.5 gives 63.75, stored as
                    // 64. Rounding only the final sum could drift by several levels where discs
                    // overlap.
                    if (share > 0) sum += std::round(255 * std::min(1.0, p.intensity / 10) * share);
                }
                // Three stacked points of intensity 10 sum to 765 at their centre, which the
                // target can only hold as 255.
                const int expected = int(std::min(255.0, sum));
                const int got = picture[(size_t(j) * pw + i) * 4];
                worst = std::max(worst, std::abs(got - expected));
                lit += got > 0;
            }
        // One level of difference is allowed at the worst texel, so a single misplaced disc
        // anywhere on the screen fails the test.
        EXPECT_LE(worst, 1);
        // A texel stands for spanX x spanY screen pixels; five distinct discs, lit over much of
        // their area (all but the faint rim, and foreshortened when tilted).
        const double discs = 5 * kPi * (c.radius / 2.0) * (c.radius / 2.0);
        // Guards against a comparison of black with black. Radius 6 gives about 141 square pixels
        // of disc and so asks for 28 lit; radius 60 would ask for 2827 and is capped at 2000,
        // since large discs run off the screen.
        EXPECT_GT(lit * spanX * spanY, std::min(2000.0, 0.2 * discs)) << compared << " texels compared";
    }
}

TEST(HeatLayerGL, MapFramebufferAndViewportAreRestored) {
    HeatMapFixture f(160, 120, 40, 10, 8);
    auto d = vztest::heatData(vztest::cluster(40, 10, 0.05));
    f.controller().addHeatMap(d.get(), nullptr);
    const GLuint mapFbo = mapengine::getMapFramebuffer(f.map.id());
    // A map framebuffer of 0 would be the default one, and then the check below could not tell a
    // restored binding from one merely reset to 0.
    ASSERT_NE(mapFbo, 0u);
    f.render();
    f.map.bind();
    // Draw the layer through the context directly, as the engine would in phase 8.
    mapengine::Matrices m;
    mapengine::getMatrices(f.map.id(), &m);
    ASSERT_TRUE(
        f.context->drawFrame(MAP_DRAW_AFTER_COASTLINE, m.projection, m.view, 160, 120, m.unitsPerPixel));
    GLint fb = 0, vp[4] = {};
    // The state is read straight after the layer's draw, before any other call could rebind the
    // framebuffer or set the viewport.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(GLuint(fb), mapFbo);
    EXPECT_EQ(vp[2], 160);
    EXPECT_EQ(vp[3], 120);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST(HeatLayerGL, MatrixWithoutInverseSkipsTheFrame) {
    HeatMapFixture f(128, 128, 40, 10, 8);
    auto d = vztest::heatData(vztest::cluster(40, 10, 0.05));
    f.controller().addHeatMap(d.get(), nullptr);
    // One good frame first, so the layer's GL objects exist and what follows tests the skipping of
    // a frame and not the first set-up.
    f.render();
    mapengine::Matrices m;
    mapengine::getMatrices(f.map.id(), &m);
    // An all-zero projection has determinant 0 and therefore no inverse. The view matrix further
    // down fails for the same reason, through the zero in its diagonal.
    const float zero[16] = {};
    vztest::glCounter().reset();
    f.map.bind();
    EXPECT_FALSE(f.context->drawFrame(MAP_DRAW_AFTER_COASTLINE, zero, m.view, 128, 128, m.unitsPerPixel));
    EXPECT_EQ(vztest::glCounter().count("glDrawElements"), 0);
    const double flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};  // squashes z
    EXPECT_FALSE(
        f.context->drawFrame(MAP_DRAW_AFTER_COASTLINE, m.projection, flat, 128, 128, m.unitsPerPixel));
    EXPECT_EQ(vztest::glCounter().count("glDrawElements"), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The next good frame draws again.
    EXPECT_TRUE(f.render().drawn);
}

TEST(HeatLayerBlur, RadiiBeyondTheShaderRangeDrawSafely) {
    // Covers a negative radius, zero, an ordinary one and two very large ones. Each has to draw
    // without a GL error and keep its kernel within the manager's limit.
    for (int radius : {-500, 0, 20, 4000, 50000}) {
        HeatMapFixture f(128, 128, 40, 10, 8);
        auto d = vztest::heatData(vztest::cluster(40, 10, 0.02));
        d->radius = radius;
        // The first overlay in a new context gets 100000 times the context's seed plus 1, so seed
        // 3 gives 300001. The cast comes before the multiplication because a 32-bit int would
        // overflow for seeds above 21474.
        ASSERT_EQ(f.controller().addHeatMap(d.get(), nullptr),
                  100000 * int64_t(f.context->getContextSeed()) + 1);
        EXPECT_TRUE(f.render().drawn) << radius;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << radius;
        const int64_t id = 100000 * int64_t(f.context->getContextSeed()) + 1;
        ASSERT_NE(f.controller().findOverlay(id), nullptr);
        const veldkit::HeatMapLayer* layer = f.controller().findOverlay(id)->layer;
        // The radius of -500 is the case that matters here: the manager must have turned it into
        // something not below zero.
        EXPECT_GE(layer->getManager()->getRadius(), 0);
        EXPECT_LE(layer->getKernel().size(), size_t(veldkit::HeatMapManager::kMaxKernelWeights)) << radius;
        // The shader must have room for the whole kernel up to 64 weights: a kernel of 10 needs a
        // capacity of at least 10, one of 200 at least 64.
        EXPECT_GE(layer->getBlurWeightCapacity(), int(std::min<size_t>(layer->getKernel().size(), 64)));
    }
}

TEST(HeatLayerListener, ReportsOnceAfterPrepareAndAgainAfterUpdate) {
    HeatMapFixture f(128, 128, 40, 10, 8);
    // This test makes the layer itself and hands it to the context directly, so it also has to
    // remove and delete it at the end.
    auto* layer = new veldkit::HeatMapLayer();
    RecordingListener rec;
    auto d = vztest::heatData(vztest::cluster(40, 10, 0.05));
    layer->prepareLayer(d.get());
    // Set after prepareLayer and before the first frame, so the single report expected below comes
    // from a frame that is drawn later.
    layer->setProgressListener(&rec);
    f.context->addLayer(layer);
    f.render();
    f.render();
    // Two frames have run, and only one call is recorded: the second frame has nothing new to
    // report.
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].layer, layer);
    EXPECT_FLOAT_EQ(rec.calls[0].progress, 1.0f);
    EXPECT_FALSE(rec.calls[0].flag);
    // An update arms the report again, even though the record is the same one. The two frames
    // after it add one call, for a total of two.
    layer->updateLayer(d.get());
    f.render();
    f.render();
    EXPECT_EQ(rec.calls.size(), 2u);
    // A hidden layer still reports, then draws nothing.
    d->visible = false;
    layer->updateLayer(d.get());
    EXPECT_FALSE(f.render().drawn);
    EXPECT_EQ(rec.calls.size(), 3u);
    // The layer has to leave the context before it is deleted, because the context would otherwise
    // still hold a pointer to it.
    f.context->removeLayer(layer);
    delete layer;
}

TEST(HeatLayerDraw, EmptyDataDrawsOnlyTheZeroEntry) {
    HeatMapFixture f(128, 128, 40, 10, 8);
    f.render();
    const std::vector<uint8_t> basemap = f.map.pixels();
    auto d = vztest::heatData({});
    f.controller().addHeatMap(d.get(), nullptr);
    // Having no points is not a reason to skip the layer: the frame counts as drawn, and it leaves
    // the map unchanged only because the gradient's entry for zero is transparent.
    EXPECT_TRUE(f.render().drawn);
    EXPECT_EQ(differingPixels(f.map.pixels(), basemap), 0);
}

TEST(HeatLayerDraw, UpdateWithoutColoursFallsBackToTheDefaultGradient) {
    HeatMapFixture f(128, 128, 40, 10, 8);
    auto d = vztest::heatData(vztest::cluster(40, 10, 0.05));
    const int64_t id = f.controller().addHeatMap(d.get(), nullptr);
    f.render();
    const MapVector2f c = f.screenOf(40, 10);
    ASSERT_TRUE(isRed(f.map.pixel(int(c.x), int(c.y))));

    // The null gradient replaces the fixture's default one, so this record brings points but no
    // colours.
    auto plain = vztest::heatData(vztest::cluster(40, 10, 0.05), 8, nullptr);
    ASSERT_EQ(f.controller().updateHeatMap(id, plain.get()), id);
    f.render();
    EXPECT_FALSE(isRed(f.map.pixel(int(c.x), int(c.y)))) << "the earlier colours are gone";
    const veldkit::Gradient* used = f.controller().findOverlay(id)->layer->getManager()->getGradient();
    // The default gradient is returned to the caller to own, hence the unique_ptr. The one in use
    // stays with the layer's manager and is only looked at.
    std::unique_ptr<veldkit::Gradient> fallback(veldkit::HeatMapManager::createDefaultGradient());
    ASSERT_NE(used, nullptr);
    // The sizes must match before the tables are compared, because the comparison takes its length
    // from the first table and would otherwise read past the end of a smaller second one.
    ASSERT_EQ(used->colorMapSize, fallback->colorMapSize);
    // A table holds size * size entries of four channels each, so a size of 64 means 16384 values.
    EXPECT_TRUE(std::equal(used->colorMap, used->colorMap + 4 * used->colorMapSize * used->colorMapSize,
                           fallback->colorMap));
}

TEST(HeatLayerDraw, OffCentreClusterLandsUnderItsPoints) {
    // A cluster away from the centre and both screen axes: a flipped, mirrored or shifted surface
    // would colour the mirror images of its place instead.
    struct Case {
        double tilt, rotate;
        int x, y;  // screen position of the cluster
    };
    for (const Case& c : {Case{0, 0, 70, 60}, Case{0, 0, 190, 200}, Case{50, 30, 80, 190}}) {
        SCOPED_TRACE(::testing::Message()
                     << "tilt " << c.tilt << " rotate " << c.rotate << " at " << c.x << "," << c.y);
        HeatMapFixture f(256, 256, 40, 10, 8);
        mapengine::CameraUpdate cam;
        cam.hasTilt = cam.hasRotate = true;
        cam.tilt = c.tilt;
        cam.rotate = c.rotate;
        // The camera has to be set before the screen position is turned into a place, since the
        // same pixel shows a different place once the map is tilted or rotated.
        ASSERT_TRUE(mapengine::setCamera(f.map.id(), cam));
        f.render();
        const std::vector<uint8_t> basemap = f.map.pixels();
        // Goes backwards from the wanted pixel to the world point and then to latitude and
        // longitude, so the cluster can be aimed at a chosen spot on the screen under any tilt.
        const MapVector2d w = mapengine::screenToWorld(f.map.id(), c.x, c.y);
        const veldkit::LatLng at = veldkit::CoordinateForMapPoint(veldkit::vec2{w.x, w.y});
        auto d = vztest::heatData(vztest::cluster(at.latitude, at.longitude, 0.03, 60));
        // Smaller discs than the fixture's 30 keep the heat from reaching the mirrored positions,
        // which must show the bare map.
        d->radius = 20;
        f.controller().addHeatMap(d.get(), nullptr);
        ASSERT_TRUE(f.render().drawn);
        const MapVector2f s = f.screenOf(at.latitude, at.longitude);
        // Projects the place forward again. If the round trip missed the pixel by more than one,
        // the colour checks below would say nothing about the layer.
        ASSERT_NEAR(s.x, c.x, 1.0);
        ASSERT_NEAR(s.y, c.y, 1.0);
        const Pixel here = f.map.pixel(c.x, c.y);
        EXPECT_TRUE(isRed(here)) << int(here[0]) << "," << int(here[1]) << "," << int(here[2]);
        const std::vector<uint8_t> now = f.map.pixels();
        // For the cluster at 70, 60 these are 185, 60 and 70, 195 and 185, 195: the places where a
        // picture mirrored across one axis or both would put it.
        for (const auto& m : {std::make_pair(255 - c.x, c.y), std::make_pair(c.x, 255 - c.y),
                              std::make_pair(255 - c.x, 255 - c.y)}) {
            const size_t o = (size_t(m.second) * 256 + size_t(m.first)) * 4;
            EXPECT_TRUE(now[o] == basemap[o] && now[o + 1] == basemap[o + 1] && now[o + 2] == basemap[o + 2])
                << "mirror " << m.first << "," << m.second;
        }
    }
}

TEST(HeatLayerDraw, IntensityLimitsDecideTheTopColour) {
    // Points of intensity 10 against the limits the options give, used as they are or raised to
    // the data's largest intensity.
    struct Case {
        bool flag;
        float minIntensity, maxIntensity;
        bool red;
    };
    // With a limit of 1000 each point counts 0.01, and even all 40 stacked reach only about 0.4,
    // short of red at 0.9. Without the flag the limit of 1 is raised to the data's 10, while 1000
    // stays as it is. In the last case the points sit on the lower limit and add no heat.
    for (const Case& c : {Case{true, 0, 10, true}, Case{true, 0, 1000, false}, Case{false, 0, 1, true},
                          Case{false, 0, 1000, false}, Case{true, 10, 20, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << "flag " << c.flag << " limits " << c.minIntensity << ".." << c.maxIntensity);
        HeatMapFixture f(128, 128, 40, 10, 8);
        auto d = vztest::heatData(vztest::cluster(40, 10, 0.05));
        d->intensityFlag = c.flag;
        d->minIntensity = c.minIntensity;
        d->maxIntensity = c.maxIntensity;
        f.controller().addHeatMap(d.get(), nullptr);
        f.render();
        const MapVector2f s = f.screenOf(40, 10);
        const Pixel p = f.map.pixel(int(s.x), int(s.y));
        EXPECT_EQ(isRed(p), c.red) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
}

TEST(HeatLayerDraw, OpacityScalesTheColourTableAlpha) {
    // An opaque red table: every grid cell, heat or not, is red at the layer's opacity.
    const veldkit::RGBColor red[2] = {veldkit::RGBColor(1, 0, 0, 1), veldkit::RGBColor(1, 0, 0, 1)};
    const float stops[2] = {0, 1};
    for (float opacity : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(::testing::Message() << "opacity " << opacity);
        HeatMapFixture f(64, 64, 40, 10, 8);
        f.render();
        const Pixel before = f.map.pixel(5, 5);
        // With no points each pixel takes the table's entry for zero, so one probe near the corner
        // is enough to read the layer's opacity.
        auto d = vztest::heatData({}, 8, new veldkit::Gradient(red, stops, 2, 16));
        d->opacity = opacity;
        f.controller().addHeatMap(d.get(), nullptr);
        f.render();
        const Pixel p = f.map.pixel(5, 5);
        // Ordinary blending over the map: at opacity 0.5 a red value of 100 becomes 50 + 127.5,
        // about 178. The table's red has no green or blue, so those channels only fade. Two levels
        // are left for rounding.
        EXPECT_NEAR(p[0], before[0] * (1 - opacity) + 255 * opacity, 2);
        EXPECT_NEAR(p[1], before[1] * (1 - opacity), 2);
        EXPECT_NEAR(p[2], before[2] * (1 - opacity), 2);
    }
}

TEST(HeatLayerDraw, ReliefOnlyWithDraw3D) {
    // Under a tilt a raised surface reaches rows above its flat footprint; a flat one ignores maxHeight.
    struct Case {
        bool draw3D;
        float maxHeight;
    };
    // Each call builds its own map and layer and draws a single frame, so the returned pixels
    // depend on nothing but the case.
    auto draw = [](const Case& c) {
        HeatMapFixture f(160, 160, 40, 10, 9);
        mapengine::CameraUpdate tilt;
        tilt.hasTilt = true;
        tilt.tilt = 55;
        mapengine::setCamera(f.map.id(), tilt);
        auto d = vztest::heatData(vztest::cluster(40, 10, 0.06, 80));
        d->draw3D = c.draw3D;
        d->maxHeight = c.maxHeight;
        f.controller().addHeatMap(d.get(), nullptr);
        f.render();
        return f.map.pixels();
    };
    // Returns 160, one past the last row, when no pixel is red enough.
    auto topRedRow = [](const std::vector<uint8_t>& px) {
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x) {
                const size_t o = (size_t(y) * 160 + x) * 4;
                if (px[o] > 150 && px[o + 1] < 90 && px[o + 2] < 90) return y;
            }
        return 160;
    };
    const std::vector<uint8_t> flat = draw({false, 0});
    EXPECT_EQ(draw({false, 80}), flat) << "maxHeight without draw3D changes nothing";
    const int flatTop = topRedRow(flat);
    // The flat surface has to show some red, or the value 160 would make the comparison below pass
    // for a relief that barely appears.
    ASSERT_LT(flatTop, 160);
    // More than 20 rows higher after the only frame drawn, so the full height must be there from
    // the first frame when no animation is asked for.
    EXPECT_LT(topRedRow(draw({true, 80})), flatTop - 20) << "raised at once without animation";
    // The relief grid interpolates between its vertices where the flat pass reads every pixel.
    EXPECT_NEAR(topRedRow(draw({true, 0})), flatTop, 1);
}

namespace {

// Looks at all four channels, alpha included, and returns the single largest difference. A small
// shift over the whole picture therefore passes a limit of 1, where a count of differing pixels
// would not.
int largestChannelGap(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Scattered points over and around a 200 x 160 view at zoom 8, some saturating, most not.
std::vector<vztest::HeatPoint> scattered() {
    std::vector<vztest::HeatPoint> out;
    uint32_t s = 7;
    auto next = [&] {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on each
        // platform.
        s = s * 1664525u + 1013904223u;
        // Keeps the upper 24 bits and divides by 2 to the 24th, which gives a value from 0 up to
        // but not including 1.
        return double(s >> 8) / double(1u << 24);
    };
    // Latitudes lie within 0.8 degrees of 40, longitudes within 1.1 of 10, and intensities run
    // from 1 to just under 10. The braces fix the order of the three draws from left to right;
    // plain function arguments would leave it to the compiler.
    for (int i = 0; i < 300; ++i) out.push_back({40 + (next() - 0.5) * 1.6, 10 + (next() - 0.5) * 2.2, 1 + 9 * next()});
    return out;
}

// Only the two position flags are set, so the map keeps its zoom, tilt and rotation.
void moveTo(int64_t map, double lat, double lng) {
    mapengine::CameraUpdate u;
    u.hasLat = u.hasLng = true;
    u.lat = lat;
    u.lng = lng;
    mapengine::setCamera(map, u);
}

void tiltAndRotate(int64_t map, double tilt, double rotate) {
    mapengine::CameraUpdate u;
    u.hasTilt = u.hasRotate = true;
    u.tilt = tilt;
    u.rotate = rotate;
    mapengine::setCamera(map, u);
}

}  // namespace

// A frame that changes nothing shows exactly the frame before, and what a new heat map at that
// camera shows.
TEST(HeatLayerFrames, StillFrameRepeatsTheLastOneExactly) {
    for (const double tilt : {0.0, 45.0}) {
        SCOPED_TRACE(tilt);
        HeatMapFixture f(200, 160, 40, 10, 8);
        // Must match the call made on the bare map further down, or the count of differing pixels
        // would measure a different camera and not the heat.
        tiltAndRotate(f.map.id(), tilt, tilt > 0 ? 30 : 0);
        auto d = vztest::heatData(scattered());
        const int64_t id = f.controller().addHeatMap(d.get(), nullptr);
        f.render();
        const std::vector<uint8_t> first = f.map.pixels();
        const veldkit::HeatMapLayer* layer = f.controller().findOverlay(id)->layer;
        // Read after the first frame, which has computed the weights once. The still frame must
        // leave the count as it is.
        const uint64_t computed = layer->getWeightComputations();
        vztest::glWork().reset(200, 160);
        f.render();
        EXPECT_EQ(layer->getWeightComputations(), computed);
        EXPECT_EQ(vztest::glWork().bytesUploaded, 0u);
        EXPECT_EQ(differingPixels(f.map.pixels(), first), 0);
        // Two equal frames would prove nothing if the layer drew nothing, so the first frame is
        // also compared with a map without heat at the same camera.
        EXPECT_GT(differingPixels(first, [&] {
                      HeatMapFixture bare(200, 160, 40, 10, 8);
                      tiltAndRotate(bare.map.id(), tilt, tilt > 0 ? 30 : 0);
                      bare.render();
                      return bare.map.pixels();
                  }()),
                  2000)
            << "the heat map is drawn";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Pans within the weights' margin reuse them, shifted; the frame then matches what a new heat map
// at the same camera draws within one level. A pan beyond the margin computes them again.
TEST(HeatLayerFrames, PannedFramesMatchAFreshFrame) {
    struct Case {
        const char* name;
        double tilt, rotate;
        double dLat, dLng;  // one step
        int steps;
        bool reused;
        int radius;  // 30: texels of 4 pixels; 10: of 2; 6: of 1
    };
    // The pans expected to reuse the weights total at most about 0.033 degrees along an axis (four
    // steps of 0.0083). The one expected to compute them again jumps 0.9 degrees at once.
    const Case cases[] = {
        {"flat, east by parts of a pixel", 0, 0, 0.0, 0.0037, 5, true, 30},
        {"flat, north-west", 0, 0, 0.0061, -0.0083, 4, true, 30},
        {"tilted and turned", 50, 30, 0.004, 0.005, 4, true, 30},
        {"flat, past the margin", 0, 0, 0.0, 0.9, 1, false, 30},
        {"flat, north-west, texels of 2 pixels", 0, 0, 0.0061, -0.0083, 4, true, 10},
        {"tilted and turned, texels of 1 pixel", 50, 30, 0.004, 0.005, 4, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeatMapFixture f(200, 160, 40, 10, 8);
        tiltAndRotate(f.map.id(), c.tilt, c.rotate);
        auto d = vztest::heatData(scattered());
        d->radius = c.radius;
        const int64_t id = f.controller().addHeatMap(d.get(), nullptr);
        f.render();
        const veldkit::HeatMapLayer* layer = f.controller().findOverlay(id)->layer;
        const uint64_t computed = layer->getWeightComputations();
        double lat = 40, lng = 10;
        // A frame is drawn after each step, so errors that build up from repeated shifts would
        // show in the final comparison.
        for (int i = 0; i < c.steps; ++i) {
            lat += c.dLat;
            lng += c.dLng;
            moveTo(f.map.id(), lat, lng);
            f.render();
        }
        // Works in both directions: a pan inside the margin must not compute the weights again,
        // and the long one must.
        EXPECT_EQ(layer->getWeightComputations() == computed, c.reused);
        // Flat, the panned frame already is the fresh one; tilted, the frame after the pan rests.
        if (c.tilt > 0) f.render();
        const std::vector<uint8_t> panned = f.map.pixels();

        // Uses the same accumulated doubles the panned map was moved to, so both cameras hold
        // equal positions and rounding in the steps can't set them apart.
        HeatMapFixture g(200, 160, lat, lng, 8);
        tiltAndRotate(g.map.id(), c.tilt, c.rotate);
        auto d2 = vztest::heatData(scattered());
        d2->radius = c.radius;
        g.controller().addHeatMap(d2.get(), nullptr);
        g.render();
        EXPECT_LE(largestChannelGap(panned, g.map.pixels()), 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

namespace {

// Returns the largest red value in the texture, from 0 to 255. The width and height must be the
// texture's own. Deleting the bound framebuffer leaves the default one bound, and the texture
// itself is untouched.
int texturePeak(GLuint texture, int width, int height) {
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> px(size_t(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glDeleteFramebuffers(1, &fb);
    int peak = 0;
    for (size_t i = 0; i < px.size(); i += 4) peak = std::max(peak, int(px[i]));
    return peak;
}

}  // namespace

// What the docs say takes the top colour: a lone point whose weight is "maxIntensity" puts 1 at
// its disc's centre, and the blur spreads it, so its peak is only a share of the gradient.
TEST(HeatLayerIntensity, LonePointAtTheLimitPeaksAtADocumentedShare) {
    struct Case {
        int radius;
        double low, high;  // share of the gradient at the peak, as docs/heatmap.md gives it
    };
    // The share rises with the radius because a wide disc keeps more of its peak through the blur
    // than a narrow one.
    const Case cases[] = {{10, 0.08, 0.11}, {20, 0.26, 0.30}, {40, 0.48, 0.52}, {80, 0.64, 0.69}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        HeatMapFixture f(400, 400, 40, 10, 8);
        auto d = vztest::heatData({{40, 10, 10}});
        d->radius = c.radius;
        const int64_t id = f.controller().addHeatMap(d.get(), nullptr);
        f.render();
        const veldkit::HeatMapLayer* layer = f.controller().findOverlay(id)->layer;
        // Reads the blurred weights and not the screen, so the gradient has no part in the result.
        // A peak of 128 is a share of 0.502, inside the range for radius 40.
        const double share =
            texturePeak(layer->getWeightsTexture(), layer->getTargetWidth(), layer->getTargetHeight()) / 255.0;
        std::printf("radius %d: lone point at maxIntensity peaks at %.3f\n", c.radius, share);
        EXPECT_GE(share, c.low);
        EXPECT_LE(share, c.high);
    }
}

// autoIntensity: the densest spot in view takes the top colour, whatever the limits say, and a
// pan inside the weights' margin keeps the scale (no flicker).
TEST(HeatLayerIntensity, AutoIntensityGivesTheDensestSpotTheTopColour) {
    struct Case {
        const char* name;
        std::vector<vztest::HeatPoint> points;
    };
    const Case cases[] = {
        {"one faint point", {{40, 10, 3}}},
        {"a saturating cluster and a faint point", [] {
             auto pts = vztest::cluster(40, 10, 0.05, 40, 10);
             pts.push_back({40.2, 10.2, 1});
             return pts;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto redCount = [](const std::vector<uint8_t>& px) {
            int n = 0;
            for (size_t i = 0; i + 3 < px.size(); i += 4) n += px[i] > 200 && px[i + 1] < 70 && px[i + 2] < 70;
            return n;
        };
        // The same points without autoIntensity, kept as the reference for how much red the fixed
        // limits give.
        HeatMapFixture plain(200, 200, 40, 10, 8);
        auto d0 = vztest::heatData(c.points);
        plain.controller().addHeatMap(d0.get(), nullptr);
        plain.render();

        HeatMapFixture f(200, 200, 40, 10, 8);
        auto d = vztest::heatData(c.points);
        d->autoIntensity = true;
        const int64_t id = f.controller().addHeatMap(d.get(), nullptr);
        f.render();
        const veldkit::HeatMapLayer* layer = f.controller().findOverlay(id)->layer;
        const int peak = texturePeak(layer->getWeightsTexture(), layer->getTargetWidth(), layer->getTargetHeight());
        EXPECT_GE(peak, 40) << "the picture is scaled into the targets' range";
        EXPECT_LT(peak, 255) << "and not clamped at the top";
        // The gain is what stretches the stored peak to the top of the table: a peak of 100 needs
        // a gain of at least 2.549. The 0.1 below 255 allows for float rounding.
        EXPECT_GE(peak * layer->getAutoColourGain(), 254.9f) << "its peak takes the top colour";
        const std::vector<uint8_t> autoPixels = f.map.pixels();
        const int red = redCount(autoPixels);
        EXPECT_GT(red, 0) << "the densest spot is red";
        const int plainRed = redCount(plain.map.pixels());
        // Without automatic scaling the faint point shows no red, so any red will do. The cluster
        // saturates and shows a broad red area, which has to become smaller once only its densest
        // spot takes the top colour.
        if (plainRed == 0)
            EXPECT_GT(red, 0);
        else
            EXPECT_LT(red, plainRed) << "a saturated plateau shrinks to the densest spot";

        const float scale = layer->getAutoColourGain();
        const uint64_t computed = layer->getWeightComputations();
        // A pan this small stays inside the weights' margin, so the camera moves while the scale
        // must not.
        moveTo(f.map.id(), 40.001, 10.002);
        f.render();
        f.render();
        EXPECT_EQ(layer->getWeightComputations(), computed);
        // Exact equality is right for these floats, because the value is kept and not worked out
        // again.
        EXPECT_EQ(layer->getAutoColourGain(), scale);
        // The red area may change slightly as it moves over the pixel grid: 200 red pixels allow a
        // difference of 24, and the extra 4 covers very small counts.
        EXPECT_NEAR(redCount(f.map.pixels()), red, red / 10 + 4);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}
