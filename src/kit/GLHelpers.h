// Small GL steps every layer takes the same way.
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>

#include "kit/Program.h"

namespace veldkit {

constexpr float kIdentityMatrix4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Float attribute `size` wide at `offset` bytes of the bound array buffer; a location the
// program does not have (-1) is skipped.
inline void enableFloatAttribute(GLint location, GLint size, GLsizei stride, size_t offset) {
    if (location < 0) return;
    glEnableVertexAttribArray(GLuint(location));
    glVertexAttribPointer(GLuint(location), size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
}

// A program built on first use and never retried once it failed, since compiling the same
// text again every frame would only fail again. lookUp runs once, after a successful build.
template <class LookUp>
bool buildOnce(Program& program, bool& failed, const char* vertex, const char* fragment, LookUp&& lookUp) {
    if (program.available()) return true;
    if (failed) return false;
    program.build(vertex, fragment);
    if (!program.available()) {
        failed = true;
        return false;
    }
    lookUp(program.getId());
    return true;
}

}  // namespace veldkit
