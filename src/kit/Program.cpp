/*
 * Compiles two shader texts, links them and keeps the resulting program name in id. build works on
 * local names and touches id only after a successful link, so a failed rebuild leaves the earlier
 * program usable. Every call needs a current GL context, the destructor's too when a program is
 * held.
 */
#include "kit/Program.h"

namespace veldkit {

namespace {
// Detaching comes first because glDeleteShader only marks a shader that is still attached. Program
// 0 means the shader was never attached.
void releaseShader(GLuint program, GLuint shader) {
    if (shader == 0) return;
    if (program != 0) glDetachShader(program, shader);
    glDeleteShader(shader);
}
}  // namespace

Program::Program(const std::string& vertexSource, const std::string& fragmentSource) {
    build(vertexSource, fragmentSource);
}

Program::~Program() {
    if (id != 0) glDeleteProgram(id);
}

GLuint Program::createShader(ShaderType type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    if (shader == 0) return 0;
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    // Preset to false, so a status query that writes nothing counts as a failed compile.
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    glDeleteShader(shader);
    return 0;
}

GLuint Program::createProgram(GLuint vertexShader, GLuint fragmentShader) {
    GLuint program = glCreateProgram();
    if (program == 0) return 0;
    // Attaching name 0 would only leave GL_INVALID_VALUE behind; the link fails without it.
    if (vertexShader != 0) glAttachShader(program, vertexShader);
    if (fragmentShader != 0) glAttachShader(program, fragmentShader);
    return program;
}

void Program::build(const std::string& vertexSource, const std::string& fragmentSource) {
    const GLuint vertex = createShader(VERTEX, vertexSource);
    const GLuint fragment = createShader(FRAGMENT, fragmentSource);
    const GLuint program = createProgram(vertex, fragment);
    if (program == 0) {
        releaseShader(0, vertex);
        releaseShader(0, fragment);
        return;
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    releaseShader(program, vertex);
    releaseShader(program, fragment);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        return;
    }
    // If the old program is in use, GL puts off its deletion until another one is selected.
    if (id != 0 && id != program) glDeleteProgram(id);
    id = program;
}

}  // namespace veldkit
