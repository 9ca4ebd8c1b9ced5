// R-tree of aggregation cells: search against a brute-force scan, node fill and shape after many
// inserts, the quadratic split of one overfull leaf, and the visitor's stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "aggregation/RTree.h"

using Tree = veldkit::RTree<int>;

namespace {

struct Box {
    double min[2], max[2];
};

bool overlaps(const Box& a, const Box& b) {
    for (int d = 0; d < 2; ++d)
        if (a.min[d] > b.max[d] || b.min[d] > a.max[d]) return false;
    return true;
}

std::vector<int> found(const Tree& tree, const Box& q) {
    std::vector<int> out;
    EXPECT_TRUE(tree.search(q.min, q.max, [&out](int v) {
        out.push_back(v);
        return true;
    }));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Box> randomBoxes(std::mt19937& rng, int n, double world, double maxSize) {
    std::uniform_real_distribution<double> pos(0, world), size(0, maxSize);
    std::vector<Box> boxes;
    for (int i = 0; i < n; ++i) {
        const double x = pos(rng), y = pos(rng);
        boxes.push_back({{x, y}, {x + size(rng), y + size(rng)}});
    }
    return boxes;
}

}  // namespace

TEST(AggregationRTree, SearchFindsExactlyTheOverlappingEntries) {
    std::mt19937 rng(7);
    Tree tree;
    // Many small boxes and some large ones, so nodes overlap.
    std::vector<Box> boxes = randomBoxes(rng, 4000, 1000, 12);
    for (const Box& b : randomBoxes(rng, 200, 1000, 300)) boxes.push_back(b);
    for (size_t i = 0; i < boxes.size(); ++i) tree.insert(boxes[i].min, boxes[i].max, int(i));
    EXPECT_EQ(tree.count(), boxes.size());

    std::vector<Box> queries = randomBoxes(rng, 150, 1000, 120);
    // Queries that only touch an entry's edge or corner count it.
    queries.push_back({{boxes[5].max[0], boxes[5].max[1]}, {boxes[5].max[0] + 1, boxes[5].max[1] + 1}});
    queries.push_back({{boxes[9].min[0] - 3, boxes[9].min[1]}, {boxes[9].min[0], boxes[9].min[1]}});
    queries.push_back({{-10, -10}, {-5, -5}});
    queries.push_back({{-10, -10}, {2000, 2000}});
    for (const Box& q : queries) {
        std::vector<int> expected;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (overlaps(boxes[i], q)) expected.push_back(int(i));
        ASSERT_EQ(found(tree, q), expected)
            << q.min[0] << "," << q.min[1] << " .. " << q.max[0] << "," << q.max[1];
    }
    const std::vector<int> touchCorner = found(tree, queries[150]);
    EXPECT_TRUE(std::binary_search(touchCorner.begin(), touchCorner.end(), 5));
    const std::vector<int> touchEdge = found(tree, queries[151]);
    EXPECT_TRUE(std::binary_search(touchEdge.begin(), touchEdge.end(), 9));
}

TEST(AggregationRTree, NodesHoldFourToEightEntriesAndCoverTheirChildren) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Tree tree;
        // Sorted input (as cells come from a row-by-row map) as well as scattered input.
        std::vector<Box> boxes = randomBoxes(rng, 20000, 5000, 10);
        if (seed == 3)
            std::sort(boxes.begin(), boxes.end(),
                      [](const Box& a, const Box& b) { return a.min[0] < b.min[0]; });
        for (size_t i = 0; i < boxes.size(); ++i) tree.insert(boxes[i].min, boxes[i].max, int(i));

        int nodes = 0, rootLevel = -1, leafEntries = 0;
        bool shapeOk = true;
        tree.visitNodes([&](int level, int count, const Tree::Rect* entries, const Tree::Rect* parent) {
            ++nodes;
            if (!parent) {
                rootLevel = level;
                EXPECT_GE(count, level > 0 ? 2 : 1);
            } else {
                if (count < Tree::kMinEntries || count > Tree::kMaxEntries) shapeOk = false;
                for (int i = 0; i < count; ++i)
                    for (int d = 0; d < 2; ++d)
                        if (entries[i].min[d] < parent->min[d] || entries[i].max[d] > parent->max[d])
                            shapeOk = false;
            }
            EXPECT_LE(count, Tree::kMaxEntries);
            if (level == 0) leafEntries += count;
        });
        EXPECT_TRUE(shapeOk) << "a node outside 4..8 entries or outside its parent's rectangle";
        EXPECT_EQ(leafEntries, 20000);
        EXPECT_GE(rootLevel, 4) << "20000 entries in nodes of at most 8 need five levels";
        EXPECT_GT(nodes, 20000 / 8);
    }
}

TEST(AggregationRTree, OverfullLeafSplitsIntoTwoSeparatedGroups) {
    // Nine unit squares in a row: the end squares are the seeds and the split falls in the middle.
    Tree tree;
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
    std::sort(leaves.begin(), leaves.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    EXPECT_EQ(leaves[0].size(), 4u);
    EXPECT_EQ(leaves[1].size(), 5u);
    auto span = [](const std::vector<Tree::Rect>& rs) {
        double lo = 1e9, hi = -1e9;
        for (const auto& r : rs) lo = std::min(lo, r.min[0]), hi = std::max(hi, r.max[0]);
        return std::make_pair(lo, hi);
    };
    const auto a = span(leaves[0]), b = span(leaves[1]);
    EXPECT_TRUE(a.second < b.first || b.second < a.first) << "the two groups interleave";
}

TEST(AggregationRTree, VisitorFalseStopsTheSearchAndRemoveAllEmptiesTheTree) {
    Tree tree;
    for (int i = 0; i < 500; ++i) {
        const double mn[2] = {double(i % 25), double(i / 25)}, mx[2] = {mn[0] + 0.5, mn[1] + 0.5};
        tree.insert(mn, mx, i);
    }
    const double all[2][2] = {{-1, -1}, {100, 100}};
    int calls = 0;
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
    tree.insert(mn, mx, 42);
    EXPECT_EQ(found(tree, {{0, 0}, {3, 3}}), std::vector<int>{42});
}
