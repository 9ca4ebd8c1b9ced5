// The trail controller: where it parts from the other members, and the listener it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "overlay/OverlayListener.h"
#include "trail_fixture.h"

using vztest::TrailFixture;

namespace {

// The destructor writes through the pointer without a null check, so the counter must exist and
// outlive the listener.
struct CountingListener : orbmap::OverlayListener {
    explicit CountingListener(int* deleted) : deleted(deleted) {}
    ~CountingListener() override { ++*deleted; }
    void onLoadProgressUpdated(veldkit::Layer*, float, bool) override { ++calls; }
    int* deleted;
    int calls = 0;
};

bool logged(const std::vector<mapengine::LogLine>& logs, const std::string& tag, const std::string& text) {
    return std::any_of(logs.begin(), logs.end(),
                       [&](const mapengine::LogLine& l) { return l.tag == tag && l.text == text; });
}

// Eleven samples at times 0 to 1000, with a play ratio of 10.
std::unique_ptr<veldkit::TrailData> oneTrack() {
    return vztest::trailData({vztest::eastward(40, 9.5, 10.5)}, 10);
}

}  // namespace

// The listener is handed over as a raw pointer and the controller's removal deletes it, so the
// test reads its fields only before removeTrailMap and afterwards relies on the outside counter.
TEST(TrailMapController, UpdateThatMovesTheLayerKeepsItsListener) {
    TrailFixture f(64, 64, 40, 10, 8);
    int deleted = 0;
    auto* listener = new CountingListener(&deleted);
    auto d = oneTrack();
    const int64_t id = f.controller().addTrailMap(d.get(), listener);
    EXPECT_EQ(listener->overlayId, id);
    f.render();
    EXPECT_EQ(listener->calls, 1);
    // A new level and z-index move the layer in its container, which detaches the listener.
    d->level = 8;
    d->zIndex = 3;
    EXPECT_EQ(f.controller().updateTrailMap(id, d.get()), id);
    veldkit::TrailLayer* layer = f.layer(id);
    EXPECT_EQ(layer->getProgressListener(), listener);
    EXPECT_EQ(layer->getLevel(), 8);
    f.render();
    EXPECT_EQ(listener->calls, 2) << "the update's load notice arrives";
    f.controller().removeTrailMap(id);
    EXPECT_EQ(deleted, 1) << "removal deletes the listener";
    EXPECT_TRUE(f.context->getLayerContainer()->getLayers().empty());
}

TEST(TrailMapController, AnimationFlagAndLogLines) {
    TrailFixture f(64, 64, 40, 10, 8);
    mapengine::setLogLevel("debug");
    // Drops lines already collected, so the checks below see only what this test logs.
    mapengine::takeLogs();
    auto d = oneTrack();
    d->visible = false;
    const int64_t id = f.controller().addTrailMap(d.get(), nullptr);
    EXPECT_FALSE(f.controller().isNeedAnimate()) << "animated but hidden";
    EXPECT_FALSE(f.context->isNeedAnimate());
    d->visible = true;
    // 2.5 is exact in binary, so the log line checked below ends in exactly 2.500000.
    d->width = 2.5f;
    f.controller().updateTrailMap(id, d.get());
    EXPECT_TRUE(f.controller().isNeedAnimate());
    EXPECT_TRUE(f.context->isNeedAnimate());
    // 999 stands for an id no overlay has: update answers -1 and removal only logs.
    EXPECT_EQ(f.controller().updateTrailMap(999, d.get()), -1);
    f.controller().removeTrailMap(999);
    std::vector<mapengine::LogLine> logs = mapengine::takeLogs();
    const std::string tag = "TrailMapController";
    EXPECT_TRUE(logged(logs, tag, "addTrailMap start: " + std::to_string(int(f.map.id()))));
    EXPECT_TRUE(logged(logs, tag, "updateTrailMap end trailLayer: " + std::to_string(int(id)) + " 2.500000"));
    EXPECT_TRUE(logged(logs, tag, "updateTrailMap trailMapInfoMap find is null"));
    EXPECT_TRUE(logged(logs, tag, "removeTrailMap trailMapInfoMap find is null"));
    EXPECT_FALSE(logged(logs, tag, "checkIsNeedAnimate call start")) << "the trail check logs nothing";
    // The lines so far were taken above, so the next takeLogs must find the message of this call.
    f.controller().removeAllTrailMap();
    EXPECT_EQ(f.controller().overlayCount(), 0u);
    EXPECT_FALSE(f.controller().isNeedAnimate());
    EXPECT_TRUE(logged(mapengine::takeLogs(), tag, "removeAllTrailMap call"));
    // The log level is shared by the process, so debug must not carry over into later tests.
    mapengine::setLogLevel("info");
}

// The overlay is added while the map exists. Once the map is lost, add and update answer -1, and
// removal leaves both the overlay entry and its layer in place, hence the counts of 1.
TEST(TrailMapController, RemovalWithoutTheEngineMapDoesNothing) {
    TrailFixture f(64, 64, 40, 10, 8);
    auto d = oneTrack();
    const int64_t id = f.controller().addTrailMap(d.get(), nullptr);
    mapengine::loseMap(f.map.id());
    EXPECT_EQ(f.controller().addTrailMap(d.get(), nullptr), -1);
    EXPECT_EQ(f.controller().updateTrailMap(id, d.get()), -1);
    f.controller().removeTrailMap(id);
    EXPECT_EQ(f.controller().overlayCount(), 1u);
    EXPECT_EQ(f.context->getLayerContainer()->getLayers().size(), 1u);
}

TEST(TrailMapController, ContextDestructionLeavesLayersToTheContainer) {
    // Declared outside the inner block because the listeners still write to it while the fixture
    // is being destroyed.
    int deleted = 0;
    {
        TrailFixture f(64, 64, 40, 10, 8);
        auto d = oneTrack();
        f.controller().addTrailMap(d.get(), new CountingListener(&deleted));
        // The same record added twice makes two overlays, each with a listener of its own, so two
        // deletions are expected.
        f.controller().addTrailMap(d.get(), new CountingListener(&deleted));
        f.render();
    }
    // No removal was called, so both deletions come from tearing down the fixture.
    EXPECT_EQ(deleted, 2);
}
