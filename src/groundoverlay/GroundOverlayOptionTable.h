// The ground overlay's script options, in the order they are read.
#pragma once

#include "kit/OptionTable.h"

namespace orbmap {

const veldkit::OptionTable& groundOverlayOptionTable();

}  // namespace orbmap
