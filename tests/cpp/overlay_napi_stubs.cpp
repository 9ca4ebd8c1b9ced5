// The test binary runs without a script engine: the Node-API calls of the load listener resolve
// to these, which fail like a runtime that has nothing to offer. Listeners made in C++ tests
// carry no environment and never reach them.
#include <napi/native_api.h>

extern "C" {
// Gives the linker a definition for each Node-API function the tested code refers to. They all
// return napi_generic_failure and write to none of their out parameters, so a caller that skips
// the status reads whatever its variable held before. The signatures repeat those of native_api.h,
// which is included so that the compiler rejects one that differs. When tested code starts to use
// another Node-API function, it needs an entry here or the binary does not link.
napi_status NAPI_CDECL napi_typeof(napi_env, napi_value, napi_valuetype*) { return napi_generic_failure; }
napi_status NAPI_CDECL napi_create_reference(napi_env, napi_value, uint32_t, napi_ref*) {
    return napi_generic_failure;
}
// Takes node_api_basic_env, as the header declares it; napi_get_instance_data below does too.
napi_status NAPI_CDECL napi_delete_reference(node_api_basic_env, napi_ref) { return napi_generic_failure; }
napi_status NAPI_CDECL napi_get_reference_value(napi_env, napi_ref, napi_value*) {
    return napi_generic_failure;
}
// No scope is opened and the handle is left unset, so there is nothing for a caller to close.
napi_status NAPI_CDECL napi_open_handle_scope(napi_env, napi_handle_scope*) { return napi_generic_failure; }
napi_status NAPI_CDECL napi_close_handle_scope(napi_env, napi_handle_scope) { return napi_generic_failure; }
napi_status NAPI_CDECL napi_get_named_property(napi_env, napi_value, const char*, napi_value*) {
    return napi_generic_failure;
}
napi_status NAPI_CDECL napi_call_function(napi_env, napi_value, napi_value, size_t, const napi_value*,
                                          napi_value*) {
    return napi_generic_failure;
}
// A failure is not the answer "no exception": the flag stays as the caller set it.
napi_status NAPI_CDECL napi_is_exception_pending(napi_env, bool*) { return napi_generic_failure; }
napi_status NAPI_CDECL napi_get_and_clear_last_exception(napi_env, napi_value*) {
    return napi_generic_failure;
}
// Reached by the option readers that ground overlay parsing links in; C++ tests never call them.
napi_status NAPI_CDECL napi_create_string_utf8(napi_env, const char*, size_t, napi_value*) {
    return napi_generic_failure;
}
napi_status NAPI_CDECL napi_create_uint32(napi_env, uint32_t, napi_value*) { return napi_generic_failure; }
napi_status NAPI_CDECL napi_get_all_property_names(napi_env, napi_value, napi_key_collection_mode,
                                                   napi_key_filter, napi_key_conversion, napi_value*) {
    return napi_generic_failure;
}
// The length is not set to 0, so a loop over the elements needs the status checked or its bound
// initialised.
napi_status NAPI_CDECL napi_get_array_length(napi_env, napi_value, uint32_t*) { return napi_generic_failure; }
napi_status NAPI_CDECL napi_get_element(napi_env, napi_value, uint32_t, napi_value*) {
    return napi_generic_failure;
}
napi_status NAPI_CDECL napi_get_property(napi_env, napi_value, napi_value, napi_value*) {
    return napi_generic_failure;
}
napi_status NAPI_CDECL napi_get_undefined(napi_env, napi_value*) { return napi_generic_failure; }
// Both the value and the lossless flag stay untouched.
napi_status NAPI_CDECL napi_get_value_bigint_int64(napi_env, napi_value, int64_t*, bool*) {
    return napi_generic_failure;
}
napi_status NAPI_CDECL napi_get_value_double(napi_env, napi_value, double*) { return napi_generic_failure; }
napi_status NAPI_CDECL napi_get_value_int32(napi_env, napi_value, int32_t*) { return napi_generic_failure; }
napi_status NAPI_CDECL napi_get_value_uint32(napi_env, napi_value, uint32_t*) { return napi_generic_failure; }
napi_status NAPI_CDECL napi_has_own_property(napi_env, napi_value, napi_value, bool*) {
    return napi_generic_failure;
}
napi_status NAPI_CDECL napi_has_property(napi_env, napi_value, napi_value, bool*) {
    return napi_generic_failure;
}
napi_status NAPI_CDECL napi_get_instance_data(node_api_basic_env, void**) { return napi_generic_failure; }
// As with the other yes-or-no questions here, the caller gets no false, only a failed status.
napi_status NAPI_CDECL napi_is_array(napi_env, napi_value, bool*) { return napi_generic_failure; }
napi_status NAPI_CDECL napi_is_typedarray(napi_env, napi_value, bool*) { return napi_generic_failure; }
// None of the out pointers is followed, so a caller may pass null for those it does not want.
napi_status NAPI_CDECL napi_get_typedarray_info(napi_env, napi_value, napi_typedarray_type*, size_t*, void**,
                                                napi_value*, size_t*) {
    return napi_generic_failure;
}
}
