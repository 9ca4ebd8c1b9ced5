// The bitmap layer drawn by the engine's frames: placement, blending, tiling by pixels,
// and what it asks of GL.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ground_fixture.h"
#include "groundoverlay/BitmapLayer.h"

using groundtest::GroundMap;
using groundtest::maxDiff;
using groundtest::Rgba;
using veldkit::BitmapContext;
using veldkit::GroundBitmap;
using veldkit::MapBounds;
using vztest::glCounter;

namespace {

// Draws overlays through the controller and the engine's frames, then judges the result both by
// the pixels read back and by the GL calls counted. A typical test builds an image in C++, places
// it with screenRect so that its position in screen pixels is known, adds it and asks for a frame;
// the upload and the drawing are expected in that frame. GroundBitmap::sMaxTextureSize is a static
// shared by all overlays: tests set it before adding an image to choose how it is cut, and the
// fixture restores it. Call counts run on from one frame to the next, so a test resets the counter
// just before the step it measures.
class GroundLayer : public GroundMap {};

// Pixel a few pixels inside each corner of the overlay's screen rectangle.
struct Corners {
    vztest::Pixel nw, ne, sw, se;
};

TEST_F(GroundLayer, ImageLiesNorthUpOnItsBoundsAndFollowsTheCamera) {
    auto img = groundtest::cornerImage();
    // On the 256-pixel screen this runs from x 34 to 162 and from y 116 to 180. World y grows
    // southwards, so minY is the north edge.
    const MapBounds b = screenRect(128, 64, -30, 20);
    const int64_t id = controller()->addGroundOverlay(options(img.get(), b));
    ASSERT_GT(id, 0);
    auto corners = [&]() {
        // Projected afresh on each call, because the bounds are fixed in the world and their
        // screen position changes with the camera. The south-east corner is an exclusive edge: 4
        // back from it lies as deep inside the image as 3 on from the north-west corner.
        const MapVector2f nw = toScreen(b.minX, b.minY), se = toScreen(b.maxX, b.maxY);
        return Corners{at(nw.x + 3, nw.y + 3), at(se.x - 4, nw.y + 3), at(nw.x + 3, se.y - 4),
                       at(se.x - 4, se.y - 4)};
    };
    std::vector<MapVector2f> placed;
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        // Taken before the camera moves at the end of the pass, so placed[0] belongs to the first
        // camera and placed[1] to the second.
        placed.push_back(toScreen(b.minX, b.minY));
        EXPECT_TRUE(frame().drawn);
        const Corners c = corners();
        EXPECT_LE(maxDiff(c.nw, groundtest::kRed), 1);
        EXPECT_LE(maxDiff(c.ne, groundtest::kGreen), 1);
        EXPECT_LE(maxDiff(c.sw, groundtest::kBlue), 1);
        EXPECT_LE(maxDiff(c.se, groundtest::kYellow), 1);
        // Just outside the north-west corner is basemap.
        const MapVector2f nw = toScreen(b.minX, b.minY);
        EXPECT_LE(maxDiff(at(nw.x - 2, nw.y - 2), kBackground), 1);
        // Sets up the second pass; after that pass no further frame is drawn.
        mapengine::CameraUpdate move;
        move.hasLng = move.hasLat = true;
        move.lng = 0.02;
        move.lat = -0.015;
        mapengine::setCamera(map->id(), move);
    }
    // The camera went east and south, so the image moved left and up on screen.
    EXPECT_LT(placed[1].x, placed[0].x - 10);
    EXPECT_LT(placed[1].y, placed[0].y - 10);
}

TEST_F(GroundLayer, ExactScreenPlacementAtPixelScale) {
    // At a whole number of world units a pixel, texel edges fall on pixel edges: the
    // overlay covers exactly its rectangle and nothing beside it.
    auto img = groundtest::image(40, 20, [](uint64_t, uint64_t) { return groundtest::kBlue; });
    // Centred on (138, 122), so x runs from 118 to 158 and y from 112 to 132, with one image pixel
    // to each screen pixel.
    const MapBounds b = screenRect(40, 20, 10, -6);
    controller()->addGroundOverlay(options(img.get(), b));
    frame();
    const MapVector2f nw = toScreen(b.minX, b.minY);
    // Rounded, not truncated: a projected corner of 117.9999 would otherwise become 117 and shift
    // the expected rectangle by a pixel.
    const int x0 = int(std::lround(nw.x)), y0 = int(std::lround(nw.y));
    std::vector<uint8_t> px = map->pixels();
    int covered = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = &px[size_t(y * kSize + x) * 4];
            const bool inside = x >= x0 && x < x0 + 40 && y >= y0 && y < y0 + 20;
            // Compared without tolerance, so a pixel inside the rectangle that took even a little
            // of the basemap counts as not blue and fails.
            const bool blue = p[0] == 0 && p[1] == 0 && p[2] == 255;
            covered += blue;
            ASSERT_EQ(blue, inside) << x << "," << y;
        }
    // The comparison above would also pass for a rectangle partly off the screen; the full count
    // of 800 shows that all of it was visible.
    EXPECT_EQ(covered, 40 * 20);
}

TEST_F(GroundLayer, AlphaScalesTheImageOverTheBasemap) {
    const Rgba colour{200, 40, 100, 255};
    auto img = groundtest::image(16, 16, [&](uint64_t, uint64_t) { return colour; });
    const MapBounds b = screenRect(64, 64);
    orbmap::GroundOverlayOptions o = options(img.get(), b);
    o.alpha = 0.5f;
    controller()->addGroundOverlay(o);
    frame();
    const vztest::Pixel p = at(kSize / 2, kSize / 2);
    // For red this is 0.5 * 200 + 0.5 * 223 = 211.5; the tolerance leaves room for rounding to
    // whole channel values.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], 0.5 * colour[i] + 0.5 * kBackground[i], 1.5) << i;
    EXPECT_EQ(p[3], 255);
}

TEST_F(GroundLayer, AlphaAboveOneDrawsAsOpaque) {
    // Above 1 the premultiplied colour would saturate and the blend would darken the basemap
    // round a half-transparent pixel; the image must look as it does at alpha 1.
    const Rgba half{100, 20, 50, 128};
    auto img = groundtest::image(16, 16, [&](uint64_t, uint64_t) { return half; });
    const MapBounds b = screenRect(64, 64);
    orbmap::GroundOverlayOptions o = options(img.get(), b);
    const int64_t id = controller()->addGroundOverlay(o);
    frame();
    const vztest::Pixel opaque = at(kSize / 2, kSize / 2);
    // The image's colours are already multiplied by their alpha, so they are added as they are and
    // only the basemap is scaled: red is 100 + 127 / 255 * 223, about 211.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(opaque[i], half[i] + (255 - 128) / 255.0 * kBackground[i], 1.5) << i;
    // An update without a bitmap keeps the image the layer already has, so the two frames differ
    // in alpha alone.
    o.bitmap = nullptr;
    o.alpha = 3.0f;
    controller()->updateGroundOverlay(long(id), o);
    frame();
    EXPECT_LE(maxDiff(at(kSize / 2, kSize / 2), opaque), 1);
}

TEST_F(GroundLayer, HiddenOrTransparentDrawsNothingAndUploadsNothing) {
    auto img = groundtest::cornerImage();
    // A frame without overlays gives the reference that the undrawn cases must match byte for
    // byte.
    frame();
    const std::vector<uint8_t> basemap = map->pixels();
    struct Case {
        const char* name;
        bool visible;
        float alpha;
    };
    // A negative multiplier would subtract the image and brighten what lies below it.
    for (const Case& c : {Case{"hidden", false, 1.0f}, Case{"alpha 0", true, 0.0f},
                          Case{"alpha -0.5", true, -0.5f}, Case{"alpha NaN", true, std::nanf("")}}) {
        SCOPED_TRACE(c.name);
        orbmap::GroundOverlayOptions o = options(img.get(), screenRect(128, 128));
        o.visible = c.visible;
        // NaN makes every ordered comparison false, so a test written as alpha <= 0 would let it
        // through to the draw.
        o.alpha = c.alpha;
        // Reset before the overlay is added, so an upload made by the add itself would be counted
        // too.
        glCounter().reset();
        const int64_t id = controller()->addGroundOverlay(o);
        EXPECT_FALSE(frame().drawn);
        EXPECT_EQ(map->pixels(), basemap);
        EXPECT_EQ(glCounter().count("glTexImage2D"), 0);
        EXPECT_EQ(glCounter().count("glDrawElements"), 0);
        // Shown again: the pending image is uploaded then.
        o.visible = true;
        o.alpha = 1.0f;
        o.bitmap = nullptr;
        // No bitmap is passed, so the image given at the add must have survived the frame that
        // skipped it.
        controller()->updateGroundOverlay(long(id), o);
        EXPECT_TRUE(frame().drawn);
        // Counted since before the add: one upload in total for both frames, as the 32 x 16 image
        // fits in one tile.
        EXPECT_EQ(glCounter().count("glTexImage2D"), 1);
        EXPECT_LE(maxDiff(at(kSize / 2 - 40, kSize / 2 - 40), groundtest::kRed), 1);
        // The next case expects an undrawn frame equal to the bare basemap, so this overlay must
        // be gone first.
        controller()->removeGroundOverlay(long(id));
    }
}

// Tiled and one-tile pictures of the same image compared pixel by pixel under several
// cameras, with the image magnified and minified.
TEST_F(GroundLayer, TiledImageMatchesTheOneTileImage) {
    auto img = groundtest::detailImage(100, 60);
    struct Camera {
        const char* name;
        double zoom, rotate, tilt;
        double pixelsWide;  // on screen, when flat
    };
    // The last figure divided by the image's 100 pixels gives the scale: 230 is 2.3x, 700 is 7x
    // and 70 is 0.7x.
    const Camera cameras[] = {
        {"magnified 2.3x", 10, 0, 0, 230},
        {"magnified 7x, rotated and tilted", 10, 25, 40, 700},
        {"minified 0.7x", 10, 0, 0, 70},
    };
    for (const Camera& cam : cameras) {
        SCOPED_TRACE(cam.name);
        mapengine::CameraUpdate u;
        // Both values are set for every camera, so the third one is flat again after the rotation
        // and tilt of the second.
        u.hasRotate = u.hasTilt = true;
        u.rotate = cam.rotate;
        u.tilt = cam.tilt;
        mapengine::setCamera(map->id(), u);
        // Built after the camera is set, since screenRect reads it. The fractional offsets keep
        // texel edges off pixel edges, so the filtering across tile seams is put to work; the
        // factor 0.6 keeps the shape of the 100 x 60 image.
        const MapBounds b = screenRect(cam.pixelsWide, cam.pixelsWide * 0.6, 3.3, -2.7);
        std::vector<uint8_t> pictures[2];
        for (int tiled = 0; tiled < 2; ++tiled) {
            GroundBitmap::sMaxTextureSize = tiled ? 16 : 4096;
            glCounter().reset();
            // The same image serves six overlays in turn, so freeing pixels after an upload must
            // not touch the caller's bitmap.
            const int64_t id = controller()->addGroundOverlay(options(img.get(), b));
            frame();
            // With 16-pixel tiles, 100 pixels need 7 columns and 60 need 4 rows. All 28 are
            // uploaded, even at 7x where the image is far larger than the screen.
            EXPECT_EQ(glCounter().count("glTexImage2D"), tiled ? 7 * 4 : 1);
            pictures[tiled] = map->pixels();
            controller()->removeGroundOverlay(long(id));
        }
        int worst = 0;
        size_t differing = 0;
        for (size_t i = 0; i < pictures[0].size(); ++i) {
            const int d = std::abs(int(pictures[0][i]) - int(pictures[1][i]));
            worst = std::max(worst, d);
            differing += d > 0;
        }
        // Goes into the test report under worst_230, worst_700 or worst_70, so the margin can be
        // read even when the test passes.
        RecordProperty(std::string("worst_") + std::to_string(int(cam.pixelsWide)), worst);
        EXPECT_LE(worst, 2) << differing << " channel values differ";
    }
}

TEST_F(GroundLayer, ImageWiderThanTheGLLimitIsSplitAndDrawnWhole) {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    GroundBitmap::sMaxTextureSize = 0;  // read from GL at the first upload
    // One pixel more than a single texture can hold; uploaded whole it would raise a GL error,
    // which the check after the frame would catch.
    const uint64_t w = uint64_t(limit) + 1;
    auto img = groundtest::image(
        w, 4, [=](uint64_t x, uint64_t) { return x < w / 2 ? groundtest::kGreen : groundtest::kBlue; });
    const MapBounds b = screenRect(200, 40);
    const int64_t id = controller()->addGroundOverlay(options(img.get(), b));
    EXPECT_TRUE(frame().drawn);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(GroundBitmap::sMaxTextureSize, limit - 2);
    EXPECT_EQ(glCounter().count("glTexImage2D"), 2);
    const veldkit::BitmapLayer* layer = controller()->getLayer(id);
    ASSERT_EQ(layer->getTiles().size(), 2u);
    // The tile size is limit - 2, so the second tile holds limit + 1 - (limit - 2) = 3 columns of
    // pixels. The width is still readable here although the tile's pixels are already gone.
    EXPECT_EQ(layer->getTiles()[1]->getWidth(), w - uint64_t(limit - 2));
    // The image spans x 28 to 228, so the two samples lie 10 pixels inside its ends.
    EXPECT_LE(maxDiff(at(kSize / 2 - 90, kSize / 2), groundtest::kGreen), 1);
    EXPECT_LE(maxDiff(at(kSize / 2 + 90, kSize / 2), groundtest::kBlue), 1);
    EXPECT_FALSE(layer->getBitmap()->dataValid()) << "pixels freed once in textures";
    for (const GroundBitmap* t : layer->getTiles()) EXPECT_EQ(t->getData(), nullptr);
}

TEST_F(GroundLayer, TilesOutsideTheViewAreNotDrawn) {
    GroundBitmap::sMaxTextureSize = 8;
    auto img = groundtest::detailImage(32, 8);  // 4 columns
    // The image runs from the screen's middle far off its right edge.
    const MapBounds b = screenRect(1024, 64, 512, 0);
    controller()->addGroundOverlay(options(img.get(), b));
    EXPECT_TRUE(frame().drawn);
    // Columns of 256 pixels: the first covers the right half of the screen, the others are off it.
    EXPECT_EQ(glCounter().count("glTexImage2D"), 4);
    // Uploading goes by the whole image and drawing by the tile: four textures are made, but only
    // the tile in view costs a draw call.
    EXPECT_EQ(glCounter().count("glDrawElements"), 1);
    EXPECT_NE(maxDiff(at(kSize - 10, kSize / 2), kBackground), 0);
    EXPECT_LE(maxDiff(at(10, kSize / 2), kBackground), 1);

    // Wholly off screen: nothing is drawn and the layer reports so.
    glCounter().reset();
    // Centred at x -872, so it ends at -840, well left of the screen.
    const int64_t far = controller()->addGroundOverlay(options(img.get(), screenRect(64, 64, -1000, 0)));
    frame();
    EXPECT_EQ(glCounter().count("glDrawElements"), 1) << "only the first overlay's visible tile";
    EXPECT_TRUE(controller()->getLayer(far)->getTextures().empty()) << "not uploaded while off screen";
}

TEST_F(GroundLayer, UpdatesKeepOrReplaceTexturesAndRemovalFreesAll) {
    GroundBitmap::sMaxTextureSize = 16;
    auto first = groundtest::cornerImage(32, 32);  // 2 x 2 tiles
    const int64_t id = controller()->addGroundOverlay(options(first.get(), screenRect(64, 64, -40, 0)));
    frame();
    EXPECT_EQ(glCounter().count("glTexImage2D"), 4);
    // One texture for each tile, while the two buffers serve the layer as a whole. The live counts
    // were zeroed after the map was opened, so they can be compared exactly.
    EXPECT_EQ(glCounter().liveCount("texture"), 4u);
    EXPECT_EQ(glCounter().liveCount("buffer"), 2u);
    // A copy, since it is compared with the layer's list after the update.
    const std::vector<uint32_t> textures = controller()->getLayer(id)->getTextures();

    // New bounds only: the same textures, no upload, drawn at the new place.
    glCounter().reset();
    orbmap::GroundOverlayOptions moved = options(nullptr, screenRect(64, 64, 40, 0));
    controller()->updateGroundOverlay(long(id), moved);
    EXPECT_TRUE(frame().drawn);
    EXPECT_EQ(glCounter().count("glTexImage2D"), 0);
    EXPECT_EQ(glCounter().count("glGenTextures"), 0);
    EXPECT_EQ(glCounter().count("glDeleteTextures"), 0);
    // Equal names alone would not prove that the textures were kept, as GL may hand out a deleted
    // name again; the counts of zero above rule that out.
    EXPECT_EQ(controller()->getLayer(id)->getTextures(), textures);
    // The moved rectangle spans x 136 to 200 and y 96 to 160, so (140, 100) is 4 pixels inside its
    // north-west corner. The next sample is the centre of the old place.
    EXPECT_LE(maxDiff(at(kSize / 2 + 40 - 28, kSize / 2 - 28), groundtest::kRed), 1);
    EXPECT_LE(maxDiff(at(kSize / 2 - 40, kSize / 2), kBackground), 1);

    // Restyled without an icon: the image stays.
    glCounter().reset();
    moved.zIndex = 3;
    moved.alpha = 0.9f;
    controller()->updateGroundOverlay(long(id), moved);
    frame();
    EXPECT_EQ(glCounter().count("glTexImage2D"), 0);
    EXPECT_NE(maxDiff(at(kSize / 2 + 40, kSize / 2), kBackground), 0);

    // A new image: uploaded again, the old textures deleted.
    glCounter().reset();
    auto second = groundtest::image(16, 48, [](uint64_t, uint64_t) { return groundtest::kGreen; });  // 1 x 3
    moved.bitmap = second.get();
    moved.alpha = 1.0f;
    controller()->updateGroundOverlay(long(id), moved);
    frame();
    EXPECT_EQ(glCounter().count("glTexImage2D"), 3);
    // It would be 7 if the four old textures were still alive; resetting the call counts does not
    // reset the live ones.
    EXPECT_EQ(glCounter().liveCount("texture"), 3u);
    EXPECT_LE(maxDiff(at(kSize / 2 + 40, kSize / 2), groundtest::kGreen), 1);

    // Removal frees every texture, both buffers and the program.
    controller()->removeGroundOverlay(long(id));
    // No frame runs between the removal and these checks, so the GL objects must be freed by the
    // removal itself.
    EXPECT_EQ(glCounter().liveCount("texture"), 0u);
    EXPECT_EQ(glCounter().liveCount("buffer"), 0u);
    EXPECT_EQ(glCounter().liveCount("program"), 0u);
    EXPECT_EQ(controller()->getLayer(id), nullptr);
    glCounter().reset();
    EXPECT_FALSE(frame().drawn);
    EXPECT_EQ(glCounter().count("glDrawElements"), 0);
}

TEST_F(GroundLayer, NarrowBoundsDrawNothingButKeepTheImage) {
    auto img = groundtest::cornerImage();
    const mapengine::CameraState c = camera();
    // Only 0.00005 world units wide, below the 0.0001 that tiling needs, though 2000 high: one
    // unusable side is enough to rule the bounds out.
    const MapBounds narrow{c.centerX, c.centerY - 1000, c.centerX + 0.00005, c.centerY + 1000};
    const int64_t id = controller()->addGroundOverlay(options(img.get(), narrow));
    EXPECT_FALSE(frame().drawn);
    EXPECT_EQ(glCounter().count("glTexImage2D"), 0);
    // Pixels are given up only once they are in textures, and nothing was uploaded here.
    EXPECT_TRUE(controller()->getLayer(id)->getBitmap()->dataValid());
    // Usable bounds later: the image was not lost.
    controller()->updateGroundOverlay(long(id), options(nullptr, screenRect(128, 64)));
    EXPECT_TRUE(frame().drawn);
    EXPECT_LE(maxDiff(at(kSize / 2 - 60, kSize / 2 - 28), groundtest::kRed), 1);
}

TEST_F(GroundLayer, EmptyBoundsOrNoImageDrawNothing) {
    auto img = groundtest::cornerImage();
    // One overlay has an image without a place, the next a place without an image; neither may
    // make the frame count as drawn.
    controller()->addGroundOverlay(options(img.get(), MapBounds{}));
    controller()->addGroundOverlay(options(nullptr, screenRect(128, 64)));
    EXPECT_FALSE(frame().drawn);
    EXPECT_EQ(glCounter().count("glTexImage2D"), 0);
    EXPECT_EQ(glCounter().liveCount("texture"), 0u);
}

TEST_F(GroundLayer, LeavesVertexArrayAndUnpackStateAsItFoundThem) {
    auto img = groundtest::cornerImage();
    controller()->addGroundOverlay(options(img.get(), screenRect(64, 64)));
    // 1 differs from GL's default of 4, so a layer that set the default afterwards, instead of the
    // value it found, would be caught.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    EXPECT_TRUE(frame().drawn);
    // Shows that an upload really took place, as the alignment check would prove nothing without
    // one.
    EXPECT_EQ(glCounter().count("glTexImage2D"), 1);
    GLint unpackAlignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    EXPECT_EQ(unpackAlignment, 1);
    // Back to GL's default, so the altered value does not carry over into later tests.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The attribute arrays it used are switched off again.
    glBindVertexArray(0);
    for (GLuint a = 0; a < 3; ++a) {
        // Starts at -1 so that a query which writes nothing cannot pass for "disabled".
        GLint enabled = -1;
        glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0) << a;
    }
}

TEST_F(GroundLayer, DrawPhaseAndZIndexPlaceTheLayer) {
    auto img = groundtest::cornerImage();
    for (int32_t phase : {4, 8, 10}) {
        orbmap::GroundOverlayOptions o = options(img.get(), screenRect(64, 64));
        o.level = phase;
        o.zIndex = 7;
        const int64_t id = controller()->addGroundOverlay(o);
        const auto& layers = vis->getLayerContainer()->getLayers();
        // Must stop the test if the phase is missing, because at() on the next line would throw.
        ASSERT_TRUE(layers.count(phase)) << phase;
        // A new layer goes to the end of its phase's list.
        EXPECT_EQ(layers.at(phase).back(), controller()->getLayer(id));
        EXPECT_EQ(controller()->getLayer(id)->getZIndex(), 7);
    }
    // Moved to another phase by an update.
    orbmap::GroundOverlayOptions o = options(nullptr, screenRect(64, 64));
    o.level = 10;
    // Rebuilds the id of the overlay added in phase 4: an id is the context's seed times 100000
    // plus the counter, and the counter stands at the last of the three adds, so the first is 2
    // below it.
    const int64_t first = vis->getOverlayCounter() - 2 + int64_t(vis->getContextSeed()) * 100000;
    controller()->updateGroundOverlay(long(first), o);
    // The phase's entry disappears with its last layer; an empty list left behind would fail here.
    EXPECT_FALSE(vis->getLayerContainer()->getLayers().count(4));
    // The layer added in phase 10 and the one just moved there.
    EXPECT_EQ(vis->getLayerContainer()->getLayers().at(10).size(), 2u);
}

}  // namespace
