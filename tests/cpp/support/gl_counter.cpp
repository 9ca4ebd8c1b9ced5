/*
 * Counts the GL work a test causes by standing between its code and the driver. Each entry point
 * listed in gl_wraps.def gets a `__wrap_` function that counts the call by name and passes the
 * arguments to a Hook chosen by the address of the matching `__real_` function. Specialised hooks
 * also record live objects, draws and uploads in two shared tallies before or after calling
 * through; the others just forward. The names follow the linker's --wrap convention, which sends
 * calls to a GL function to its `__wrap_` version and leaves the driver's own reachable as
 * `__real_`.
 */
#include "support/gl_counter.h"

#include <GLES3/gl3.h>

namespace vztest {
// Built on first use, so a GL call made during static initialisation still finds a constructed
// counter. Callers get a reference to the one shared instance.
GLCounter& glCounter() {
    static GLCounter c;
    return c;
}
GLWork& glWork() {
    static GLWork w;
    return w;
}
namespace {
// Both start zeroed and are overwritten by each recorded call, so they describe the latest one
// alone.
ReadPixelsCall gLastRead;
DrawInstancedCall gLastInstanced;
}  // namespace
ReadPixelsCall lastReadPixels() { return gLastRead; }
DrawInstancedCall lastDrawInstanced() { return gLastInstanced; }
}  // namespace vztest

extern "C" {
// First expansion of the list: it declares the real functions, whose addresses the hooks below
// take as template arguments.
#define GLWRAP(ret, name, params, args) ret __real_##name params;
#include "support/gl_wraps.def"
#undef GLWRAP
}

namespace {

using vztest::glCounter;

void created(const char* kind, GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) {
        // Zero is no object: glCreateShader and glCreateProgram return it on failure, so a failed
        // creation is neither live nor counted.
        if (!names[i]) continue;
        glCounter().live[kind].insert(names[i]);
        ++vztest::glWork().objectsCreated;
    }
}

// Size of one pixel in client memory, without row padding. Formats not listed count as four
// channels and types not listed as one byte per channel: GL_RGB with GL_UNSIGNED_BYTE gives 3,
// GL_RGBA with GL_HALF_FLOAT gives 2 * 4 = 8.
uint64_t bytesPerPixel(GLenum format, GLenum type) {
    uint64_t channels = 4;
    switch (format) {
        case GL_RED:
        case GL_ALPHA:
        case GL_LUMINANCE:
        case GL_RED_INTEGER:
            channels = 1;
            break;
        case GL_RG:
        case GL_LUMINANCE_ALPHA:
        case GL_RG_INTEGER:
            channels = 2;
            break;
        case GL_RGB:
        case GL_RGB_INTEGER:
            channels = 3;
            break;
        default:
            break;
    }
    switch (type) {
        // Packed types hold the whole pixel in 16 bits, so the channel count must not multiply
        // them.
        case GL_UNSIGNED_SHORT_5_6_5:
        case GL_UNSIGNED_SHORT_4_4_4_4:
        case GL_UNSIGNED_SHORT_5_5_5_1:
            return 2;
        case GL_HALF_FLOAT:
        case GL_SHORT:
        case GL_UNSIGNED_SHORT:
            return 2 * channels;
        case GL_FLOAT:
        case GL_INT:
        case GL_UNSIGNED_INT:
            return 4 * channels;
        default:
            return channels;
    }
}

// Adds one draw to the tallies. Six indices of GL_TRIANGLES over 100 instances make 600 vertices
// and 6 / 3 * 100 = 200 triangles; a four-vertex strip makes 4 - 2 = 2.
void drawn(GLenum mode, GLsizei count, GLsizei instances) {
    vztest::GLWork& w = vztest::glWork();
    // Negative counts become 0 here, since a direct cast to uint64_t would turn them into huge
    // numbers.
    const uint64_t n = uint64_t(count > 0 ? count : 0), k = uint64_t(instances > 0 ? instances : 0);
    ++w.drawCalls;
    w.vertices += n * k;
    if (mode == GL_TRIANGLES) w.triangles += n / 3 * k;
    // The n >= 3 test also keeps the unsigned n - 2 from wrapping around.
    if ((mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN) && n >= 3) w.triangles += (n - 2) * k;
    // A small single-instance draw may be a full-screen pass. This cheap test comes first so that
    // other draws skip the GL state queries.
    if (k == 1 && n <= 6 && mode != GL_POINTS && mode != GL_LINES && mode != GL_LINE_STRIP &&
        mode != GL_LINE_LOOP) {
        GLint vp[4] = {0, 0, 0, 0}, target = 0;
        glGetIntegerv(GL_VIEWPORT, vp);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
        // The key must stay the same text as kFramebuffer, under which the hooks file these names.
        // The default framebuffer, 0, is never in the set, so draws to it do not count as
        // full-screen passes.
        const auto& own = glCounter().live["framebuffer"];
        if (vp[0] == 0 && vp[1] == 0 && vp[2] == w.frameWidth && vp[3] == w.frameHeight &&
            own.count(GLuint(target)))
            ++w.fullScreenQuads;
    }
}

void uploaded(uint64_t bytes) { vztest::glWork().bytesUploaded += bytes; }
// Erasing a name that was not recorded, 0 included, changes nothing. objectsCreated is not
// lowered, so it stays a running total.
void deleted(const char* kind, GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) glCounter().live[kind].erase(names[i]);
}

// Named arrays because a string literal cannot be a template argument, and the hooks take their
// kind as one.
constexpr char kTexture[] = "texture";
constexpr char kBuffer[] = "buffer";
constexpr char kFramebuffer[] = "framebuffer";
constexpr char kVertexArray[] = "vertexArray";
constexpr char kShader[] = "shader";
constexpr char kProgram[] = "program";
constexpr char kRenderbuffer[] = "renderbuffer";

// What a wrapper does besides counting: by default only the real call.
template <auto Real>
struct Hook {
    template <typename... A>
    static auto run(A... a) {
        // Returning the call's result works for void functions too, so one template serves both
        // sorts.
        return Real(a...);
    }
};

template <auto Real, const char* Kind>
struct GenHook {
    static void run(GLsizei n, GLuint* names) {
        // The real call must come first: it fills the names that created() reads.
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

// For shaders and programs, which GL deletes one at a time. The name leaves the live set at the
// request, even where GL keeps the object for a while, as with a shader still attached to a
// program.
template <auto Real, const char* Kind>
struct DeleteOneHook {
    static void run(GLuint name) {
        deleted(Kind, 1, &name);
        Real(name);
    }
};

// These specialisations must stand before the final expansion of the list, which would otherwise
// already have instantiated the general Hook for the same functions.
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
struct Hook<&__real_glGenRenderbuffers> : GenHook<&__real_glGenRenderbuffers, kRenderbuffer> {};
template <>
struct Hook<&__real_glDeleteRenderbuffers> : DeleteHook<&__real_glDeleteRenderbuffers, kRenderbuffer> {};

template <>
struct Hook<&__real_glDrawArrays> {
    static void run(GLenum mode, GLint first, GLsizei count) {
        drawn(mode, count, 1);
        __real_glDrawArrays(mode, first, count);
    }
};
template <>
struct Hook<&__real_glDrawArraysInstanced> {
    static void run(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
        drawn(mode, count, instances);
        __real_glDrawArraysInstanced(mode, first, count, instances);
    }
};
template <>
struct Hook<&__real_glDrawElements> {
    static void run(GLenum mode, GLsizei count, GLenum type, const void* indices) {
        drawn(mode, count, 1);
        __real_glDrawElements(mode, count, type, indices);
    }
};
template <>
struct Hook<&__real_glDrawElementsInstanced> {
    static void run(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances) {
        drawn(mode, count, instances);
        // Only this indexed form is remembered for lastDrawInstanced(); glDrawArraysInstanced adds
        // to the tallies alone.
        vztest::gLastInstanced = {int(count), int(instances)};
        __real_glDrawElementsInstanced(mode, count, type, indices, instances);
    }
};
template <>
struct Hook<&__real_glClear> {
    static void run(GLbitfield mask) {
        ++vztest::glWork().clears;
        __real_glClear(mask);
    }
};
template <>
struct Hook<&__real_glBufferData> {
    static void run(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
        // Null data reserves storage without copying anything, so it adds no bytes.
        if (data && size > 0) uploaded(uint64_t(size));
        __real_glBufferData(target, size, data, usage);
    }
};
template <>
struct Hook<&__real_glBufferSubData> {
    static void run(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
        if (data && size > 0) uploaded(uint64_t(size));
        __real_glBufferSubData(target, offset, size, data);
    }
};
template <>
struct Hook<&__real_glTexImage2D> {
    static void run(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                    GLenum format, GLenum type, const void* pixels) {
        vztest::GLWork& work = vztest::glWork();
        if (pixels && w > 0 && h > 0) uploaded(uint64_t(w) * uint64_t(h) * bytesPerPixel(format, type));
        // A texture allocated without pixels at exactly the frame's size is taken for a render
        // target of the frame.
        if (!pixels && w == work.frameWidth && h == work.frameHeight) ++work.frameTargetsAllocated;
        __real_glTexImage2D(target, level, internal, w, h, border, format, type, pixels);
    }
};
template <>
struct Hook<&__real_glTexSubImage2D> {
    static void run(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                    GLenum type, const void* pixels) {
        if (pixels && w > 0 && h > 0) uploaded(uint64_t(w) * uint64_t(h) * bytesPerPixel(format, type));
        __real_glTexSubImage2D(target, level, x, y, w, h, format, type, pixels);
    }
};
template <>
struct Hook<&__real_glTexImage3D> {
    static void run(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLsizei d, GLint border,
                    GLenum format, GLenum type, const void* pixels) {
        if (pixels && w > 0 && h > 0 && d > 0)
            uploaded(uint64_t(w) * uint64_t(h) * uint64_t(d) * bytesPerPixel(format, type));
        __real_glTexImage3D(target, level, internal, w, h, d, border, format, type, pixels);
    }
};
template <>
struct Hook<&__real_glTexSubImage3D> {
    static void run(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,
                    GLenum format, GLenum type, const void* pixels) {
        if (pixels && w > 0 && h > 0 && d > 0)
            uploaded(uint64_t(w) * uint64_t(h) * uint64_t(d) * bytesPerPixel(format, type));
        __real_glTexSubImage3D(target, level, x, y, z, w, h, d, format, type, pixels);
    }
};

template <>
struct Hook<&__real_glReadPixels> {
    static void run(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) {
        // Keeps the corner of the rectangle read, not its size.
        vztest::gLastRead = {x, y};
        __real_glReadPixels(x, y, w, h, format, type, pixels);
    }
};

}  // namespace

// Every entry point of the list: count the call, then its hook.
extern "C" {
// Second expansion: it defines the wrappers. `params` and `args` carry their own parentheses, so
// `run args` is a complete call. A new entry in the list is counted and forwarded with no hook of
// its own.
#define GLWRAP(ret, name, params, args)        \
    ret __wrap_##name params {                 \
        ++glCounter().calls[#name];            \
        return Hook<&__real_##name>::run args; \
    }
#include "support/gl_wraps.def"
#undef GLWRAP
}
