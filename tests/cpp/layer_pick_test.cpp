// The pick collector's order and bound, and the pixel geometry a pick is measured with.
#include <gtest/gtest.h>

#include <cmath>

#include "layer/LayerPick.h"

namespace {

using veldkit::PickCollector;
using veldkit::PickHit;

// Builds hits that carry only a distance and a drawing order, and feeds them to a PickCollector to
// check what it keeps and how it sorts. Hits go in with add, under the rank last given to
// setLayerRank, and the tests read hits() after finish(). The last test checks the distance
// functions by themselves, in plain coordinates.
PickHit hitAt(double distance, int64_t order) {
    PickHit h;
    h.distance = distance;
    h.order = order;
    return h;
}

TEST(LayerPick, NearestFirstTiesToWhatWasDrawnLater) {
    PickCollector out(true);
    out.setLayerRank(1);
    out.add(hitAt(3, 1));
    out.add(hitAt(0, 2));
    out.add(hitAt(0, 5));
    out.setLayerRank(2);  // a layer drawn after the first
    out.add(hitAt(0, 1));
    out.add(hitAt(1.5, 9));
    out.finish();
    ASSERT_EQ(out.hits().size(), 5u);
    // Pairs of layer rank and order. The three hits at distance 0 come first, the higher rank
    // ahead and then the higher order; 1.5 and 3 follow, whatever their rank.
    const int64_t want[5][2] = {{2, 1}, {1, 5}, {1, 2}, {2, 9}, {1, 1}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(out.hits()[i].layerRank, want[i][0]) << i;
        EXPECT_EQ(out.hits()[i].order, want[i][1]) << i;
    }
}

TEST(LayerPick, KeepsTheNearestUpToItsCapacity) {
    PickCollector out(true);
    const size_t n = PickCollector::kCapacity * 3;
    // Distances in a scrambled order: n - 1 - (k * 7 mod n).
    for (size_t k = 0; k < n; ++k) out.add(hitAt(double((k * 7) % n), int64_t(k)));
    out.finish();
    ASSERT_EQ(out.hits().size(), PickCollector::kCapacity);
    for (size_t i = 0; i < out.hits().size(); ++i) EXPECT_EQ(out.hits()[i].distance, double(i));
}

TEST(LayerPick, WithoutARadiusTheLastDrawnOfTheLayerWins) {
    PickCollector out(false);
    // The highest order is added in the middle, so keeping simply the first or the last hit added
    // would fail.
    for (int64_t order : {4, 9, 2}) out.add(hitAt(0, order));
    out.finish();
    ASSERT_EQ(out.hits().size(), 1u);
    EXPECT_EQ(out.hits()[0].order, 9);
}

TEST(LayerPick, TriangleAndSegmentDistances) {
    // A right triangle whose long side is x + y = 10. From (10, 10) the nearest point is (5, 5),
    // hence sqrt(50).
    const double a[2] = {0, 0}, b[2] = {10, 0}, c[2] = {0, 10};
    struct Case {
        double x, y, distance;
    } cases[] = {
        {1, 1, 0}, {5, 5, 0}, {0, 0, 0}, {-3, 0, 3}, {10, 10, std::sqrt(50.0)}, {5, -2, 2},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(veldkit::distanceToTriangle(k.x, k.y, a, b, c), k.distance, 1e-12) << k.x << ", " << k.y;
    // No area, no pixel inside: the distance to the line.
    const double d[2] = {20, 0};
    EXPECT_NEAR(veldkit::distanceToTriangle(5, 0, a, b, d), 0, 1e-12);
    EXPECT_NEAR(veldkit::distanceToTriangle(5, 1, a, b, d), 1, 1e-12);
    // Starts outside 0 to 1, so the check shows it was written: (4, 3) projects to x = 4 on a
    // segment of length 10, which is 0.4.
    double t = -1;
    EXPECT_NEAR(veldkit::distanceToSegment(4, 3, a, b, t), 3, 1e-12);
    EXPECT_NEAR(t, 0.4, 1e-12);
}

}  // namespace
