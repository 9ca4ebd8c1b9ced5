/*
 * Reads script values for the module's native calls and turns script exceptions into a state the
 * calls can check. A read that throws leaves its exception pending; later OptionReader property
 * reads see that through failed() and return fallbacks, until clearPendingException ends it for
 * guardCall. Point lists go through RecordFields, which makes the property keys once, then through
 * typedRecords for typed arrays or objectRecord for single objects. What was found out about their
 * coordinates is tallied and told to the current CallAdvice.
 */
#include "module/script/NapiHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/script/BridgeUtil.h"
#include "module/VisualContext.h"
#include "module/script/CallAdvice.h"
#include "module/script/ModuleEnvironment.h"

namespace orbmap {
namespace js {

namespace {

// A null handle or a failed query counts as undefined, so callers can compare the result without
// checking the handle first.
napi_valuetype typeOf(napi_env env, napi_value value) {
    napi_valuetype t = napi_undefined;
    if (!value || napi_typeof(env, value, &t) != napi_ok) return napi_undefined;
    return t;
}

// A failed query counts as nothing pending.
bool pending(napi_env env) {
    bool is = false;
    return napi_is_exception_pending(env, &is) == napi_ok && is;
}

// A BigInt that fits in 64 bits, or false.
bool bigintValue(napi_env env, napi_value value, int64_t& out) {
    // Node-API cuts a wider BigInt down to its low 64 bits and reports that through lossless: 2^64
    // + 1 would read as 1 and could name another object. out is written only on success.
    bool lossless = false;
    int64_t v = 0;
    if (napi_get_value_bigint_int64(env, value, &v, &lossless) != napi_ok || !lossless) return false;
    out = v;
    return true;
}

}  // namespace

bool readMapContextId(napi_env env, napi_value value, const char* tag, int64_t& out) {
    if (typeOf(env, value) == napi_bigint) {
        if (bigintValue(env, value, out)) return true;
        LogUtil::d(tag, "mapContextId does not fit in 64 bits, refused");
        return false;
    }
    // Only BigInts are checked for range; every other type goes to the engine's getter and is
    // accepted, so true does not mean that script passed a number.
    out = BridgeUtil::getBigInt64Param(env, value);
    return true;
}

bool readOverlayId(napi_env env, napi_value value, const char* tag, int64_t& out) {
    if (typeOf(env, value) == napi_bigint) {
        if (bigintValue(env, value, out)) return true;
        LogUtil::d(tag, "overlay identifier does not fit in 64 bits, refused");
        return false;
    }
    out = BridgeUtil::getInt64Param(env, value);
    return true;
}

// The string handle belongs to the handle scope open at this point, so a key must be made outside
// the per-batch scopes of forEachElement to last for the whole walk. The name pointer is kept, not
// copied, and must outlive the key.
PropertyKey::PropertyKey(napi_env env, const char* name) : name_(name) {
    napi_create_string_utf8(env, name, NAPI_AUTO_LENGTH, &value_);
}

bool OptionReader::failed() const { return pending(env_); }

// Tells whether an exception is pending now, whichever read raised it; only the first key is
// stored and logged, so later calls return true silently. The key pointer is kept, so its text
// must outlive the reader.
bool OptionReader::threw(const char* key) {
    if (!pending(env_)) return false;
    if (!failedKey_) {
        failedKey_ = key ? key : "?";
        LogUtil::d(tag_, "reading \"%s\" threw: nothing is created or changed", failedKey_);
    }
    return true;
}

// The same pattern holds for the reads below: check before, so that no script runs on top of a
// pending exception, and check after, so that a value from a read that threw is replaced by the
// fallback.
napi_value OptionReader::property(napi_value object, const char* key) {
    if (failed()) return undefined(env_);
    napi_value v = BridgeUtil::getProperty(env_, object, key);
    if (threw(key)) return undefined(env_);
    return v;
}

double OptionReader::number(napi_value object, const char* key, double fallback) {
    if (failed()) return fallback;
    const double v = BridgeUtil::getPropertyAsDouble(env_, object, key, fallback);
    return threw(key) ? fallback : v;
}

int32_t OptionReader::int32(napi_value object, const char* key, int32_t fallback) {
    if (failed()) return fallback;
    const int32_t v = BridgeUtil::getPropertyAsInt32(env_, object, key, fallback);
    return threw(key) ? fallback : v;
}

bool OptionReader::boolean(napi_value object, const char* key, bool fallback) {
    if (failed()) return fallback;
    const bool v = BridgeUtil::getPropertyAsBool(env_, object, key, fallback);
    return threw(key) ? fallback : v;
}

std::string OptionReader::string(napi_value object, const char* key) {
    if (failed()) return std::string();
    std::string v = BridgeUtil::getPropertyAsString(env_, object, key);
    return threw(key) ? std::string() : v;
}

// Unlike the overload taking a name, this one talks to Node-API directly. The type test means
// nothing is coerced: a string "5" gives the fallback, not 5.
double OptionReader::number(napi_value object, const PropertyKey& key, double fallback) {
    if (!isObject(env_, object) || failed()) return fallback;
    bool has = false;
    napi_value v = nullptr;
    double out = fallback;
    if (napi_has_property(env_, object, key.value(), &has) == napi_ok && has &&
        napi_get_property(env_, object, key.value(), &v) == napi_ok && typeOf(env_, v) == napi_number)
        napi_get_value_double(env_, v, &out);
    return threw(key.name()) ? fallback : out;
}

int32_t OptionReader::int32(napi_value object, const PropertyKey& key, int32_t fallback) {
    if (!isObject(env_, object) || failed()) return fallback;
    bool has = false;
    napi_value v = nullptr;
    int32_t out = fallback;
    // Node-API truncates toward the low 32 bits and turns non-finite numbers into 0, so 4294967297
    // reads as 1 and NaN as 0, not as the fallback.
    if (napi_has_property(env_, object, key.value(), &has) == napi_ok && has &&
        napi_get_property(env_, object, key.value(), &v) == napi_ok && typeOf(env_, v) == napi_number)
        napi_get_value_int32(env_, v, &out);
    return threw(key.name()) ? fallback : out;
}

double OptionReader::numberOf(napi_value value) const { return BridgeUtil::getDoubleParam(env_, value); }

int32_t OptionReader::int32Of(napi_value value) const { return BridgeUtil::getInt32Param(env_, value); }

std::string OptionReader::stringOf(napi_value value) const { return BridgeUtil::getStringParam(env_, value); }

namespace detail {

// False means only that script threw. A listing that fails without an exception gives count 0 and
// true, which ends the walk with the remaining indices counted as holes.
bool presentIndices(OptionReader& reader, napi_value array, const char* key, uint32_t length,
                    napi_value& indices, uint32_t& count) {
    napi_env env = reader.env();
    indices = nullptr;
    count = 0;
    // Own keys only: for an array these are its present indices (ascending) and named extras.
    if (napi_get_all_property_names(env, array, napi_key_own_only, napi_key_skip_symbols,
                                    napi_key_keep_numbers, &indices) != napi_ok) {
        if (reader.threw(key)) return false;
        return true;
    }
    // Integer keys come before named ones, and an array has at most length of them, so this cut
    // can drop named extras but no index.
    count = std::min(arrayLength(env, indices), length);
    return true;
}

// Keys were listed with numbers kept as numbers, so the type alone tells an index from a named
// extra. A return of 0 is also a valid index: callers must test isIndex, not the result.
uint32_t indexAt(napi_env env, napi_value indices, uint32_t k, bool& isIndex) {
    isIndex = false;
    napi_value v = nullptr;
    if (napi_get_element(env, indices, k, &v) != napi_ok || typeOf(env, v) != napi_number) return 0;
    uint32_t index = 0;
    napi_get_value_uint32(env, v, &index);
    isIndex = true;
    return index;
}

// False means only that script threw, which stops the walk. A read that fails without an exception
// is reported as a hole, and the walk goes on.
bool elementAt(OptionReader& reader, napi_value array, const char* key, uint32_t index, napi_value& out,
               bool& hole) {
    napi_env env = reader.env();
    hole = false;
    out = nullptr;
    if (napi_get_element(env, array, index, &out) != napi_ok) {
        if (reader.threw(key)) return false;
        hole = true;
        return true;
    }
    if (typeOf(env, out) != napi_undefined) return true;
    // undefined: an element set so, or no element at all.
    napi_value k = nullptr;
    bool own = false;
    napi_create_uint32(env, index, &k);
    if (napi_has_own_property(env, array, k, &own) != napi_ok) {
        if (reader.threw(key)) return false;
    }
    hole = !own;
    return true;
}

void logHoles(const OptionReader& reader, const char* key, uint64_t holes) {
    LogUtil::d(reader.tag(), "\"%s\" has %llu holes, skipped", key, static_cast<unsigned long long>(holes));
}

}  // namespace detail

RecordFields::RecordFields(napi_env env, std::initializer_list<Field> fields) {
    keys_.reserve(fields.size());
    for (const Field& f : fields) add(env, f.key, f.fallback);
}

RecordFields::RecordFields(napi_env env, const std::vector<veldkit::OptionMember>& fields) {
    keys_.reserve(fields.size());
    for (const veldkit::OptionMember& f : fields) add(env, f.key, f.missing);
}

void RecordFields::add(napi_env env, const char* key, double fallback) {
    // Further fields are dropped without a log line. The limit keeps count_ within fallbacks_ and
    // within the kMaxFields buffers that callers fill.
    if (count_ == kMaxFields) return;
    const size_t n = std::strlen(key);
    // Matches "lat" and "lng" exactly, or a longer key ending in "Lat" or "Lng": "startLng"
    // counts, "Lat" alone does not. The match is case-sensitive.
    const bool coordinate =
        std::strcmp(key, "lat") == 0 || std::strcmp(key, "lng") == 0 ||
        (n > 3 && (std::strcmp(key + n - 3, "Lat") == 0 || std::strcmp(key + n - 3, "Lng") == 0));
    // One bit per field position: with "lat" and "lng" as fields 0 and 1 the mask becomes 1 | 2 =
    // 3.
    if (coordinate) coordinates_ |= 1u << count_;
    keys_.emplace_back(env, key);
    fallbacks_[count_++] = fallback;
}

std::string RecordFields::names() const {
    std::string out;
    for (uint32_t i = 0; i < count_; ++i) out += (i ? ", " : "") + std::string(keys_[i].name());
    return out;
}

namespace detail {

// True means the value is a typed array and must not be walked as objects, even if it yields no
// records. Refusing fields == 0 also protects the division and the remainder below.
bool typedRecords(const OptionReader& reader, napi_value value, const char* key, uint32_t fields,
                  TypedRecords& out) {
    napi_env env = reader.env();
    bool typed = false;
    if (!value || fields == 0 || napi_is_typedarray(env, value, &typed) != napi_ok || !typed) return false;
    napi_typedarray_type type;
    size_t length = 0;
    void* data = nullptr;
    // An array without storage, as an empty one may be, is treated as length 0.
    if (napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, nullptr) != napi_ok || !data)
        length = 0;
    out = TypedRecords();
    if (type != napi_float64_array && type != napi_float32_array) {
        LogUtil::d(reader.tag(), "\"%s\" is a typed array of neither doubles nor floats, no records", key);
        return true;
    }
    // The records are a view into the array's own memory, not a copy, so they hold only while
    // script cannot change or release that array.
    out.data = data;
    out.wide = type == napi_float64_array;
    // Whole records only: 7 numbers with 3 fields give 2 records, and the log line reports 1
    // number left out.
    out.count = length / fields;
    if (length % fields != 0)
        LogUtil::d(reader.tag(), "\"%s\" ends in %u numbers short of a record of %u, left out", key,
                   unsigned(length % fields), unsigned(fields));
    return true;
}

// Fills out with the fallbacks first, then overwrites each field that holds a number, so out is
// complete even for a value that is no object. False means script threw, and out is then only
// partly read.
bool objectRecord(OptionReader& reader, napi_value element, const RecordFields& fields, double* out,
                  bool& placed) {
    napi_env env = reader.env();
    const uint32_t n = fields.count();
    for (uint32_t f = 0; f < n; ++f) out[f] = fields.fallback(f);
    placed = !fields.hasCoordinates();
    // A non-object returns with placed true only if the list has no coordinate fields. An array
    // passes this test as an object; its missing "lat" and "lng" then mark it as unplaced.
    if (!isObject(env, element)) return true;
    placed = true;
    // Reading an absent key gives undefined, which is no number: the fallback, as the engine's
    // getter gives it, without asking first whether the key is there.
    for (uint32_t f = 0; f < n; ++f) {
        napi_value v = nullptr;
        if (napi_get_property(env, element, fields.key(f).value(), &v) != napi_ok) {
            if (reader.threw(fields.key(f).name())) return false;
            continue;
        }
        double d = 0;
        // No coercion takes place: {lat: "5", lng: 7} with fallbacks of 0 gives 0 and 7, and
        // placed turns false although both numbers are finite. A fallback never counts as a place.
        if (napi_get_value_double(env, v, &d) == napi_ok)
            out[f] = d;
        else if (fields.isCoordinate(f))
            placed = false;
        if (fields.isCoordinate(f) && !std::isfinite(out[f])) placed = false;
    }
    return true;
}

// Returns at the first bad coordinate, so a record with both NaN latitude and NaN longitude adds
// one to unplaced, not two.
void PointTally::typedRecord(const RecordFields& fields, const double* values) {
    ++total;
    for (uint32_t f = 0; f < fields.count(); ++f) {
        if (fields.isCoordinate(f) && !std::isfinite(values[f])) {
            ++unplaced;
            return;
        }
    }
}

void tallyTyped(const RecordFields& fields, const TypedRecords& records, PointTally& tally) {
    const uint32_t n = fields.count();
    double values[RecordFields::kMaxFields];
    for (uint64_t r = 0; r < records.count; ++r) {
        // Only coordinates are fetched, since typedRecord looks at nothing else; the rest are set
        // to 0. Field f of record r sits at r * n + f: with 3 fields, field 1 of record 2 is
        // number 7.
        for (uint32_t f = 0; f < n; ++f) values[f] = fields.isCoordinate(f) ? records.at(r * n + f) : 0;
        tally.typedRecord(fields, values);
    }
}

// Does nothing when no advice is active for the call or when the list has no coordinate fields to
// judge.
void tellPoints(const char* key, const RecordFields& fields, const PointTally& tally) {
    CallAdvice* advice = CallAdvice::current();
    if (!advice || !fields.hasCoordinates()) return;
    advice->pointsSeen(key, tally.total, tally.arrays, tally.unplaced, fields.names());
}

}  // namespace detail

// Earlier contents of groups are discarded before the walk. When it returns false, groups holds
// the entries read before the throw, so the caller must not use them as a full list.
bool readNoteGroups(OptionReader& reader, napi_value array, const char* logPrefix, NoteGroups& groups) {
    groups.clear();
    return forEachElement(reader, array, "nodeIndexes", [&](uint32_t j, napi_value element) {
        const int32_t value = reader.int32Of(element);
        LogUtil::d(reader.tag(), "%s nodeIndex idx: %d length %d", logPrefix, int(j), int(value));
        groups.add(value);
    });
}

uint32_t readNumbers(OptionReader& reader, napi_value array, const char* key, double* out,
                     uint32_t capacity) {
    // By index: a matrix entry's place is its meaning, so a hole keeps the entry already there.
    const uint32_t n = std::min(arrayLength(reader.env(), array), capacity);
    uint32_t holes = 0;
    for (uint32_t i = 0; i < n; ++i) {
        napi_value element = nullptr;
        bool hole = false;
        // Stops at the throwing entry: those before it are already written and the rest keep their
        // old values. The return value alone does not show this, so callers check reader.failed().
        if (!detail::elementAt(reader, array, key, i, element, hole)) return i;
        if (hole)
            ++holes;
        else
            out[i] = reader.numberOf(element);
    }
    if (holes > 0) detail::logHoles(reader, key, holes);
    return n;
}

// Without a module record the current selection stays as it is, and the destructor then leaves it
// alone too.
EnvironmentScope::EnvironmentScope(napi_env env) {
    ModuleEnvironment* module = moduleEnvironment(env);
    if (!module) return;
    // The previous registry is kept so that nested scopes unwind in order. It may be null, which
    // is why selected_ and not previous_ decides whether to restore.
    previous_ = VisualContext::SelectRegistry(&module->contexts);
    selected_ = true;
}

EnvironmentScope::~EnvironmentScope() {
    if (selected_) VisualContext::SelectRegistry(static_cast<VisualContext::Registry*>(previous_));
}

// guardCall runs this after the call's body and before its refusal function, so that the refusal
// can create values with no exception pending. The error value itself is dropped; only the log
// line remains.
bool clearPendingException(napi_env env, const char* tag, const char* call) {
    if (!pending(env)) return false;
    napi_value error = nullptr;
    napi_get_and_clear_last_exception(env, &error);
    LogUtil::d(tag, "%s: script threw while reading its arguments, refused", call);
    return true;
}

}  // namespace js
}  // namespace orbmap
