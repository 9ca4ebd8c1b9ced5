/*
 * Gathers what goes wrong while one script call runs and logs it when that call's CallAdvice
 * object ends. The objects of a thread form a stack linked by previous_, and code deeper in the
 * call finds the top one through current(). Problems known whole go to lines_ at once, while
 * colours and points are tallied per key and turned into lines only in the destructor, so a long
 * list of bad entries gives one line, not thousands. Script errors met while looking are cleared
 * here, not passed on to the caller.
 */
#include "module/script/CallAdvice.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/LogUtil.h"
#include "engine/StringUtil.h"
#include "kit/OptionAdvice.h"
#include "module/script/NapiHelpers.h"

namespace orbmap::js {

namespace {

// One call at a time runs on a script thread (a worker has its own); a call made from script
// inside another (a getter that adds an overlay) opens its own advice over the outer one.
thread_local CallAdvice* innermost = nullptr;

// The result is cut at 511 bytes, as vsnprintf stops at the buffer's end, so a very long key costs
// the end of its line. The attribute lets the compiler check the arguments against the format.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// An exception left pending would make later Node-API calls fail and would be thrown once control
// returns to script, so a failed check must pass through here.
bool pendingCleared(napi_env env) {
    bool is = false;
    if (napi_is_exception_pending(env, &is) != napi_ok || !is) return false;
    napi_value e = nullptr;
    napi_get_and_clear_last_exception(env, &e);
    return true;
}

// The first call asks only for the length in bytes, the second copies. "red" gives length 3, a
// buffer of 4 to hold the terminator, then a resize back to 3. A value that is no string gives
// empty text.
std::string stringValue(napi_env env, napi_value v) {
    size_t length = 0;
    if (napi_get_value_string_utf8(env, v, nullptr, 0, &length) != napi_ok) return {};
    std::string out(length + 1, '\0');
    napi_get_value_string_utf8(env, v, out.data(), out.size(), &length);
    out.resize(length);
    return out;
}

// A value as the lines show it: a text quoted and cut short, anything else by its kind.
std::string describe(napi_env env, napi_value v) {
    napi_valuetype t = napi_undefined;
    if (!v || napi_typeof(env, v, &t) != napi_ok) return "nothing";
    switch (t) {
        case napi_string: {
            std::string s = stringValue(env, v);
            // Sizes are bytes: 40 stay whole, while 41 or more keep the first 37 and three dots,
            // 40 in all.
            if (s.size() > 40) s = s.substr(0, 37) + "...";
            return "\"" + s + "\"";
        }
        case napi_number:
            return "a number";
        case napi_boolean:
            return "a boolean";
        case napi_undefined:
            return "undefined";
        case napi_null:
            return "null";
        case napi_bigint:
            return "a BigInt";
        case napi_object:
            return isArray(env, v) ? "an array" : "an object";
        default:
            return "no text";
    }
}

// Its prototype is Object.prototype or null.
bool isPlainObject(napi_env env, napi_value object) {
    napi_value proto = nullptr, global = nullptr, objectCtor = nullptr, objectProto = nullptr;
    napi_valuetype t = napi_undefined;
    // Failure counts as not plain, the careful answer: checkKeys then asks the object for a key
    // instead of relying on its own-key list.
    if (napi_get_prototype(env, object, &proto) != napi_ok) {
        pendingCleared(env);
        return false;
    }
    if (napi_typeof(env, proto, &t) == napi_ok && t == napi_null) return true;
    bool same = false;
    if (napi_get_global(env, &global) != napi_ok ||
        napi_get_named_property(env, global, "Object", &objectCtor) != napi_ok ||
        napi_get_named_property(env, objectCtor, "prototype", &objectProto) != napi_ok ||
        napi_strict_equals(env, proto, objectProto, &same) != napi_ok) {
        pendingCleared(env);
        return false;
    }
    return same;
}

// Gives "colors"[3] for index 3 and just "colors" for kNoIndex, quotes included.
std::string elementName(const std::string& key, uint32_t index) {
    return index == CallAdvice::kNoIndex ? "\"" + key + "\""
                                         : format("\"%s\"[%u]", key.c_str(), unsigned(index));
}

}  // namespace

// The level is read once, so a call reports wholly or not at all. Even an inactive advice goes on
// the stack, which keeps an inner call's problems out of the outer call's lines.
CallAdvice::CallAdvice(const char* tag, const char* call)
    : tag_(tag), call_(call), active_(LogUtil::isLoggable(LogUtil::LEVEL_INFO)), previous_(innermost) {
    innermost = this;
}

// Unlinking comes before the early return, since inactive advices are on the stack too. It relies
// on advices ending in reverse order of their making, on the thread that made them.
CallAdvice::~CallAdvice() {
    innermost = previous_;
    if (!active_) return;
    for (const Colors& c : colors_) {
        if (c.bad == 0) continue;
        const std::string where = elementName(c.key, c.firstIndex);
        // A single bad entry is named by itself. With 2 bad of 5, the first at index 3, the line
        // gives the counts and shows "colors"[3] as the example.
        if (c.total == 1 || c.bad == 1)
            lines_.push_back(format("%s: %s is %s, no colour; use %s", call_, where.c_str(), c.first.c_str(),
                                    veldkit::kColorForms));
        else
            lines_.push_back(format("%s: \"%s\": %llu of %llu entries are no colour (%s is %s); use %s",
                                    call_, c.key.c_str(), static_cast<unsigned long long>(c.bad),
                                    static_cast<unsigned long long>(c.total), where.c_str(), c.first.c_str(),
                                    veldkit::kColorForms));
    }
    for (const Points& p : points_) {
        if (p.arrays > 0)
            lines_.push_back(
                format("%s: \"%s\": %llu of %llu points are arrays (such as [lng, lat]), which have "
                       "no named fields; give each point as an object { %s }",
                       call_, p.key.c_str(), static_cast<unsigned long long>(p.arrays),
                       static_cast<unsigned long long>(p.total), p.fields.c_str()));
        // Arrays were reported just above, so they are taken off here: 6 unplaced with 4 arrays
        // leaves 2. The comparison keeps the unsigned subtraction from wrapping round.
        const uint64_t unplaced = p.unplaced > p.arrays ? p.unplaced - p.arrays : 0;
        if (unplaced > 0)
            lines_.push_back(
                format("%s: \"%s\": %llu of %llu points have no finite latitude and longitude (a "
                       "missing one reads as 0)",
                       call_, p.key.c_str(), static_cast<unsigned long long>(unplaced),
                       static_cast<unsigned long long>(p.total)));
    }
    // The line goes in as an argument, not as the format, because it holds script text that may
    // contain percent signs.
    for (const std::string& line : lines_) LogUtil::i(tag_, "%s", line.c_str());
}

// With info lines off nothing is looked for, so nothing is formatted.
CallAdvice* CallAdvice::current() { return innermost && innermost->active_ ? innermost : nullptr; }

void CallAdvice::missingMap(napi_env env, napi_value arg, int64_t id, bool engineHasMap,
                            const char* outcome) {
    if (!active_) return;
    napi_valuetype t = napi_undefined;
    if (!arg || napi_typeof(env, arg, &t) != napi_ok) t = napi_undefined;
    // The type is tested first because an id read from anything else means nothing; the line then
    // shows the value itself.
    if (t != napi_bigint && t != napi_number)
        add(format("%s: the map argument is %s, not a map: give the BigInt engine.createMap returned; %s",
                   call_, describe(env, arg).c_str(), outcome));
    else if (!engineHasMap)
        add(format("%s: no map %lld (never created, or destroyed); %s", call_, static_cast<long long>(id),
                   outcome));
    else
        add(format("%s: map %lld has no visualisation context: call init(map) first; %s", call_,
                   static_cast<long long>(id), outcome));
}

void CallAdvice::missingOverlay(int64_t mapId, const char* kind, int64_t id, const char* outcome) {
    if (!active_) return;
    add(format("%s: map %lld has no %s overlay %lld; %s", call_, static_cast<long long>(mapId), kind,
               static_cast<long long>(id), outcome));
}

void CallAdvice::add(std::string line) {
    if (active_) lines_.push_back(std::move(line));
}

// A null `what` marks a good colour, which raises only the total. The entry is found by key, so
// several lists read under one key in a call share one tally.
void CallAdvice::colorSeen(const char* key, uint32_t index, const std::string* what) {
    Colors* c = nullptr;
    for (Colors& k : colors_)
        if (k.key == key) c = &k;
    if (!c) {
        colors_.push_back(Colors());
        c = &colors_.back();
        c->key = key;
    }
    ++c->total;
    if (!what) return;
    // The old count is tested, so only the first bad value and its index are kept.
    if (c->bad++ == 0) {
        c->first = *what;
        c->firstIndex = index;
    }
}

// A repeated key adds to its counts and keeps the field names of the first report.
void CallAdvice::pointsSeen(const char* key, uint64_t total, uint64_t arrays, uint64_t unplaced,
                            const std::string& fields) {
    for (Points& p : points_) {
        if (p.key != key) continue;
        p.total += total, p.arrays += arrays, p.unplaced += unplaced;
        return;
    }
    points_.push_back(Points{key, fields, total, arrays, unplaced});
}

void CallAdvice::checkKeys(napi_env env, napi_value options, const veldkit::OptionTable& table,
                           const void* record, bool (*reads)(const void* record, const char* key)) {
    if (!active_) return;
    if (!isObject(env, options)) {
        add(format("%s: the options are %s, not an object: every option reads as missing", call_,
                   describe(env, options).c_str()));
        return;
    }
    napi_value names = nullptr;
    uint32_t count = 0;
    // Numeric keys are turned into strings because stringValue gives empty text for a number.
    if (napi_get_all_property_names(env, options, napi_key_own_only, napi_key_skip_symbols,
                                    napi_key_numbers_to_strings, &names) != napi_ok ||
        napi_get_array_length(env, names, &count) != napi_ok) {
        pendingCleared(env);
        return;
    }
    std::vector<std::string> own;
    for (uint32_t i = 0; i < count; ++i) {
        napi_value name = nullptr;
        if (napi_get_element(env, names, i, &name) != napi_ok) {
            pendingCleared(env);
            return;
        }
        own.push_back(stringValue(env, name));
    }
    for (const std::string& key : own) {
        if (table.row(key.c_str())) continue;
        const std::string meant = veldkit::nearestOptionKey(key, table);
        if (meant.empty())
            add(format("%s: unknown option \"%s\", ignored", call_, key.c_str()));
        else
            add(format("%s: unknown option \"%s\", ignored; did you mean \"%s\"?", call_, key.c_str(),
                       meant.c_str()));
    }
    // A plain object holds what it has as its own keys; another may inherit a getter, which
    // only asking tells (and asking a key is a read a Proxy sees, so plain objects are not asked).
    const bool plain = isPlainObject(env, options);
    // The return value says whether the check may go on, and `out` whether the key is there. False
    // means the question failed, and checkKeys then stops.
    auto has = [&](const char* key, bool& out) {
        out = std::find(own.begin(), own.end(), key) != own.end();
        if (out || plain) return true;
        if (napi_has_named_property(env, options, key, &out) == napi_ok) return true;
        pendingCleared(env);
        return false;
    };
    // Stays true for a table without a minZoom row, so absenceEffect sees it as given.
    bool minZoomGiven = true;
    if (table.row("minZoom") && !has("minZoom", minZoomGiven)) return;
    for (const veldkit::OptionRow& row : table.rows) {
        // Both filters and the empty-effect test run before has(), so script is not asked about a
        // key whose absence would give no line.
        if (row.when && !row.when(record)) continue;
        if (reads && !reads(record, row.key)) continue;
        const std::string effect = veldkit::absenceEffect(row, minZoomGiven);
        if (effect.empty()) continue;
        bool present = true;
        if (!has(row.key, present)) return;
        if (!present) add(format("%s: no \"%s\": %s", call_, row.key, effect.c_str()));
    }
}

uint32_t colorOption(const OptionReader& r, napi_value value, const char* key, uint32_t index,
                     std::string* text) {
    napi_env env = r.env();
    napi_valuetype t = napi_undefined;
    if (!value || napi_typeof(env, value, &t) != napi_ok) t = napi_undefined;
    const std::string s = r.stringOf(value);
    if (text) *text = s;
    // The type is tested besides the text, so a value that is no string is reported whatever
    // stringOf makes of it.
    const bool ok = t == napi_string && veldkit::isColorText(s);
    if (CallAdvice* advice = CallAdvice::current()) {
        const std::string what = ok ? std::string() : describe(env, value);
        advice->colorSeen(key, index, ok ? nullptr : &what);
    }
    // The advice only observes: the text is parsed the same way whether or not it was reported as
    // a bad colour.
    return StringUtil::parseColorStrToInt(s);
}

}  // namespace orbmap::js
