// Point lists given as arrays of { lat, lng, intensity } objects, read in bulk.
#pragma once

#include <napi/native_api.h>

#include "kit/PointRecords.h"

namespace orbmap {
namespace js {

// Reading three properties a point through Node-API costs several times what the same walk costs
// in script, where property reads are compiled. So a script function copies the points into a
// Float64Array of (lat, lng, intensity) triples, an intensity that is no number reading as
// `missingIntensity`. True, with `out` the triples, when every element is an object with a
// finite latitude and longitude; false, and nothing changed, for anything else (no array, a hole,
// a point that is no object or has no finite place, a read that threw), which the caller reads
// one by one with its log lines. The triples live as long as the calling scope and no script
// may run while they are read.
bool gatherPointTriples(napi_env env, napi_value points, double missingIntensity, TypedRecords& out);

}  // namespace js
}  // namespace orbmap
