// Click picking: the pixel under a click is read before and after the layers draw in a real
// frame, and a clickable layer painting its pick colour there is reported with its object.
#include <gtest/gtest.h>

#include "engine/MapEngine.h"
#include "host_api.h"
#include "layer/LayerGestureDetector.h"
#include "support/gl_counter.h"
#include "support/probe_layer.h"

using veldkit::Layer;
using veldkit::LayerGestureDetector;
using veldkit::ObjectInfo;
using vztest::ProbeLayer;
using vztest::VisFrame;

namespace {

struct Click {
    float x, y;
    Layer* layer;
    ObjectInfo* object;
    intptr_t user;
};
std::vector<Click> gClicks;

void recordClick(float x, float y, Layer* layer, ObjectInfo* object, intptr_t user) {
    gClicks.push_back({x, y, layer, object, user});
}

struct FoundationPicking : ::testing::Test {
    VisFrame f{400, 300, 20, 30, 6};
    void SetUp() override {
        gClicks.clear();
        f.container().setClickCallback(&recordClick);
    }
    ProbeLayer* clickable(int phase, int objects, int pickIndex) {
        auto* p = new ProbeLayer(phase);
        p->clickSupport = true;
        p->setClickable(true);
        p->objects.resize(size_t(objects));
        for (int i = 0; i < objects; ++i) p->objects[size_t(i)].objectId = 1000 + i;
        p->pickIndex = pickIndex;
        f.container().addLayer(p);
        return p;
    }
};

}  // namespace

TEST(FoundationPickingRule, IdentifierFromThePixelsBeforeAndAfter) {
    struct Row {
        uint8_t before[4], after[4];
        int32_t id;
    };
    const Row rows[] = {
        {{10, 20, 191, 255}, {10, 20, 191, 255}, -1},  // unchanged: no hit
        {{0, 0, 0, 0}, {1, 4, 191, 255}, 259},         // 255, not 256, per red step
        {{0, 0, 0, 0}, {1, 4, 190, 255}, -1},          // blue is not the pick marker
        {{0, 0, 0, 0}, {0, 0, 191, 255}, 0},
        {{0, 0, 191, 255}, {0, 0, 191, 254}, 0},  // any channel changing counts
        {{9, 9, 9, 9}, {255, 254, 191, 0}, 255 * 255 + 254},
    };
    for (const Row& r : rows) EXPECT_EQ(LayerGestureDetector::pickIdentifier(r.before, r.after), r.id);
}

TEST_F(FoundationPicking, ClickableLayerPaintingItsPickColourIsHit) {
    ProbeLayer* layer = clickable(8, 3, 1);
    f.container().setClickPoint(120.3f, 77.6f);
    f.container().getAndResetDirty();
    f.render();
    ASSERT_EQ(gClicks.size(), 1u);
    EXPECT_FLOAT_EQ(gClicks[0].x, 120.3f);
    EXPECT_FLOAT_EQ(gClicks[0].y, 77.6f);
    EXPECT_EQ(gClicks[0].layer, layer);
    EXPECT_EQ(gClicks[0].object, &layer->objects[1]);
    EXPECT_EQ(layer->objects[1].objectId, 1);
    EXPECT_EQ(layer->objects[0].objectId, 1000);  // only the hit object is touched
    EXPECT_EQ(gClicks[0].user, intptr_t(f.id()));
    EXPECT_EQ(layer->objectOffset(), 0);
    // Handed the framebuffer pixel: origin bottom-left.
    EXPECT_FLOAT_EQ(layer->handedClickPoint().x, 120);
    EXPECT_FLOAT_EQ(layer->handedClickPoint().y, 300 - 78);
    // The pick colour is really in the framebuffer there.
    EXPECT_EQ(f.pixel(120, 77), (vztest::Pixel{0, 1, 191, 255}));
    EXPECT_TRUE(f.container().getAndResetDirty());
    // One click, one report.
    EXPECT_FLOAT_EQ(f.container().getGestureDetector()->getClickPoint().x, -1);
    f.render();
    EXPECT_EQ(gClicks.size(), 1u);
    EXPECT_FALSE(f.container().getAndResetDirty());
}

TEST_F(FoundationPicking, LaterClickableLayersContinueTheIdentifiers) {
    ProbeLayer* two = clickable(8, 2, -1);
    ProbeLayer* three = clickable(12, 3, 2);
    f.container().setClickPoint(200, 150);
    f.render();
    EXPECT_EQ(two->objectOffset(), 0);
    EXPECT_EQ(three->objectOffset(), 2);
    ASSERT_EQ(gClicks.size(), 1u);
    EXPECT_EQ(gClicks[0].layer, three);
    EXPECT_EQ(gClicks[0].object, &three->objects[2]);
    EXPECT_EQ(three->objects[2].objectId, 4);

    // The first layer's object under the click, painted by the later one's draw order.
    gClicks.clear();
    three->pickIndex = -1;
    two->pickIndex = 1;
    f.container().setClickPoint(200, 150);
    f.render();
    ASSERT_EQ(gClicks.size(), 1u);
    EXPECT_EQ(gClicks[0].layer, two);
    EXPECT_EQ(two->objects[1].objectId, 1);
}

TEST_F(FoundationPicking, WithoutClickableLayersTheClickReportsNothingOnce) {
    auto* plain = new ProbeLayer(8);  // draws, but does not take part
    plain->paintQuad = true;
    plain->quadCenter = {GLMapGetCenterMapPoint(orbmap::MapContext::getContext(f.id())->getPWorld()).x,
                         GLMapGetCenterMapPoint(orbmap::MapContext::getContext(f.id())->getPWorld()).y};
    f.container().addLayer(plain);
    ProbeLayer* off = clickable(8, 2, 0);
    off->setClickable(false);  // supports clicks but is switched off
    f.container().setClickPoint(200, 150);
    f.render();
    ASSERT_EQ(gClicks.size(), 1u);
    EXPECT_EQ(gClicks[0].layer, nullptr);
    EXPECT_EQ(gClicks[0].object, nullptr);
    EXPECT_EQ(off->objectOffset(), -1);
    EXPECT_FALSE(f.container().getGestureDetector()->isActive());
    EXPECT_FLOAT_EQ(f.container().getGestureDetector()->getClickPoint().x, -1);
    EXPECT_EQ(f.container().getGestureDetector()->pixelX(), -1);
    f.render();
    EXPECT_EQ(gClicks.size(), 1u);
}

TEST_F(FoundationPicking, ClickReadsTheFramebufferPixelUnderIt) {
    VisFrame tall(400, 1000);
    tall.container().setClickCallback(&recordClick);
    tall.container().setClickPoint(100.5f, 200.4f);
    vztest::glCounter().reset();
    tall.render();
    EXPECT_EQ(vztest::glCounter().count("glReadPixels"), 2);  // one before, one after
    EXPECT_EQ(vztest::lastReadPixels().x, 101);
    EXPECT_EQ(vztest::lastReadPixels().y, 800);
    ASSERT_EQ(gClicks.size(), 1u);
    // Frames without a click read nothing.
    vztest::glCounter().reset();
    tall.render();
    EXPECT_EQ(vztest::glCounter().count("glReadPixels"), 0);
}

// A point set after phase 8 of a frame is dropped at its phase 12 without a report.
TEST_F(FoundationPicking, ClickSetMidFrameIsDroppedSilently) {
    auto* setter = new ProbeLayer(10);
    setter->onDraw = [&](ProbeLayer* self, const veldkit::MapStatus*) {
        if (self->drawCount == 1) f.container().setClickPoint(50, 50);
    };
    f.container().addLayer(setter);
    ProbeLayer* target = clickable(12, 1, 0);
    f.render();
    EXPECT_TRUE(gClicks.empty());
    EXPECT_FLOAT_EQ(f.container().getGestureDetector()->getClickPoint().x, -1);
    EXPECT_EQ(target->objectOffset(), -1);
    f.render();
    EXPECT_TRUE(gClicks.empty());
}

// A click outside the framebuffer reads no pixel: it must not report what an earlier
// click left behind.
TEST_F(FoundationPicking, ClickOutsideTheScreenIsNoHit) {
    clickable(8, 1, 0);
    f.container().setClickPoint(200, 150);
    f.render();
    ASSERT_EQ(gClicks.size(), 1u);
    ASSERT_NE(gClicks[0].layer, nullptr);
    const struct { float x, y; } outside[] = {{450, 20}, {20, 400}, {4000, 4000}};
    for (const auto& p : outside) {
        gClicks.clear();
        f.container().setClickPoint(p.x, p.y);
        f.render();
        ASSERT_EQ(gClicks.size(), 1u) << p.x << "," << p.y;
        EXPECT_EQ(gClicks[0].layer, nullptr) << p.x << "," << p.y;
        EXPECT_EQ(gClicks[0].object, nullptr);
    }
}

TEST_F(FoundationPicking, ContextCallbackLogsTheClick) {
    f.container().setClickCallback(orbmap::VisualContext::VisualLayerClick());
    mapengine::setLogLevel("debug");
    mapengine::takeLogs();
    f.container().setClickPoint(10, 10);
    f.render();
    std::vector<std::string> lines;
    for (auto& l : mapengine::takeLogs())
        if (l.tag == "VisualContext" && l.text.rfind("VisualLayerClick", 0) == 0) lines.push_back(l.text);
    mapengine::setLogLevel("info");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "VisualLayerClick mapContext: " + std::to_string(int32_t(f.id())) + ", renderLayerType: -1");
}

TEST(FoundationPickingDetector, AbsentStatusChangesNothing) {
    LayerGestureDetector d(5);
    d.setClickPoint(3, 4);
    d.onFrameStart(nullptr);
    EXPECT_FALSE(d.isActive());
    EXPECT_FALSE(d.onFrameFinish(nullptr));
    EXPECT_FLOAT_EQ(d.getClickPoint().x, 3);
    d.onLayerDraw(nullptr);
}
