#pragma once
#include <napi/native_api.h>

namespace mapengine {
// Type tag of the host's pixel-map objects.
extern const napi_type_tag kPixelMapTag;
}  // namespace mapengine
