// The arc overlay's script options, in the order they are read.
#pragma once

#include "kit/OptionTable.h"

namespace veldkit {

const OptionTable& arcLineOptionTable();

}  // namespace veldkit
