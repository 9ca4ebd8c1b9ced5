// Script-value converters of the engine. Missing or mistyped values never throw:
// a number reads as 0, a bool as false, a string as "", an array as empty,
// unless a default argument is given, which is then returned instead.
#pragma once

#include <napi/native_api.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orbmap {

class BridgeUtil {
  public:
    static int64_t getBigInt64Param(napi_env env, napi_value value);
    static int64_t getInt64Param(napi_env env, napi_value value);
    // Like getInt64Param, but also takes a BigInt.
    static int64_t getInt64Param2(napi_env env, napi_value value);
    static int32_t getInt32Param(napi_env env, napi_value value);
    static double getDoubleParam(napi_env env, napi_value value);
    static std::string getStringParam(napi_env env, napi_value value);
    static std::vector<napi_value> getArray(napi_env env, napi_value value);

    // undefined when the object is no object or lacks the property.
    static napi_value getProperty(napi_env env, napi_value object, const char* name);
    static bool getPropertyAsBool(napi_env env, napi_value object, const char* name);
    static bool getPropertyAsBool(napi_env env, napi_value object, const char* name, bool defaultValue);
    static double getPropertyAsDouble(napi_env env, napi_value object, const char* name);
    static double getPropertyAsDouble(napi_env env, napi_value object, const char* name, double defaultValue);
    static int32_t getPropertyAsInt32(napi_env env, napi_value object, const char* name);
    static int32_t getPropertyAsInt32(napi_env env, napi_value object, const char* name,
                                      int32_t defaultValue);
    static std::string getPropertyAsString(napi_env env, napi_value object, const char* name);

    static bool isNullOrUndefined(napi_env env, napi_value value);
    static napi_value createBooleanValue(napi_env env, bool value);
    static napi_value createInt64Value(napi_env env, int64_t value);
    static napi_value createStringUTF8Value(napi_env env, const std::string& value);
};

}  // namespace orbmap
