#pragma once

#include <napi/native_api.h>

#include <vector>

namespace orbmap {

// The module's script functions, in registration order.
const std::vector<napi_property_descriptor>& moduleFunctionTable();

}  // namespace orbmap
