#include "kit/QuadTree.h"

#include <algorithm>

using veldkit::MapRect;
using veldkit::vec2;

namespace {

struct Box {
    double left, top, right, bottom;
};

Box boxOf(MapRect r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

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
    QuadTreeNode* block = new QuadTreeNode[4];
    for (int i = 0; i < 4; ++i) node->children[i] = &block[i];
    std::vector<QuadTreeItem*> moved;
    moved.swap(node->items);
    for (QuadTreeItem* item : moved) addTo(node, item, box, depth);
}

void appendAll(const QuadTreeNode* node, std::vector<QuadTreeItem*>& out) {
    if (node->isLeaf()) {
        out.insert(out.end(), node->items.begin(), node->items.end());
        return;
    }
    for (const QuadTreeNode* child : node->children) appendAll(child, out);
}

void searchIn(const QuadTreeNode* node, const Box& query, const Box& box, std::vector<QuadTreeItem*>& out) {
    // Every item lies inside its node's box (edges included), so a box inside the query needs
    // no test per item; this is the common case of a map zoomed out over all its data.
    if (query.left <= box.left && box.right <= query.right && query.top <= box.top &&
        box.bottom <= query.bottom) {
        appendAll(node, out);
        return;
    }
    if (node->isLeaf()) {
        for (QuadTreeItem* item : node->items) {
            const vec2 p = item->point();
            if (query.left <= p.x && p.x <= query.right && query.top <= p.y && p.y <= query.bottom)
                out.push_back(item);
        }
        return;
    }
    for (int q = 0; q < 4; ++q) {
        const Box c = childBox(q, box);
        if (query.right >= c.left && query.left <= c.right && query.bottom >= c.top && query.top <= c.bottom)
            searchIn(node->children[q], query, c, out);
    }
}

}  // namespace

QuadTreeNode::~QuadTreeNode() { delete[] children[0]; }

void QuadTreeNode::add(QuadTreeItem* item, MapRect rect, int depth) {
    if (item) addTo(this, item, boxOf(rect), depth);
}

void QuadTreeNode::split(MapRect rect, int depth) { splitNode(this, boxOf(rect), depth); }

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
    searchIn(this, boxOf(query), boxOf(nodeRect), out);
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

bool QuadTree::remove(QuadTreeItem* item) {
    if (!item || !contains(item->point())) return false;
    if (!root->remove(item, bounds)) return false;
    --itemCount;
    return true;
}

void QuadTree::search(MapRect query, std::vector<QuadTreeItem*>& out) const {
    root->search(query, bounds, out);
}

void QuadTree::clear() {
    delete root;
    root = new QuadTreeNode();
    itemCount = 0;
}
