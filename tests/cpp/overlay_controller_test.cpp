// The overlay controllers' add / update / remove flow, told on the heat-map member.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "heat_fixture.h"
#include "kit/Projection.h"
#include "overlay/OverlayListener.h"

using vztest::HeatMapFixture;

namespace {

// A load listener without script behind it that counts its deletion and can act from inside a frame.
struct ProbeListener : orbmap::OverlayListener {
    // The counters live in the test, since the listener may be gone by the time they are read. The
    // second one is optional.
    explicit ProbeListener(int* deleted, int* called = nullptr)
        : deleted(deleted), called(called) {}
    ~ProbeListener() override { ++*deleted; }
    // The counts go up before onLoaded runs, because that callback may remove the overlay this
    // listener belongs to.
    void onLoadProgressUpdated(veldkit::Layer*, float, bool) override {
        ++calls;
        if (called) ++*called;
        if (onLoaded) onLoaded();
    }
    int* deleted;
    int* called;  // outlives the listener
    int calls = 0;
    std::function<void()> onLoaded;
};

// Both tag and text must match in full. A line that ends in a pointer value needs a prefix match
// instead.
bool logged(const std::vector<mapengine::LogLine>& logs, const std::string& tag, const std::string& text) {
    return std::any_of(logs.begin(), logs.end(),
                       [&](const mapengine::LogLine& l) { return l.tag == tag && l.text == text; });
}

// Holds the log level at debug for the length of a scope. Lines logged before it are dropped on
// entry, and the level goes to info on exit, whatever it was before.
class DebugLogs {
  public:
    DebugLogs() {
        mapengine::setLogLevel("debug");
        mapengine::takeLogs();
    }
    ~DebugLogs() { mapengine::setLogLevel("info"); }
    std::vector<mapengine::LogLine> take() { return mapengine::takeLogs(); }
};

}  // namespace

TEST(OverlayController, IdentifiersUpdateAndUnknownIds) {
    HeatMapFixture f(64, 64, 0, 0, 4);
    DebugLogs logs;
    // Identifiers are the context's seed times 100000 plus a count from 1: seed 3 would give
    // 300001, then 300002. The seed is widened first so that the product is worked out in 64 bits.
    const int64_t base = int64_t(f.context->getContextSeed()) * 100000;
    auto d = vztest::heatData({{0, 0, 1}});
    EXPECT_EQ(f.controller().addHeatMap(d.get(), nullptr), base + 1);
    EXPECT_EQ(f.controller().addHeatMap(d.get(), nullptr), base + 2);
    EXPECT_EQ(f.controller().updateHeatMap(base + 1, d.get()), base + 1);
    std::vector<mapengine::LogLine> l = logs.take();
    EXPECT_TRUE(
        logged(l, "HeatMapController", "updateHeatMap end heatMapLayer: " + std::to_string(base + 1)));
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const mapengine::LogLine& x) {
        // rfind with position 0 asks whether the text starts with this. The pointer after it
        // changes from run to run.
        return x.text.rfind("addHeatMap end heatMapLayer: " + std::to_string(base + 2) + " ptr: ", 0) == 0;
    }));

    EXPECT_EQ(f.controller().updateHeatMap(999, d.get()), -1);
    f.controller().removeHeatMap(999);
    l = logs.take();
    EXPECT_TRUE(logged(l, "HeatMapController", "updateHeatMap heatMapInfoMap find is null"));
    EXPECT_TRUE(logged(l, "HeatMapController", "removeHeatMap heatMapInfoMap find is null"));
    // Neither the failed update nor the failed removal may touch the two overlays that exist.
    EXPECT_EQ(f.controller().overlayCount(), 2u);

    f.controller().removeHeatMap(base + 1);
    EXPECT_EQ(f.controller().overlayCount(), 1u);
    EXPECT_EQ(f.controller().updateHeatMap(base + 1, d.get()), -1) << "a removed identifier is unknown";
}

TEST(OverlayController, AnimationFlagFollowsVisibleAnimatedOverlays) {
    HeatMapFixture f(64, 64, 0, 0, 4);
    struct Case {
        bool visible, animate, expect;
    };
    // Only the first case is both visible and animated. Each case removes its overlay again, so
    // the next one starts with the flag down.
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        auto d = vztest::heatData({{0, 0, 1}});
        d->visible = c.visible;
        d->animate = c.animate;
        const int64_t id = f.controller().addHeatMap(d.get(), nullptr);
        EXPECT_EQ(f.controller().isNeedAnimate(), c.expect);
        EXPECT_EQ(f.context->isNeedAnimate(), c.expect);
        f.controller().removeHeatMap(id);
        // Removal has to work the flag out again, or the first case would leave it raised.
        EXPECT_FALSE(f.controller().isNeedAnimate());
    }
    // Invisible and animated, made visible by an update.
    auto d = vztest::heatData({{0, 0, 1}});
    d->visible = false;
    d->animate = true;
    const int64_t id = f.controller().addHeatMap(d.get(), nullptr);
    // Puts a second overlay beside the hidden animated one: the two conditions must hold for one
    // overlay, not be gathered from several. The record dies at the end of this statement, so the
    // controller has to take what it needs during the call.
    f.controller().addHeatMap(vztest::heatData({{0, 0, 1}}).get(), nullptr);
    EXPECT_FALSE(f.controller().isNeedAnimate());
    d->visible = true;
    f.controller().updateHeatMap(id, d.get());
    EXPECT_TRUE(f.controller().isNeedAnimate());
    // The engine is asked for the next frame while it holds.
    EXPECT_TRUE(f.render().needsDisplay);
    f.controller().removeAllHeatMap();
    EXPECT_EQ(f.controller().overlayCount(), 0u);
    EXPECT_FALSE(f.controller().isNeedAnimate());
    EXPECT_FALSE(f.render().needsDisplay);
}

TEST(OverlayController, RemovalDeletesListenerAndLayer) {
    HeatMapFixture f(64, 64, 0, 0, 4);
    int deleted = 0;
    // Made with new and never deleted here: the overlay owns the listener once it is added, and
    // the count at the end shows that it was deleted exactly once.
    auto* listener = new ProbeListener(&deleted);
    auto d = vztest::heatData({{0, 0, 1}});
    const int64_t id = f.controller().addHeatMap(d.get(), listener);
    EXPECT_EQ(listener->overlayId, id);
    // The pointer is good only until removeHeatMap, so the checks on the layer itself all come
    // before that call.
    veldkit::HeatMapLayer* layer = f.controller().findOverlay(id)->layer;
    EXPECT_TRUE(f.context->getLayerContainer()->contains(layer));
    EXPECT_EQ(layer->getProgressListener(), listener);
    // Moving the layer inside an update detaches its listener in the container; the controller restores it.
    d->zIndex = 7;
    d->level = 12;
    f.controller().updateHeatMap(id, d.get());
    EXPECT_EQ(layer->getProgressListener(), listener);
    EXPECT_EQ(layer->getLevel(), 12);
    f.controller().removeHeatMap(id);
    // No frame is running, so the deletion has happened by the time the call returns. Inside a
    // frame it waits for the frame's end.
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(f.context->getLayerContainer()->getLayers().empty());
}

TEST(OverlayController, LostEngineMap) {
    HeatMapFixture f(64, 64, 0, 0, 4);
    DebugLogs logs;
    auto d = vztest::heatData({{0, 0, 1}});
    const int64_t id = f.controller().addHeatMap(d.get(), nullptr);
    f.render();
    mapengine::loseMap(f.map.id());
    // Drops the lines of the setup, so that the ones searched below come from the two refused
    // calls.
    logs.take();
    EXPECT_EQ(f.controller().addHeatMap(d.get(), nullptr), -1);
    EXPECT_EQ(f.controller().updateHeatMap(id, d.get()), -1);
    std::vector<mapengine::LogLine> l = logs.take();
    EXPECT_TRUE(logged(l, "HeatMapContainer", "addHeatMap mapContext is null"));
    EXPECT_TRUE(logged(l, "HeatMapController", "updateHeatMap mapContext is null"));
    // Removal still takes the overlay away, only without asking for a redraw.
    EXPECT_FALSE(mapengine::isDisplayRequested(f.map.id()));
    // Unlike add and update, which give up with -1, removal goes on without the map. Otherwise the
    // overlay and its layer would stay behind.
    f.controller().removeHeatMap(id);
    EXPECT_EQ(f.controller().overlayCount(), 0u);
    EXPECT_TRUE(f.context->getLayerContainer()->getLayers().empty());
    EXPECT_FALSE(mapengine::isDisplayRequested(f.map.id()));
    EXPECT_TRUE(logged(logs.take(), "HeatMapController", "removeHeatMap mapContext is null"));
}

TEST(OverlayController, ChangesFromInsideTheFrame) {
    // The listener runs inside the layer's draw, while the container walks its layers.
    enum Action { kRemoveSelf, kUpdateSelf, kAddAnother, kRemoveAll, kMoveToLaterPhase };
    for (Action action : {kRemoveSelf, kUpdateSelf, kAddAnother, kRemoveAll, kMoveToLaterPhase}) {
        // The camera sits on the cluster, so the layer is drawn in the first frame and its
        // listener is called.
        HeatMapFixture f(96, 96, 40, 10, 8);
        int deleted = 0, calls = 0;
        auto* listener = new ProbeListener(&deleted, &calls);
        auto d = vztest::heatData(vztest::cluster(40, 10, 0.05));
        const int64_t id = f.controller().addHeatMap(d.get(), listener);
        listener->onLoaded = [&, id, action] {
            // This record lives only for the length of the callback, so what the layer goes on
            // using must have been taken from it by then.
            auto next = vztest::heatData(vztest::cluster(40.1, 10, 0.05));
            switch (action) {
                case kRemoveSelf:
                    f.controller().removeHeatMap(id);
                    break;
                case kUpdateSelf:
                    f.controller().updateHeatMap(id, next.get());
                    break;
                case kAddAnother:
                    f.controller().addHeatMap(next.get(), nullptr);
                    break;
                case kRemoveAll:
                    f.controller().removeAllHeatMap();
                    break;
                case kMoveToLaterPhase:
                    next->level = 12;
                    f.controller().updateHeatMap(id, next.get());
                    break;
            }
        };
        f.render();
        // Moved on to phase 12 by its update, the layer is drawn (and reports) there in the same frame.
        EXPECT_EQ(calls, action == kMoveToLaterPhase ? 2 : 1);
        const bool removed = action == kRemoveSelf || action == kRemoveAll;
        EXPECT_EQ(deleted, removed ? 1 : 0) << "deleted at the frame's end";
        EXPECT_EQ(f.controller().overlayCount(), action == kAddAnother ? 2u : removed ? 0u : 1u);
        // After a removal the listener is already deleted and must not be touched. Otherwise the
        // action is switched off, so that later reports are only counted.
        if (!removed) listener->onLoaded = nullptr;
        f.render();
        f.render();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Adding another overlay does not re-arm this one: 1. An update inside the first report
        // brings one more in the next frame: 1 + 1 = 2. The move reports twice in the first frame,
        // and the second report updates again, which brings one in the next: 2 + 1 = 3.
        const int expected = action == kAddAnother ? 1 : action == kMoveToLaterPhase ? 3 : 2;
        if (!removed) {
            EXPECT_EQ(calls, expected) << "an update re-arms the report";
        }
    }
}

TEST(OverlayController, ContextDestructionLeavesLayersToTheContainer) {
    int deleted = 0;
    {
        HeatMapFixture f(64, 64, 0, 0, 4);
        for (int i = 0; i < 3; ++i)
            f.controller().addHeatMap(vztest::heatData({{0, 0, 1}}).get(), new ProbeListener(&deleted));
        f.render();
        // Taking the context out of the registry does not destroy it, since the fixture still
        // holds a pointer. That is why nothing is deleted until the reset below.
        orbmap::VisualContext::EraseContext(f.map.id());
        f.context->clearRenderCallback();
        EXPECT_EQ(deleted, 0);
        f.context.reset();  // controller first (its removals find no context), then the container
        EXPECT_EQ(deleted, 3);
        // The fixture gets a context again before it goes out of scope.
        f.context = orbmap::VisualContext::create(f.map.id());
    }
}

TEST(OverlayController, CoordinateForMapPointInvertsTheProjection) {
    // 134217728 is 2^27, the world coordinate of latitude 0 and longitude 0 on both axes.
    const veldkit::LatLng origin = veldkit::CoordinateForMapPoint({134217728.0, 134217728.0});
    EXPECT_NEAR(origin.latitude, 0, 1e-12);
    EXPECT_NEAR(origin.longitude, 0, 1e-12);
    // One point in each of two hemispheres, then two corners close to the latitude limit of Web
    // Mercator and at the date line, where an error of the inverse would show most.
    for (auto [lat, lng] : {std::pair{48.85, 2.35}, {-33.9, 151.2}, {85.05, -180.0}, {-85.05, 180.0}}) {
        const veldkit::LatLng back = veldkit::CoordinateForMapPoint(veldkit::latLngToWorld(lat, lng));
        EXPECT_NEAR(back.latitude, lat, 1e-9);
        EXPECT_NEAR(back.longitude, lng, 1e-9);
    }
}
