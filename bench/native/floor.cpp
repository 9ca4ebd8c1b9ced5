// The floor of the side-by-side benchmark: the least a Node-API parser of notes can do, reading
// "lat", "lng" and "intensity" of every note and summing them. It links nothing of the library.
#include <node_api.h>

#include <algorithm>
#include <cstdint>

namespace {

napi_value number(napi_env env, double v) {
    napi_value out = nullptr;
    napi_create_double(env, v, &out);
    return out;
}

// argc goes in as the capacity of one and comes back as the number of arguments the script passed,
// so a call without arguments yields undefined.
napi_value firstArg(napi_env env, napi_callback_info info) {
    size_t argc = 1;
    napi_value v = nullptr;
    napi_get_cb_info(env, info, &argc, &v, nullptr, nullptr);
    if (argc < 1) napi_get_undefined(env, &v);
    return v;
}

// If the argument is not an array, the length call fails, n stays 0 and the result is 0.
napi_value FloorNotes(napi_env env, napi_callback_info info) {
    napi_value notes = firstArg(env, info);
    uint32_t n = 0;
    napi_get_array_length(env, notes, &n);
    // The keys are made once, outside the batch scopes, so their handles stay valid for every
    // note.
    napi_value keys[3];
    napi_create_string_utf8(env, "lat", NAPI_AUTO_LENGTH, &keys[0]);
    napi_create_string_utf8(env, "lng", NAPI_AUTO_LENGTH, &keys[1]);
    napi_create_string_utf8(env, "intensity", NAPI_AUTO_LENGTH, &keys[2]);
    double sum = 0;
    // Each note makes four handles, itself and three values. Closing a scope per batch keeps at
    // most 4096 of them alive; otherwise all would last until the callback returns. 2500 notes run
    // as 0-1023, 1024-2047 and 2048-2499.
    for (uint32_t first = 0; first < n; first += 1024) {
        napi_handle_scope scope;
        napi_open_handle_scope(env, &scope);
        for (uint32_t i = first, last = std::min(n, first + 1024); i < last; ++i) {
            napi_value note, v;
            napi_get_element(env, notes, i, &note);
            for (napi_value k : keys) {
                // Reset for each key, so a missing or non-numeric property adds 0 rather than the
                // previous value.
                double d = 0;
                napi_get_property(env, note, k, &v);
                napi_get_value_double(env, v, &d);
                sum += d;
            }
        }
        napi_close_handle_scope(env, scope);
    }
    return number(env, sum);
}

napi_value FloorTyped(napi_env env, napi_callback_info info) {
    napi_value array = firstArg(env, info);
    napi_typedarray_type type;
    size_t length = 0;
    void* data = nullptr;
    double sum = 0;
    // length counts elements, not bytes. Other element types, or an argument that is no typed
    // array, leave the sum at 0.
    if (napi_get_typedarray_info(env, array, &type, &length, &data, nullptr, nullptr) == napi_ok) {
        if (type == napi_float64_array)
            for (size_t i = 0; i < length; ++i) sum += static_cast<const double*>(data)[i];
        else if (type == napi_float32_array)
            for (size_t i = 0; i < length; ++i) sum += static_cast<const float*>(data)[i];
    }
    return number(env, sum);
}

napi_value Init(napi_env env, napi_value exports) {
    const napi_property_descriptor props[] = {
        {"sumNotes", nullptr, FloorNotes, nullptr, nullptr, nullptr, napi_default, nullptr},
        {"sumTyped", nullptr, FloorTyped, nullptr, nullptr, nullptr, napi_default, nullptr},
    };
    napi_define_properties(env, exports, sizeof(props) / sizeof(props[0]), props);
    return exports;
}

}  // namespace

NAPI_MODULE(NODE_GYP_MODULE_NAME, Init)
