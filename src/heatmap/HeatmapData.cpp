#include "heatmap/HeatmapData.h"

#include <algorithm>
#include <functional>

namespace veldkit {

namespace {
// Blocks grow to this many cells; the first is small, so a handful of points costs little.
constexpr size_t kFirstBlock = 256, kLargestBlock = 65536;
}  // namespace

HeatmapData::~HeatmapData() {
    delete gradient;
    clearNodes();
}

size_t HeatmapData::blockOf(const HeatmapCell* cell, size_t hint) const {
    // Comparing addresses through std::less is defined for any two pointers.
    const std::less<const HeatmapCell*> before;
    auto holds = [&](size_t k) {
        const HeatmapCell* first = cellBlocks[k].cells.get();
        return !before(cell, first) && before(cell, first + cellBlocks[k].size);
    };
    if (hint < cellBlocks.size() && holds(hint)) return hint;
    for (size_t k = 0; k < cellBlocks.size(); ++k)
        if (holds(k)) return k;
    return cellBlocks.size();
}

void HeatmapData::clearNodes() {
    // Cells in `nodes` come block after block, so the block of the last cell is tried first.
    size_t hint = 0;
    for (HeatmapCell* cell : nodes) {
        if (cellBlocks.empty()) {
            delete cell;
            continue;
        }
        const size_t k = blockOf(cell, hint);
        if (k == cellBlocks.size())
            delete cell;
        else
            hint = k;
    }
    nodes.clear();
    cellBlocks.clear();
}

HeatmapCell* HeatmapData::makeCell(vec2 c, double w, int32_t originalPosition) {
    if (cellBlocks.empty() || cellBlocks.back().used == cellBlocks.back().size) {
        const size_t size =
            cellBlocks.empty() ? kFirstBlock : std::min(kLargestBlock, cellBlocks.back().size * 2);
        cellBlocks.push_back({std::unique_ptr<HeatmapCell[]>(new HeatmapCell[size]), size, 0});
    }
    CellBlock& b = cellBlocks.back();
    HeatmapCell* cell = &b.cells[b.used++];
    *cell = HeatmapCell(c, w, originalPosition);
    return cell;
}

}  // namespace veldkit
