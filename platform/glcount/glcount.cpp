// Counts live GL object names in a whole process: preloaded (LD_PRELOAD) in front of the GL
// library, it interposes the create and delete entry points and forwards to the real ones.
// Tests read the counts through the host module, which finds vz_glcount_live by name; the
// library itself knows nothing of it.
#include <GLES3/gl3.h>
#include <dlfcn.h>

#include <mutex>
#include <unordered_set>

namespace {

enum Kind { BUFFER, TEXTURE, FRAMEBUFFER, RENDERBUFFER, VERTEX_ARRAY, PROGRAM, SHADER, KIND_COUNT };

std::mutex gMutex;
std::unordered_set<GLuint>& live(int kind) {
    static std::unordered_set<GLuint> sets[KIND_COUNT];
    return sets[kind];
}

// The GL library's own entry point: looked up in it by handle, since the counter is loaded
// before it and a plain next-in-order lookup may not reach a library node loads privately.
template <class Fn>
Fn real(const char* name) {
    static void* gl = dlopen("libGLESv2.so.2", RTLD_LAZY);
    void* fn = gl ? dlsym(gl, name) : nullptr;
    if (!fn) fn = dlsym(RTLD_NEXT, name);
    return reinterpret_cast<Fn>(fn);
}

void added(int kind, GLsizei n, const GLuint* ids) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (GLsizei i = 0; i < n; ++i)
        if (ids[i] != 0) live(kind).insert(ids[i]);
}

// GL ignores 0 and names it never made; so does the count.
void removed(int kind, GLsizei n, const GLuint* ids) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (GLsizei i = 0; i < n; ++i) live(kind).erase(ids[i]);
}

using GenFn = void (*)(GLsizei, GLuint*);
using DelFn = void (*)(GLsizei, const GLuint*);

}  // namespace

extern "C" {

// Live names of one kind: 0 buffers, 1 textures, 2 framebuffers, 3 renderbuffers,
// 4 vertex arrays, 5 programs, 6 shaders; -1 for an unknown kind.
__attribute__((visibility("default"))) long vz_glcount_live(int kind) {
    if (kind < 0 || kind >= KIND_COUNT) return -1;
    std::lock_guard<std::mutex> lock(gMutex);
    return long(live(kind).size());
}

#define VZ_GEN_DEL(GEN, DEL, KIND)               \
    void GEN(GLsizei n, GLuint* ids) {           \
        static GenFn fn = real<GenFn>(#GEN);     \
        fn(n, ids);                              \
        if (n > 0 && ids) added(KIND, n, ids);   \
    }                                            \
    void DEL(GLsizei n, const GLuint* ids) {     \
        static DelFn fn = real<DelFn>(#DEL);     \
        if (n > 0 && ids) removed(KIND, n, ids); \
        fn(n, ids);                              \
    }

VZ_GEN_DEL(glGenBuffers, glDeleteBuffers, BUFFER)
VZ_GEN_DEL(glGenTextures, glDeleteTextures, TEXTURE)
VZ_GEN_DEL(glGenFramebuffers, glDeleteFramebuffers, FRAMEBUFFER)
VZ_GEN_DEL(glGenRenderbuffers, glDeleteRenderbuffers, RENDERBUFFER)
VZ_GEN_DEL(glGenVertexArrays, glDeleteVertexArrays, VERTEX_ARRAY)

GLuint glCreateProgram(void) {
    static auto fn = real<GLuint (*)(void)>("glCreateProgram");
    const GLuint id = fn();
    added(PROGRAM, 1, &id);
    return id;
}
void glDeleteProgram(GLuint id) {
    static auto fn = real<void (*)(GLuint)>("glDeleteProgram");
    removed(PROGRAM, 1, &id);
    fn(id);
}
GLuint glCreateShader(GLenum type) {
    static auto fn = real<GLuint (*)(GLenum)>("glCreateShader");
    const GLuint id = fn(type);
    added(SHADER, 1, &id);
    return id;
}
void glDeleteShader(GLuint id) {
    static auto fn = real<void (*)(GLuint)>("glDeleteShader");
    removed(SHADER, 1, &id);
    fn(id);
}

}  // extern "C"
