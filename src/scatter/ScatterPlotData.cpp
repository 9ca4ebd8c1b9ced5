#include "scatter/ScatterPlotData.h"

namespace veldkit {

ScatterPlotData::~ScatterPlotData() {
    delete gradient;
    for (ScatterPlotCell* cell : nodes) delete cell;
    for (BitmapContext* bitmap : bitmaps) delete bitmap;
    delete[] colorRangeColors;
    delete[] colorRanges;
}

}  // namespace veldkit
