// Reading an arc-line options object from script into its record.
#pragma once

#include <napi/native_api.h>

#include "arcline/ArcLineData.h"

namespace veldkit {

// Every key is read; a missing or mistyped one gets what the engine's getters give for it.
// Durations beyond int32 are held at its limits.
void fillArcLineParam(ArcLineData* data, napi_env env, napi_value options);

}  // namespace veldkit
