// The layer container's rules: ordering by level and z-index, duplicates, repositioning,
// lights, ownership and deletion of layers taken out during a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layer/LayerContainer.h"
#include "support/probe_layer.h"

using veldkit::Layer;
using veldkit::LayerContainer;
using veldkit::MapStatus;
using vztest::CountingListener;
using vztest::ProbeLayer;

namespace {

// Looks the level up with find, so a level the container has dropped gives an empty vector just as
// an empty one would. Tests that care about the difference count the key in getLayers() instead.
// The result is a copy and does not follow later changes to the container.
std::vector<Layer*> levelOf(const LayerContainer& c, int level) {
    auto it = c.getLayers().find(level);
    return it == c.getLayers().end() ? std::vector<Layer*>{} : it->second;
}

// The phase is cast straight to the callback type. The tests pass the same numbers as layer
// levels, so statusFor(8) draws the layers at level 8.
MapStatus statusFor(int phase) {
    MapStatus s;
    s.callbackType = MapDrawCallBackType(phase);
    s.screenWidth = 64;
    s.screenHeight = 64;
    return s;
}

// Owns the probes a test puts into a container it keeps on the stack.
struct Fixture : ::testing::Test {
    // Held by pointer so that a test can destroy the container with reset() and still read the
    // counters afterwards.
    std::unique_ptr<LayerContainer> container = std::make_unique<LayerContainer>(intptr_t(7));
    std::vector<vztest::DrawRecord> record;
    int layersDestroyed = 0, listenersDestroyed = 0;

    // The caller owns the returned probe until the container takes it. A test must leave it in the
    // container, release it, or remove and delete it itself. The two hooks let the fixture see
    // draw order and deletions.
    ProbeLayer* probe(int level, int z, int tag) {
        auto* p = new ProbeLayer(level, z, tag);
        p->record = &record;
        p->destroyed = &layersDestroyed;
        return p;
    }
    // Draws one frame and returns the tags in the order the probes drew. The record is cleared
    // first, so tags of an earlier frame cannot leak into the answer.
    std::vector<int> drawTags(int phase) {
        record.clear();
        MapStatus s = statusFor(phase);
        container->draw(&s);
        std::vector<int> tags;
        for (auto& r : record) tags.push_back(r.tag);
        return tags;
    }
};

using FoundationContainer = Fixture;

}  // namespace

// Tags are insertion positions. With z values 5, 1, 5, 3 the order is tag 1 (z 1), tag 3 (z 3),
// then tags 0 and 2, which share z 5 and keep the order they were added in.
TEST_F(FoundationContainer, OrdersByZIndexKeepingInsertionOrderForEqualZ) {
    const int zs[] = {5, 1, 5, 3};
    std::vector<ProbeLayer*> added;
    for (int i = 0; i < 4; ++i) {
        added.push_back(probe(8, zs[i], i));
        container->addLayer(added.back());
    }
    const std::vector<Layer*> v = levelOf(*container, 8);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], added[1]);
    EXPECT_EQ(v[1], added[3]);
    EXPECT_EQ(v[2], added[0]);
    EXPECT_EQ(v[3], added[2]);
    EXPECT_EQ(drawTags(8), (std::vector<int>{1, 3, 0, 2}));
    for (ProbeLayer* p : added) {
        EXPECT_EQ(p->getObserver(), container.get());
        EXPECT_EQ(p->getCache(), container->getResouceCache());
    }
}

// Duplicates are looked for within one level, by identifier as well as by pointer, while removal
// searches by identifier across levels.
TEST_F(FoundationContainer, SameLayerOrSameIdentifierAtOneLevelIsKeptOnce) {
    ProbeLayer* a = probe(8, 0, 1);
    container->addLayer(a);
    container->addLayer(a);
    EXPECT_EQ(levelOf(*container, 8).size(), 1u);

    // Another object carrying a's identity is ignored and left untouched.
    std::unique_ptr<ProbeLayer> twin(probe(8, 0, 2));
    twin->forceID(a->getID());
    // Because the container refuses the twin, the unique_ptr stays its only owner. Had it been
    // accepted, both would try to delete it.
    container->addLayer(twin.get());
    EXPECT_EQ(levelOf(*container, 8).size(), 1u);
    EXPECT_EQ(twin->getObserver(), nullptr);
    EXPECT_EQ(twin->getCache(), nullptr);

    // At another level the same identity is not detected.
    std::unique_ptr<ProbeLayer> elsewhere(probe(12, 0, 3));
    elsewhere->forceID(a->getID());
    // This one is accepted, so until it is removed both the unique_ptr and the container hold it.
    // The two removals below must come before the test ends.
    container->addLayer(elsewhere.get());
    EXPECT_EQ(levelOf(*container, 12).size(), 1u);
    container->removeLayer(elsewhere.get());  // finds a first (level 8)
    EXPECT_EQ(levelOf(*container, 8).size(), 0u);
    EXPECT_EQ(levelOf(*container, 12).size(), 1u);
    // With a gone, the same identifier now leads to the layer at level 12, so a second call with
    // the same argument removes a different object.
    container->removeLayer(elsewhere.get());
    EXPECT_TRUE(container->getLayers().empty());
    // The first removal took a out of the container, which handed its deletion back to the test.
    delete a;
}

TEST_F(FoundationContainer, ZIndexChangeMovesTheLayerAndDetachesItsListener) {
    ProbeLayer* a = probe(8, 1, 1);
    ProbeLayer* b = probe(8, 2, 2);
    CountingListener listener;
    a->setProgressListener(&listener);
    container->addLayer(a);
    container->addLayer(b);
    // Adding layers may leave the dirty flag set; reading it here clears it, so the checks below
    // see only what setZIndex does.
    container->getAndResetDirty();

    a->setZIndex(1);  // same value: nothing
    EXPECT_FALSE(container->getAndResetDirty());
    EXPECT_EQ(a->getProgressListener(), &listener);

    // Moves a from z 1 past b at z 2, so the draw order turns from 1, 2 into 2, 1.
    a->setZIndex(3);
    EXPECT_TRUE(container->getAndResetDirty());
    EXPECT_FALSE(container->getAndResetDirty());
    // The observer survives the move but the listener does not. That matters for cleanup here too:
    // the container deletes listeners still attached to its layers, and this one lives on the
    // stack.
    EXPECT_EQ(a->getProgressListener(), nullptr);
    EXPECT_EQ(a->getObserver(), container.get());
    EXPECT_EQ(drawTags(8), (std::vector<int>{2, 1}));

    // A level change moves it to the other phase.
    b->setLevel(12);
    EXPECT_TRUE(container->getAndResetDirty());
    EXPECT_EQ(drawTags(8), (std::vector<int>{1}));
    EXPECT_EQ(drawTags(12), (std::vector<int>{2}));

    // Content changes set dirty only for layers the container holds.
    b->notifyContentChanged();
    EXPECT_TRUE(container->getAndResetDirty());
    std::unique_ptr<ProbeLayer> outside(probe(8, 0, 9));
    // Calls the observer methods directly with a layer that was not added. Neither may set the
    // dirty flag, and the position change must not slip the stranger into level 8, where only a is
    // left.
    container->onLayerContentChanged(outside.get());
    container->onLayerPoisitionChanged(outside.get());
    EXPECT_FALSE(container->getAndResetDirty());
    EXPECT_TRUE(levelOf(*container, 8).size() == 1);
}

// Removal undoes what adding set up: the level's key, the observer and the listener go, while the
// layer itself stays alive for the caller to delete.
TEST_F(FoundationContainer, RemovingTheLastLayerOfALevelRemovesTheLevel) {
    ProbeLayer* a = probe(10, 0, 1);
    CountingListener listener;
    a->setProgressListener(&listener);
    container->addLayer(a);
    MapStatus s = statusFor(10);
    EXPECT_TRUE(container->draw(&s));
    container->removeLayer(a);
    EXPECT_EQ(container->getLayers().count(10), 0u);
    EXPECT_EQ(a->getObserver(), nullptr);
    EXPECT_EQ(a->getProgressListener(), nullptr);
    EXPECT_EQ(layersDestroyed, 0);  // removing never deletes
    // The same status that returned true above now finds no layers for phase 10, and the draw
    // count stays at 1.
    EXPECT_FALSE(container->draw(&s));
    EXPECT_EQ(a->drawCount, 1);
    container->removeLayer(a);  // absent: nothing
    // Null is accepted by both removal and adding, and adding it must not create a level entry.
    container->removeLayer(nullptr);
    container->addLayer(nullptr);
    EXPECT_TRUE(container->getLayers().empty());
    delete a;
}

// The result is an OR over the layers of the phase, but without short-circuiting the drawing: both
// layers are called even when the outcome is already known.
TEST_F(FoundationContainer, DrawResultIsTrueWhenAnyLayerOfThePhaseDrew) {
    ProbeLayer* a = probe(8, 0, 1);
    ProbeLayer* b = probe(8, 1, 2);
    a->result = false;
    b->result = false;
    container->addLayer(a);
    container->addLayer(b);
    MapStatus s = statusFor(8);
    EXPECT_FALSE(container->draw(&s));
    b->result = true;
    EXPECT_TRUE(container->draw(&s));
    EXPECT_EQ(a->drawCount, 2);  // a later layer's result does not skip an earlier one
    EXPECT_FALSE(container->draw(nullptr));
    // A phase that has no layers gives false, the same answer as a null status.
    MapStatus none = statusFor(12);
    EXPECT_FALSE(container->draw(&none));
}

TEST(FoundationLayer, VisibleLevelRangeAndLevelTests) {
    ProbeLayer layer(8);
    EXPECT_EQ(layer.getMinVisibleLevel(), 3);
    EXPECT_EQ(layer.getMaxVisibleLevel(), 22);
    // A range whose minimum is above its maximum is ignored as a whole, so the defaults 3 and 22
    // stay.
    layer.setVisibleLevelRange(10, 5);
    EXPECT_EQ(layer.getMinVisibleLevel(), 3);
    EXPECT_EQ(layer.getMaxVisibleLevel(), 22);
    struct Row {
        float level;
        bool available;
    };
    // Both ends are inclusive and the float is compared without rounding: 22 passes and 22.5
    // fails, 3 passes and 2.99 fails. NaN and infinity count as unavailable.
    const Row rows[] = {{22, true},
                        {22.5f, false},
                        {3, true},
                        {2.99f, false},
                        {12.5f, true},
                        {std::numeric_limits<float>::quiet_NaN(), false},
                        {std::numeric_limits<float>::infinity(), false}};
    for (const Row& r : rows) EXPECT_EQ(layer.isLevelAvailable(r.level), r.available) << r.level;
    // The int32_t casts pick the integer overload, which must agree with the float one at the
    // bounds.
    EXPECT_TRUE(layer.isLevelAvailable(int32_t(22)));
    EXPECT_FALSE(layer.isLevelAvailable(int32_t(23)));
    EXPECT_FALSE(layer.isLevelAvailable(int32_t(2)));
    // Equal ends are a valid range of one level; 5.5 is already outside it.
    layer.setVisibleLevelRange(5, 5);
    EXPECT_TRUE(layer.isLevelAvailable(int32_t(5)));
    EXPECT_FALSE(layer.isLevelAvailable(5.5f));
}

TEST(FoundationLayer, BaseDrawRunsTheDelegateAndReportsLoadingOnce) {
    struct Base : veldkit::Layer {
        Base() : Layer(8) {}
        // Reports the load before handing on to the base drawImp, so the listener runs while this
        // draw is still in progress. The re-entrancy part below depends on that.
        bool drawImp(const veldkit::MapStatus* s) override {
            reportLoadedIfPending();
            return Layer::drawImp(s);
        }
        double seenTime() const { return lastUpdateTime; }
    } layer;
    int delegated = 0;
    // The lambda captures nothing so that it can convert to a plain function pointer; the counter
    // reaches it through the void pointer.
    layer.setViewDelegate([](void* d) { ++*static_cast<int*>(d); }, &delegated);
    MapStatus s = statusFor(8);
    s.lastUpdateTime = 1234.5;
    EXPECT_FALSE(layer.draw(&s));  // drawDelegated starts false
    EXPECT_EQ(delegated, 1);
    EXPECT_DOUBLE_EQ(layer.seenTime(), 1234.5);
    layer.setDrawDelegated(true, false);
    EXPECT_TRUE(layer.draw(&s));
    EXPECT_FALSE(layer.draw(nullptr));
    // The two draws with a status ran the delegate once each; the null draw added nothing.
    EXPECT_EQ(delegated, 2);

    // The load notice fires once per arming, and a draw from inside the listener does not repeat it.
    struct Reentrant : veldkit::LayerListener {
        veldkit::Layer* layer = nullptr;
        const veldkit::MapStatus* status = nullptr;
        int calls = 0;
        // Only the first call draws again, which keeps the test from recursing without end. If the
        // notice were still armed during that inner draw, the count would reach 2.
        void onLoadProgressUpdated(veldkit::Layer*, float, bool) override {
            if (++calls == 1) layer->draw(status);
        }
    } listener;
    listener.layer = &layer;
    listener.status = &s;
    layer.setProgressListener(&listener);
    layer.draw(&s);
    layer.draw(&s);
    // Two outer draws and one nested draw give a single notice. The draws made before the listener
    // was attached did not use it up.
    EXPECT_EQ(listener.calls, 1);
    layer.setPendingLoadNotice(true);
    layer.draw(&s);
    EXPECT_EQ(listener.calls, 2);
}

// Compares differences because other tests in the same process may already have created layers;
// only the lower bound of 1 is absolute.
TEST(FoundationLayer, IdentifiersCountUpFromOne) {
    ProbeLayer a(8), b(8), c(12);
    EXPECT_GE(a.getID(), 1);
    EXPECT_EQ(b.getID(), a.getID() + 1);
    EXPECT_EQ(c.getID(), a.getID() + 2);
}

TEST_F(FoundationContainer, LightSettingsFollowTheIntensityRules) {
    MapStatus s = statusFor(4);
    // The container has no layers, yet draw still writes its light settings into the status. These
    // are the defaults.
    container->draw(&s);
    EXPECT_FLOAT_EQ(s.ambientIntensity, 0);
    EXPECT_FLOAT_EQ(s.lightIntensity, 2.5f);
    EXPECT_EQ(s.lightType, veldkit::LIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(s.lightDirection.x, 1);

    struct Row {
        float intensity;
        bool stored;
        float expected;
    };
    // Negative intensities are refused, except those so close to zero that they are stored as 0:
    // -5e-8 is taken and -1e-6 is not. A refused call leaves the former 0.25 in place.
    const Row rows[] = {{-1, false, 0.25f},
                        {-1e-6f, false, 0.25f},
                        {5e-8f, true, 0},
                        {-5e-8f, true, 0},
                        {0.75f, true, 0.75f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.intensity);
        // Sets a known starting state for the row, so a refused second call shows as intensity
        // 0.25 with red 0.1 rather than as a leftover of the previous row.
        container->setAmbientLight({0.1f, 0.2f, 0.3f}, 0.25f);
        container->setAmbientLight({0.9f, 0.8f, 0.7f}, r.intensity);
        EXPECT_FLOAT_EQ(container->getAmbientIntensity(), r.expected);
        EXPECT_FLOAT_EQ(container->getAmbientColor().r, r.stored ? 0.9f : 0.1f);

        container->setSpotOrDirectionalLight(veldkit::LIGHT_DIRECTIONAL, {}, {}, 0.25f);
        container->setSpotOrDirectionalLight(veldkit::LIGHT_SPOT, {0.5f, 0.5f, 0.5f}, {0, 0, -1},
                                             r.intensity);
        EXPECT_FLOAT_EQ(container->getLightIntensity(), r.expected);
        MapStatus t = statusFor(4);
        container->draw(&t);
        // A refusal covers the whole call: type and direction keep their old values along with the
        // intensity.
        EXPECT_EQ(t.lightType, r.stored ? veldkit::LIGHT_SPOT : veldkit::LIGHT_DIRECTIONAL);
        EXPECT_FLOAT_EQ(t.lightDirection.z, r.stored ? -1 : 0);
        EXPECT_FLOAT_EQ(t.ambientIntensity, r.expected);
        EXPECT_FLOAT_EQ(t.ambientColor.g, r.stored ? 0.8f : 0.2f);
    }
}

TEST_F(FoundationContainer, DestructionDeletesRemainingLayersAndTheirListeners) {
    for (int i = 0; i < 5; ++i) {
        ProbeLayer* p = probe(i % 2 ? 8 : 12, i, i);
        // Layer 2 gets no listener, which gives five layers but four listeners. They are heap
        // objects because the container deletes them with their layers.
        if (i != 2) p->setProgressListener(new CountingListener(&listenersDestroyed));
        container->addLayer(p);
    }
    // One taken out by its owner stays the owner's.
    ProbeLayer* kept = probe(8, 0, 9);
    container->addLayer(kept);
    container->removeLayer(kept);
    container.reset();
    EXPECT_EQ(layersDestroyed, 5);
    EXPECT_EQ(listenersDestroyed, 4);
    delete kept;
    EXPECT_EQ(layersDestroyed, 6);
}

TEST_F(FoundationContainer, ReleaseOutsideAFrameDeletesAtOnce) {
    ProbeLayer* a = probe(8, 0, 1);
    container->addLayer(a);
    container->removeLayer(a);
    // Removal has already detached any listener, so release takes the listener as a separate
    // argument and deletes both.
    container->releaseLayer(a, new CountingListener(&listenersDestroyed));
    EXPECT_EQ(layersDestroyed, 1);
    EXPECT_EQ(listenersDestroyed, 1);
    // Released without being removed first: the container lets go of it too.
    ProbeLayer* b = probe(12, 0, 2);
    ProbeLayer* twin = probe(12, 1, 3);
    container->addLayer(b);
    container->addLayer(twin);
    container->releaseLayer(b, nullptr);
    EXPECT_EQ(layersDestroyed, 2);
    EXPECT_EQ(drawTags(12), (std::vector<int>{3}));
    container->releaseLayer(twin, nullptr);
    EXPECT_TRUE(container->getLayers().empty());
}

// A layer's draw (script called back from it) removes and releases layers of the same phase:
// the removed ones are not drawn, and none is freed before the frame ends (ASan sees a use
// after free otherwise).
TEST_F(FoundationContainer, LayersReleasedInsideAFrameLiveUntilItsEnd) {
    ProbeLayer* first = probe(8, 0, 1);
    ProbeLayer* second = probe(8, 1, 2);
    ProbeLayer* third = probe(8, 2, 3);
    ProbeLayer* other = probe(12, 0, 4);
    for (ProbeLayer* p : {first, second, third, other}) container->addLayer(p);
    // Starts at -1 so that a callback that did not run cannot pass for zero deletions.
    int destroyedDuringFrame = -1;
    bool fired = false;
    first->onDraw = [&](ProbeLayer* self, const MapStatus*) {
        if (fired) return;
        fired = true;
        // Removes itself and the next one, as a listener removing overlays would.
        container->removeLayer(second);
        // Releasing during a frame only queues the layer and its listener; deletion waits until
        // draw has finished. The callback belongs to the layer being released, so freeing it here
        // would destroy the running lambda.
        container->releaseLayer(second, new CountingListener(&listenersDestroyed));
        container->removeLayer(self);
        container->releaseLayer(self, nullptr);
        EXPECT_TRUE(container->isDrawing());
        destroyedDuringFrame = layersDestroyed;
    };
    third->onDraw = [&](ProbeLayer* self, const MapStatus*) {
        if (self->drawCount == 1) {
            EXPECT_EQ(layersDestroyed, 0);
        }
    };
    // The second layer was present when the frame began but is skipped, while the third is still
    // reached although two entries before it have gone.
    EXPECT_EQ(drawTags(8), (std::vector<int>{1, 3}));
    EXPECT_EQ(destroyedDuringFrame, 0);
    EXPECT_EQ(layersDestroyed, 2);
    EXPECT_EQ(listenersDestroyed, 1);
    EXPECT_FALSE(container->isDrawing());
    EXPECT_EQ(drawTags(8), (std::vector<int>{3}));
}

// A layer moved to another phase by an earlier layer's draw is drawn in the new phase only.
TEST_F(FoundationContainer, LayerMovedDuringAFrameIsDrawnOnceInItsNewPhase) {
    ProbeLayer* mover = probe(8, 0, 1);
    ProbeLayer* moved = probe(8, 1, 2);
    container->addLayer(mover);
    container->addLayer(moved);
    // Runs again whenever the mover is drawn; setting level 12 a second time changes nothing for
    // this test.
    mover->onDraw = [&](ProbeLayer*, const MapStatus*) { moved->setLevel(12); };
    EXPECT_EQ(drawTags(8), (std::vector<int>{1}));
    EXPECT_EQ(drawTags(12), (std::vector<int>{2}));
}

// A layer added by a draw waits for the next frame of its phase.
TEST_F(FoundationContainer, LayerAddedDuringAFrameIsDrawnFromTheNextFrame) {
    ProbeLayer* adder = probe(8, 5, 1);
    ProbeLayer* late = probe(8, 9, 2);
    container->addLayer(adder);
    // The callback adds the same layer again in the second frame. The duplicate rule ignores that,
    // so tag 2 appears once. Its z of 9 places it after the adder, yet the first frame still
    // leaves it out.
    adder->onDraw = [&](ProbeLayer*, const MapStatus*) { container->addLayer(late); };
    EXPECT_EQ(drawTags(8), (std::vector<int>{1}));
    EXPECT_EQ(drawTags(8), (std::vector<int>{1, 2}));
}
