// Guttman's R-tree over 2-D rectangles with the quadratic split. It indexes values (cell
// pointers); it never owns them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace veldkit {

template <class T>
class RTree {
  public:
    static constexpr int kMaxEntries = 8;
    static constexpr int kMinEntries = 4;

    struct Rect {
        double min[2] = {0, 0};
        double max[2] = {0, 0};
    };

    struct Entry {
        Rect rect;
        T value{};
    };

    RTree() : root(new Node()) {}
    ~RTree() { freeNode(root); }
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    void insert(const double min[2], const double max[2], const T& value) {
        Branch b;
        b.rect = makeRect(min, max);
        b.value = value;
        Node* sibling = nullptr;
        if (insertInto(b, root, &sibling, 0)) {
            // The root split: a new root over the two halves.
            Node* newRoot = new Node();
            newRoot->level = root->level + 1;
            Branch left, right;
            left.rect = cover(root);
            left.child = root;
            right.rect = cover(sibling);
            right.child = sibling;
            newRoot->branches[newRoot->count++] = left;
            newRoot->branches[newRoot->count++] = right;
            root = newRoot;
        }
        ++size;
    }

    // Replaces the contents with these entries, packed level by level (sort-tile-recursive):
    // far quicker than an insert each, and the nodes come out full and square. Every node but
    // the root holds kMinEntries .. kMaxEntries entries, as after inserts.
    void load(std::vector<Entry> entries) {
        removeAll();
        size = entries.size();
        if (entries.empty()) return;
        std::vector<Branch> level(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            level[i].rect = entries[i].rect;
            level[i].value = entries[i].value;
        }
        entries = std::vector<Entry>();
        int height = 0;
        while (level.size() > size_t(kMaxEntries)) level = pack(level, height++);
        root->level = height;
        root->count = int(level.size());
        std::copy(level.begin(), level.end(), root->branches);
    }

    // Calls visit(value) for every value whose rectangle overlaps the query (touching edges
    // count); a false from visit ends the search. Returns false when it was ended so.
    template <class Visitor>
    bool search(const double min[2], const double max[2], Visitor&& visit) const {
        const Rect query = makeRect(min, max);
        return searchNode(root, query, visit);
    }

    // Frees every node and starts again from an empty root.
    void removeAll() {
        freeNode(root);
        root = new Node();
        size = 0;
    }

    size_t count() const { return size; }

    // For checks of the tree's shape, per node: f(level, entryCount, entryRects, parentEntry),
    // parentEntry being the rectangle that points to the node (null for the root).
    template <class F>
    void visitNodes(F&& f) const {
        visitNode(root, nullptr, f);
    }

    // Volume of a rectangle: that of its bounding circle, pi h^2 with h half the diagonal; pi
    // is taken at single precision.
    static double volume(const Rect& r) {
        const double hx = (r.max[0] - r.min[0]) * 0.5, hy = (r.max[1] - r.min[1]) * 0.5;
        return double(3.141593f) * (hx * hx + hy * hy);
    }

  private:
    struct Node;
    struct Branch {
        Rect rect;
        Node* child = nullptr;  // null in leaves
        T value{};
    };
    struct Node {
        int count = 0;
        int level = 0;  // 0 for leaves
        Branch branches[kMaxEntries];
    };

    static Rect makeRect(const double min[2], const double max[2]) {
        Rect r;
        for (int d = 0; d < 2; ++d) {
            r.min[d] = min[d];
            r.max[d] = max[d];
        }
        return r;
    }
    static Rect combine(const Rect& a, const Rect& b) {
        Rect r;
        for (int d = 0; d < 2; ++d) {
            r.min[d] = a.min[d] < b.min[d] ? a.min[d] : b.min[d];
            r.max[d] = a.max[d] > b.max[d] ? a.max[d] : b.max[d];
        }
        return r;
    }
    static bool overlaps(const Rect& a, const Rect& b) {
        for (int d = 0; d < 2; ++d)
            if (a.min[d] > b.max[d] || b.min[d] > a.max[d]) return false;
        return true;
    }
    static Rect cover(const Node* node) {
        Rect r = node->branches[0].rect;
        for (int i = 1; i < node->count; ++i) r = combine(r, node->branches[i].rect);
        return r;
    }

    static void freeNode(Node* node) {
        if (!node) return;
        if (node->level > 0)
            for (int i = 0; i < node->count; ++i) freeNode(node->branches[i].child);
        delete node;
    }

    // One level up: nodes of the given level over items, as branches pointing to them. Vertical
    // slices by centre x, each cut by centre y into runs; slices and runs are split evenly so
    // that no node gets fewer than kMinEntries (a slice holds at least 4 items once n > 8).
    // Sorted as (centre, position) pairs: moving whole branches about costs three times more.
    static std::vector<Branch> pack(const std::vector<Branch>& items, int nodeLevel) {
        const size_t n = items.size();
        const size_t nodes = (n + kMaxEntries - 1) / kMaxEntries;
        const size_t slices = size_t(std::ceil(std::sqrt(double(nodes))));
        struct Key {
            double centre;
            size_t at;
            bool operator<(const Key& o) const { return centre < o.centre; }
        };
        std::vector<Key> keys(n);
        for (size_t i = 0; i < n; ++i) keys[i] = {items[i].rect.min[0] + items[i].rect.max[0], i};
        std::sort(keys.begin(), keys.end());
        std::vector<Branch> out;
        out.reserve(nodes + slices);
        for (size_t s = 0; s < slices; ++s) {
            const auto first = keys.begin() + std::ptrdiff_t(s * n / slices);
            const auto last = keys.begin() + std::ptrdiff_t((s + 1) * n / slices);
            for (auto it = first; it != last; ++it)
                it->centre = items[it->at].rect.min[1] + items[it->at].rect.max[1];
            std::sort(first, last);
            const size_t m = size_t(last - first);
            const size_t runs = (m + kMaxEntries - 1) / kMaxEntries;
            for (size_t r = 0; r < runs; ++r) {
                Node* node = new Node();
                node->level = nodeLevel;
                const auto end = first + std::ptrdiff_t((r + 1) * m / runs);
                for (auto it = first + std::ptrdiff_t(r * m / runs); it != end; ++it)
                    node->branches[node->count++] = items[it->at];
                Branch b;
                b.child = node;
                b.rect = cover(node);
                out.push_back(b);
            }
        }
        return out;
    }

    // The entry whose rectangle grows least to take r; ties go to the smaller one.
    static int pickBranch(const Rect& r, const Node* node) {
        int best = 0;
        double bestGrowth = 0, bestVolume = 0;
        for (int i = 0; i < node->count; ++i) {
            const Rect& cur = node->branches[i].rect;
            const double v = volume(cur);
            const double growth = volume(combine(r, cur)) - v;
            if (i == 0 || growth < bestGrowth || (growth == bestGrowth && v < bestVolume)) {
                best = i;
                bestGrowth = growth;
                bestVolume = v;
            }
        }
        return best;
    }

    // True when node split; its new sibling is then in *sibling.
    bool insertInto(const Branch& b, Node* node, Node** sibling, int level) {
        if (node->level > level) {
            const int i = pickBranch(b.rect, node);
            Node* other = nullptr;
            Branch& chosen = node->branches[i];
            if (!insertInto(b, chosen.child, &other, level)) {
                chosen.rect = combine(b.rect, chosen.rect);
                return false;
            }
            chosen.rect = cover(chosen.child);
            Branch nb;
            nb.child = other;
            nb.rect = cover(other);
            return addBranch(nb, node, sibling);
        }
        return addBranch(b, node, sibling);
    }

    bool addBranch(const Branch& b, Node* node, Node** sibling) {
        if (node->count < kMaxEntries) {
            node->branches[node->count++] = b;
            return false;
        }
        splitNode(node, b, sibling);
        return true;
    }

    // Quadratic split of a full node and one more entry into node and a new sibling.
    void splitNode(Node* node, const Branch& extra, Node** sibling) {
        constexpr int kTotal = kMaxEntries + 1;
        constexpr int kFull = kTotal - kMinEntries;  // a group this size takes no more
        Branch all[kTotal];
        for (int i = 0; i < kMaxEntries; ++i) all[i] = node->branches[i];
        all[kMaxEntries] = extra;

        int group[kTotal];
        for (int& g : group) g = -1;
        int groupCount[2] = {0, 0};
        Rect groupRect[2];
        double groupVolume[2] = {0, 0};
        auto assign = [&](int i, int g) {
            groupRect[g] = groupCount[g] == 0 ? all[i].rect : combine(groupRect[g], all[i].rect);
            groupVolume[g] = volume(groupRect[g]);
            group[i] = g;
            ++groupCount[g];
        };

        // Seeds: the pair that would waste most room together.
        int seedA = 0, seedB = 1;
        double worst = 0;
        for (int i = 0; i < kTotal - 1; ++i)
            for (int j = i + 1; j < kTotal; ++j) {
                const double waste =
                    volume(combine(all[i].rect, all[j].rect)) - volume(all[i].rect) - volume(all[j].rect);
                if ((i == 0 && j == 1) || waste > worst) {
                    worst = waste;
                    seedA = i;
                    seedB = j;
                }
            }
        assign(seedA, 0);
        assign(seedB, 1);

        while (groupCount[0] + groupCount[1] < kTotal && groupCount[0] < kFull && groupCount[1] < kFull) {
            int chosen = -1, chosenGroup = 0;
            double biggest = 0;
            for (int i = 0; i < kTotal; ++i) {
                if (group[i] >= 0) continue;
                const double grow0 = volume(combine(all[i].rect, groupRect[0])) - groupVolume[0];
                const double grow1 = volume(combine(all[i].rect, groupRect[1])) - groupVolume[1];
                double diff = grow1 - grow0;
                int g = 0;
                if (diff < 0) {
                    g = 1;
                    diff = -diff;
                }
                if (chosen < 0 || diff > biggest ||
                    (diff == biggest && groupCount[g] < groupCount[chosenGroup])) {
                    chosen = i;
                    chosenGroup = g;
                    biggest = diff;
                }
            }
            assign(chosen, chosenGroup);
        }
        if (groupCount[0] + groupCount[1] < kTotal) {
            const int rest = groupCount[0] >= kFull ? 1 : 0;
            for (int i = 0; i < kTotal; ++i)
                if (group[i] < 0) assign(i, rest);
        }

        Node* other = new Node();
        other->level = node->level;
        node->count = 0;
        for (int i = 0; i < kTotal; ++i) {
            Node* target = group[i] == 0 ? node : other;
            target->branches[target->count++] = all[i];
        }
        *sibling = other;
    }

    template <class Visitor>
    static bool searchNode(const Node* node, const Rect& query, Visitor& visit) {
        for (int i = 0; i < node->count; ++i) {
            const Branch& b = node->branches[i];
            if (!overlaps(b.rect, query)) continue;
            if (node->level > 0) {
                if (!searchNode(b.child, query, visit)) return false;
            } else if (!visit(b.value)) {
                return false;
            }
        }
        return true;
    }

    template <class F>
    static void visitNode(const Node* node, const Rect* parentEntry, F& f) {
        Rect entries[kMaxEntries];
        for (int i = 0; i < node->count; ++i) entries[i] = node->branches[i].rect;
        f(node->level, node->count, static_cast<const Rect*>(entries), parentEntry);
        if (node->level > 0)
            for (int i = 0; i < node->count; ++i)
                visitNode(node->branches[i].child, &node->branches[i].rect, f);
    }

    Node* root;
    size_t size = 0;
};

}  // namespace veldkit
