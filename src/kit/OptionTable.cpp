/*
 * Answers lookups in a type's option table and writes tables out as JSON, with a separate helper
 * that fits script times into 32 bits. The JSON is assembled as text: each table gives its rows,
 * then its element and nested groups, with small helpers doing the escaping, the numbers and the
 * default values. Rows, groups and members keep their table order throughout, so the same tables
 * give the same text.
 */
#include "kit/OptionTable.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace veldkit {

// These names go into the JSON as each row's "conversion". The switch has no default, so compilers
// can warn when a new enumerator is left out; a value outside the enum gives "".
const char* conversionName(OptionConversion c) {
    switch (c) {
        case OptionConversion::Int32:
            return "int32";
        case OptionConversion::SaturatingInt32:
            return "saturating int32";
        case OptionConversion::Number:
            return "number";
        case OptionConversion::Float:
            return "float";
        case OptionConversion::FiniteFloat:
            return "finite float";
        case OptionConversion::Boolean:
            return "boolean";
        case OptionConversion::PhaseFromLevel:
            return "phase from level";
        case OptionConversion::GroundPhaseFromLevel:
            return "ground phase from level";
        case OptionConversion::ColorString:
            return "colour string";
        case OptionConversion::Time:
            return "time";
        case OptionConversion::List:
            return "list";
        case OptionConversion::Object:
            return "object";
    }
    return "";
}

std::vector<std::string> OptionTable::keys() const {
    std::vector<std::string> out;
    for (const OptionRow& r : rows) out.emplace_back(r.key);
    return out;
}

// Paths show where a member sits: with a group "points" and a member "x", an element group gives
// "points[].x" and a nested one "points.x". Plain row keys come first.
std::vector<std::string> OptionTable::allKeys() const {
    std::vector<std::string> out = keys();
    for (const OptionGroup& g : elements)
        for (const OptionMember& m : g.members) out.push_back(std::string(g.key) + "[]." + m.key);
    for (const OptionGroup& g : nested)
        for (const OptionMember& m : g.members) out.push_back(std::string(g.key) + "." + m.key);
    return out;
}

// Matches case exactly and returns the first hit. The pointer leads into the table's own rows, so
// it must not outlive them.
const OptionRow* OptionTable::row(const char* key) const {
    for (const OptionRow& r : rows)
        if (std::strcmp(r.key, key) == 0) return &r;
    return nullptr;
}

const OptionGroup* OptionTable::element(const char* key) const {
    for (const OptionGroup& g : elements)
        if (std::strcmp(g.key, key) == 0) return &g;
    return nullptr;
}

const OptionGroup* OptionTable::object(const char* key) const {
    for (const OptionGroup& g : nested)
        if (std::strcmp(g.key, key) == 0) return &g;
    return nullptr;
}

namespace {

// Escapes quotes and backslashes and copies all other bytes as they are, so table texts must hold
// no control characters. The text must not be null.
std::string quoted(const char* s) {
    std::string out = "\"";
    for (const char* p = s; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

// A JSON number; an open end is null.
std::string number(double v) {
    if (std::isnan(v)) return "null";
    // JSON has no infinity. 1e999 is a valid number beyond the range of a double, which common
    // parsers read back as infinity.
    if (std::isinf(v)) return v > 0 ? "1e999" : "-1e999";
    char buf[32];
    // Whole numbers are written out in full; the loop below would turn 1000000 into "1e+06".
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.17g", v);
    // The shortest text that reads back the same.
    for (int digits = 1; digits <= 17; ++digits) {
        // Tries ever more digits until the text reads back equal: 0.25 fails as "0.2" and passes
        // as "0.25". 17 significant digits are enough for any double, so the loop finds a match by
        // then.
        char shorter[32];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, v);
        if (std::strtod(shorter, nullptr) == v) return shorter;
    }
    return buf;
}

// The missing value as script sees it once converted.
std::string missingValue(const OptionRow& r) {
    // Colour, list and object rows have fixed empty forms, and their numeric `missing` is not
    // looked at.
    switch (r.conversion) {
        case OptionConversion::Boolean:
            return r.missing != 0 ? "true" : "false";
        case OptionConversion::ColorString:
            return "\"\"";
        case OptionConversion::List:
            return "[]";
        case OptionConversion::Object:
            return "null";
        default:
            return number(r.missing);
    }
}

// Appends one group to `out` as a single-line object; the caller writes the commas between groups.
void group(std::string& out, const OptionGroup& g) {
    out += "{\"key\":" + quoted(g.key) + ",\"declaredAs\":" + quoted(g.declaredAs) +
           ",\"when\":" + quoted(g.whenText) + ",\"members\":[";
    for (size_t i = 0; i < g.members.size(); ++i) {
        const OptionMember& m = g.members[i];
        if (i) out += ",";
        out += "{\"key\":" + quoted(m.key) + ",\"missing\":" + number(m.missing) +
               ",\"unit\":" + quoted(m.unit) +
               ",\"firstElementOnly\":" + (m.firstElementOnly ? "true" : "false") + "}";
    }
    out += "]}";
}

}  // namespace

// The table pointers must not be null. Each table becomes a member named after its type, so types
// should be distinct. An empty list still gives a valid, empty object.
std::string optionTablesJson(const std::vector<const OptionTable*>& tables) {
    std::string out = "{\n";
    for (size_t t = 0; t < tables.size(); ++t) {
        const OptionTable& table = *tables[t];
        out += "  " + quoted(table.type) + ": {\n    \"options\": " + quoted(table.options) +
               ",\n    \"rows\": [\n";
        for (size_t i = 0; i < table.rows.size(); ++i) {
            const OptionRow& r = table.rows[i];
            out += "      {\"key\":" + quoted(r.key) +
                   ",\"conversion\":" + quoted(conversionName(r.conversion)) +
                   ",\"field\":" + quoted(r.field) + ",\"missing\":" + missingValue(r) +
                   ",\"unit\":" + quoted(r.unit) + ",\"min\":" + number(r.min) + ",\"max\":" + number(r.max) +
                   ",\"byHand\":" + (r.byHand ? "true" : "false") + ",\"when\":" + quoted(r.whenText) + "}";
            // JSON allows no comma after the last item, so it gets just the newline.
            out += i + 1 < table.rows.size() ? ",\n" : "\n";
        }
        out += "    ],\n    \"elements\": [";
        for (size_t i = 0; i < table.elements.size(); ++i) {
            if (i) out += ",";
            group(out, table.elements[i]);
        }
        out += "],\n    \"nested\": [";
        for (size_t i = 0; i < table.nested.size(); ++i) {
            if (i) out += ",";
            group(out, table.nested[i]);
        }
        out += "]\n  }";
        out += t + 1 < tables.size() ? ",\n" : "\n";
    }
    return out + "}\n";
}

// The range is checked before the cast because converting an out-of-range double to int32_t is
// undefined. `clamped` is written on every path, and NaN gives 0 with it set.
int32_t clampedTime(double v, bool& clamped) {
    clamped = false;
    if (std::isnan(v)) {
        clamped = true;
        return 0;
    }
    if (v < double(std::numeric_limits<int32_t>::min())) {
        clamped = true;
        return std::numeric_limits<int32_t>::min();
    }
    // Compares with 2147483648, not the maximum itself: 2147483647.5 still truncates to a valid
    // 2147483647 and does not count as clamped.
    if (v >= double(std::numeric_limits<int32_t>::max()) + 1.0) {
        clamped = true;
        return std::numeric_limits<int32_t>::max();
    }
    // Drops the fraction towards zero, so -1.7 becomes -1, without reporting it as clamped.
    return int32_t(v);
}

}  // namespace veldkit
