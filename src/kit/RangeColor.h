// Class colour tables: range boundaries on [0, 1] with one ARGB colour per range, turned into
// a table of RGBA entries, entry i covering the values from i / size.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace veldkit {

// T is the boundary type, C the colour type (32-bit ARGB).
//
// Boundaries starting at 0 are the lower ends of the ranges; otherwise they are the upper
// ends and the first range starts at 0. The last colour used runs on to the end of the table.
//
// Input of any other shape is read only within its lists and written only within the table:
//  - no boundaries: one range, [0, 1], in the first colour;
//  - no colours: every entry transparent black;
//  - more colours than ranges: the extra ones are ignored;
//  - fewer colours than ranges: the last colour given runs on from its own range's start;
//  - boundaries outside [0, 1] fall on the nearest end of the table, NaN on its start;
//    a range whose end does not lie above its start fills nothing, and a later range
//    overwrites an earlier one where they overlap.
template <typename T, typename C>
class RangeColor {
  public:
    RangeColor() = default;
    RangeColor(const RangeColor& other) { *this = other; }
    RangeColor& operator=(const RangeColor& other) {
        if (this == &other) return *this;
        points = other.points;
        colorCount = other.colorCount;
        setTable(other.tableSize);
        if (table) std::memcpy(table, other.table, static_cast<size_t>(tableSize) * 4);
        return *this;
    }
    ~RangeColor() { delete[] table; }

    void generateColorTable(const std::vector<T>& P, const std::vector<C>& colors, int size) {
        const int n = std::max(size, 0);
        const size_t m = P.size();
        points = P;
        if (m > 0 && P[0] != 0) points.insert(points.begin(), T(0));
        if (m == 0) {
            points = {T(0), T(1)};
        } else if (P[m - 1] != 1) {
            points.push_back(T(1));
        }
        colorCount = static_cast<int>(colors.size());
        setTable(n);
        if (!table || colors.empty()) return;

        const bool lowerEnds = m > 0 && P[0] == 0;
        // A colour needs a range: m of them with lower ends, m + 1 with upper ends.
        const size_t used = std::min(colors.size(), lowerEnds ? m : m + 1);
        auto idx = [n](T x) -> int {
            const double v = static_cast<double>(x) * n;
            if (!(v > 0)) return 0;
            return v >= n ? n : static_cast<int>(v);
        };
        if (m == 0) {
            fill(0, n, colors[0]);
            return;
        }
        if (lowerEnds) {
            for (size_t k = 0; k + 1 < m && k < used; ++k) fill(idx(P[k]), idx(P[k + 1]), colors[k]);
        } else {
            fill(0, idx(P[0]), colors[0]);
            for (size_t k = 1; k < m && k < used; ++k) fill(idx(P[k - 1]), idx(P[k]), colors[k]);
        }
        // From boundary used - 1 on; a colour for the range after the last upper end starts
        // at that last boundary.
        fill(idx(P[std::min(used, m) - 1]), n, colors[used - 1]);
    }

    // tableSize entries of R, G, B, A bytes; null before the first generation.
    unsigned char* table = nullptr;
    int tableSize = 0;
    int colorCount = 0;
    // The boundaries with 0 in front and 1 at the end when they were missing.
    std::vector<T> points;

  private:
    void setTable(int n) {
        delete[] table;
        table = n > 0 ? new unsigned char[static_cast<size_t>(n) * 4]() : nullptr;
        tableSize = n > 0 ? n : 0;
    }
    void fill(int a, int b, C colour) {
        const uint32_t argb = static_cast<uint32_t>(colour);
        const unsigned char rgba[4] = {
            static_cast<unsigned char>((argb >> 16) & 0xFF), static_cast<unsigned char>((argb >> 8) & 0xFF),
            static_cast<unsigned char>(argb & 0xFF), static_cast<unsigned char>((argb >> 24) & 0xFF)};
        for (int i = a; i < b; ++i) std::memcpy(table + static_cast<size_t>(i) * 4, rgba, 4);
    }
};

// The scatter overlay's circle style keeps its own table of the same kind.
template <typename T, typename C>
class CircleRangeColor : public RangeColor<T, C> {};

}  // namespace veldkit
