/*
 * Frees the cells, gradient and colour range arrays a scatter option record owns.
 */
#include "scatter/ScatterPlotData.h"

namespace veldkit {

ScatterPlotData::~ScatterPlotData() {
    delete gradient;
    for (ScatterPlotCell* cell : nodes) delete cell;
    delete[] colorRangeColors;
    delete[] colorRanges;
}

}  // namespace veldkit
