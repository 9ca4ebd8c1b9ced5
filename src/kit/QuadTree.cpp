/*
 * Stores item pointers by position in a tree whose leaves alone hold items. Nodes do not keep
 * their boxes: each walk starts from the tree's bounds and halves them on the way down, so adding,
 * removing and searching must all start from the same rectangle and split it by the same rule.
 * Items go in one at a time through addTo or, into an empty tree, all at once through buildFrom.
 * The tree does not own the items, and an item's point must not change while it is stored, since
 * remove finds its leaf by that point.
 */
#include "kit/QuadTree.h"

#include <algorithm>

using veldkit::MapRect;
using veldkit::vec2;

namespace {

struct Box {
    double left, top, right, bottom;
};

Box boxOf(MapRect r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

// 0 is right top, 1 left top, 2 right bottom, 3 left bottom, top being the smaller y. A point on a
// middle line goes left or to the bottom: (50, 50) in a box from 0 to 100 gives 1 + 2 = 3.
// childBox and the partition in buildFrom depend on this numbering.
int quadrantOf(vec2 p, const Box& b) {
    const double midX = (b.left + b.right) * 0.5;
    const double midY = (b.top + b.bottom) * 0.5;
    return (p.x > midX ? 0 : 1) + (p.y < midY ? 0 : 2);
}

Box childBox(int quadrant, const Box& b) {
    const double midX = (b.left + b.right) * 0.5;
    const double midY = (b.top + b.bottom) * 0.5;
    switch (quadrant) {
        case 0:
            return {midX, b.top, b.right, midY};
        case 1:
            return {b.left, b.top, midX, midY};
        case 2:
            return {midX, midY, b.right, b.bottom};
        default:
            return {b.left, midY, midX, b.bottom};
    }
}

void splitNode(QuadTreeNode* node, const Box& box, int depth);

// Splits a full leaf before stepping into it, and again further down when all its items fell into
// the same child. At kMaxDepth a leaf just grows; without that limit, items sharing one point
// would split forever.
void addTo(QuadTreeNode* node, QuadTreeItem* item, Box box, int depth) {
    const vec2 p = item->point();
    for (;;) {
        if (depth < QuadTreeNode::kMaxDepth && node->items.size() >= QuadTreeNode::kCapacity)
            splitNode(node, box, depth);
        if (node->isLeaf()) break;
        const int q = quadrantOf(p, box);
        box = childBox(q, box);
        node = node->children[q];
        ++depth;
    }
    node->items.push_back(item);
}

void splitNode(QuadTreeNode* node, const Box& box, int depth) {
    if (node->items.empty() || !node->isLeaf()) return;
    // The four children are one array owned through children[0]; the destructor relies on it.
    QuadTreeNode* block = new QuadTreeNode[4];
    for (int i = 0; i < 4; ++i) node->children[i] = &block[i];
    std::vector<QuadTreeItem*> moved;
    // The node must be empty before its items are added again, as inner nodes hold none; addTo
    // then sends each one down to a child.
    moved.swap(node->items);
    for (QuadTreeItem* item : moved) addTo(node, item, box, depth);
}

// An item with its point read once, so that partitioning at every level need not ask the item
// again.
struct Placed {
    vec2 p;
    QuadTreeItem* item;
};

// Gives node the subtree that adding src[lo, hi) one by one would give it: a node splits exactly
// when more than kCapacity items reach it above the depth limit, and a leaf keeps the order of
// arrival. The partition is stable and alternates between the two buffers.
void buildFrom(QuadTreeNode* node, Placed* src, Placed* dst, size_t lo, size_t hi, const Box& box,
               int depth) {
    const size_t n = hi - lo;
    if (depth >= QuadTreeNode::kMaxDepth || n <= QuadTreeNode::kCapacity) {
        node->items.reserve(node->items.size() + n);
        for (size_t i = lo; i < hi; ++i) node->items.push_back(src[i].item);
        return;
    }
    size_t count[4] = {0, 0, 0, 0};
    const double midX = (box.left + box.right) * 0.5;
    const double midY = (box.top + box.bottom) * 0.5;
    // The same rule as quadrantOf, here and in the loop that moves the items; change them
    // together, or searches and removals will look in the wrong child.
    for (size_t i = lo; i < hi; ++i) ++count[(src[i].p.x > midX ? 0 : 1) + (src[i].p.y < midY ? 0 : 2)];
    // Running sums give each quadrant its slice: lo = 10 with counts 3, 0, 2, 1 gives 10, 13, 13,
    // 15, 16, and quadrant 1 is empty.
    size_t start[5] = {lo, 0, 0, 0, 0};
    for (int q = 0; q < 4; ++q) start[q + 1] = start[q] + count[q];
    size_t next[4] = {start[0], start[1], start[2], start[3]};
    for (size_t i = lo; i < hi; ++i)
        dst[next[(src[i].p.x > midX ? 0 : 1) + (src[i].p.y < midY ? 0 : 2)]++] = src[i];
    QuadTreeNode* block = new QuadTreeNode[4];
    for (int q = 0; q < 4; ++q) node->children[q] = &block[q];
    // The items now lie in dst, so the buffers swap roles. The slices do not overlap, so one
    // child's partition leaves its siblings' items alone.
    for (int q = 0; q < 4; ++q)
        buildFrom(node->children[q], dst, src, start[q], start[q + 1], childBox(q, box), depth + 1);
}

// Emit takes each item in turn (whole leaves through leaf()); the order is children 0..3,
// items in leaf order.
template <class Emit>
void appendAll(const QuadTreeNode* node, Emit& emit) {
    if (node->isLeaf()) {
        emit.leaf(node->items);
        return;
    }
    for (const QuadTreeNode* child : node->children) appendAll(child, emit);
}

template <class Emit>
void searchIn(const QuadTreeNode* node, const Box& query, const Box& box, Emit& emit) {
    // Every item lies inside its node's box (edges included), so a box inside the query needs
    // no test per item; this is the common case of a map zoomed out over all its data.
    if (query.left <= box.left && box.right <= query.right && query.top <= box.top &&
        box.bottom <= query.bottom) {
        appendAll(node, emit);
        return;
    }
    if (node->isLeaf()) {
        for (QuadTreeItem* item : node->items) {
            const vec2 p = item->point();
            if (query.left <= p.x && p.x <= query.right && query.top <= p.y && p.y <= query.bottom)
                emit(item);
        }
        return;
    }
    for (int q = 0; q < 4; ++q) {
        // Touching edges count as overlap: a point on the middle line is stored on one side only,
        // and a query that begins exactly there must still visit that side.
        const Box c = childBox(q, box);
        if (query.right >= c.left && query.left <= c.right && query.bottom >= c.top && query.top <= c.bottom)
            searchIn(node->children[q], query, c, emit);
    }
}

}  // namespace

// Frees all four children, and through their own destructors everything below them.
QuadTreeNode::~QuadTreeNode() { delete[] children[0]; }

// rect and depth must be those of this node; whether the point lies inside rect is not checked
// here.
void QuadTreeNode::add(QuadTreeItem* item, MapRect rect, int depth) {
    if (item) addTo(this, item, boxOf(rect), depth);
}

void QuadTreeNode::split(MapRect rect, int depth) { splitNode(this, boxOf(rect), depth); }

// Follows the item's point to a single leaf and looks nowhere else. An item added twice loses one
// entry per call. Emptied leaves are not merged back into their parent.
bool QuadTreeNode::remove(QuadTreeItem* item, MapRect rect) {
    if (!item) return false;
    const vec2 p = item->point();
    Box box = boxOf(rect);
    QuadTreeNode* node = this;
    while (!node->isLeaf()) {
        const int q = quadrantOf(p, box);
        box = childBox(q, box);
        node = node->children[q];
    }
    auto it = std::find(node->items.begin(), node->items.end(), item);
    if (it == node->items.end()) return false;
    node->items.erase(it);
    return true;
}

void QuadTreeNode::search(MapRect query, MapRect nodeRect, std::vector<QuadTreeItem*>& out) const {
    // Whole leaves go in at once.
    struct Append {
        std::vector<QuadTreeItem*>& out;
        void operator()(QuadTreeItem* item) { out.push_back(item); }
        void leaf(const std::vector<QuadTreeItem*>& items) { out.insert(out.end(), items.begin(), items.end()); }
    } append{out};
    searchIn(this, boxOf(query), boxOf(nodeRect), append);
}

QuadTree::QuadTree(MapRect bounds) : bounds(bounds), root(new QuadTreeNode()) {}

QuadTree::~QuadTree() { delete root; }

bool QuadTree::contains(vec2 p) const {
    // Written so that a NaN coordinate fails every comparison and is refused.
    return p.x >= bounds.x && p.x <= bounds.x + bounds.width && p.y >= bounds.y &&
           p.y <= bounds.y + bounds.height;
}

bool QuadTree::add(QuadTreeItem* item) {
    if (!item || !contains(item->point())) return false;
    root->add(item, bounds, 0);
    ++itemCount;
    return true;
}

// Null items and points outside the bounds are skipped and not counted. The check on root matters
// even at itemCount 0: after removals the root may still have children, which buildFrom would
// overwrite and leak.
size_t QuadTree::addAll(const std::vector<QuadTreeItem*>& items) {
    // Partitioning builds from an empty tree only; into a filled one the items go one by one.
    if (itemCount > 0 || !root->isLeaf() || !root->items.empty()) {
        size_t added = 0;
        for (QuadTreeItem* item : items) added += add(item) ? 1 : 0;
        return added;
    }
    std::vector<Placed> placed;
    placed.reserve(items.size());
    for (QuadTreeItem* item : items) {
        if (!item) continue;
        const vec2 p = item->point();
        if (contains(p)) placed.push_back({p, item});
    }
    // As long as placed, because each partition writes to the same index range it reads.
    std::vector<Placed> scratch(placed.size());
    buildFrom(root, placed.data(), scratch.data(), 0, placed.size(), boxOf(bounds), 0);
    itemCount = int(placed.size());
    return placed.size();
}

bool QuadTree::remove(QuadTreeItem* item) {
    if (!item || !contains(item->point())) return false;
    if (!root->remove(item, bounds)) return false;
    --itemCount;
    return true;
}

void QuadTree::search(MapRect query, std::vector<QuadTreeItem*>& out) const {
    root->search(query, bounds, out);
}

// Hands items to fn straight from the leaves, without a result list, so fn must not add or remove
// items during the walk.
void QuadTree::visit(MapRect query, void (*fn)(const QuadTreeItem*, void*), void* context) const {
    struct Call {
        void (*fn)(const QuadTreeItem*, void*);
        void* context;
        void operator()(const QuadTreeItem* item) { fn(item, context); }
        void leaf(const std::vector<QuadTreeItem*>& items) {
            for (const QuadTreeItem* item : items) fn(item, context);
        }
    } call{fn, context};
    searchIn(root, boxOf(query), boxOf(bounds), call);
}

// Frees the nodes but not the items. A fresh root follows at once because the other methods use
// root without a null check.
void QuadTree::clear() {
    delete root;
    root = new QuadTreeNode();
    itemCount = 0;
}
