// The screen grid of the full-screen passes: cell counts with partial last cells, corner order,
// and triangles that cover every cell once and stay inside the corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "kit/ScreenGrid.h"

using veldkit::vec2f;

// Runs buildScreenGrid over a table of sizes and checks the mesh it writes into the two vectors.
// Each side has ceil(size / cell) cells: 1081 / 2 gives 541 and 5 / 3 gives 2, while a zero or
// negative side gives none. The sizes are checked first, with ASSERT, since the later checks index
// into the vectors.
TEST(KitScreenGrid, CountsCornersAndTrianglesPerCell) {
    struct Case {
        int width, height, cell, nx, ny;
    };
    const Case cases[] = {
        {1080, 1920, 2, 540, 960},
        {1081, 1919, 2, 541, 960},
        {7, 5, 3, 3, 2},
        {1, 1, 8, 1, 1},
        {0, 100, 4, 0, 25},
        {100, 0, 4, 25, 0},
        {16384, 16384, 16, 1024, 1024},
        {5, 5, 0, -1, -1},
        {-3, 10, 2, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " cell " << c.cell);
        // Both vectors start with stale content, so a builder that appends, or returns early
        // without clearing, fails the size checks.
        std::vector<vec2f> v{{9, 9}};
        std::vector<int32_t> idx{1, 2, 3};
        veldkit::buildScreenGrid(c.width, c.height, c.cell, v, idx);
        if (c.nx < 0) {
            EXPECT_TRUE(v.empty() && idx.empty()) << "no cell size, no grid";
            continue;
        }
        ASSERT_EQ(v.size(), size_t(c.nx + 1) * size_t(c.ny + 1));
        ASSERT_EQ(idx.size(), size_t(c.nx) * size_t(c.ny) * 6);
        EXPECT_EQ(v.front().x, 0);
        EXPECT_EQ(v.back().x, float(c.nx));
        EXPECT_EQ(v.back().y, float(c.ny));
        // With no columns a row is a single vertex, and v[1] would belong to the next row, where x
        // is 0 again.
        if (c.nx > 0) {
            EXPECT_EQ(v[1].x, 1) << "row by row";
        }
        // Each cell's two triangles span exactly its four corners.
        std::set<int64_t> cells;
        bool inside = true, square = true;
        for (size_t t = 0; t + 5 < idx.size(); t += 6) {
            float lx = 1e9f, ly = 1e9f, hx = -1e9f, hy = -1e9f;
            for (size_t k = t; k < t + 6; ++k) {
                if (idx[k] < 0 || size_t(idx[k]) >= v.size()) {
                    inside = false;
                    continue;
                }
                const vec2f p = v[size_t(idx[k])];
                lx = std::min(lx, p.x), ly = std::min(ly, p.y), hx = std::max(hx, p.x),
                hy = std::max(hy, p.y);
            }
            if (hx - lx != 1 || hy - ly != 1) square = false;
            // The cell's lower corner becomes one number, unique while x stays below 100000; the
            // widest grid here has 1024 columns. A cell covered twice would leave the set one
            // short.
            cells.insert(int64_t(ly) * 100000 + int64_t(lx));
        }
        EXPECT_TRUE(inside);
        EXPECT_TRUE(square);
        EXPECT_EQ(cells.size(), size_t(c.nx) * size_t(c.ny)) << "every cell once";
    }
}
