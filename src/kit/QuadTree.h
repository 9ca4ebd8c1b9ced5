// Point quad tree over world coordinates. It indexes item pointers; it never owns them.
#pragma once

#include <cstddef>
#include <vector>

#include "kit/VisTypes.h"

class QuadTreeItem {
  public:
    // Must not change while the item is in a tree.
    virtual veldkit::vec2 point() const = 0;

  protected:
    // Owners delete items by their concrete type (mark implementations final).
    ~QuadTreeItem() = default;
};

// Either a leaf with items, or an inner node with four children and no items. A node does not
// know its rectangle: every operation is handed it and halves it on the way down. The halving
// works on the edges, so a child's edges are exactly its parent's midlines: x + width rounded
// differently could leave a point on a midline outside the child that holds it.
class QuadTreeNode {
  public:
    // A leaf above this depth splits when an item arrives while it already holds kCapacity.
    static constexpr int kMaxDepth = 30;
    static constexpr size_t kCapacity = 64;

    QuadTreeNode() = default;
    ~QuadTreeNode();
    QuadTreeNode(const QuadTreeNode&) = delete;
    QuadTreeNode& operator=(const QuadTreeNode&) = delete;

    void add(QuadTreeItem* item, veldkit::MapRect rect, int depth);
    void split(veldkit::MapRect rect, int depth);
    bool remove(QuadTreeItem* item, veldkit::MapRect rect);
    // Appends the items inside query (edges included), children in the order 0, 1, 2, 3.
    void search(veldkit::MapRect query, veldkit::MapRect nodeRect, std::vector<QuadTreeItem*>& out) const;

    bool isLeaf() const { return children[0] == nullptr; }

    // Child 0 is right of the vertical midline and above the horizontal one (smaller y), 1 left
    // and above, 2 right and below, 3 left and below. A point on the vertical midline counts as
    // left, one on the horizontal midline as below. The four share one allocation.
    QuadTreeNode* children[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<QuadTreeItem*> items;
};

class QuadTree {
  public:
    explicit QuadTree(veldkit::MapRect bounds);
    ~QuadTree();
    QuadTree(const QuadTree&) = delete;
    QuadTree& operator=(const QuadTree&) = delete;

    // False for a null item or a point outside bounds (edges are inside) or not a number.
    bool add(QuadTreeItem* item);
    // The same as add() for each item in turn, and the same tree; partitions all the points at
    // once instead of descending once per item. Returns how many were added.
    size_t addAll(const std::vector<QuadTreeItem*>& items);
    // False, with the count unchanged, when the item is not stored.
    bool remove(QuadTreeItem* item);
    // Appends to out without clearing it.
    void search(veldkit::MapRect query, std::vector<QuadTreeItem*>& out) const;
    // Hands fn the items search() would append, in the same order, with nothing stored.
    void visit(veldkit::MapRect query, void (*fn)(const QuadTreeItem*, void*), void* context) const;
    int count() const { return itemCount; }
    void clear();

    const veldkit::MapRect bounds;
    QuadTreeNode* root;
    int itemCount = 0;

  private:
    bool contains(veldkit::vec2 p) const;
};
