// The cell index under any sequence of inserts, packed loads and searches, with any rectangles
// (inverted, empty, huge, NaN edges): a search finds exactly the entries a brute-force scan
// finds, a visitor's false stops it at once, and every node but the root holds 4 to 8 entries
// inside the rectangle that points to it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "aggregation/RTree.h"

namespace {

using Tree = veldkit::RTree<int>;

double edge(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return in.ConsumeProbability<double>() * 268435456.0;
        case 1:
            return double(in.ConsumeIntegralInRange<int>(0, 64)) * 4194304.0;
        case 2:
            return in.ConsumeFloatingPointInRange<double>(-1e12, 1e12);
        default:
            return in.ConsumeFloatingPoint<double>();
    }
}

bool overlaps(const double a0[2], const double a1[2], const double b0[2], const double b1[2]) {
    return a0[0] <= b1[0] && b0[0] <= a1[0] && a0[1] <= b1[1] && b0[1] <= a1[1];
}

struct Entry {
    double min[2], max[2];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Tree tree;
    std::vector<Entry> entries;
    while (in.remaining_bytes() > 0) {
        if (in.ConsumeIntegralInRange<int>(0, 3) < 3) {
            Entry e;
            e.min[0] = edge(in);
            e.min[1] = edge(in);
            const bool square = in.ConsumeBool();
            e.max[0] = square ? e.min[0] + in.ConsumeFloatingPointInRange<double>(0, 1e6) : edge(in);
            e.max[1] = square ? e.min[1] + in.ConsumeFloatingPointInRange<double>(0, 1e6) : edge(in);
            // Rectangles as the bins hand them over: finite and in order.
            bool usable = true;
            for (double v : {e.min[0], e.min[1], e.max[0], e.max[1]}) usable = usable && std::isfinite(v);
            if (!usable) continue;
            for (int k = 0; k < 2; ++k)
                if (e.min[k] > e.max[k]) std::swap(e.min[k], e.max[k]);
            tree.insert(e.min, e.max, int(entries.size()));
            entries.push_back(e);
        } else if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
            // Everything so far packed again in one load, as a bin build makes its tree.
            std::vector<Tree::Entry> packed;
            for (size_t i = 0; i < entries.size(); ++i)
                packed.push_back(
                    {{{entries[i].min[0], entries[i].min[1]}, {entries[i].max[0], entries[i].max[1]}},
                     int(i)});
            tree.load(packed);
        } else {
            double q0[2] = {edge(in), edge(in)}, q1[2] = {edge(in), edge(in)};
            if (!(std::isfinite(q0[0]) && std::isfinite(q0[1]) && std::isfinite(q1[0]) &&
                  std::isfinite(q1[1])))
                continue;
            for (int k = 0; k < 2; ++k)
                if (q0[k] > q1[k]) std::swap(q0[k], q1[k]);
            std::vector<int> found, expected;
            tree.search(q0, q1, [&](int v) {
                found.push_back(v);
                return true;
            });
            for (size_t i = 0; i < entries.size(); ++i)
                if (overlaps(entries[i].min, entries[i].max, q0, q1)) expected.push_back(int(i));
            std::sort(found.begin(), found.end());
            if (found != expected) std::abort();
            if (!expected.empty()) {
                // Stopping after the first hit visits exactly one value.
                int visits = 0;
                const bool finished = tree.search(q0, q1, [&](int) {
                    ++visits;
                    return false;
                });
                if (finished || visits != 1) std::abort();
            }
        }
    }
    if (tree.count() != entries.size()) std::abort();
    tree.visitNodes([&](int, int count, const Tree::Rect* rects, const Tree::Rect* parent) {
        if (parent && (count < Tree::kMinEntries || count > Tree::kMaxEntries)) std::abort();
        if (!parent && count > Tree::kMaxEntries) std::abort();
        if (!parent) return;
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < 2; ++k)
                if (rects[i].min[k] < parent->min[k] || rects[i].max[k] > parent->max[k]) std::abort();
    });
    return 0;
}
