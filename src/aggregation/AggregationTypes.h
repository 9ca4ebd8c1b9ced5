// Cell shapes and grid positions of aggregation overlays.
#pragma once

#include <cstdint>

namespace veldkit {

// Script may send any value; everything but AGGREGATION_SQUARE draws hexagons.
enum AggregationType : int32_t {
    AGGREGATION_HEXAGON = 0,
    AGGREGATION_SQUARE = 1,
};

struct UnitID {
    int32_t column = 0;
    int32_t row = 0;

    bool operator<(const UnitID& o) const { return column != o.column ? column < o.column : row < o.row; }
    bool operator==(const UnitID& o) const { return column == o.column && row == o.row; }
};

}  // namespace veldkit
