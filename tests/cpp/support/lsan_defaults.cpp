// Leak suppressions built into the test binary: CTest hands the tests only one environment
// variable through discovery, so LSAN_OPTIONS=suppressions=... (support/lsan.supp) may not
// reach them. The GL driver and EGL keep allocations for the whole process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL\n"
           "leak:libEGL_mesa\n"
           "leak:libGLESv2\n"
           "leak:libGLX\n"
           "leak:libglapi\n"
           "leak:libgallium\n"
           "leak:swrast_dri\n"
           "leak:kms_swrast_dri\n"
           "leak:libLLVM\n"
           "leak:dri\n";
}
