// Owner of one linked GL program built from a vertex and a fragment shader text.
#pragma once

#include <GLES3/gl3.h>

#include <string>

namespace veldkit {

class Program {
  public:
    enum ShaderType : GLenum { VERTEX = GL_VERTEX_SHADER, FRAGMENT = GL_FRAGMENT_SHADER };

    // Layers embed a program by value and build it on their first draw.
    Program() = default;
    Program(const std::string& vertexSource, const std::string& fragmentSource);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // On success id names the new program (a program held before is deleted); on failure id
    // is unchanged. The shader objects are released either way: a linked program keeps its
    // code, and layers that are built and destroyed repeatedly must not leak them.
    void build(const std::string& vertexSource, const std::string& fragmentSource);
    // 0 when the shader cannot be created or does not compile.
    GLuint createShader(ShaderType type, const std::string& source);
    // A new program with both shaders attached, not linked; 0 names are not attached.
    GLuint createProgram(GLuint vertexShader, GLuint fragmentShader);

    bool available() const { return id != 0; }
    void use() const { glUseProgram(id); }
    static void useProgram(const Program& program) { glUseProgram(program.id); }
    // A null program selects program 0.
    static void useProgram(const Program* program) { glUseProgram(program ? program->id : 0); }
    GLuint getId() const { return id; }

    GLuint id = 0;
};

}  // namespace veldkit
