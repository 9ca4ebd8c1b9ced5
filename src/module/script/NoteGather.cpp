/*
 * Copies a script array of point objects into one Float64Array with a single script call. A
 * gathering function is written out as source from the field list, then run through
 * callScriptHelper. The script answers null for input it does not accept, and gatherRecords turns
 * that into false before out is touched.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "module/script/NapiHelpers.h"

#include "module/script/ModuleEnvironment.h"

namespace orbmap {
namespace js {

namespace {

// A fallback as a script number literal.
std::string literal(double v) {
    // printf writes these as nan and inf, which are no script literals.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The gathering function for one field list: named reads, which script compiles; the keys and
// fallbacks are the option tables' own.
std::string gatherSource(const RecordFields& fields) {
    const uint32_t n = fields.count();
    // finite starts as true so that each coordinate can append its && term, and a list without
    // coordinates still gives a valid condition.
    std::string reads, finite = "true", stores;
    for (uint32_t f = 0; f < n; ++f) {
        // Field 1 of 3 gives v1 and out[3 * i + 1].
        const std::string v = "v" + std::to_string(f), at = "out[" + std::to_string(n) + " * i + " + std::to_string(f) + "]";
        reads += "      const " + v + " = p['" + fields.key(f).name() + "'];\n";
        if (fields.isCoordinate(f))
            finite += " && typeof " + v + " === 'number' && isFinite(" + v + ")";
        stores += "      " + at + " = typeof " + v + " === 'number' ? " + v + " : " + literal(fields.fallback(f)) + ";\n";
    }
    // Both ends are probed before the allocation, so a long array with a missing end is refused
    // without reserving memory for it.
    return "(function (points) {\n"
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
    // Refusing an empty field list also keeps the division below from dividing by zero.
    if (!isArray(env, points) || fields.count() == 0) return false;
    napi_value answer = nullptr;
    napi_typedarray_type type;
    size_t length = 0;
    void* data = nullptr;
    if (!callScriptHelper(env, gatherSource(fields), 1, &points, answer) ||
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
