// A type's script options as one table: key, record field, conversion, the value a missing key
// reads as, unit and accepted range, in the order the keys are read. The script layer walks a
// table to fill a record; the build writes every table out (option-tables.json) for the tests,
// the docs and the live page.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace veldkit {

enum class OptionConversion : uint8_t {
    Int32,            // script's ToInt32; not a number reads as the missing value
    SaturatingInt32,  // toward zero, clamped into int32; NaN is 0
    Number,           // a double as given
    Float,            // a double narrowed to float
    FiniteFloat,      // narrowed to float and kept within its range; NaN stays NaN
    Boolean,
    PhaseFromLevel,        // 0, 1, 2 → draw phase 4, 8, 12; any other value 8
    GroundPhaseFromLevel,  // 0, 1, 2 → draw phase 4, 8, 10; any other value 8
    ColorString,           // "#AARRGGBB" text → packed ARGB
    Time,                  // toward zero, clamped into int32 and counted when it did not fit
    List,                  // an array, read by the parser's own code
    Object,                // an object, read by the parser's own code
};

const char* conversionName(OptionConversion c);

// What one row read: the converted value in the member its conversion fills, and for level
// rows the level as given beside its phase.
struct OptionValue {
    double number = 0;
    int32_t integer = 0;
    int32_t level = 0;
    bool flag = false;
    uint32_t color = 0;
    std::string text;
};

template <class T>
T optionAs(const OptionValue& v) {
    if constexpr (std::is_same_v<T, bool>)
        return v.flag;
    else if constexpr (std::is_same_v<T, float>)
        return float(v.number);
    else if constexpr (std::is_same_v<T, double>)
        return v.number;
    else if constexpr (std::is_same_v<T, uint32_t>)
        return v.color;
    else if constexpr (std::is_enum_v<T>)
        return T(v.integer);
    else {
        static_assert(std::is_same_v<T, int32_t>,
                      "an option field is bool, float, double, int32, ARGB or an enum");
        return v.integer;
    }
}

template <auto Member>
struct OptionField;
template <class R, class T, T R::*Member>
struct OptionField<Member> {
    static void store(void* record, const OptionValue& v) {
        static_cast<R*>(record)->*Member = optionAs<T>(v);
    }
};

// The field's name and its store function, for a row.
#define VZ_OPTION_FIELD(Record, member) #member, &::veldkit::OptionField < &Record::member> ::store
// A row read into the walk only, for the parser's own code that follows.
#define VZ_OPTION_NO_FIELD "", nullptr

constexpr double kOpen = std::numeric_limits<double>::quiet_NaN();

struct OptionRow {
    const char* key;
    OptionConversion conversion;
    const char* field;  // the record member it fills; "" when none
    void (*store)(void* record, const OptionValue&);
    double missing;      // what a missing (or mistyped) key reads as, before the conversion
    const char* unit;    // "" when it has none
    double min = kOpen;  // the accepted range, kOpen for an open end
    double max = kOpen;
    // The parser's own code reads it (lists, objects, keys that depend on an earlier one).
    bool byHand = false;
    // Read only when this holds for the record filled so far; null: always read.
    bool (*when)(const void* record) = nullptr;
    const char* whenText = "";  // the same condition, for the written-out table
};

// Keys read on each element of a list (its points) or inside an object option.
struct OptionMember {
    const char* key;
    double missing;
    const char* unit;
    bool firstElementOnly = false;  // read on a list's first element only
};
struct OptionGroup {
    const char* key;  // the list or object option it belongs to
    std::vector<OptionMember> members;
    // Where index.d.ts declares the members: an interface, or "Interface.member" for an
    // object type written inline there.
    const char* declaredAs;
    const char* whenText = "";
};

struct OptionTable {
    const char* type;     // "heat", "arcline", ...
    const char* options;  // the options interfaces of index.d.ts, separated by spaces
    std::vector<OptionRow> rows;
    std::vector<OptionGroup> elements;  // per element of a list
    std::vector<OptionGroup> nested;    // inside an object

    // Every key the type reads at the top of its options object, in reading order.
    std::vector<std::string> keys() const;
    // The same with the element and nested keys as "notes[].lat" and "bounds.left".
    std::vector<std::string> allKeys() const;
    const OptionRow* row(const char* key) const;
    const OptionGroup* element(const char* key) const;
    const OptionGroup* object(const char* key) const;
};

// The tables as JSON, one object per type in the given order.
std::string optionTablesJson(const std::vector<const OptionTable*>& tables);

// A time of script (toward zero); NaN reads as 0. `clamped` is set when it did not fit.
int32_t clampedTime(double v, bool& clamped);

}  // namespace veldkit
