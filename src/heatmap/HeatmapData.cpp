/*
 * Stores the cells of a heat record in large raw blocks, so that many points cost few allocations.
 * The nodes list may mix cells from these blocks with cells made singly by new, and address ranges
 * tell them apart when the list is cleared. Block cells are destroyed with their block, whether or
 * not they are listed.
 */
#include "heatmap/HeatmapData.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>

namespace veldkit {

namespace {
// Blocks grow to this many cells; the first is small, so a handful of points costs little.
constexpr size_t kFirstBlock = 256, kLargestBlock = 65536;

HeatmapCell* allocateCells(size_t n) {
    // Without this test the product could wrap and yield a block far too small.
    if (n > std::numeric_limits<size_t>::max() / sizeof(HeatmapCell)) throw std::bad_alloc();
    return static_cast<HeatmapCell*>(::operator new(n * sizeof(HeatmapCell)));
}

void freeCells(HeatmapCell* cells) { ::operator delete(cells); }
}  // namespace

HeatmapData::CellBlock::CellBlock(size_t n) : cells(allocateCells(n)), size(n) {}

// Lets the block vector grow without moving any cell, so pointers in nodes stay valid. The emptied
// source then destroys and frees nothing.
HeatmapData::CellBlock::CellBlock(CellBlock&& other) noexcept
    : cells(other.cells), size(other.size), used(other.used) {
    other.cells = nullptr;
    other.size = other.used = 0;
}

HeatmapData::CellBlock::~CellBlock() {
    // Only the first used cells were built; the rest is raw memory.
    std::destroy_n(cells, used);
    if (cells) freeCells(cells);
}

HeatmapData::~HeatmapData() {
    delete gradient;
    clearNodes();
}

size_t HeatmapData::blockOf(const HeatmapCell* cell, size_t hint) const {
    // Comparing addresses through std::less is defined for any two pointers.
    const std::less<const HeatmapCell*> before;
    auto holds = [&](size_t k) {
        const HeatmapCell* first = cellBlocks[k].cells;
        return !before(cell, first) && before(cell, first + cellBlocks[k].size);
    };
    if (hint < cellBlocks.size() && holds(hint)) return hint;
    for (size_t k = 0; k < cellBlocks.size(); ++k)
        if (holds(k)) return k;
    return cellBlocks.size();
}

void HeatmapData::clearNodes() {
    // Cells in `nodes` come block after block, so the block of the last cell is tried first.
    if (!cellBlocks.empty()) {
        const std::less<const HeatmapCell*> before;
        size_t hint = 0;
        const HeatmapCell *first = cellBlocks[0].cells, *end = first + cellBlocks[0].size;
        for (HeatmapCell* cell : nodes) {
            // Null or singly made cells fall through to blockOf, which finds no block for them,
            // and are deleted there.
            if (!before(cell, first) && before(cell, end)) continue;
            const size_t k = blockOf(cell, hint);
            if (k == cellBlocks.size()) {
                delete cell;
                continue;
            }
            hint = k;
            first = cellBlocks[k].cells;
            end = first + cellBlocks[k].size;
        }
    } else {
        for (HeatmapCell* cell : nodes) delete cell;
    }
    nodes.clear();
    // Comes last, as the loop above needs the blocks' address ranges.
    cellBlocks.clear();
}

HeatmapCell* HeatmapData::makeCell(vec2 c, double w, int32_t originalPosition) {
    if (cellBlocks.empty() || cellBlocks.back().used == cellBlocks.back().size) {
        // Sizes run 256, 512 and so on up to 65536. After a cellSlots block of 10 the next is 256,
        // not 20.
        const size_t size = cellBlocks.empty()
                                ? kFirstBlock
                                : std::max(kFirstBlock, std::min(kLargestBlock, cellBlocks.back().size * 2));
        cellBlocks.emplace_back(size);
    }
    CellBlock& b = cellBlocks.back();
    HeatmapCell* cell = new (b.cells + b.used) HeatmapCell(c, w, originalPosition);
    // Counted after construction, so a throwing constructor leaves no unbuilt cell to destroy.
    ++b.used;
    return cell;
}

// A full block makes a later makeCell open a new one, so the two can be mixed.
HeatmapCell* HeatmapData::cellSlots(size_t n) {
    if (n == 0) return nullptr;
    cellBlocks.emplace_back(n);
    // Counted as built; the caller's contract builds them.
    cellBlocks.back().used = n;
    return cellBlocks.back().cells;
}

}  // namespace veldkit
