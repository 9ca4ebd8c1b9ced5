// Point lists given as arrays of objects ({ lat, lng, intensity }, ...), read in bulk.
#pragma once

#include <napi/native_api.h>

#include "kit/PointRecords.h"
#include "module/script/NapiHelpers.h"

namespace orbmap {
namespace js {

// Reading a point's properties one by one through Node-API costs several times what the same
// walk costs in script, where property reads are compiled. So a script function, made once per
// field list, copies the points into a Float64Array of records in the order of `fields`, a field
// that is no number reading as its fallback. True, with `out` the records, when every element is
// an object (no array) with finite coordinates; false, and nothing changed, for anything else (no
// array, a hole, a point that is no object or has no finite place, a read that threw), which the
// caller reads one by one with its log lines. The records live as long as the calling scope and
// no script may run while they are read.
bool gatherRecords(napi_env env, napi_value points, const RecordFields& fields, TypedRecords& out);

}  // namespace js
}  // namespace orbmap
