// The grid of screen cells that full-screen passes (heat colouring, scatter heat) draw.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/VisTypes.h"

namespace veldkit {

// Cells `cell` pixels wide over a width x height screen, the last row and column cut by the
// edge: (nx + 1)(ny + 1) corners in cell units, row by row, into vertices, and two triangles a
// cell, column by column, into indices. Both are replaced.
void buildScreenGrid(int width, int height, int cell, std::vector<vec2f>& vertices,
                     std::vector<int32_t>& indices);

}  // namespace veldkit
