#include "support/gl_counter.h"

#include <GLES3/gl3.h>

namespace vztest {
GLCounter& glCounter() {
    static GLCounter c;
    return c;
}
namespace {
ReadPixelsCall gLastRead;
DrawInstancedCall gLastInstanced;
}  // namespace
ReadPixelsCall lastReadPixels() { return gLastRead; }
DrawInstancedCall lastDrawInstanced() { return gLastInstanced; }
}  // namespace vztest

extern "C" {
#define GLWRAP(ret, name, params, args) ret __real_##name params;
#include "support/gl_wraps.def"
#undef GLWRAP
}

namespace {

using vztest::glCounter;

void created(const char* kind, GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i)
        if (names[i]) glCounter().live[kind].insert(names[i]);
}
void deleted(const char* kind, GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) glCounter().live[kind].erase(names[i]);
}

constexpr char kTexture[] = "texture";
constexpr char kBuffer[] = "buffer";
constexpr char kFramebuffer[] = "framebuffer";
constexpr char kVertexArray[] = "vertexArray";
constexpr char kShader[] = "shader";
constexpr char kProgram[] = "program";

// What a wrapper does besides counting: by default only the real call.
template <auto Real>
struct Hook {
    template <typename... A>
    static auto run(A... a) {
        return Real(a...);
    }
};

template <auto Real, const char* Kind>
struct GenHook {
    static void run(GLsizei n, GLuint* names) {
        Real(n, names);
        created(Kind, n, names);
    }
};

template <auto Real, const char* Kind>
struct DeleteHook {
    static void run(GLsizei n, const GLuint* names) {
        deleted(Kind, n, names);
        Real(n, names);
    }
};

template <auto Real, const char* Kind>
struct CreateHook {
    template <typename... A>
    static GLuint run(A... a) {
        GLuint name = Real(a...);
        created(Kind, 1, &name);
        return name;
    }
};

template <auto Real, const char* Kind>
struct DeleteOneHook {
    static void run(GLuint name) {
        deleted(Kind, 1, &name);
        Real(name);
    }
};

template <>
struct Hook<&__real_glGenTextures> : GenHook<&__real_glGenTextures, kTexture> {};
template <>
struct Hook<&__real_glDeleteTextures> : DeleteHook<&__real_glDeleteTextures, kTexture> {};
template <>
struct Hook<&__real_glGenBuffers> : GenHook<&__real_glGenBuffers, kBuffer> {};
template <>
struct Hook<&__real_glDeleteBuffers> : DeleteHook<&__real_glDeleteBuffers, kBuffer> {};
template <>
struct Hook<&__real_glGenFramebuffers> : GenHook<&__real_glGenFramebuffers, kFramebuffer> {};
template <>
struct Hook<&__real_glDeleteFramebuffers> : DeleteHook<&__real_glDeleteFramebuffers, kFramebuffer> {};
template <>
struct Hook<&__real_glGenVertexArrays> : GenHook<&__real_glGenVertexArrays, kVertexArray> {};
template <>
struct Hook<&__real_glDeleteVertexArrays> : DeleteHook<&__real_glDeleteVertexArrays, kVertexArray> {};
template <>
struct Hook<&__real_glCreateShader> : CreateHook<&__real_glCreateShader, kShader> {};
template <>
struct Hook<&__real_glDeleteShader> : DeleteOneHook<&__real_glDeleteShader, kShader> {};
template <>
struct Hook<&__real_glCreateProgram> : CreateHook<&__real_glCreateProgram, kProgram> {};
template <>
struct Hook<&__real_glDeleteProgram> : DeleteOneHook<&__real_glDeleteProgram, kProgram> {};

template <>
struct Hook<&__real_glReadPixels> {
    static void run(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) {
        vztest::gLastRead = {x, y};
        __real_glReadPixels(x, y, w, h, format, type, pixels);
    }
};

template <>
struct Hook<&__real_glDrawElementsInstanced> {
    static void run(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances) {
        vztest::gLastInstanced = {int(count), int(instances)};
        __real_glDrawElementsInstanced(mode, count, type, indices, instances);
    }
};

}  // namespace

// Every entry point of the list: count the call, then its hook.
extern "C" {
#define GLWRAP(ret, name, params, args)        \
    ret __wrap_##name params {                 \
        ++glCounter().calls[#name];            \
        return Hook<&__real_##name>::run args; \
    }
#include "support/gl_wraps.def"
#undef GLWRAP
}
