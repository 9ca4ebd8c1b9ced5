// The gradient keys an options object shares across overlay types: "colors", "colorPoints"
// and "colorMapSize".
#pragma once

#include <napi/native_api.h>

#include "kit/Gradient.h"
#include "module/script/NapiHelpers.h"

namespace orbmap::js {

// A new gradient (the caller's) from the options, or null without colours. Debug lines go out
// under tag as "<caller> color ...", "<caller> colorPoints ...", and so on.
veldkit::Gradient* readGradientOption(OptionReader& r, napi_value options, const char* tag,
                                      const char* caller);

}  // namespace orbmap::js
