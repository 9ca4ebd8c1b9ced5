/*
 * Releases the cells and the gradient, which an ArcLineData owns.
 */
#include "arcline/ArcLineData.h"

namespace veldkit {

ArcLineData::~ArcLineData() {
    for (ArcLineCell* cell : cells) delete cell;
    delete gradient;
}

}  // namespace veldkit
