// One headless GL ES 3 context for the process (EGL on Mesa, no window system).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdio>

#include "host_api.h"

namespace mapengine {

namespace {
EGLDisplay gDisplay = EGL_NO_DISPLAY;
EGLContext gContext = EGL_NO_CONTEXT;
// Set before the first attempt and cleared only on success, so a failed set-up is not tried again
// and its message is printed once.
bool gFailed = false;

EGLDisplay openDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        // The surfaceless platform needs no window system or display server; the default display
        // is the fallback when the extension function is missing or yields nothing.
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) return d;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}
}  // namespace

bool ensureGLContext() {
    if (gContext != EGL_NO_CONTEXT) {
        // A context is current per thread and other code may have switched it, so it is bound
        // again only when it differs.
        if (eglGetCurrentContext() != gContext)
            eglMakeCurrent(gDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, gContext);
        return true;
    }
    if (gFailed) return false;
    gFailed = true;
    gDisplay = openDisplay();
    if (gDisplay == EGL_NO_DISPLAY || !eglInitialize(gDisplay, nullptr, nullptr)) {
        std::fprintf(stderr, "mapengine: no EGL display\n");
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    // The surface type must be given because EGL otherwise asks for window support, which a
    // display without windows may not offer.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(gDisplay, configAttribs, &config, 1, &count) || count < 1) {
        std::fprintf(stderr, "mapengine: no GL ES 3 config\n");
        return false;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    gContext = eglCreateContext(gDisplay, config, EGL_NO_CONTEXT, contextAttribs);
    if (gContext == EGL_NO_CONTEXT) {
        std::fprintf(stderr, "mapengine: eglCreateContext failed\n");
        return false;
    }
    if (!eglMakeCurrent(gDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, gContext)) {
        std::fprintf(stderr, "mapengine: eglMakeCurrent failed\n");
        eglDestroyContext(gDisplay, gContext);
        // Cleared so that the check at the top cannot take the destroyed context for a live one;
        // later calls then stop at gFailed.
        gContext = EGL_NO_CONTEXT;
        return false;
    }
    gFailed = false;
    return true;
}

}  // namespace mapengine
