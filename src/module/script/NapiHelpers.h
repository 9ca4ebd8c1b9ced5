// Node-API helpers shared by every script-facing call: arguments, identifiers, option reads
// that survive throwing getters, and array reads that never trust a declared length.
//
// Rules every bridge follows (the next overlay types included):
//  * Read options through an OptionReader. The first read that makes script throw is logged
//    with its key; later reads return their fallbacks without running script, and the
//    exception stays pending until the call's guard clears it and refuses the call.
//  * Read arrays with forEachElement: buffers grow with the elements that are there, never
//    with the length an array declares. Holes (indices the array does not have) are not
//    elements: they are skipped, counted, and logged once. Positions count elements read.
//  * Read point lists with forEachRecord: the same records from an array of objects or from a
//    Float64Array / Float32Array of flat records (the layout is the field list, in order).
//  * Wrap the whole call in guardCall: no C++ exception and no pending script exception
//    leaves it; both give the call's refusal value.
#pragma once

#include <napi/native_api.h>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/LogUtil.h"
#include "kit/OptionTable.h"
#include "kit/PointRecords.h"

namespace orbmap {
namespace js {

template <size_t N>
void fetchArgs(napi_env env, napi_callback_info info, napi_value (&args)[N]) {
    size_t argc = N;
    if (napi_get_cb_info(env, info, &argc, args, nullptr, nullptr) != napi_ok) argc = 0;
    for (size_t i = argc; i < N; ++i) napi_get_undefined(env, &args[i]);
}

inline napi_value undefined(napi_env env) {
    napi_value v = nullptr;
    napi_get_undefined(env, &v);
    return v;
}

inline napi_value int64Value(napi_env env, int64_t value) {
    napi_value v = nullptr;
    napi_create_int64(env, value, &v);
    return v;
}

inline bool isObject(napi_env env, napi_value value) {
    napi_valuetype t = napi_undefined;
    if (!value || napi_typeof(env, value, &t) != napi_ok) return false;
    return t == napi_object || t == napi_function;
}

inline bool isArray(napi_env env, napi_value value) {
    bool is = false;
    return value && napi_is_array(env, value, &is) == napi_ok && is;
}

// The length an array declares (0 for anything else); only for logs and bounds, never for sizing.
inline uint32_t arrayLength(napi_env env, napi_value value) {
    uint32_t length = 0;
    if (!isArray(env, value) || napi_get_array_length(env, value, &length) != napi_ok) return 0;
    return length;
}

// The map-context identifier: a BigInt (refused when it does not fit in 64 bits) or a Number.
// Anything else reads as 0, as the engine's getter does. false: refused, with a log line.
bool readMapContextId(napi_env env, napi_value value, const char* tag, int64_t& out);
// An overlay identifier: a Number, or a BigInt that fits in 64 bits. false: refused, logged.
bool readOverlayId(napi_env env, napi_value value, const char* tag, int64_t& out);

// A property name made into a script string once, for reads repeated per element.
class PropertyKey {
  public:
    PropertyKey(napi_env env, const char* name);
    napi_value value() const { return value_; }
    const char* name() const { return name_; }

  private:
    napi_value value_ = nullptr;
    const char* name_;
};

// Reads of one options object, as the engine's getters read them (missing or mistyped values
// give the fallback), but aware of script exceptions; see the rules at the top.
class OptionReader {
  public:
    OptionReader(napi_env env, const char* tag) : env_(env), tag_(tag) {}

    napi_env env() const { return env_; }
    const char* tag() const { return tag_; }
    // A script exception is pending: nothing more may be read and the call must be refused.
    bool failed() const;
    // After a read of `key`: true when it threw; the first such key is logged.
    bool threw(const char* key);
    // The key whose read threw first; null while none did.
    const char* failedKey() const { return failedKey_; }

    // undefined when absent, when the object is no object, or after a failure.
    napi_value property(napi_value object, const char* key);
    double number(napi_value object, const char* key, double fallback = 0.0);
    int32_t int32(napi_value object, const char* key, int32_t fallback = 0);
    bool boolean(napi_value object, const char* key, bool fallback = false);
    std::string string(napi_value object, const char* key);
    // Per-element reads with a key made once.
    double number(napi_value object, const PropertyKey& key, double fallback = 0.0);
    int32_t int32(napi_value object, const PropertyKey& key, int32_t fallback = 0);

    // Conversions of a value in hand; they run no script.
    double numberOf(napi_value value) const;
    int32_t int32Of(napi_value value) const;
    std::string stringOf(napi_value value) const;

  private:
    napi_env env_;
    const char* tag_;
    const char* failedKey_ = nullptr;
};

namespace detail {
// The own element indices of a large array, in ascending order, or false when script threw.
bool presentIndices(OptionReader& reader, napi_value array, const char* key, uint32_t length,
                    napi_value& indices, uint32_t& count);
bool elementAt(OptionReader& reader, napi_value array, const char* key, uint32_t index, napi_value& out,
               bool& hole);
uint32_t indexAt(napi_env env, napi_value indices, uint32_t k, bool& isIndex);
void logHoles(const OptionReader& reader, const char* key, uint64_t holes);
// Holes an array may show while it is walked index by index; past them it is walked by its own
// keys, so that a sparse array costs what it holds, not what it declares.
constexpr uint32_t kDirectWalk = 1u << 16;
// Elements are read in batches, each in its own handle scope, so that a million elements do
// not pin a million handles at once.
constexpr uint32_t kBatch = 1024;
}  // namespace detail

// Calls fn(position, element) for each element of `array`, in index order, position counting
// the elements read (holes are skipped). At most `limit` elements are read. An element value
// lives until fn returns. Anything that is no array has no elements. Returns false when script
// threw (the key is logged, the exception left pending for the call's guard).
template <class Fn>
bool forEachElement(OptionReader& reader, napi_value array, const char* key, Fn&& fn,
                    uint32_t limit = UINT32_MAX) {
    napi_env env = reader.env();
    if (reader.failed()) return false;
    const uint32_t length = arrayLength(env, array);
    if (length == 0 || limit == 0) return true;
    uint32_t position = 0;
    uint64_t walked = 0;  // indices up to and including the last one looked at
    bool ok = true, stopped = false;
    // Reads the element at index; false ends the walk.
    auto visit = [&](uint32_t index) {
        if (position >= limit) {
            stopped = true;
            return false;
        }
        walked = uint64_t(index) + 1;
        napi_value element = nullptr;
        bool hole = false;
        if (!detail::elementAt(reader, array, key, index, element, hole)) {
            ok = false;
            return false;
        }
        if (hole) return true;
        fn(position++, element);
        if (reader.failed()) ok = false;
        return ok;
    };
    // Index by index while the array is dense; once it has shown more holes than the budget,
    // by its own keys from there on, so that a sparse array costs what it holds, not what it
    // declares, and a dense one never pays for listing its keys.
    uint32_t next = 0;
    while (ok && !stopped && next < length && walked - position <= detail::kDirectWalk) {
        napi_handle_scope scope = nullptr;
        napi_open_handle_scope(env, &scope);
        const uint32_t last = length - next < detail::kBatch ? length : next + detail::kBatch;
        while (next < last && visit(next)) ++next;
        napi_close_handle_scope(env, scope);
    }
    if (ok && !stopped && next < length) {
        napi_value indices = nullptr;
        uint32_t count = 0;
        if (!detail::presentIndices(reader, array, key, length, indices, count)) return false;
        for (uint32_t first = 0; ok && !stopped && first < count; first += detail::kBatch) {
            napi_handle_scope scope = nullptr;
            napi_open_handle_scope(env, &scope);
            const uint32_t last = count - first < detail::kBatch ? count : first + detail::kBatch;
            for (uint32_t k = first; k < last; ++k) {
                bool isIndex = false;
                const uint32_t index = detail::indexAt(env, indices, k, isIndex);
                if (!isIndex || index < next || index >= length) continue;
                if (!visit(index)) break;
            }
            napi_close_handle_scope(env, scope);
        }
    }
    if (ok && !stopped) walked = length;
    if (ok && walked > position) detail::logHoles(reader, key, walked - position);
    return ok;
}

// The numeric fields of one point record: the key each is read by from an object, and the
// value it takes when the object lacks it (or holds no number there). A typed array holds the
// fields of each record one after another, in this order.
class RecordFields {
  public:
    static constexpr uint32_t kMaxFields = 8;
    struct Field {
        const char* key;
        double fallback;
    };
    RecordFields(napi_env env, std::initializer_list<Field> fields);
    // The element keys of an option table's list, with their missing values.
    RecordFields(napi_env env, const std::vector<veldkit::OptionMember>& fields);
    uint32_t count() const { return count_; }
    const PropertyKey& key(uint32_t i) const { return keys_[i]; }
    double fallback(uint32_t i) const { return fallbacks_[i]; }
    // Latitudes and longitudes ("lat", "lng", "startLat", ...): a point without finite ones is
    // misplaced, which the call's advice is told.
    bool isCoordinate(uint32_t i) const { return (coordinates_ >> i) & 1u; }
    bool hasCoordinates() const { return coordinates_ != 0; }
    // The keys, separated by commas, for the advice's lines.
    std::string names() const;

  private:
    void add(napi_env env, const char* key, double fallback);

    std::vector<PropertyKey> keys_;
    double fallbacks_[kMaxFields] = {};
    uint32_t count_ = 0;
    uint32_t coordinates_ = 0;
};

// Reading a point's properties one by one through Node-API costs several times what the same
// walk costs in script, where property reads are compiled. So a script function, made once per
// field list, copies an array of plain point objects into a Float64Array of records in the order
// of `fields`, a field that is no number reading as its fallback. True, with `out` the records,
// when every element is an object (no array) with finite coordinates; false, and nothing
// changed, for anything else (no array, a hole, a point that is no object or has no finite place,
// a read that threw), which is then read one by one with its log lines. The records live as long
// as the calling scope and no script may run while they are read.
bool gatherRecords(napi_env env, napi_value points, const RecordFields& fields, TypedRecords& out);

namespace detail {
using TypedRecords = orbmap::TypedRecords;
// true for a Float64Array or Float32Array (a trailing partial record is logged and left out);
// another typed array is logged as holding no records and also gives true, with count 0.
bool typedRecords(const OptionReader& reader, napi_value value, const char* key, uint32_t fields,
                  TypedRecords& out);
// One object's fields into out; an element that is no object gives every fallback. false when
// script threw. placed: every coordinate field held a finite number.
bool objectRecord(OptionReader& reader, napi_value element, const RecordFields& fields, double* out,
                  bool& placed);
// What a point list held, for the call's advice (CallAdvice.h).
struct PointTally {
    uint64_t total = 0, arrays = 0, unplaced = 0;
    void typedRecord(const RecordFields& fields, const double* values);
};
void tellPoints(const char* key, const RecordFields& fields, const PointTally& tally);
void tallyTyped(const RecordFields& fields, const TypedRecords& records, PointTally& tally);
}  // namespace detail

namespace detail {
template <class Fn>
bool walkRecords(OptionReader& reader, napi_value array, const char* key, const RecordFields& fields,
                 uint64_t* nonObjects, Fn&& fn, uint32_t limit) {
    if (reader.failed()) return false;
    double values[RecordFields::kMaxFields];
    const uint32_t n = fields.count();
    TypedRecords typed;
    PointTally tally;
    // A typed array, or plain objects copied into one by a single script call.
    if (typedRecords(reader, array, key, n, typed) || gatherRecords(reader.env(), array, fields, typed)) {
        const uint64_t count = typed.count < limit ? typed.count : limit;
        for (uint64_t r = 0; r < count; ++r) {
            for (uint32_t f = 0; f < n; ++f) values[f] = typed.at(r * n + f);
            tally.typedRecord(fields, values);
            fn(uint32_t(r), static_cast<const double*>(values));
        }
        tellPoints(key, fields, tally);
        return true;
    }
    const bool ok = forEachElement(
        reader, array, key,
        [&](uint32_t position, napi_value element) {
            if (nonObjects && !isObject(reader.env(), element)) {
                ++*nonObjects;
                return;
            }
            bool placed = true;
            if (!objectRecord(reader, element, fields, values, placed)) return;
            ++tally.total;
            if (!placed) {
                ++tally.unplaced;
                if (isArray(reader.env(), element)) ++tally.arrays;
            }
            fn(position, static_cast<const double*>(values));
        },
        limit);
    if (ok) tellPoints(key, fields, tally);
    return ok;
}
}  // namespace detail

// Calls fn(position, values) for each record of `array`, values holding fields.count() numbers:
// from an array of objects (gathered in bulk when plain, else as forEachElement walks it, each
// field read by its key) or from a
// Float64Array / Float32Array of flat records, with the very same numbers a Float64 value gives.
// At most `limit` records. Returns false when script threw.
template <class Fn>
bool forEachRecord(OptionReader& reader, napi_value array, const char* key, const RecordFields& fields,
                   Fn&& fn, uint32_t limit = UINT32_MAX) {
    return detail::walkRecords(reader, array, key, fields, nullptr, fn, limit);
}

// As forEachRecord, for lists where an element that is no object is no point: such elements
// are counted in `nonObjects` and skipped (their positions are still used up). Every record of
// a typed array is a point.
template <class Fn>
bool forEachObjectRecord(OptionReader& reader, napi_value array, const char* key, const RecordFields& fields,
                         uint64_t& nonObjects, Fn&& fn, uint32_t limit = UINT32_MAX) {
    return detail::walkRecords(reader, array, key, fields, &nonObjects, fn, limit);
}

using orbmap::TypedRecords;

// For a caller that reads a typed point list in bulk: true (with the lines forEachRecord logs
// for it) when `array` is a typed array, whose records forEachRecord would walk; false when it
// is none or script threw before.
inline bool typedRecordList(const OptionReader& reader, napi_value array, const char* key,
                            const RecordFields& fields, TypedRecords& out) {
    if (reader.failed() || !detail::typedRecords(reader, array, key, fields.count(), out)) return false;
    detail::PointTally tally;
    detail::tallyTyped(fields, out, tally);
    detail::tellPoints(key, fields, tally);
    return true;
}

using orbmap::int32OfNumber;
using orbmap::logCount;
using orbmap::NoteGroups;
using orbmap::saturatingInt32;

// Reads "nodeIndexes" into groups (entries as int32), logging
// "<logPrefix> nodeIndex idx: %d length %d" per entry. false when script threw.
bool readNoteGroups(OptionReader& reader, napi_value array, const char* logPrefix, NoteGroups& groups);

// Reads entries 0 .. capacity - 1 of a script array (a matrix, say) into out[0..) by index;
// entries the array does not supply (past its end, or holes) are left as they are. Returns the
// number of places looked at.
uint32_t readNumbers(OptionReader& reader, napi_value array, const char* key, double* out, uint32_t capacity);

// Clears a pending script exception, logging "<call> <what>"; true when there was one.
bool clearPendingException(napi_env env, const char* tag, const char* call);

// For the duration of a call, the registry functions of VisualContext see the contexts of the
// calling environment (its instance data) and no other's.
class EnvironmentScope {
  public:
    explicit EnvironmentScope(napi_env env);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

  private:
    void* previous_ = nullptr;
    bool selected_ = false;
};

// Runs one script-facing call. A C++ exception, or a script exception still pending when the
// call returns, is logged (tag, call) and gives refusal(env); nothing of either reaches script.
template <class Fn, class Refusal>
napi_value guardCall(napi_env env, const char* tag, const char* call, Refusal&& refusal, Fn&& fn) {
    EnvironmentScope environment(env);
    napi_value result = nullptr;
    bool refused = false;
    try {
        result = fn();
    } catch (const std::exception& e) {
        LogUtil::d(tag, "%s failed: %s, refused", call, e.what());
        refused = true;
    } catch (...) {
        LogUtil::d(tag, "%s failed, refused", call);
        refused = true;
    }
    if (clearPendingException(env, tag, call)) refused = true;
    if (!refused) return result;
    try {
        return refusal(env);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace js
}  // namespace orbmap
