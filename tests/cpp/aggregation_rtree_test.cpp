// R-tree of aggregation cells: search against a brute-force scan and node fill and shape, after
// many inserts and after a packed load; the quadratic split of one overfull leaf, and the
// visitor's stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "aggregation/RTree.h"

using Tree = veldkit::RTree<int>;

namespace {

// Closed rectangle, indexed 0 for x and 1 for y. The helpers below rely on min[d] <= max[d] on
// both axes.
struct Box {
    double min[2], max[2];
};

// Reference answer for the searches. The comparisons are strict, so boxes that share only an edge
// or a corner overlap: with a.max[0] = 5 and b.min[0] = 5, 5 > 5 is false and the pair counts.
bool overlaps(const Box& a, const Box& b) {
    for (int d = 0; d < 2; ++d)
        if (a.min[d] > b.max[d] || b.min[d] > a.max[d]) return false;
    return true;
}

// Returns the hits in ascending order, since visiting order depends on how the tree was built.
// Repeats are kept, so an entry reported twice fails a comparison with the expected list. The
// visitor never stops, hence the search must return true.
std::vector<int> found(const Tree& tree, const Box& q) {
    std::vector<int> out;
    EXPECT_TRUE(tree.search(q.min, q.max, [&out](int v) {
        out.push_back(v);
        return true;
    }));
    std::sort(out.begin(), out.end());
    return out;
}

// Lower corners fall inside 0..world, but a box may reach past world by up to maxSize; a query
// meant to cover everything has to allow for that.
std::vector<Box> randomBoxes(std::mt19937& rng, int n, double world, double maxSize) {
    std::uniform_real_distribution<double> pos(0, world), size(0, maxSize);
    std::vector<Box> boxes;
    for (int i = 0; i < n; ++i) {
        const double x = pos(rng), y = pos(rng);
        boxes.push_back({{x, y}, {x + size(rng), y + size(rng)}});
    }
    return boxes;
}

enum class Fill { Inserts, Load };

// Entry i is boxes[i], by one insert each or one load.
void fill(Tree& tree, const std::vector<Box>& boxes, Fill how) {
    if (how == Fill::Inserts) {
        for (size_t i = 0; i < boxes.size(); ++i) tree.insert(boxes[i].min, boxes[i].max, int(i));
        return;
    }
    std::vector<Tree::Entry> entries;
    for (size_t i = 0; i < boxes.size(); ++i)
        entries.push_back({{{boxes[i].min[0], boxes[i].min[1]}, {boxes[i].max[0], boxes[i].max[1]}}, int(i)});
    tree.load(entries);
}

// Every node but the root within 4..8 entries and inside its parent's rectangle; the entries in
// the leaves, and the root's level.
struct Shape {
    // Starts true and is only ever cleared, so one bad node anywhere decides the result.
    bool ok = true;
    // Level 0 is the leaves. A rootLevel of -1 means no node without a parent was visited.
    int leafEntries = 0, rootLevel = -1, nodes = 0;
};
Shape shapeOf(const Tree& tree) {
    Shape s;
    tree.visitNodes([&](int level, int count, const Tree::Rect* entries, const Tree::Rect* parent) {
        ++s.nodes;
        if (count > Tree::kMaxEntries) s.ok = false;
        if (!parent) {
            s.rootLevel = level;
            // The root is exempt from the minimum fill: as a leaf it may even be empty, but as an
            // inner node it needs at least two children.
            if (count < (level > 0 ? 2 : 0)) s.ok = false;
        } else {
            if (count < Tree::kMinEntries) s.ok = false;
            // Checks containment only: a parent rectangle larger than its children need still
            // passes.
            for (int i = 0; i < count; ++i)
                for (int d = 0; d < 2; ++d)
                    if (entries[i].min[d] < parent->min[d] || entries[i].max[d] > parent->max[d])
                        s.ok = false;
        }
        // Above level 0 the count is of child nodes, so adding it would count the same entries
        // again.
        if (level == 0) s.leafEntries += count;
    });
    return s;
}

}  // namespace

TEST(AggregationRTree, SearchFindsExactlyTheOverlappingEntries) {
    for (const Fill how : {Fill::Inserts, Fill::Load}) {
        SCOPED_TRACE(how == Fill::Load ? "load" : "inserts");
        // Reseeded for each way of filling, so both trees get the same boxes and the same queries.
        std::mt19937 rng(7);
        Tree tree;
        // Many small boxes and some large ones, so nodes overlap.
        std::vector<Box> boxes = randomBoxes(rng, 4000, 1000, 12);
        // Appended after the small boxes, so the large ones have ids 4000 to 4199.
        for (const Box& b : randomBoxes(rng, 200, 1000, 300)) boxes.push_back(b);
        fill(tree, boxes, how);
        EXPECT_EQ(tree.count(), boxes.size());

        // These take indices 0 to 149. The two touching queries must follow directly, because they
        // are looked up below as 150 and 151.
        std::vector<Box> queries = randomBoxes(rng, 150, 1000, 120);
        // Queries that only touch an entry's edge or corner count it.
        queries.push_back({{boxes[5].max[0], boxes[5].max[1]}, {boxes[5].max[0] + 1, boxes[5].max[1] + 1}});
        // Its right side lies on the left side of box 9 and it has no height, so the two meet in a
        // single point.
        queries.push_back({{boxes[9].min[0] - 3, boxes[9].min[1]}, {boxes[9].min[0], boxes[9].min[1]}});
        // No box has a coordinate below 0, so the expected list is empty here; the next query
        // covers all boxes, which end at 1300 or earlier.
        queries.push_back({{-10, -10}, {-5, -5}});
        queries.push_back({{-10, -10}, {2000, 2000}});
        for (const Box& q : queries) {
            std::vector<int> expected;
            for (size_t i = 0; i < boxes.size(); ++i)
                if (overlaps(boxes[i], q)) expected.push_back(int(i));
            ASSERT_EQ(found(tree, q), expected)
                << q.min[0] << "," << q.min[1] << " .. " << q.max[0] << "," << q.max[1];
        }
        // The loop has shown only that tree and brute force agree. Asking for ids 5 and 9 by name
        // pins the touching rule itself, even if overlaps() changes.
        const std::vector<int> touchCorner = found(tree, queries[150]);
        EXPECT_TRUE(std::binary_search(touchCorner.begin(), touchCorner.end(), 5));
        const std::vector<int> touchEdge = found(tree, queries[151]);
        EXPECT_TRUE(std::binary_search(touchEdge.begin(), touchEdge.end(), 9));
    }
}

TEST(AggregationRTree, NodesHoldFourToEightEntriesAndCoverTheirChildren) {
    for (const Fill how : {Fill::Inserts, Fill::Load})
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(how == Fill::Load ? "load" : "inserts") + " seed " +
                         std::to_string(seed));
            std::mt19937 rng(seed);
            Tree tree;
            // Sorted input (as cells come from a row-by-row map) as well as scattered input.
            std::vector<Box> boxes = randomBoxes(rng, 20000, 5000, 10);
            // Only seed 3 is sorted, by left edge; an entry's id is its position after the sort.
            if (seed == 3)
                std::sort(boxes.begin(), boxes.end(),
                          [](const Box& a, const Box& b) { return a.min[0] < b.min[0]; });
            fill(tree, boxes, how);
            const Shape s = shapeOf(tree);
            EXPECT_TRUE(s.ok) << "a node outside 4..8 entries or outside its parent's rectangle";
            EXPECT_EQ(s.leafEntries, 20000);
            // Four levels hold at most 8^4 = 4096 entries and five hold 8^5 = 32768. Levels count
            // from 0, so the root is at 4 or higher.
            EXPECT_GE(s.rootLevel, 4) << "20000 entries in nodes of at most 8 need five levels";
            // At most 8 entries a leaf makes 2500 leaves or more, and the inner nodes come on top.
            EXPECT_GT(s.nodes, 20000 / 8);
        }
}

// Loads of every size round the node limits keep the shape, find everything, and take inserts after.
TEST(AggregationRTree, LoadsOfAnySizeKeepTheShapeAndTakeInsertsAfter) {
    // Sizes sit at and around powers of the node capacity: 8 fills one leaf and 9 needs a second,
    // 64 fills two levels and 65 needs a third, and 4097 is one more than 8^4.
    for (const int n : {0, 1, 3, 4, 8, 9, 12, 16, 17, 63, 64, 65, 72, 73, 511, 513, 4097}) {
        SCOPED_TRACE(n);
        std::mt19937 rng(unsigned(n) + 5);
        std::vector<Box> boxes = randomBoxes(rng, n, 1000, 20);
        Tree tree;
        fill(tree, boxes, Fill::Load);
        EXPECT_EQ(tree.count(), size_t(n));
        Shape s = shapeOf(tree);
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.leafEntries, n);
        const Box all{{-1, -1}, {2000, 2000}};
        // Ids ascending from 0, the order in which found() returns them.
        std::vector<int> every(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) every[size_t(i)] = i;
        EXPECT_EQ(found(tree, all), every);

        for (const Box& b : randomBoxes(rng, 100, 1000, 20)) {
            // The size is read before the push, so new ids continue after the loaded ones: with n
            // = 3 the first insert gets 3.
            every.push_back(int(every.size()));
            tree.insert(b.min, b.max, every.back());
        }
        s = shapeOf(tree);
        EXPECT_TRUE(s.ok) << "after inserts into the loaded tree";
        EXPECT_EQ(found(tree, all), every);
        tree.load({});
        EXPECT_EQ(tree.count(), 0u);
        EXPECT_TRUE(found(tree, all).empty()) << "a load replaces what was there";
    }
}

TEST(AggregationRTree, OverfullLeafSplitsIntoTwoSeparatedGroups) {
    // Nine unit squares in a row: the end squares are the seeds and the split falls in the middle.
    Tree tree;
    // Square i spans 2i to 2i + 1 in x, leaving a gap of 1 to the next. The ninth insert is one
    // more than a leaf can hold.
    for (int i = 0; i < 9; ++i) {
        const double mn[2] = {double(i) * 2, 0}, mx[2] = {double(i) * 2 + 1, 1};
        tree.insert(mn, mx, i);
    }
    std::vector<std::vector<Tree::Rect>> leaves;
    int rootLevel = -1;
    tree.visitNodes([&](int level, int count, const Tree::Rect* entries, const Tree::Rect* parent) {
        if (!parent) rootLevel = level;
        if (level == 0) leaves.emplace_back(entries, entries + count);
    });
    EXPECT_EQ(rootLevel, 1);
    ASSERT_EQ(leaves.size(), 2u);
    // Ordered by size so the checks don't depend on which half is visited first. With nine entries
    // and at least four a leaf, 4 and 5 is the only division.
    std::sort(leaves.begin(), leaves.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    EXPECT_EQ(leaves[0].size(), 4u);
    EXPECT_EQ(leaves[1].size(), 5u);
    auto span = [](const std::vector<Tree::Rect>& rs) {
        double lo = 1e9, hi = -1e9;
        for (const auto& r : rs) lo = std::min(lo, r.min[0]), hi = std::max(hi, r.max[0]);
        return std::make_pair(lo, hi);
    };
    const auto a = span(leaves[0]), b = span(leaves[1]);
    // Groups of the first four and last five squares span 0..7 and 8..17, so one ends before the
    // other begins.
    EXPECT_TRUE(a.second < b.first || b.second < a.first) << "the two groups interleave";
}

TEST(AggregationRTree, VisitorFalseStopsTheSearchAndRemoveAllEmptiesTheTree) {
    Tree tree;
    // A grid of 25 columns and 20 rows; entry 26 has its lower corner at (1, 1).
    for (int i = 0; i < 500; ++i) {
        const double mn[2] = {double(i % 25), double(i / 25)}, mx[2] = {mn[0] + 0.5, mn[1] + 0.5};
        tree.insert(mn, mx, i);
    }
    const double all[2][2] = {{-1, -1}, {100, 100}};
    int calls = 0;
    // The visitor returns true for calls 1 and 2 and false for call 3, so a search that went on
    // after false would count more than 3.
    EXPECT_FALSE(tree.search(all[0], all[1], [&calls](int) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
    calls = 0;
    EXPECT_TRUE(tree.search(all[0], all[1], [&calls](int) { return ++calls > 0; }));
    EXPECT_EQ(calls, 500);

    tree.removeAll();
    EXPECT_EQ(tree.count(), 0u);
    calls = 0;
    tree.search(all[0], all[1], [&calls](int) { return ++calls > 0; });
    EXPECT_EQ(calls, 0);
    const double mn[2] = {1, 1}, mx[2] = {2, 2};
    // The emptied tree must still take inserts, and the search must find the new entry alone.
    tree.insert(mn, mx, 42);
    EXPECT_EQ(found(tree, {{0, 0}, {3, 3}}), std::vector<int>{42});
}
