// The trail overlay's script options, in the order they are read.
#pragma once

#include "kit/OptionTable.h"

namespace veldkit {

const OptionTable& trailOptionTable();

}  // namespace veldkit
