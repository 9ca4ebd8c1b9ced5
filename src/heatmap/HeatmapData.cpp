#include "heatmap/HeatmapData.h"

namespace veldkit {

HeatmapData::~HeatmapData() {
    delete gradient;
    for (HeatmapCell* cell : nodes) delete cell;
}

}  // namespace veldkit
