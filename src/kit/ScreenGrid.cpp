/*
 * Fills both arrays from scratch: corner (i, j) lands at index j * (nx + 1) + i, and the triangles
 * name corners by that index.
 */
#include "kit/ScreenGrid.h"

#include <algorithm>

namespace veldkit {

void buildScreenGrid(int width, int height, int cell, std::vector<vec2f>& vertices,
                     std::vector<int32_t>& indices) {
    vertices.clear();
    indices.clear();
    if (cell <= 0) return;
    // Whole-number division: exact at any size.
    const int nx = std::max(0, int((int64_t(width) + cell - 1) / cell));
    // Rounds up, so 100 pixels in cells of 30 give 4 rows; a negative size gives 0.
    const int ny = std::max(0, int((int64_t(height) + cell - 1) / cell));
    vertices.resize(size_t(nx + 1) * size_t(ny + 1));
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            vertices[size_t(j) * size_t(nx + 1) + size_t(i)] = vec2f{float(i), float(j)};
    indices.reserve(size_t(nx) * size_t(ny) * 6);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            // With nx = 4, cell (1, 2) has a = 11 and yields triangles 11, 16, 12 and 16, 17, 12.
            const int32_t a = j * (nx + 1) + i;
            indices.insert(indices.end(), {a, a + nx + 1, a + 1, a + nx + 1, a + nx + 2, a + 1});
        }
}

}  // namespace veldkit
