// The scatter layer drawing its four styles with real GL into the engine's map framebuffer,
// checked by pixels and by what it asks of GL.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "scatter_fixture.h"
#include "support/gl_counter.h"

using veldkit::RGBColor;
using vztest::Pixel;
using vztest::ScatterFixture;

namespace {

// Sends scatter records through the controller into a rendered frame and compares the pixels with
// blends worked out by hand from colour, opacity and this grey, the fixture's background. Sizes
// are checked by counting changed pixels, and economy by counting GL calls after a reset. Most
// tests follow one order: build a record, add it, render, read. One calls drawFrame itself to
// choose the framebuffer, and one drives a layer without a controller to hand it a bad matrix.
constexpr int kBg = 0x30;

// Compares red, green and blue and leaves alpha out. The tolerance takes up rounding in the blend.
bool near(const Pixel& p, int r, int g, int b, int tolerance = 3) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
           std::abs(p[2] - b) <= tolerance;
}

std::string str(const Pixel& p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// Types 0, 1 and 2 are red, green and blue. Types from 3 on have no colour, which one test relies
// on.
std::unique_ptr<veldkit::ScatterPlotData> dotData(const std::vector<vztest::ScatterPoint>& pts) {
    auto d = vztest::scatterData(veldkit::kScatterPlotType_Dot, pts);
    d->colors = {RGBColor(1, 0, 0, 1), RGBColor(0, 1, 0, 1), RGBColor(0, 0, 1, 1)};
    d->radius = 10;
    return d;
}

// The images are 32 x 32 whatever size is passed; size sets only how large the mark is shown.
std::unique_ptr<veldkit::ScatterPlotData> bitmapData(const std::vector<vztest::ScatterPoint>& pts,
                                                     int size = 32) {
    auto d = vztest::scatterData(veldkit::kScatterPlotType_Bitmap, pts);
    d->bitmaps = {vztest::solidBitmap(32, 32, 255, 0, 0), vztest::solidBitmap(32, 32, 0, 255, 0),
                  vztest::solidBitmap(32, 32, 0, 0, 255)};
    d->bitmapWidth = size;
    d->bitmapHeight = size;
    return d;
}

}  // namespace

TEST(ScatterLayerDot, ColourOfItsTypeAtFiveSixthsOfTheOpacity) {
    struct Case {
        int type;
        float opacity;
        int r, g, b;
    };
    // At opacity 1 the dot covers with 5/6, so red gives about 255 * 0.833 + 48 * 0.167 = 220 and
    // the other channels 8. At 0.6 the share is one half: green about 152, the others 24.
    const Case cases[] = {{0, 1.0f, 255, 0, 0}, {2, 1.0f, 0, 0, 255}, {1, 0.6f, 0, 255, 0}};
    for (const Case& c : cases) {
        ScatterFixture f(128, 128, 30, 20, 6);
        auto d = dotData({{30, 20, c.type, 1}});
        d->opacity = c.opacity;
        // A refused add returns -1, and the pixel checks would then say nothing about the dot.
        ASSERT_GT(f.controller().addScatter(d.get(), nullptr), 0);
        EXPECT_TRUE(f.render().drawn);
        const float a = c.opacity * 5.0f / 6.0f;
        const Pixel p = f.pixelAt(30, 20);
        EXPECT_TRUE(near(p, int(std::lround(c.r * a + kBg * (1 - a))),
                         int(std::lround(c.g * a + kBg * (1 - a))),
                         int(std::lround(c.b * a + kBg * (1 - a)))))
            << "type " << c.type << " opacity " << c.opacity << ": " << str(p);
        // Radius 10 px: about pi * 100 pixels, nothing far off.
        const int covered = f.changedAround(30, 20, 20);
        EXPECT_GT(covered, 250);
        EXPECT_LT(covered, 380);
    }
}

TEST(ScatterLayerDot, TypesWithoutAColourDrawNothing) {
    ScatterFixture f(128, 128, 30, 20, 6);
    // Types 5 (no colour given), 40 and -3 (outside the 32 entries): nothing, and no GL error.
    auto d = dotData({{30, 20, 5, 1}, {30.5, 20.5, 40, 1}, {29.5, 19.5, -3, 1}});
    f.controller().addScatter(d.get(), nullptr);
    f.render();
    // A half-side of 60 takes in nearly the whole 128-pixel map, so a mark drawn at a wrong place
    // is found too.
    EXPECT_EQ(f.changedAround(30, 20, 60), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(ScatterLayerDot, RaisedDotsKeepTheirPixelSize) {
    // The raised form offsets by 2 r / W in clip space: done in integers it would be 0.
    ScatterFixture f(128, 128, 30, 20, 6);
    auto d = dotData({{30, 20, 0, 1}});
    // With r = 10 and W = 128 the offset is 20 / 128, about 0.156. Integer division would make it
    // 0 and leave the dot without any area.
    d->draw3D = true;
    f.controller().addScatter(d.get(), nullptr);
    f.render();
    const int covered = f.changedAround(30, 20, 20);
    EXPECT_GT(covered, 250);
    EXPECT_LT(covered, 380);
}

TEST(ScatterLayerDot, PulseGrowsFadesAndKeepsFramesComing) {
    ScatterFixture f(200, 200, 30, 20, 6);
    auto d = dotData({{30, 20, 0, 1}});
    d->animate = true;
    d->radius = 10;
    f.controller().addScatter(d.get(), nullptr);
    EXPECT_TRUE(f.controller().isNeedAnimate());
    std::vector<int> covered;
    // Runs one whole pulse. Entry i of the list belongs to frame i + 1, so covered[39] is frame
    // 40.
    for (int i = 0; i < 60; ++i) {
        const mapengine::FrameResult r = f.render();
        EXPECT_TRUE(r.needsDisplay) << "frame " << i;
        covered.push_back(f.changedAround(30, 20, 99));
    }
    // Frame 1 at 1.1 r, growing to 5 r at frame 40; the last nine frames are fully faded;
    // frame 60 shows the plain dot.
    EXPECT_GT(covered[39], covered[0] * 10);
    // The area may stand still between two frames but not shrink while the dot grows. From 1.1 r
    // to 5 r it grows about twentyfold, well over the factor of 10 asked for above.
    for (int i = 1; i < 40; ++i) EXPECT_GE(covered[i], covered[i - 1]) << i;
    for (int i = 50; i < 59; ++i) EXPECT_EQ(covered[i], 0) << "faded at frame " << i + 1;
    EXPECT_GT(covered[59], 50);
    // The plain dot has radius r against 1.1 r in the first frame, so it must cover less.
    EXPECT_LT(covered[59], covered[0]);
}

TEST(ScatterLayerBitmap, TypeTwoShowsTheThirdImage) {
    ScatterFixture f(128, 128, 30, 20, 6);
    // The types are out of order and one has no image, so the pixels show whether the type picks
    // the image, rather than the position in the list.
    auto d = bitmapData({{30, 20, 2, 1}, {30, 21, 0, 1}, {29, 19, 7, 1}});
    f.controller().addScatter(d.get(), nullptr);
    EXPECT_TRUE(d->bitmaps.empty()) << "the layer took the bitmaps";
    EXPECT_TRUE(f.render().drawn);
    EXPECT_TRUE(near(f.pixelAt(30, 20), 0, 0, 255)) << str(f.pixelAt(30, 20));
    EXPECT_TRUE(near(f.pixelAt(30, 21), 255, 0, 0)) << str(f.pixelAt(30, 21));
    // 32 x 32 pixels each; type 7 has no image and is left out.
    EXPECT_EQ(f.changedAround(30, 20, 63), 2 * 32 * 32);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(ScatterLayerBitmap, ImagesOfOtherSizesFillTheirMark) {
    // A 16 x 16 image shown 64 x 64: uploaded at its own size, stretched over the mark.
    ScatterFixture f(200, 200, 30, 20, 6);
    auto d = vztest::scatterData(veldkit::kScatterPlotType_Bitmap, {{30, 20, 0, 1}, {30, 21.5, 1, 1}});
    // The second image is not square, so its width and height are stretched by different factors.
    d->bitmaps = {vztest::solidBitmap(16, 16, 255, 255, 0), vztest::solidBitmap(48, 40, 0, 255, 255)};
    d->bitmapWidth = 64;
    d->bitmapHeight = 64;
    f.controller().addScatter(d.get(), nullptr);
    f.render();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const MapVector2f c = f.screenOf(30, 20);
    // The mark reaches 32 pixels from its centre. Samples at 30 lie just inside the corners and
    // edges, where an image drawn at its own 16 x 16 would leave background.
    for (int dx : {-30, 0, 30})
        for (int dy : {-30, 0, 30}) {
            const Pixel p = f.map.pixel(int(c.x) + dx, int(c.y) + dy);
            EXPECT_TRUE(near(p, 255, 255, 0)) << dx << "," << dy << ": " << str(p);
        }
    EXPECT_TRUE(near(f.pixelAt(30, 21.5), 0, 255, 255));
}

TEST(ScatterLayerBitmap, TypesNamingOneImageShareItsLayer) {
    // Types 0 and 2 name one image, type 1 another; type 3 an image too large to upload.
    ScatterFixture f(200, 200, 30, 20, 6);
    auto d = vztest::scatterData(veldkit::kScatterPlotType_Bitmap,
                                 {{30, 20, 0, 1}, {30, 21.5, 1, 1}, {30, 18.5, 2, 1}, {31.5, 20, 3, 1}});
    // The same pointer goes into two entries below. Two separate images with equal pixels would
    // not show that the layer is shared.
    const auto red = vztest::solidBitmap(16, 16, 255, 0, 0);
    d->bitmaps = {red, vztest::solidBitmap(8, 8, 0, 255, 0), red, vztest::solidBitmap(1025, 1, 0, 0, 255)};
    d->bitmapWidth = d->bitmapHeight = 24;
    f.controller().addScatter(d.get(), nullptr);
    vztest::GLCounter& gl = vztest::glCounter();
    // Reset after the add and before the first frame, so that the count covers the uploads made
    // while drawing.
    gl.reset();
    f.render();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Red fills its layer; green and the cleared layer are cleared first: 2 + 2 uploads, not 3 + 2.
    EXPECT_EQ(gl.count("glTexSubImage3D"), 4);
    EXPECT_TRUE(near(f.pixelAt(30, 20), 255, 0, 0)) << str(f.pixelAt(30, 20));
    EXPECT_TRUE(near(f.pixelAt(30, 18.5), 255, 0, 0)) << str(f.pixelAt(30, 18.5));
    EXPECT_TRUE(near(f.pixelAt(30, 21.5), 0, 255, 0)) << str(f.pixelAt(30, 21.5));
    EXPECT_TRUE(near(f.pixelAt(31.5, 20), kBg, kBg, kBg))
        << "the skipped image draws nothing: " << str(f.pixelAt(31.5, 20));
}

TEST(ScatterLayerBitmap, OpacityScalesPremultipliedColours) {
    ScatterFixture f(128, 128, 30, 20, 6);
    auto d = bitmapData({{30, 20, 0, 1}});
    // Expected is 128 + 24 = 152 in red and 24 in the other channels. If only alpha were scaled,
    // red would come out as 255 + 24, cut off at 255.
    d->opacity = 0.5f;
    f.controller().addScatter(d.get(), nullptr);
    f.render();
    // Half the red over half the background, not full red over half of it.
    EXPECT_TRUE(near(f.pixelAt(30, 20), 128 + kBg / 2, kBg / 2, kBg / 2, 4)) << str(f.pixelAt(30, 20));
}

TEST(ScatterLayerBitmap, ReplacedBitmapsAndAChangedStyleDrawAnew) {
    ScatterFixture f(128, 128, 30, 20, 6);
    auto d = bitmapData({{30, 20, 0, 1}});
    const int64_t id = f.controller().addScatter(d.get(), nullptr);
    f.render();
    // Stops here if the first picture is wrong, since the later colours prove a change only if red
    // was there before.
    ASSERT_TRUE(near(f.pixelAt(30, 20), 255, 0, 0));

    auto green = vztest::scatterData(veldkit::kScatterPlotType_Bitmap, {{30, 20, 0, 1}});
    // One 8 x 8 image takes the place of three of 32 x 32, so the layer has to follow both the new
    // size and the new count.
    green->bitmaps = {vztest::solidBitmap(8, 8, 0, 255, 0)};
    green->bitmapWidth = green->bitmapHeight = 32;
    EXPECT_EQ(f.controller().updateScatter(id, green.get()), id);
    f.render();
    EXPECT_TRUE(near(f.pixelAt(30, 20), 0, 255, 0)) << "new bitmaps: " << str(f.pixelAt(30, 20));

    // Bitmaps to dots: the dot program is built for the new style.
    auto dots = dotData({{30, 20, 2, 1}});
    // The same identifier and layer go on with another style. Type 2 now picks blue from the dot
    // colours instead of an image.
    f.controller().updateScatter(id, dots.get());
    f.render();
    const float a = 5.0f / 6.0f;
    EXPECT_TRUE(near(f.pixelAt(30, 20), int(kBg * (1 - a)), int(kBg * (1 - a)),
                     int(std::lround(255 * a + kBg * (1 - a)))))
        << "now a blue dot: " << str(f.pixelAt(30, 20));
    // A leftover 32 x 32 bitmap would change 1024 pixels, while a dot of radius 10 covers about
    // 314.
    EXPECT_LT(f.changedAround(30, 20, 30), 380) << "and no bitmap beside it";
}

TEST(ScatterLayerCircle, HighestIntensityIsLargerAndOutlinedInLight) {
    ScatterFixture f(200, 200, 30, 20, 6);
    // Defaults: radii 0..30 px over intensities 0..2000, a 4 px outline of white at alpha 15.
    auto d =
        vztest::scatterData(veldkit::kScatterPlotType_Circle, {{30, 19.12, 0, 2000}, {30, 20.88, 0, 400}});
    f.controller().addScatter(d.get(), nullptr);
    EXPECT_TRUE(f.render().drawn);
    const int large = f.changedAround(30, 19.12, 40), small = f.changedAround(30, 20.88, 40);
    EXPECT_GT(large, small * 3) << large << " vs " << small;
    // pi * 32^2 (radius plus half the outline) for the largest.
    EXPECT_GT(large, 2900);
    // The formula gives about 3217 pixels. The bounds leave roughly a tenth on either side for the
    // edge.
    EXPECT_LT(large, 3500);

    const MapVector2f c = f.screenOf(30, 19.12);
    // Inside: the default class colour; just beyond the fill: the faint light outline.
    const Pixel fill = f.map.pixel(int(c.x), int(c.y));
    // Made unsigned before the shifts, so that a set top bit does not spread into the alpha taken
    // from the upper byte.
    const uint32_t colour = uint32_t(veldkit::ScatterPlotManager::kDefaultCircleColor);
    const float a = float(colour >> 24) / 255.0f;
    EXPECT_TRUE(near(fill, int(std::lround(((colour >> 16) & 0xFF) * a + kBg * (1 - a))),
                     int(std::lround(((colour >> 8) & 0xFF) * a + kBg * (1 - a))),
                     int(std::lround((colour & 0xFF) * a + kBg * (1 - a)))))
        << str(fill);
    // The fill ends at 30 pixels and the outline reaches to 32. At 31 there is only outline over
    // the background, with no fill beneath it.
    const Pixel rim = f.map.pixel(int(std::lround(c.x)) + 31, int(std::lround(c.y)));
    // 48 + 207 * 15 / 255 gives 60. With a tolerance of 2, the bare background of 48 does not pass
    // for an outline.
    const int light = kBg + int(std::lround((255 - kBg) * 15 / 255.0));
    EXPECT_TRUE(near(rim, light, light, light, 2)) << str(rim);
}

TEST(ScatterLayerHeat, ColoursAClusterWithTheDefaultGradient) {
    ScatterFixture f(128, 128, 30, 20, 6);
    std::vector<vztest::ScatterPoint> pts;
    // A grid of 6 latitudes by 5 longitudes, 0.02 degrees apart. Its middle is 30.05, 20.04, where
    // the pixel is read below.
    for (int i = 0; i < 30; ++i) pts.push_back({30 + 0.02 * (i % 6), 20 + 0.02 * (i / 6), 0, 100});
    auto d = vztest::scatterData(veldkit::kScatterPlotType_Heat, pts);
    // The expected colours hold only for a record that brings no gradient of its own.
    ASSERT_EQ(d->gradient, nullptr);
    f.controller().addScatter(d.get(), nullptr);
    EXPECT_TRUE(f.render().drawn);
    // The summed diamonds saturate: the top of the default gradient (92, 34, 18) at alpha 0.4.
    const Pixel p = f.pixelAt(30.05, 20.04);
    // Worked out, this is about 66, 42 and 36.
    EXPECT_TRUE(near(p, int(std::lround(92 * 0.4 + kBg * 0.6)), int(std::lround(34 * 0.4 + kBg * 0.6)),
                     int(std::lround(18 * 0.4 + kBg * 0.6)), 4))
        << str(p);
    EXPECT_EQ(f.changedAround(35, 30, 10), 0) << "far from the points the basemap shows";
}

TEST(ScatterLayerHeat, StillFramesDrawOnlyTheSurfaceFromTheKeptIntensities) {
    ScatterFixture f(128, 128, 30, 20, 6);
    auto d = vztest::scatterData(veldkit::kScatterPlotType_Heat, {{30, 20, 0, 100}, {30.1, 20.1, 0, 50}});
    f.controller().addScatter(d.get(), nullptr);
    f.render();
    // The picture is kept before the counted frames, to show that the saved work does not change
    // it.
    const std::vector<uint8_t> first = f.map.pixels();
    vztest::GLCounter& gl = vztest::glCounter();
    // The first frame allocates and uploads, so counting starts after it.
    gl.reset();
    for (int i = 0; i < 3; ++i) f.render();
    EXPECT_EQ(gl.count("glTexImage2D"), 0) << "no texture is allocated again";
    EXPECT_EQ(gl.count("glBufferData"), 0) << "nothing uploaded";
    EXPECT_EQ(gl.count("glClear"), 0) << "the intensity target is not summed again";
    EXPECT_EQ(gl.count("glDrawArrays"), 3) << "the surface's quad alone";
    EXPECT_EQ(gl.count("glDrawElementsInstanced"), 0);
    EXPECT_EQ(f.map.pixels(), first) << "the same picture";
    // A pan sums the diamonds again: one upload (the index list is kept), the quads, the surface.
    mapengine::CameraUpdate cam;
    cam.hasLng = true;
    // A small move east keeps both points in view but makes the kept intensities stale.
    cam.lng = mapengine::getCamera(f.map.id()).lng + 0.01;
    mapengine::setCamera(f.map.id(), cam);
    gl.reset();
    // The triangle counter is separate from the call counter and has to be reset as well.
    vztest::glWork().reset(128, 128);
    f.render();
    EXPECT_EQ(gl.count("glBufferData"), 1);
    EXPECT_EQ(gl.count("glDrawElements"), 1);
    EXPECT_EQ(gl.count("glDrawArrays"), 1);
    // Two points with two triangles each and two for the surface make 6.
    EXPECT_EQ(vztest::glWork().triangles, 2u * 2 + 2) << "two a diamond and the surface's two";
}

TEST(ScatterLayerAll, HiddenOrOutsideTheZoomRangeDrawsNothing) {
    struct Case {
        bool visible;
        int minZoom, maxZoom;
        const char* what;
    };
    // The last row differs from the others only in being allowed to draw. Without it, a layer that
    // never draws would pass.
    const Case cases[] = {
        {false, 3, 22, "hidden"},
        {true, 7, 22, "zoom 6 below 7"},
        {true, 3, 5, "zoom 6 above 5"},
        {true, 3, 22, "shown"},
    };
    const veldkit::ScatterPlotType styles[] = {
        veldkit::kScatterPlotType_Dot, veldkit::kScatterPlotType_Bitmap, veldkit::kScatterPlotType_Circle,
        veldkit::kScatterPlotType_Heat};
    for (veldkit::ScatterPlotType style : styles) {
        for (const Case& c : cases) {
            ScatterFixture f(96, 96, 30, 20, 6);
            // The intensity is 2000 for all styles because a circle's radius grows with it; at a
            // low value the circle could be too small to find.
            std::unique_ptr<veldkit::ScatterPlotData> d;
            if (style == veldkit::kScatterPlotType_Dot)
                d = dotData({{30, 20, 0, 2000}});
            else if (style == veldkit::kScatterPlotType_Bitmap)
                d = bitmapData({{30, 20, 0, 2000}});
            else
                d = vztest::scatterData(style, {{30, 20, 0, 2000}});
            d->visible = c.visible;
            d->minZoom = c.minZoom;
            d->maxZoom = c.maxZoom;
            f.controller().addScatter(d.get(), nullptr);
            // Both ends of the zoom range belong to it.
            const bool shown = c.visible && c.minZoom <= 6 && 6 <= c.maxZoom;
            // The frame's own report and the pixels are checked apart, so neither can hide a fault
            // in the other.
            EXPECT_EQ(f.render().drawn, shown) << "style " << int(style) << ", " << c.what;
            EXPECT_EQ(f.changedAround(30, 20, 40) > 0, shown) << "style " << int(style) << ", " << c.what;
        }
    }
}

TEST(ScatterLayerAll, ObjectsAreReleasedWithTheLayer) {
    ScatterFixture f(96, 96, 30, 20, 6);
    // A frame without the layer comes first, so that what the engine makes for itself is already
    // in the counts taken next.
    f.render();
    vztest::GLCounter& gl = vztest::glCounter();
    const size_t textures = gl.liveCount("texture"), buffers = gl.liveCount("buffer"),
                 framebuffers = gl.liveCount("framebuffer"), vaos = gl.liveCount("vertexArray"),
                 programs = gl.liveCount("program");
    auto d = bitmapData({{30, 20, 0, 1}});
    const int64_t id = f.controller().addScatter(d.get(), nullptr);
    f.render();
    // Every style in turn, so that every pass has made its objects.
    auto heat = vztest::scatterData(veldkit::kScatterPlotType_Heat, {{30, 20, 0, 1}});
    // The layer stays the same and only its style changes, so the objects of earlier styles pile
    // up in it until it is removed.
    f.controller().updateScatter(id, heat.get());
    f.render();
    auto circle = vztest::scatterData(veldkit::kScatterPlotType_Circle, {{30, 20, 0, 1}});
    f.controller().updateScatter(id, circle.get());
    f.render();
    auto dot = dotData({{30, 20, 0, 1}});
    f.controller().updateScatter(id, dot.get());
    f.render();
    // The mark styles' quads and their sprites for a camera looking straight down.
    EXPECT_EQ(gl.liveCount("program"), programs + 8);
    EXPECT_GT(gl.liveCount("texture"), textures);
    f.controller().removeScatter(id);
    // The context and the map are still alive here, so the objects must go with the layer and not
    // with the fixture.
    EXPECT_EQ(gl.liveCount("texture"), textures);
    EXPECT_EQ(gl.liveCount("buffer"), buffers);
    EXPECT_EQ(gl.liveCount("framebuffer"), framebuffers);
    EXPECT_EQ(gl.liveCount("vertexArray"), vaos);
    EXPECT_EQ(gl.liveCount("program"), programs);
}

TEST(ScatterLayerHeat, DrawsIntoTheFramebufferBoundInEachFrame) {
    // The map's target is read at every draw, not kept from the first one.
    ScatterFixture f(96, 96, 30, 20, 6);
    std::vector<vztest::ScatterPoint> pts;
    for (int i = 0; i < 30; ++i) pts.push_back({30 + 0.02 * (i % 6), 20 + 0.02 * (i / 6), 0, 100});
    auto d = vztest::scatterData(veldkit::kScatterPlotType_Heat, pts);
    f.controller().addScatter(d.get(), nullptr);
    // The frames below bypass renderFrame, so the map's matrices have to be fetched and passed on
    // by hand.
    mapengine::Matrices mats;
    ASSERT_TRUE(mapengine::getMatrices(f.map.id(), &mats));
    // Draws one frame into the given framebuffer and returns how many pixels it touched. The clear
    // to alpha 0 is what makes this countable: a pixel with alpha above 0 was drawn by the layer.
    auto drawInto = [&](GLuint framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, 96, 96);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(
            f.context->drawFrame(MAP_DRAW_TOP, mats.projection, mats.view, 96, 96, mats.unitsPerPixel));
        std::vector<uint8_t> px(96 * 96 * 4);
        glReadPixels(0, 0, 96, 96, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int coloured = 0;
        // Starts at byte 3 and steps by 4, so only the alpha bytes are read.
        for (size_t i = 3; i < px.size(); i += 4) coloured += px[i] > 0;
        return coloured;
    };
    veldkit::GLTextureName texture;
    veldkit::GLFramebufferName other;
    glBindTexture(GL_TEXTURE_2D, texture.create());
    // Storage without contents; the clear in drawInto fills it before it is read.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 96, 96, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, other.create());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 0);
    const GLuint mapTarget = mapengine::getMapFramebuffer(f.map.id());
    EXPECT_GT(drawInto(mapTarget), 50);
    EXPECT_GT(drawInto(other.get()), 50) << "the second frame draws where the map now draws";
    // Back to the first target, so that a layer which merely switched once and stayed there fails.
    EXPECT_GT(drawInto(mapTarget), 50);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(ScatterLayerHeat, AMatrixWithoutInverseSkipsTheFrame) {
    ScatterFixture f(64, 64, 30, 20, 6);
    veldkit::ScatterPlotLayer layer;
    auto d = vztest::scatterData(veldkit::kScatterPlotType_Heat, {{30, 20, 0, 100}});
    // The layer takes its data here and has to have it before draw is called.
    layer.prepareLayer(d.get());
    veldkit::MapStatus s;
    s.screenWidth = s.screenHeight = 64;
    s.intScaleLevel = 6;
    s.unitsPerPixel = 1;
    // The bounds reach past the whole world, which is 2^28 wide, so the point counts as in view
    // and the frame is not skipped for lying outside.
    s.bounds = {0, 0, 1e9, 1e9};
    // Zero matrices: no inverse for the screen pass.
    mapengine::setLogLevel("debug");
    // Empties the log, so that the line looked for can only come from the draw below.
    mapengine::takeLogs();
    f.map.bind();
    EXPECT_FALSE(layer.draw(&s));
    bool logged = false;
    for (const mapengine::LogLine& l : mapengine::takeLogs())
        logged = logged || (l.tag == "ScatterPlotLayer" &&
                            l.text == "drawImp matrix without inverse, heat frame skipped");
    mapengine::setLogLevel("info");
    EXPECT_TRUE(logged);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(ScatterLayerBitmap, RefusedCallsFreeTheirBitmaps) {
    // Nothing takes the bitmaps of a refused update: the record frees them (the leak check of
    // the sanitizer build would name them otherwise).
    ScatterFixture f(64, 64, 30, 20, 6);
    auto d = bitmapData({{30, 20, 0, 1}});
    // No overlay has this identifier, so the update is turned down before the record's bitmaps are
    // handed over.
    EXPECT_EQ(f.controller().updateScatter(424242, d.get()), -1);
    EXPECT_EQ(d->bitmaps.size(), 3u) << "still the record's";
    auto other = bitmapData({{30, 20, 0, 1}});
    // Only the type is changed and the bitmaps stay in the record, so this call succeeds and still
    // takes none of them.
    other->type = veldkit::kScatterPlotType_Dot;
    EXPECT_GT(f.controller().addScatter(other.get(), nullptr), 0);
    EXPECT_EQ(other->bitmaps.size(), 3u) << "a dot layer takes no bitmaps";
}
