#include "module/script/NoteGather.h"

#include <string>

#include "module/script/ModuleEnvironment.h"

namespace orbmap {
namespace js {

namespace {

// The gathering function for one field list: named reads, which script compiles; the keys are
// the option tables' own.
std::string gatherSource(const RecordFields& fields) {
    const uint32_t n = fields.count();
    std::string reads, finite = "true", stores;
    for (uint32_t f = 0; f < n; ++f) {
        const std::string v = "v" + std::to_string(f), at = "out[" + std::to_string(n) + " * i + " + std::to_string(f) + "]";
        reads += "      const " + v + " = p['" + fields.key(f).name() + "'];\n";
        if (fields.isCoordinate(f))
            finite += " && typeof " + v + " === 'number' && isFinite(" + v + ")";
        stores += "      " + at + " = typeof " + v + " === 'number' ? " + v + " : fallbacks[" + std::to_string(f) + "];\n";
    }
    return "(function (points, fallbacks) {\n"
           "  'use strict';\n"
           "  try {\n"
           "    if (!Array.isArray(points)) return null;\n"
           "    const n = points.length;\n"
           "    if (!(n <= 0x4000000) || (n > 0 && (!(0 in points) || !((n - 1) in points)))) return null;\n"
           "    const out = new Float64Array(" + std::to_string(n) + " * n);\n"
           "    for (let i = 0; i < n; i++) {\n"
           "      if (!(i in points)) return null;\n"
           "      const p = points[i];\n"
           "      if (p === null || typeof p !== 'object' || Array.isArray(p)) return null;\n" +
           reads + "      if (!(" + finite + ")) return null;\n" + stores +
           "    }\n"
           "    return out;\n"
           "  } catch (e) {\n"
           "    return null;\n"
           "  }\n"
           "})";
}

}  // namespace

bool gatherRecords(napi_env env, napi_value points, const RecordFields& fields, TypedRecords& out) {
    if (!isArray(env, points) || fields.count() == 0) return false;
    napi_value args[2] = {points, nullptr}, answer = nullptr;
    if (napi_create_array_with_length(env, fields.count(), &args[1]) != napi_ok) return false;
    for (uint32_t f = 0; f < fields.count(); ++f) {
        napi_value v = nullptr;
        if (napi_create_double(env, fields.fallback(f), &v) != napi_ok ||
            napi_set_element(env, args[1], f, v) != napi_ok)
            return false;
    }
    napi_typedarray_type type;
    size_t length = 0;
    void* data = nullptr;
    if (!callScriptHelper(env, gatherSource(fields), 2, args, answer) ||
        napi_get_typedarray_info(env, answer, &type, &length, &data, nullptr, nullptr) != napi_ok ||
        type != napi_float64_array || (length > 0 && !data))
        return false;
    out.data = data;
    out.wide = true;
    out.count = length / fields.count();
    return true;
}

}  // namespace js
}  // namespace orbmap
