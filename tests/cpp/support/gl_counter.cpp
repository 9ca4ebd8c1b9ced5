#include "support/gl_counter.h"

#include <GLES3/gl3.h>

namespace vztest {
GLCounter& glCounter() {
    static GLCounter c;
    return c;
}
namespace {
ReadPixelsCall gLastRead;

void track(const char* name) { ++glCounter().calls[name]; }
void created(const char* kind, GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i)
        if (names[i]) glCounter().live[kind].insert(names[i]);
}
void deleted(const char* kind, GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) glCounter().live[kind].erase(names[i]);
}
}  // namespace
ReadPixelsCall lastReadPixels() { return gLastRead; }
}  // namespace vztest

extern "C" {
#define GLWRAP(ret, name, params, args) ret __real_##name params;
#include "support/gl_wraps.def"
#undef GLWRAP
}

using namespace vztest;

extern "C" {
void __wrap_glTexImage2D(GLenum a, GLint b, GLint c, GLsizei d, GLsizei e, GLint f, GLenum g, GLenum h,
                         const void* i) {
    track("glTexImage2D");
    __real_glTexImage2D(a, b, c, d, e, f, g, h, i);
}
void __wrap_glGenTextures(GLsizei n, GLuint* t) {
    track("glGenTextures");
    __real_glGenTextures(n, t);
    created("texture", n, t);
}
void __wrap_glDeleteTextures(GLsizei n, const GLuint* t) {
    track("glDeleteTextures");
    deleted("texture", n, t);
    __real_glDeleteTextures(n, t);
}
void __wrap_glBindTexture(GLenum a, GLuint b) {
    track("glBindTexture");
    __real_glBindTexture(a, b);
}
void __wrap_glActiveTexture(GLenum a) {
    track("glActiveTexture");
    __real_glActiveTexture(a);
}
void __wrap_glGenBuffers(GLsizei n, GLuint* b) {
    track("glGenBuffers");
    __real_glGenBuffers(n, b);
    created("buffer", n, b);
}
void __wrap_glDeleteBuffers(GLsizei n, const GLuint* b) {
    track("glDeleteBuffers");
    deleted("buffer", n, b);
    __real_glDeleteBuffers(n, b);
}
void __wrap_glBufferData(GLenum a, GLsizeiptr b, const void* c, GLenum d) {
    track("glBufferData");
    __real_glBufferData(a, b, c, d);
}
void __wrap_glGenFramebuffers(GLsizei n, GLuint* b) {
    track("glGenFramebuffers");
    __real_glGenFramebuffers(n, b);
    created("framebuffer", n, b);
}
void __wrap_glDeleteFramebuffers(GLsizei n, const GLuint* b) {
    track("glDeleteFramebuffers");
    deleted("framebuffer", n, b);
    __real_glDeleteFramebuffers(n, b);
}
void __wrap_glGenVertexArrays(GLsizei n, GLuint* b) {
    track("glGenVertexArrays");
    __real_glGenVertexArrays(n, b);
    created("vertexArray", n, b);
}
void __wrap_glDeleteVertexArrays(GLsizei n, const GLuint* b) {
    track("glDeleteVertexArrays");
    deleted("vertexArray", n, b);
    __real_glDeleteVertexArrays(n, b);
}
GLuint __wrap_glCreateShader(GLenum a) {
    track("glCreateShader");
    GLuint s = __real_glCreateShader(a);
    created("shader", 1, &s);
    return s;
}
void __wrap_glDeleteShader(GLuint a) {
    track("glDeleteShader");
    deleted("shader", 1, &a);
    __real_glDeleteShader(a);
}
GLuint __wrap_glCreateProgram(void) {
    track("glCreateProgram");
    GLuint p = __real_glCreateProgram();
    created("program", 1, &p);
    return p;
}
void __wrap_glDeleteProgram(GLuint a) {
    track("glDeleteProgram");
    deleted("program", 1, &a);
    __real_glDeleteProgram(a);
}
void __wrap_glUseProgram(GLuint a) {
    track("glUseProgram");
    __real_glUseProgram(a);
}
void __wrap_glReadPixels(GLint a, GLint b, GLsizei c, GLsizei d, GLenum e, GLenum f, void* g) {
    track("glReadPixels");
    vztest::gLastRead = {a, b};
    __real_glReadPixels(a, b, c, d, e, f, g);
}
void __wrap_glDrawArrays(GLenum a, GLint b, GLsizei c) {
    track("glDrawArrays");
    __real_glDrawArrays(a, b, c);
}
void __wrap_glDrawElements(GLenum a, GLsizei b, GLenum c, const void* d) {
    track("glDrawElements");
    __real_glDrawElements(a, b, c, d);
}
void __wrap_glDrawElementsInstanced(GLenum a, GLsizei b, GLenum c, const void* d, GLsizei e) {
    track("glDrawElementsInstanced");
    __real_glDrawElementsInstanced(a, b, c, d, e);
}
void __wrap_glUniformMatrix4fv(GLint a, GLsizei b, GLboolean c, const GLfloat* d) {
    track("glUniformMatrix4fv");
    __real_glUniformMatrix4fv(a, b, c, d);
}
}
