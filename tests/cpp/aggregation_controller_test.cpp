// The aggregation controller: identifiers and log texts, the configuration of a layer from its
// record (cell size in metres at the reference latitude, heights), nodes of refused calls, and
// the animation flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "aggregation_fixture.h"

using vztest::AggregationFixture;

namespace {

// Both tag and text must match in full, so this suits lines whose wording is fixed. Lines that end
// in a pointer go through loggedPrefix.
bool logged(const std::vector<mapengine::LogLine>& logs, const std::string& tag, const std::string& text) {
    return std::any_of(logs.begin(), logs.end(),
                       [&](const mapengine::LogLine& l) { return l.tag == tag && l.text == text; });
}
bool loggedPrefix(const std::vector<mapengine::LogLine>& logs, const std::string& tag,
                  const std::string& text) {
    // rfind with start position 0 can match only at the front, which makes it a prefix test
    // without a search through the rest of the line.
    return std::any_of(logs.begin(), logs.end(), [&](const mapengine::LogLine& l) {
        return l.tag == tag && l.text.rfind(text, 0) == 0;
    });
}

// Scope guard for tests that read debug lines. Create it before the calls whose logs matter, since
// the constructor discards what was logged earlier.
class DebugLogs {
  public:
    DebugLogs() {
        mapengine::setLogLevel("debug");
        mapengine::takeLogs();
    }
    // Sets "info" outright and does not restore the level found at construction, so a nested guard
    // would end debug logging for the outer one too.
    ~DebugLogs() { mapengine::setLogLevel("info"); }
    std::vector<mapengine::LogLine> take() { return mapengine::takeLogs(); }
};

// A node that counts the live ones of its kind.
struct CountedNode : veldkit::AggregationNode {
    CountedNode(veldkit::vec2 c, double w) : AggregationNode(c, w) { ++alive; }
    // The override compiles only because the base destructor is virtual. That is what lets a
    // delete through an AggregationNode pointer reach this counter.
    ~CountedNode() override { --alive; }
    static int alive;
};
int CountedNode::alive = 0;

// The nodes are raw pointers handed to the record. They lie 0.1 degrees apart on the equator,
// about 11 km, and nodeCount is taken from the vector so that the two agree.
void addCounted(orbmap::AggregationBridgeOverlayInfo& info, int n) {
    for (int i = 0; i < n; ++i) info.nodes.push_back(new CountedNode(veldkit::latLngToWorld(0, i * 0.1), 1));
    info.nodeCount = info.nodes.size();
}

// Gives null for an unknown id or an overlay without a layer. The bin is reached through the
// layer, so use the pointer only while the overlay exists.
const veldkit::AggregationBin* binOf(AggregationFixture& f, int64_t id) {
    auto info = f.controller().findOverlay(id);
    return info && info->layer ? info->layer->getBin() : nullptr;
}

// World units grow in number with latitude: 1000 m is 1000 / 0.149291 = about 6698 units at the
// equator, and twice that at latitude 60, where the cosine is 0.5.
constexpr double kEquatorMetresPerUnit = 0.14929106831550598;

}  // namespace

// Handles are the context seed times 100000 plus a running number from 1. An update returns the
// handle it was given, and a refused one returns -1.
TEST(AggregationController, IdentifiersAndLogTexts) {
    AggregationFixture f(64, 64, 0, 0, 4);
    DebugLogs logs;
    // The seed is widened before the multiplication, because a signed 32-bit product would
    // overflow from a seed of 21475 on.
    const int64_t base = int64_t(f.context->getContextSeed()) * 100000;
    auto d = vztest::aggInfo({{0, 0, 1}}, veldkit::AGGREGATION_HEXAGON, 1000);
    EXPECT_EQ(f.controller().addAggregation(d.get()), base + 1);
    // Each accepted call gets a fresh record, as the layer takes over the nodes of the one before.
    d = vztest::aggInfo({{0, 0, 1}}, veldkit::AGGREGATION_HEXAGON, 1000);
    EXPECT_EQ(f.controller().addAggregation(d.get()), base + 2);
    d = vztest::aggInfo({{0, 0, 1}}, veldkit::AGGREGATION_HEXAGON, 1000);
    EXPECT_EQ(f.controller().updateAggregation(base + 1, d.get()), base + 1);
    std::vector<mapengine::LogLine> l = logs.take();
    EXPECT_TRUE(logged(l, "AggregationController", "addAggregation start"));
    EXPECT_TRUE(loggedPrefix(l, "AggregationController",
                             "addAggregation end aggregationLayer: " + std::to_string(base + 2) + " ptr: "));
    // The wording differs from the add line: "ptr 0x" here, "ptr: " there. Code that reads these
    // logs has to keep the two apart.
    EXPECT_TRUE(
        loggedPrefix(l, "AggregationController",
                     "updateAggregation end AggregationLayer: " + std::to_string(base + 1) + " ptr 0x"));
    EXPECT_FALSE(loggedPrefix(l, "AggregationController", "updateAggregation start"));

    // The handles given out so far are base + 1 and base + 2, and 999 is neither for any whole
    // seed.
    EXPECT_EQ(f.controller().updateAggregation(999, d.get()), -1);
    f.controller().removeAggregation(base + 2);
    l = logs.take();
    EXPECT_TRUE(logged(l, "AggregationController", "updateAggregation aggHandle is not AggregationLayer"));
    EXPECT_TRUE(logged(l, "AggregationController",
                       "removeAggregation start mapContext: " + std::to_string(f.map.id())));
    EXPECT_TRUE(logged(l, "AggregationController", "removeAggregation end"));
    // Only base + 2 was removed, and the refused update created nothing, so base + 1 remains.
    EXPECT_EQ(f.controller().overlayCount(), 1u);
    f.controller().removeAllAggregation();
    EXPECT_TRUE(logged(logs.take(), "AggregationController", "removeAllAggregation call"));
    EXPECT_EQ(f.controller().overlayCount(), 0u);
}

// A refused add or update hands its nodes to no layer; they go with the record.
TEST(AggregationController, RefusedCallsFreeTheirNodes) {
    // The counter is static and outlives a test, so a node left over from elsewhere would shift
    // every number below.
    ASSERT_EQ(CountedNode::alive, 0);
    {
        // The fixture lives in an inner block so that its teardown has run before the last count.
        AggregationFixture f(64, 64, 0, 0, 4);
        DebugLogs logs;
        orbmap::AggregationBridgeOverlayInfo ok;
        ok.size = 1000;
        ok.visibility = true;
        addCounted(ok, 3);
        const int64_t id = f.controller().addAggregation(&ok);
        ASSERT_GT(id, 0);
        EXPECT_EQ(CountedNode::alive, 3) << "the layer's cells own them";
        {
            orbmap::AggregationBridgeOverlayInfo unknown;
            addCounted(unknown, 4);
            // The refused update leaves the four nodes with the record, whose end brings the count
            // from 7 back to 3.
            EXPECT_EQ(f.controller().updateAggregation(id + 50, &unknown), -1);
        }
        EXPECT_EQ(CountedNode::alive, 3);
        {
            // An update replaces the cells, and with them the old nodes.
            orbmap::AggregationBridgeOverlayInfo again;
            again.size = 1000;
            addCounted(again, 2);
            EXPECT_EQ(f.controller().updateAggregation(id, &again), id);
        }
        // The record `ok` is still in scope, yet its three nodes are gone: they belonged to the
        // replaced cells. The two of `again` outlive their record because the layer holds them
        // now.
        EXPECT_EQ(CountedNode::alive, 2);
        mapengine::loseMap(f.map.id());
        {
            orbmap::AggregationBridgeOverlayInfo lost;
            addCounted(lost, 5);
            EXPECT_EQ(f.controller().addAggregation(&lost), -1);
            // The same record goes through both refused calls, so the add must leave the five
            // nodes in place for the record to free once.
            EXPECT_EQ(f.controller().updateAggregation(id, &lost), -1);
        }
        EXPECT_EQ(CountedNode::alive, 2);
        const std::vector<mapengine::LogLine> l = logs.take();
        EXPECT_TRUE(logged(l, "AggregationController", "addAggregation mapContext is null"));
        EXPECT_TRUE(logged(l, "AggregationController", "updateAggregation mapContext is null"));
    }
    // The last two nodes must go with the fixture even though the map was lost before it.
    EXPECT_EQ(CountedNode::alive, 0);
}

// Cell sizes arrive in metres and reach the bin in world units at the reference latitude: the
// given one, clamped to the map's latitudes, or the middle of the points' box.
TEST(AggregationController, CellSizeInWorldUnitsAtTheReferenceLatitude) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        bool hasReference;
        double lat;
        double pointLat;
        // The latitude whose cosine sets the scale. With hasReference false it equals pointLat,
        // otherwise the points have no say.
        double expectedLat;
        const char* what;
    } cases[] = {
        {true, 60, 10, 60, "given latitude 60"},
        {true, 0, 70, 0, "the equator whatever the points"},
        {false, 0, 60, 60, "the points' middle"},
        {true, 90, 0, 85.05, "90 clamped"},
        {true, 200, 0, 85.05, "200 clamped"},
        {true, -1e9, 0, -85.05, "-1e9 clamped"},
        {true, nan, 0, -85.05, "NaN as the lower bound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AggregationFixture f(64, 64, 0, 0, 4);
        // Both points share one latitude, so the middle of their box is that latitude exactly,
        // with no difference between averaging degrees and averaging world units.
        auto d = vztest::aggInfo({{c.pointLat, 5, 1}, {c.pointLat, 6, 1}}, veldkit::AGGREGATION_SQUARE, 1000);
        d->gap = 50;
        d->hasGeoReferencePoint = c.hasReference;
        d->geoReferenceLat = c.lat;
        const int64_t id = f.controller().addAggregation(d.get());
        const veldkit::AggregationBin* bin = binOf(f, id);
        ASSERT_NE(bin, nullptr);
        // At the clamp of 85.05 the cosine is about 0.0863, giving a radius near 77600 units. The
        // cosine is even, so the southern clamp gives the same size.
        const double mpu = kEquatorMetresPerUnit * std::cos(c.expectedLat * M_PI / 180);
        // The tolerance is a millionth of the expected value, which keeps the check equally strict
        // at every latitude.
        EXPECT_NEAR(bin->getRadius(), 1000 / mpu, 1e-6 * 1000 / mpu);
        EXPECT_NEAR(bin->getGap(), 50 / mpu, 1e-6 * 50 / mpu);
        EXPECT_TRUE(bin->isGridUsable());
        EXPECT_GT(bin->getUnitCount(), 0u);
    }
    // The worked example: 1000 m at latitude 60.
    AggregationFixture f(64, 64, 0, 0, 4);
    auto d = vztest::aggInfo({{60, 5, 1}}, veldkit::AGGREGATION_HEXAGON, 1000);
    d->geoReferenceLat = 60;
    EXPECT_NEAR(binOf(f, f.controller().addAggregation(d.get()))->getRadius(), 13396.65, 0.01);
}

TEST(AggregationController, OptionsReachTheLayer) {
    AggregationFixture f(64, 64, 0, 0, 4);
    auto d = vztest::aggInfo({{0, 0, 2}}, veldkit::AGGREGATION_SQUARE, 1000, false);
    d->minHeight = 10;
    d->maxHeight = 300;
    d->level = 12;
    d->zIndex = 4;
    d->minZoom = 5;
    d->maxZoom = 9;
    d->opacity = 0.5f;
    d->rangeFlag = true;
    d->minIntensity = 1;
    d->maxIntensity = 3;
    d->animateDuration = 700;
    const int64_t id = f.controller().addAggregation(d.get());
    veldkit::AggregationLayer* layer = f.controller().findOverlay(id)->layer;
    // This pointer is read again after the update further down, so the test relies on an update of
    // the same type keeping the bin.
    const veldkit::AggregationBin* bin = layer->getBin();
    EXPECT_EQ(bin->getMaxHeight(), 0) << "flat: heights (0, 0) whatever the record says";
    EXPECT_EQ(bin->getMinHeight(), 0);
    EXPECT_EQ(layer->getLevel(), 12);
    EXPECT_EQ(layer->getZIndex(), 4);
    EXPECT_EQ(layer->getMinVisibleLevel(), 5);
    EXPECT_EQ(layer->getMaxVisibleLevel(), 9);
    EXPECT_FLOAT_EQ(bin->getOpacity(), 0.5f);
    EXPECT_FALSE(bin->getDraw3D());
    EXPECT_EQ(bin->getBaseMinIntensity(), 1);
    EXPECT_EQ(bin->getBaseMaxIntensity(), 3);
    EXPECT_EQ(bin->getAnimateDuration(), 700);
    // With the range 1 to 3 taken from the record, intensity 2 gives (2 - 1) / (3 - 1) = 0.5.
    EXPECT_DOUBLE_EQ(bin->heightRatio(2), 0.5) << "the range flag";
    EXPECT_TRUE(layer->isPendingLoadNotice());

    d = vztest::aggInfo({{0, 0, 2}}, veldkit::AGGREGATION_SQUARE, 1000, true);
    d->minHeight = 10;
    d->maxHeight = 300;
    f.controller().updateAggregation(id, d.get());
    EXPECT_EQ(bin->getMinHeight(), 10);
    EXPECT_EQ(bin->getMaxHeight(), 300);
    EXPECT_TRUE(bin->getDraw3D());
}

// The flag needs an overlay that is both animated and visible: hidden gives false, the update to a
// visible record gives true, and removal clears it again.
TEST(AggregationController, AnimationFlagFollowsVisibleAnimatedOverlays) {
    AggregationFixture f(64, 64, 0, 0, 4);
    auto d = vztest::aggInfo({{0, 0, 1}}, veldkit::AGGREGATION_SQUARE, 1000);
    d->animate = true;
    d->visibility = false;
    const int64_t id = f.controller().addAggregation(d.get());
    EXPECT_FALSE(f.controller().isNeedAnimate());
    EXPECT_FALSE(f.context->isNeedAnimate());
    d = vztest::aggInfo({{0, 0, 1}}, veldkit::AGGREGATION_SQUARE, 1000);
    d->animate = true;
    f.controller().updateAggregation(id, d.get());
    EXPECT_TRUE(f.controller().isNeedAnimate());
    EXPECT_TRUE(f.context->isNeedAnimate());
    f.controller().removeAggregation(id);
    EXPECT_FALSE(f.context->isNeedAnimate());
}
