/*
 * Converts between script values and C++ types without throwing: a value that is missing or of the
 * wrong type becomes a zero, an empty result or the caller's default. Reads pass through typeOf or
 * an array check before a value is fetched. Those by property name go through hasProperty first,
 * then test the type or hand the value to the matching Param reader. Callers therefore cannot tell
 * a wrong type from a real zero or empty string and must check the value themselves where that
 * matters.
 */
#include "engine/script/BridgeUtil.h"

namespace orbmap {

namespace {
// A null handle or a failed query counts as undefined, so the readers below can be given either.
napi_valuetype typeOf(napi_env env, napi_value value) {
    napi_valuetype t = napi_undefined;
    if (value == nullptr || napi_typeof(env, value, &t) != napi_ok) return napi_undefined;
    return t;
}

// True only when the value was fetched into out. Other types are refused first, since asking N-API
// for a property of undefined fails. Inherited properties count too.
bool hasProperty(napi_env env, napi_value object, const char* name, napi_value* out) {
    if (typeOf(env, object) != napi_object && typeOf(env, object) != napi_function) return false;
    bool has = false;
    if (napi_has_named_property(env, object, name, &has) != napi_ok || !has) return false;
    return napi_get_named_property(env, object, name, out) == napi_ok;
}
}  // namespace

// 7n and 7 both give 7, and 7.9 is cut to 7. A bigint wider than 64 bits keeps its low 64, as
// lossless is not looked at.
int64_t BridgeUtil::getBigInt64Param(napi_env env, napi_value value) {
    switch (typeOf(env, value)) {
        case napi_bigint: {
            int64_t v = 0;
            bool lossless = false;
            napi_get_value_bigint_int64(env, value, &v, &lossless);
            return v;
        }
        case napi_number: {
            int64_t v = 0;
            napi_get_value_int64(env, value, &v);
            return v;
        }
        default:
            return 0;
    }
}

// Numbers only: a bigint gives 0 here, unlike in getInt64Param2.
int64_t BridgeUtil::getInt64Param(napi_env env, napi_value value) {
    int64_t v = 0;
    if (typeOf(env, value) == napi_number) napi_get_value_int64(env, value, &v);
    return v;
}

int64_t BridgeUtil::getInt64Param2(napi_env env, napi_value value) {
    if (typeOf(env, value) == napi_bigint) return getBigInt64Param(env, value);
    return getInt64Param(env, value);
}

// Fractions are cut, and numbers beyond 32 bits keep their low 32: 4294967301 gives 5.
int32_t BridgeUtil::getInt32Param(napi_env env, napi_value value) {
    int32_t v = 0;
    if (typeOf(env, value) == napi_number) napi_get_value_int32(env, value, &v);
    return v;
}

double BridgeUtil::getDoubleParam(napi_env env, napi_value value) {
    double v = 0;
    if (typeOf(env, value) == napi_number) napi_get_value_double(env, value, &v);
    return v;
}

std::string BridgeUtil::getStringParam(napi_env env, napi_value value) {
    if (typeOf(env, value) != napi_string) return std::string();
    // The first call only measures, in bytes without the terminator. The second also writes a
    // zero, hence the extra byte, which resize drops again: "é" measures 2, needs 3 and ends as 2.
    size_t length = 0;
    if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) return std::string();
    std::string out(length + 1, '\0');
    napi_get_value_string_utf8(env, value, out.data(), out.size(), &length);
    out.resize(length);
    return out;
}

// Anything but a true array, typed arrays included, gives an empty vector.
std::vector<napi_value> BridgeUtil::getArray(napi_env env, napi_value value) {
    std::vector<napi_value> out;
    bool isArray = false;
    if (value == nullptr || napi_is_array(env, value, &isArray) != napi_ok || !isArray) return out;
    uint32_t length = 0;
    napi_get_array_length(env, value, &length);
    out.reserve(length);
    for (uint32_t i = 0; i < length; ++i) {
        napi_value element = nullptr;
        // Keeps a place for an element that cannot be read, so indices still match the script
        // array.
        if (napi_get_element(env, value, i, &element) != napi_ok) napi_get_undefined(env, &element);
        out.push_back(element);
    }
    return out;
}

// Gives undefined, not a null handle, for a missing property, so the result can go straight into
// other N-API calls.
napi_value BridgeUtil::getProperty(napi_env env, napi_value object, const char* name) {
    napi_value out = nullptr;
    if (!hasProperty(env, object, name, &out)) napi_get_undefined(env, &out);
    return out;
}

bool BridgeUtil::getPropertyAsBool(napi_env env, napi_value object, const char* name) {
    return getPropertyAsBool(env, object, name, false);
}

// No truthiness: a property holding 1 gives defaultValue, not true.
bool BridgeUtil::getPropertyAsBool(napi_env env, napi_value object, const char* name, bool defaultValue) {
    napi_value v = nullptr;
    bool out = defaultValue;
    if (hasProperty(env, object, name, &v) && typeOf(env, v) == napi_boolean)
        napi_get_value_bool(env, v, &out);
    return out;
}

double BridgeUtil::getPropertyAsDouble(napi_env env, napi_value object, const char* name) {
    return getPropertyAsDouble(env, object, name, 0.0);
}

// The default also covers null and numeric strings, so a NaN default lets a caller detect them.
double BridgeUtil::getPropertyAsDouble(napi_env env, napi_value object, const char* name,
                                       double defaultValue) {
    napi_value v = nullptr;
    double out = defaultValue;
    if (hasProperty(env, object, name, &v) && typeOf(env, v) == napi_number)
        napi_get_value_double(env, v, &out);
    return out;
}

int32_t BridgeUtil::getPropertyAsInt32(napi_env env, napi_value object, const char* name) {
    return getPropertyAsInt32(env, object, name, 0);
}

int32_t BridgeUtil::getPropertyAsInt32(napi_env env, napi_value object, const char* name,
                                       int32_t defaultValue) {
    napi_value v = nullptr;
    int32_t out = defaultValue;
    if (hasProperty(env, object, name, &v) && typeOf(env, v) == napi_number)
        napi_get_value_int32(env, v, &out);
    return out;
}

// A missing property and one that is not a string both give an empty string; numbers are not
// converted.
std::string BridgeUtil::getPropertyAsString(napi_env env, napi_value object, const char* name) {
    napi_value v = nullptr;
    if (!hasProperty(env, object, name, &v)) return std::string();
    return getStringParam(env, v);
}

bool BridgeUtil::isNullOrUndefined(napi_env env, napi_value value) {
    napi_valuetype t = typeOf(env, value);
    return t == napi_undefined || t == napi_null;
}

napi_value BridgeUtil::createBooleanValue(napi_env env, bool value) {
    napi_value out = nullptr;
    napi_get_boolean(env, value, &out);
    return out;
}

// Makes a script number, so values beyond 2^53 lose precision.
napi_value BridgeUtil::createInt64Value(napi_env env, int64_t value) {
    napi_value out = nullptr;
    napi_create_int64(env, value, &out);
    return out;
}

napi_value BridgeUtil::createStringUTF8Value(napi_env env, const std::string& value) {
    napi_value out = nullptr;
    // The length is passed, so a zero byte inside the text does not end it.
    napi_create_string_utf8(env, value.data(), value.size(), &out);
    return out;
}

}  // namespace orbmap
