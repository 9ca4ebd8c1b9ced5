// Point quad tree: structure, search, removal, and search against a brute-force scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "kit/QuadTree.h"

using veldkit::MapRect;
using veldkit::vec2;

namespace {

// Tests QuadTree from two sides: by walking its nodes to see where items ended up, and by
// comparing search results with lists worked out separately. The tree is handed raw pointers,
// while an Items vector owns the objects on the heap, so refused and removed items stay usable.
// Small fixed layouts come first and pin capacity, depth, midline ownership and result order.
// Random data then compares search with a linear scan, and addAll with repeated add.
struct Item final : QuadTreeItem {
    explicit Item(double x = 0, double y = 0) : p{x, y} {}
    vec2 point() const override { return p; }
    vec2 p;
};

using Items = std::vector<std::unique_ptr<Item>>;

Item* make(Items& items, double x, double y) {
    items.push_back(std::make_unique<Item>(x, y));
    // The pointer outlasts growth of the vector, since only the unique_ptrs move and not the items
    // they own.
    return items.back().get();
}

std::vector<QuadTreeItem*> search(const QuadTree& tree, MapRect q) {
    std::vector<QuadTreeItem*> out;
    tree.search(q, out);
    return out;
}

// Given as x, y, width and height, so the root's midlines are x = 50 and y = 50 and the far edges
// lie at 100.
const MapRect kBounds{0, 0, 100, 100};

// Points on a grid that avoids both midlines of the root, 64 of them.
void addFillers(QuadTree& tree, Items& items, int n = 64) {
    // Columns run from 3 to 90.5 and rows from 4 to 91.5, which puts 16 points in each quadrant.
    // The default of 64 exactly fills one leaf, so the next item added forces a split.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(tree.add(make(items, 3 + (i % 8) * 12.5, 4 + (i / 8) * 12.5)));
}

// All four edges belong to the bounds, and a coordinate just past one is refused. NaN and the
// infinities are refused too, as is a null item, and a refusal leaves the count alone.
TEST(KitQuadTree, AddAcceptsOnlyPointsInsideTheBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x, y;
        bool ok;
    } cases[] = {{100, 100, true},   {0, 0, true},     {0, 100, true},     {50, 50, true},
                 {100.5, 50, false}, {-0.1, 0, false}, {50, -1e-9, false}, {50, 100.01, false},
                 {nan, 50, false},   {50, nan, false}, {inf, 50, false},   {-inf, -inf, false}};
    QuadTree tree(kBounds);
    Items items;
    int accepted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(tree.add(make(items, c.x, c.y)), c.ok);
        accepted += c.ok;
        EXPECT_EQ(tree.count(), accepted);
    }
    EXPECT_FALSE(tree.add(nullptr));
    EXPECT_EQ(tree.count(), accepted);
    // The query reaches far beyond the bounds, so a refused item that had been stored after all
    // would raise the number found.
    EXPECT_EQ(search(tree, {-1e9, -1e9, 2e9, 2e9}).size(), size_t(accepted));
}

// A leaf holds up to 64 items. The next one turns the root into an inner node, and everything it
// held moves down to the children, leaving its own list empty.
TEST(KitQuadTree, SixtyFifthItemSplitsTheLeaf) {
    QuadTree tree(kBounds);
    Items items;
    addFillers(tree, items);
    EXPECT_TRUE(tree.root->isLeaf());
    EXPECT_EQ(tree.root->items.size(), 64u);

    ASSERT_TRUE(tree.add(make(items, 99, 99)));
    ASSERT_FALSE(tree.root->isLeaf());
    EXPECT_TRUE(tree.root->items.empty());
    size_t total = 0;
    // Children are numbered 0 upper right, 1 upper left, 2 lower right, 3 lower left, with y
    // growing downwards. No point lies on a midline here, so the strict comparisons describe the
    // quadrants fully.
    for (int q = 0; q < 4; ++q) {
        const QuadTreeNode* child = tree.root->children[q];
        ASSERT_NE(child, nullptr);
        EXPECT_TRUE(child->isLeaf());
        for (const QuadTreeItem* item : child->items) {
            const vec2 p = item->point();
            EXPECT_EQ(q == 0 || q == 2, p.x > 50) << q;
            EXPECT_EQ(q == 0 || q == 1, p.y < 50) << q;
        }
        total += child->items.size();
    }
    // The sum over the children shows that the split neither lost an item nor stored one twice.
    EXPECT_EQ(total, 65u);
    EXPECT_EQ(tree.count(), 65);
}

// Equal points can't be separated by splitting, so the tree divides down to the depth limit and
// then lets that leaf grow past 64. Without the limit, adding the 65th equal point would split
// forever.
TEST(KitQuadTree, OnePositionEndsInOneLeafAtDepthThirty) {
    const struct { double x, y; } positions[] = {{30, 70}, {50, 50}, {100, 0}, {0, 100}};
    for (const auto& pos : positions) {
        SCOPED_TRACE(::testing::Message() << pos.x << ", " << pos.y);
        QuadTree tree(kBounds);
        Items items;
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(tree.add(make(items, pos.x, pos.y)));
        const QuadTreeNode* node = tree.root;
        int depth = 0;
        // Follows the one child that is split or holds items. Each split makes four children, so
        // the three empty leaves beside it are expected, while a second occupied one would mean
        // that equal points were parted.
        while (!node->isLeaf()) {
            EXPECT_TRUE(node->items.empty());
            const QuadTreeNode* next = nullptr;
            for (const QuadTreeNode* child : node->children) {
                if (!child->isLeaf() || !child->items.empty()) {
                    EXPECT_EQ(next, nullptr) << "a second occupied child at depth " << depth;
                    next = child;
                }
            }
            ASSERT_NE(next, nullptr);
            node = next;
            ++depth;
        }
        EXPECT_EQ(depth, QuadTreeNode::kMaxDepth);
        EXPECT_EQ(node->items.size(), 200u);
        // A query without extent still matches, because its edges are inclusive.
        const std::vector<QuadTreeItem*> found = search(tree, {pos.x, pos.y, 0, 0});
        ASSERT_EQ(found.size(), 200u);
        for (int i = 0; i < 200; ++i) EXPECT_EQ(found[i], items[i].get());  // stored order
    }
}

TEST(KitQuadTree, MidlinePointsAreFoundFromEitherSide) {
    // After the split, a point on the vertical midline is in a left child, one on the horizontal
    // midline in a lower child.
    const struct {
        double x, y;
        int child;
    } cases[] = {{50, 50, 3}, {50, 20, 1}, {50, 80, 3}, {20, 50, 3}, {80, 50, 2}, {50.000001, 49.999999, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        QuadTree tree(kBounds);
        Items items;
        // The fillers leave the root exactly full, so adding the item under test causes the split
        // that assigns it to a child.
        addFillers(tree, items);
        Item* item = make(items, c.x, c.y);
        ASSERT_TRUE(tree.add(item));
        ASSERT_FALSE(tree.root->isLeaf());
        const auto& held = tree.root->children[c.child]->items;
        EXPECT_NE(std::find(held.begin(), held.end(), item), held.end());

        // Apart from the first, these rectangles touch the point with one corner only. Several lie
        // wholly across a midline from the child that owns the point, so the search must enter a
        // child even when the query merely touches its edge.
        const MapRect queries[] = {
            {c.x, c.y, 0, 0},              // the point itself
            {c.x - 10, c.y - 10, 10, 10},  // touching from the upper left
            {c.x, c.y, 10, 10},            // from the lower right
            {c.x - 10, c.y, 10, 10},       // from the lower left
            {c.x, c.y - 10, 10, 10},       // from the upper right
        };
        for (const MapRect& q : queries) {
            const std::vector<QuadTreeItem*> found = search(tree, q);
            // Exactly one hit is asked for: zero would be a missed neighbour, two an item reported
            // by both sides of a midline.
            EXPECT_EQ(std::count(found.begin(), found.end(), item), 1)
                << "query " << q.x << ", " << q.y << ", " << q.width << ", " << q.height;
        }
    }
}

TEST(KitQuadTree, SearchOrderAndEdges) {
    QuadTree tree(kBounds);
    Items items;
    // 80 points with quadrants mixed, corners and edges included.
    std::vector<vec2> points = {{0, 0},  {100, 0},  {0, 100},  {100, 100},
                                {50, 0}, {100, 50}, {50, 100}, {0, 50}};
    // 37 and 100 share no factor, so the 72 x values differ, and the fractions keep these points
    // off both midlines. With the 8 edge points that makes 80, enough for one split.
    for (int i = 0; i < 72; ++i)
        points.push_back({double((i * 37) % 100) + 0.5, double((i * 53) % 100) + 0.25});
    for (const vec2& p : points) ASSERT_TRUE(tree.add(make(items, p.x, p.y)));

    // One split: results come child by child (0, 1, 2, 3), each in insertion order.
    std::vector<QuadTreeItem*> expected;
    for (const auto& item : items) expected.push_back(item.get());
    auto quadrant = [](const QuadTreeItem* item) {
        const vec2 p = item->point();
        // The same tie rule as the tree's: x = 50 counts as left and y = 50 as lower. So (100, 50)
        // gives 0 + 2 = 2 and (50, 0) gives 1 + 0 = 1.
        return (p.x > 50 ? 0 : 1) + (p.y < 50 ? 0 : 2);
    };
    // The sort must be stable, because within a child the order of insertion is part of what is
    // checked.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const QuadTreeItem* a, const QuadTreeItem* b) { return quadrant(a) < quadrant(b); });
    // Guards the expectation itself: after a second split, the results would no longer follow
    // these four quadrants alone.
    for (const QuadTreeNode* child : tree.root->children) ASSERT_TRUE(child->isLeaf());

    Item sentinel;
    // search appends to the caller's vector and does not clear it, so results of several queries
    // can be gathered in one.
    std::vector<QuadTreeItem*> out = {&sentinel};
    tree.search(kBounds, out);
    ASSERT_EQ(out.size(), expected.size() + 1);
    EXPECT_EQ(out[0], &sentinel);  // kept
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + 1));

    // The counts follow from inclusive edges: the zero-width line at x = 50 meets (50, 0) and (50,
    // 100), and the bottom strip meets the three points with y = 100. A negative width puts the
    // right edge at 40, left of the start at 60, so nothing can satisfy both.
    const struct {
        MapRect q;
        size_t n;
    } cases[] = {
        {{100.001, 0, 10, 100}, 0},                          // beside the bounds
        {{-10, -10, 9.99, 200}, 0}, {{100, 100, 0, 0}, 1},   // a corner
        {{0, 0, 0, 0}, 1},          {{-5, 100, 200, 7}, 3},  // the bottom edge
        {{50, 0, 0, 100}, 2},                                // the vertical midline
        {{60, 60, -20, 10}, 0},                              // negative width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.q.x << ", " << c.q.y << ", " << c.q.width << ", " << c.q.height);
        EXPECT_EQ(search(tree, c.q).size(), c.n);
    }
}

// Items are removed by identity, not by position: the unstored item shares its place with a, b and
// c and is still not found.
TEST(KitQuadTree, RemoveAndClear) {
    QuadTree tree(kBounds);
    Items items;
    addFillers(tree, items);
    Item* a = make(items, 50, 50);
    Item* b = make(items, 50, 50);
    Item* c = make(items, 50, 50);
    Item* unstored = make(items, 50, 50);
    Item* outside = make(items, 101, 50);
    for (Item* i : {a, b, c}) ASSERT_TRUE(tree.add(i));
    ASSERT_EQ(tree.count(), 67);

    // The steps build on one another: b is removed once and then refused, and the count drops only
    // when something was really taken out, from 67 to 66 to 65.
    const struct {
        QuadTreeItem* item;
        bool ok;
        int count;
    } steps[] = {{b, true, 66},        {b, false, 66},       {unstored, false, 66},
                 {outside, false, 66}, {nullptr, false, 66}, {items[0].get(), true, 65}};
    for (const auto& s : steps) {
        EXPECT_EQ(tree.remove(s.item), s.ok);
        EXPECT_EQ(tree.count(), s.count);
    }
    // The others keep their order.
    EXPECT_EQ(search(tree, {50, 50, 0, 0}), (std::vector<QuadTreeItem*>{a, c}));
    EXPECT_TRUE(search(tree, {3, 4, 0, 0}).empty());

    // Clearing leaves a single empty leaf but keeps the bounds, so the tree can be filled again
    // and still refuses outside points. Item a is stored a second time here, so it must have
    // survived the clear.
    tree.clear();
    EXPECT_EQ(tree.count(), 0);
    EXPECT_TRUE(tree.root->isLeaf());
    EXPECT_TRUE(search(tree, kBounds).empty());
    EXPECT_EQ(tree.bounds.width, 100);
    EXPECT_TRUE(tree.add(a));
    EXPECT_FALSE(tree.add(outside));
    EXPECT_EQ(search(tree, kBounds), (std::vector<QuadTreeItem*>{a}));
}

// Search must find exactly what a scan finds, on bounds whose halving rounds.
TEST(KitQuadTree, RandomisedAgainstBruteForce) {
    // The first square is a power of two wide, so its halving is exact; the other bounds make
    // midlines round, which is where an item could slip between two children.
    const MapRect boundsCases[] = {
        {0, 0, 268435456, 268435456},
        {-37.3, 12.7, 1000.1, 777.7},
        {-1e-3, -3e5, 1.7e8, 3.3e5 + 0.123},
        // x + (midX - x) rounds below midX here
        {-7651.7143793096375, -9135.5754934546148, 23514.790602748581, 27993.102259286021}};
    std::mt19937_64 rng(20240601);
    for (const MapRect& bounds : boundsCases) {
        SCOPED_TRACE(::testing::Message()
                     << bounds.x << ", " << bounds.y << ", " << bounds.width << ", " << bounds.height);
        // Midlines of the first levels, as the tree computes them, and the edges.
        std::vector<double> xs = {bounds.x, bounds.x + bounds.width},
                            ys = {bounds.y, bounds.y + bounds.height};
        auto midlines = [](std::vector<double>& v, int levels) {
            for (int l = 0; l < levels; ++l) {
                // New values are appended at the end, so each pass sorts again before pairing
                // neighbours. Two edges become 3, 5, 9 and so on, up to 65 values after six
                // passes.
                std::sort(v.begin(), v.end());
                const size_t n = v.size();
                // The size is read before the loop because push_back changes it; otherwise the
                // midlines just added would be paired as well.
                for (size_t i = 0; i + 1 < n; ++i) v.push_back((v[i] + v[i + 1]) * 0.5);
            }
        };
        midlines(xs, 6);
        midlines(ys, 6);
        std::uniform_real_distribution<double> ux(bounds.x, bounds.x + bounds.width),
            uy(bounds.y, bounds.y + bounds.height), unit(0, 1);
        // Two in five coordinates come from the midlines and edges, which purely random doubles
        // would almost never hit.
        auto pickX = [&] { return unit(rng) < 0.4 ? xs[rng() % xs.size()] : ux(rng); };
        auto pickY = [&] { return unit(rng) < 0.4 ? ys[rng() % ys.size()] : uy(rng); };

        QuadTree tree(bounds);
        Items items;
        std::vector<Item*> stored;
        for (int i = 0; i < 20000; ++i) {
            Item* item = make(items, pickX(), pickY());
            // The new item is last in the list, so size - 1 leaves it out of the choice, and i > 0
            // avoids a remainder by zero. The position is changed before add, because the tree
            // places an item by where it is at that moment.
            if (i % 10 == 0 && i > 0) item->p = items[rng() % (items.size() - 1)]->p;  // duplicates
            ASSERT_TRUE(tree.add(item));
            // This list mirrors the tree's content and is what the scan reads, so it has to change
            // together with the tree.
            stored.push_back(item);
        }
        auto check = [&](int queries) {
            for (int k = 0; k < queries; ++k) {
                MapRect q;
                q.x = unit(rng) < 0.5 ? pickX() : ux(rng) - bounds.width * 0.1;
                q.y = unit(rng) < 0.5 ? pickY() : uy(rng) - bounds.height * 0.1;
                // 0 gives a query without extent, 1 a small one of up to a hundredth of each side,
                // 2 up to half. 3 starts like 2 but then gets its far edges from the picked
                // coordinates.
                const int shape = int(rng() % 4);
                q.width = shape == 0 ? 0 : unit(rng) * bounds.width * (shape == 1 ? 0.01 : 0.5);
                q.height = shape == 0 ? 0 : unit(rng) * bounds.height * (shape == 1 ? 0.01 : 0.5);
                if (shape == 3) {  // ending exactly on a midline or an edge
                    // The picked end may lie before the start, and the maximum turns that into a
                    // width of zero.
                    q.width = std::max(0.0, pickX() - q.x);
                    q.height = std::max(0.0, pickY() - q.y);
                }
                // Such a query always has at least one hit, so the comparison does not rest on
                // empty results alone.
                if (k % 50 == 0) {  // exactly at a stored point
                    const vec2 p = stored[rng() % stored.size()]->p;
                    q = {p.x, p.y, 0, 0};
                }
                std::vector<QuadTreeItem*> found = search(tree, q), scanned;
                // The scan forms the far edges from x and width by the same rounded sum that a
                // rectangle implies, instead of using the coordinate picked above, which x + width
                // may miss by a rounding step.
                const double right = q.x + q.width, bottom = q.y + q.height;
                for (Item* item : stored)
                    if (q.x <= item->p.x && item->p.x <= right && q.y <= item->p.y && item->p.y <= bottom)
                        scanned.push_back(item);
                // The tree reports by node and the scan by list position, so both are sorted by
                // address. Duplicates stay visible, since the vectors are compared as a whole.
                std::sort(found.begin(), found.end());
                std::sort(scanned.begin(), scanned.end());
                ASSERT_EQ(found, scanned)
                    << "query " << q.x << ", " << q.y << ", " << q.width << ", " << q.height;
            }
        };
        check(1500);
        // Shuffling first makes taking items from the back a removal in random order, without
        // erasing from the middle of the list. Half of the 20000 items are left for the second
        // round of queries.
        std::shuffle(stored.begin(), stored.end(), rng);
        for (size_t i = 0; i < 10000; ++i) {
            ASSERT_TRUE(tree.remove(stored.back()));
            stored.pop_back();
        }
        EXPECT_EQ(tree.count(), int(stored.size()));
        check(500);
    }
}

// Adding all at once must leave the very tree that adding one by one leaves: the same splits
// and, leaf by leaf, the same items in the same order.
void expectSameTree(const QuadTreeNode* a, const QuadTreeNode* b, int depth = 0) {
    // This comes before the descent: the children are visited only when both nodes are known to be
    // split.
    ASSERT_EQ(a->isLeaf(), b->isLeaf()) << "depth " << depth;
    // Compares pointers, so both trees must have been given the very same items, not equal copies.
    ASSERT_EQ(a->items, b->items) << "depth " << depth;
    if (a->isLeaf()) return;
    for (int q = 0; q < 4; ++q) expectSameTree(a->children[q], b->children[q], depth + 1);
}

TEST(KitQuadTree, AddAllBuildsTheTreeThatAddBuilds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int points;
        // Positions are 0.5 + spread * (u - 0.5) of each side: 1 covers the whole bounds, 1e-6 a
        // tiny patch at the centre that needs deep splits, and 0 puts everything on one point.
        double spread;    // share of the bounds the points cover
        int duplicateOf;  // every n-th point repeats an earlier one (0: none)
        // With 100 of these the root is already split, so addAll has to work on an existing tree
        // and not just build a new one.
        int prefilled;    // points added one by one before addAll
    };
    const Case cases[] = {
        {"empty", 0, 1, 0, 0},
        {"one leaf", 64, 1, 0, 0},
        {"first split", 65, 1, 0, 0},
        {"uniform", 30000, 1, 0, 0},
        {"clustered", 20000, 1e-6, 3, 0},
        {"one position", 300, 0, 0, 0},
        {"into a filled tree", 5000, 1, 7, 100},
    };
    std::mt19937_64 rng(99);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapRect bounds{-37.3, 12.7, 1000.1, 777.7};
        std::uniform_real_distribution<double> unit(0, 1);
        Items items;
        std::vector<QuadTreeItem*> all;
        for (int i = 0; i < c.points; ++i) {
            const double x = bounds.x + bounds.width * (0.5 + c.spread * (unit(rng) - 0.5));
            const double y = bounds.y + bounds.height * (0.5 + c.spread * (unit(rng) - 0.5));
            Item* item = make(items, x, y);
            if (c.duplicateOf && i % c.duplicateOf == 0 && i > 0)
                item->p = items[rng() % (items.size() - 1)]->p;
            // Done after the duplication so that it wins over a copied position. Only x moves,
            // which spreads these points along the midline.
            if (i % 97 == 5) item->p.x = bounds.x + bounds.width * 0.5;  // on the root's midline
            all.push_back(item);
        }
        // Refused the same way: outside, not a number, null.
        all.push_back(make(items, bounds.x - 1, bounds.y));
        all.push_back(make(items, nan, bounds.y + 1));
        all.push_back(nullptr);
        // Mixes the refused entries in among the good ones, so that skipping them must not upset
        // the order of the rest.
        std::shuffle(all.begin(), all.end(), rng);

        QuadTree one(bounds), bulk(bounds);
        for (int i = 0; i < c.prefilled; ++i) {
            Item* item =
                make(items, bounds.x + unit(rng) * bounds.width, bounds.y + unit(rng) * bounds.height);
            // Both trees start from identical content, added in the same way, so any later
            // difference comes from addAll.
            one.add(item);
            bulk.add(item);
        }
        size_t added = 0;
        for (QuadTreeItem* item : all) added += one.add(item) ? 1 : 0;
        EXPECT_EQ(bulk.addAll(all), added);
        EXPECT_EQ(bulk.count(), one.count());
        expectSameTree(one.root, bulk.root);
        // Beyond the equal structure, a search must also report the items in the same order.
        EXPECT_EQ(search(bulk, bounds), search(one, bounds));
    }
}

}  // namespace
