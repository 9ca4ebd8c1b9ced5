#include "module/script/NoteGather.h"

#include "module/script/ModuleEnvironment.h"
#include "module/script/NapiHelpers.h"

namespace orbmap {
namespace js {

namespace {

constexpr const char* kGatherTriples = R"((function (points, missing) {
  'use strict';
  try {
    if (!Array.isArray(points)) return null;
    const n = points.length;
    if (!(n <= 0x4000000) || (n > 0 && (!(0 in points) || !((n - 1) in points)))) return null;
    const out = new Float64Array(3 * n);
    for (let i = 0; i < n; i++) {
      if (!(i in points)) return null;
      const p = points[i];
      if (p === null || typeof p !== 'object' || Array.isArray(p)) return null;
      const a = p.lat, b = p.lng, c = p.intensity;
      if (typeof a !== 'number' || typeof b !== 'number' || !isFinite(a) || !isFinite(b)) return null;
      out[3 * i] = a;
      out[3 * i + 1] = b;
      out[3 * i + 2] = typeof c === 'number' ? c : missing;
    }
    return out;
  } catch (e) {
    return null;
  }
}))";

}  // namespace

bool gatherPointTriples(napi_env env, napi_value points, double missingIntensity, TypedRecords& out) {
    if (!isArray(env, points)) return false;
    napi_value args[2] = {points, nullptr}, answer = nullptr;
    napi_typedarray_type type;
    size_t length = 0;
    void* data = nullptr;
    if (napi_create_double(env, missingIntensity, &args[1]) != napi_ok ||
        !callScriptHelper(env, kGatherTriples, 2, args, answer) ||
        napi_get_typedarray_info(env, answer, &type, &length, &data, nullptr, nullptr) != napi_ok ||
        type != napi_float64_array || (length > 0 && !data))
        return false;
    out.data = data;
    out.wide = true;
    out.count = length / 3;
    return true;
}

}  // namespace js
}  // namespace orbmap
