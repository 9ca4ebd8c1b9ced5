// The point index under any sequence of adds, removes and searches, with any coordinates
// (NaN, infinities, points on every midline): a search finds exactly the stored points in
// the query rectangle, as a brute-force scan does, and the count matches.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kit/QuadTree.h"

namespace {

struct Item final : QuadTreeItem {
    explicit Item(veldkit::vec2 p) : p(p) {}
    veldkit::vec2 point() const override { return p; }
    veldkit::vec2 p;
};

double coordinate(FuzzedDataProvider& in, double extent) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return in.ConsumeProbability<double>() * extent;
        // Midlines of the first levels, where the children meet.
        case 1:
            return extent * in.ConsumeIntegralInRange<int>(0, 16) / 16.0;
        case 2:
            return double(in.ConsumeIntegralInRange<int>(0, 1 << 20)) * extent / double(1 << 20);
        default:
            return in.ConsumeFloatingPoint<double>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const double extent = 268435456.0;
    QuadTree tree({0, 0, extent, extent});
    std::vector<std::unique_ptr<Item>> items;
    std::vector<Item*> stored;
    while (in.remaining_bytes() > 0) {
        const int op = in.ConsumeIntegralInRange<int>(0, 9);
        if (op < 6) {
            // Runs of the same point push leaves to the depth limit.
            const int repeat = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(1, 200) : 1;
            const veldkit::vec2 p{coordinate(in, extent), coordinate(in, extent)};
            for (int r = 0; r < repeat; ++r) {
                items.push_back(std::make_unique<Item>(p));
                const bool inside = p.x >= 0 && p.x <= extent && p.y >= 0 && p.y <= extent;
                if (tree.add(items.back().get()) != inside) std::abort();
                if (inside) stored.push_back(items.back().get());
            }
        } else if (op < 8 && !items.empty()) {
            Item* item = items[in.ConsumeIntegralInRange<size_t>(0, items.size() - 1)].get();
            auto it = std::find(stored.begin(), stored.end(), item);
            if (tree.remove(item) != (it != stored.end())) std::abort();
            if (it != stored.end()) stored.erase(it);
        } else {
            double x0 = coordinate(in, extent), y0 = coordinate(in, extent);
            double x1 = coordinate(in, extent), y1 = coordinate(in, extent);
            if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) continue;
            const veldkit::MapRect q{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0),
                                     std::fabs(y1 - y0)};
            std::vector<QuadTreeItem*> found;
            tree.search(q, found);
            std::vector<QuadTreeItem*> expected;
            for (Item* s : stored)
                if (s->p.x >= q.x && s->p.x <= q.x + q.width && s->p.y >= q.y && s->p.y <= q.y + q.height)
                    expected.push_back(s);
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            if (found != expected) std::abort();
        }
        if (tree.count() != int(stored.size())) std::abort();
    }
    return 0;
}
