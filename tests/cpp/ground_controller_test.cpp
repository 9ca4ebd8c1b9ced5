// The ground-overlay controller's bookkeeping, redraw requests and log lines, and the
// import of pixel maps into RGBA bitmaps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ground_fixture.h"
#include "groundoverlay/GroundOverlayBounds.h"
#include "groundoverlay/PixelRows.h"

using groundtest::GroundMap;
using groundtest::hasLog;
using veldkit::MapBounds;

namespace {

// Fixture for the tests that need a live map; the import and placement tests further down are
// plain functions and use none of it.
class GroundController : public GroundMap {
  protected:
    // The first identifier a fresh controller gives out: the context's seed times 100000, plus 1,
    // so a seed of 3 would give 300001. It is computed in 64 bits because the product can outgrow
    // an int.
    int64_t firstId() const { return int64_t(vis->getContextSeed()) * 100000 + 1; }
};

// Both overlays share image and rectangle, so only the identifiers tell them apart, and they must
// be consecutive. Each check looks at the controller's map and at the layer container, since the
// two have to stay in step.
TEST_F(GroundController, IdentifiersComeFromTheContextAndLeaveWithRemoval) {
    auto img = groundtest::cornerImage();
    const int64_t a = controller()->addGroundOverlay(options(img.get(), screenRect(64, 64)));
    const int64_t b = controller()->addGroundOverlay(options(img.get(), screenRect(64, 64)));
    EXPECT_EQ(a, firstId());
    EXPECT_EQ(b, firstId() + 1);
    EXPECT_EQ(controller()->size(), 2u);
    EXPECT_TRUE(vis->getLayerContainer()->contains(controller()->getLayer(a)));

    controller()->removeGroundOverlay(long(a));
    EXPECT_EQ(controller()->getLayer(a), nullptr);
    EXPECT_EQ(controller()->size(), 1u);
    // Phase 8 is where the overlay layers are held. Of the two added, one must be left, which
    // shows that removal took the layer out of the container and not just out of the controller.
    EXPECT_EQ(vis->getLayerContainer()->getLayers().at(8).size(), 1u);
    // Removing or updating it again changes nothing.
    controller()->removeGroundOverlay(long(a));
    // An update with a stale identifier must not create the overlay anew: both counts below stay
    // at 1.
    controller()->updateGroundOverlay(long(a), options(img.get(), screenRect(8, 8)));
    EXPECT_EQ(controller()->size(), 1u);
    EXPECT_EQ(vis->getLayerContainer()->getLayers().at(8).size(), 1u);
}

// Display requests are sticky until a frame is drawn, so each step first draws a frame and only
// then checks whether its own call asked for another.
TEST_F(GroundController, LogLinesAndRedrawRequests) {
    mapengine::setLogLevel("debug");
    mapengine::takeLogs();
    auto img = groundtest::cornerImage();
    orbmap::GroundOverlayOptions o = options(img.get(), screenRect(64, 64));
    o.zIndex = 2;
    const int64_t id = controller()->addGroundOverlay(o);
    std::vector<mapengine::LogLine> logs = mapengine::takeLogs();
    char expected[160];
    // The bitmap is logged by address, so the expected line can only be built at run time, from
    // the image this test holds.
    std::snprintf(expected, sizeof expected,
                  "addGroundOverlay bitmap:%p, visible:1, alpha:1.000000, zIndex:2, level:8",
                  static_cast<void*>(img.get()));
    EXPECT_TRUE(hasLog(logs, "GroundOverlayController", expected));
    EXPECT_TRUE(hasLog(logs, "GroundOverlayController", "addGroundOverlay id:" + std::to_string(id)));
    EXPECT_TRUE(mapengine::isDisplayRequested(map->id())) << "a new overlay asks for a frame";

    frame();
    // Without this precondition the request left by the add would make the check after the update
    // pass by itself.
    ASSERT_FALSE(mapengine::isDisplayRequested(map->id()));
    controller()->updateGroundOverlay(long(id), options(nullptr, screenRect(32, 32)));
    EXPECT_TRUE(mapengine::isDisplayRequested(map->id()));
    frame();
    // No overlay has this identifier. The update is still logged, together with "return overlay
    // not found", but must not cost a frame.
    controller()->updateGroundOverlay(long(id + 50), options(nullptr, screenRect(32, 32)));
    EXPECT_FALSE(mapengine::isDisplayRequested(map->id())) << "unknown identifier";
    logs = mapengine::takeLogs();
    EXPECT_TRUE(hasLog(logs, "GroundOverlayController", "return overlay not found"));
    // glibc prints a null pointer given to %p as (nil). The zIndex is the 0 of the new options,
    // not the 2 the overlay was added with.
    EXPECT_TRUE(hasLog(logs, "GroundOverlayController",
                       "updateGroundOverlay bitmap:(nil), visible:1, alpha:1.000000, zIndex:0, level:8"));

    controller()->removeGroundOverlay(long(id + 50));
    EXPECT_FALSE(mapengine::isDisplayRequested(map->id()));
    controller()->removeGroundOverlay(long(id));
    EXPECT_TRUE(mapengine::isDisplayRequested(map->id()));
    logs = mapengine::takeLogs();
    EXPECT_TRUE(hasLog(logs, "GroundOverlayController", "removeGroundOverlay id:" + std::to_string(id)));
}

// The controller is kept alive here while its context is taken out of the registry. Adding then
// returns 0, updating logs and returns, and removing leaves both the entry and its layer in place.
TEST_F(GroundController, WithoutItsContextNothingHappens) {
    mapengine::setLogLevel("debug");
    auto img = groundtest::cornerImage();
    std::shared_ptr<orbmap::GroundOverlayController> c = controller();
    const int64_t id = c->addGroundOverlay(options(img.get(), screenRect(64, 64)));
    vis->clearRenderCallback();
    orbmap::VisualContext::EraseContext(map->id());
    mapengine::takeLogs();
    EXPECT_EQ(c->addGroundOverlay(options(img.get(), screenRect(64, 64))), 0);
    c->updateGroundOverlay(long(id), options(nullptr, screenRect(8, 8)));
    EXPECT_TRUE(hasLog(mapengine::takeLogs(), "GroundOverlayController", "return visCtx is null"));
    c->removeGroundOverlay(long(id));
    EXPECT_EQ(c->size(), 1u);
    EXPECT_TRUE(vis->getLayerContainer()->contains(c->getLayer(id)));
    orbmap::VisualContext::PutContext(map->id(), vis);  // so that TearDown finds it
}

// The two overlays use the same image but hold a texture each, hence 2 after the frame. Closing
// must bring textures and buffers to zero, with the container alone deleting the layers; a second
// delete by the controller would be a double free.
TEST_F(GroundController, ContextTeardownLeavesLayersToTheContainer) {
    auto img = groundtest::cornerImage();
    controller()->addGroundOverlay(options(img.get(), screenRect(64, 64)));
    controller()->addGroundOverlay(options(img.get(), screenRect(32, 32)));
    frame();
    EXPECT_EQ(vztest::glCounter().liveCount("texture"), 2u);
    close();
    EXPECT_EQ(vztest::glCounter().liveCount("texture"), 0u);
    EXPECT_EQ(vztest::glCounter().liveCount("buffer"), 0u);
}

TEST_F(GroundController, RemovalFromInsideAFrameWaitsForItsEnd) {
    auto img = groundtest::cornerImage();
    const int64_t id = controller()->addGroundOverlay(options(img.get(), screenRect(64, 64)));
    // A layer drawn before the overlay's removes it, as script called from a frame might.
    struct Remover : veldkit::Layer {
        Remover(orbmap::GroundOverlayController* c, int64_t id) : Layer(8), c(c), target(id) {
            // The constructor's parameter hides the layer's own id, so this-> is needed; a plain
            // id would assign to the parameter.
            this->id = veldkit::IDGenerator::generateID();
        }
        bool drawImp(const veldkit::MapStatus*) override {
            c->removeGroundOverlay(long(target));
            // Reports nothing drawn, so that the frame's result depends on the overlay alone.
            return false;
        }
        orbmap::GroundOverlayController* c;
        int64_t target;
    };
    auto* remover = new Remover(controller().get(), id);
    // Within phase 8 the lower z-index draws first: -1 runs ahead of the overlay's 0.
    remover->setZIndex(-1);
    vis->addLayer(remover);
    // Nothing drawn means the overlay was skipped in the very frame that removed it, although its
    // turn came after the removal.
    EXPECT_FALSE(frame().drawn);
    EXPECT_EQ(controller()->getLayer(id), nullptr);
    // A layer still in the container is deleted with it, so it has to be taken out before the test
    // deletes it.
    vis->removeLayer(remover);
    delete remover;
}

// Pixel rows as the platform's pixel maps lay them out. (Which caller's lines an import writes
// is seen from script, in the ground and scatter tests.)
struct ImportCase {
    const char* name;
    uint32_t width, height, rowSize;
    // As the cases use it: 2 is RGB 565, 3 is RGBA, 4 is BGRA, and 0 is refused.
    int32_t format;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> rgba;  // expected; empty: no bitmap
    // Limit for the longer side in pixels; 0 leaves the size alone. When keptWidth and keptHeight
    // are 0, the source's own size is expected.
    uint64_t maxSide = 0;       // with it, the expected size
    uint64_t keptWidth = 0, keptHeight = 0;
};

std::unique_ptr<veldkit::BitmapContext> importOf(const ImportCase& c) {
    const orbmap::PixelRowsInfo info{c.width, c.height, c.rowSize, c.format};
    // The check comes before the copy, which relies on usable rows. A refusal becomes a null
    // bitmap, the outcome a case with empty rgba expects.
    if (!orbmap::pixelRowsUsable(info, "test")) return nullptr;
    // Exactly rowSize x height bytes: any read beyond shows under ASan.
    std::vector<uint8_t> bytes = c.bytes;
    return std::unique_ptr<veldkit::BitmapContext>(orbmap::copyPixelRows(info, bytes.data(), "test", c.maxSide));
}

TEST(GroundImport, PixelMapsOfEveryLayout) {
    // Rows of 8 bytes cannot hold 4 RGBA pixels, which need 16, so that case yields no bitmap. In
    // the 4 x 2 case a limit of 2 gives 2 x 1: the first red is (10 + 30 + 50 + 70) / 4 = 40, the
    // second pixel's green 100 / 4 = 25 and its blue 200 / 4 = 50.
    const std::vector<ImportCase> cases = {
        {"RGBA packed", 2, 1, 8, 3, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"RGBA padded rows",
         1,
         2,
         12,
         3,
         {1, 2, 3, 4, 99, 99, 99, 99, 99, 99, 99, 99, 5, 6, 7, 8, 99, 99, 99, 99, 99, 99, 99, 99},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"BGRA swapped to RGBA", 1, 1, 4, 4, {30, 20, 10, 40}, {10, 20, 30, 40}},
        // 0xF800 red, 0x07E0 green, 0x001F blue, little-endian words; 6 bytes of padding.
        {"RGB 565 widened, padded",
         3,
         1,
         12,
         2,
         {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 9, 9, 9, 9, 9, 9},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}},
        {"rows shorter than the width", 4, 2, 8, 3, std::vector<uint8_t>(16, 7), {}},
        {"unknown format", 1, 1, 4, 0, {1, 2, 3, 4}, {}},
        {"no width", 0, 3, 0, 3, {}, {}},
        // Each kept pixel the mean of the 2 x 2 it covers.
        {"scaled down to the longer side's limit",
         4,
         2,
         16,
         3,
         {10, 0, 0, 255, 30, 0, 0, 255, 0, 100, 0, 255, 0, 0, 0, 255,
          50, 0, 0, 255, 70, 0, 0, 255, 0, 0, 200, 255, 0, 0, 0, 255},
         {40, 0, 0, 255, 0, 25, 50, 255},
         2,
         2,
         1},
        // 1 x 4 kept as 1 x 2; BGRA converted and padding skipped on the way.
        {"tall, converted and padded, scaled down",
         1,
         4,
         8,
         4,
         {0, 0, 10, 255, 9, 9, 9, 9, 0, 0, 30, 255, 9, 9, 9, 9,
          0, 20, 0, 255, 9, 9, 9, 9, 0, 40, 0, 255, 9, 9, 9, 9},
         {20, 0, 0, 255, 0, 30, 0, 255},
         2,
         1,
         2},
        {"within the limit: copied as it is", 2, 1, 8, 3, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, 2},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<veldkit::BitmapContext> b = importOf(c);
        if (c.rgba.empty()) {
            EXPECT_EQ(b, nullptr);
            continue;
        }
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getWidth(), c.keptWidth ? c.keptWidth : c.width);
        EXPECT_EQ(b->getHeight(), c.keptHeight ? c.keptHeight : c.height);
        // Comparing the whole buffer checks its length too, so row padding copied by mistake would
        // fail here.
        EXPECT_EQ(std::vector<uint8_t>(b->getData(), b->getData() + b->getDataLength()), c.rgba);
    }
}

struct BoundsCase {
    const char* name;
    double scaleLevel, anchorX, anchorY, width, height;
    float density;
    // World y grows downwards, so minY is the top edge and maxY the bottom one.
    double minX, minY, maxX, maxY;  // relative to the position
};

// A side spans pixels x 2^(20 - scaleLevel) / density world units: 100 pixels at zoom 18 make 400,
// from -200 to 200 when centred. The anchor is the fraction of the side lying before the position,
// kept within 0 to 1, so -2 acts as 0 and 3 as 1.
TEST(GroundPlacement, BoundsFromPositionScaleAndAnchor) {
    const std::vector<BoundsCase> cases = {
        {"centred, zoom 20", 20, 0.5, 0.5, 100, 50, 1, -50, -25, 50, 25},
        {"density 2 halves", 20, 0.5, 0.5, 100, 50, 2, -25, -12.5, 25, 12.5},
        {"zoom 18 quadruples", 18, 0.5, 0.5, 100, 50, 1, -200, -100, 200, 100},
        {"top-left on the position", 20, 0, 0, 100, 50, 1, 0, 0, 100, 50},
        {"bottom-right on the position", 20, 1, 1, 100, 50, 1, -100, -50, 0, 0},
        {"bottom centre", 20, 0.5, 1, 100, 50, 1, -50, -50, 50, 0},
        {"anchors beyond 0..1 kept within", 20, -2, 3, 100, 50, 1, 0, -50, 100, 0},
        {"NaN anchor is the centre", 20, std::nan(""), 0.5, 100, 50, 1, -50, -25, 50, 25},
    };
    const veldkit::vec2 p = veldkit::latLngToWorld(48.85, 2.35);
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MapBounds b = orbmap::groundOverlayBounds(48.85, 2.35, c.scaleLevel, c.anchorX, c.anchorY,
                                                        c.width, c.height, c.density);
        // World coordinates run into the hundreds of millions, where neighbouring doubles lie
        // roughly 3e-8 apart, so the differences are compared with a tolerance.
        EXPECT_NEAR(b.minX - p.x, c.minX, 1e-6);
        EXPECT_NEAR(b.minY - p.y, c.minY, 1e-6);
        EXPECT_NEAR(b.maxX - p.x, c.maxX, 1e-6);
        EXPECT_NEAR(b.maxY - p.y, c.maxY, 1e-6);
    }
}

}  // namespace
