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

// Tightly packed reads into client memory for its lifetime; the pack state found (alignment,
// row length, skips, pack buffer) is put back when it ends.
class PlainPackScope {
  public:
    PlainPackScope() {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &buffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
        glGetIntegerv(GL_PACK_SKIP_ROWS, &skipRows);
        glGetIntegerv(GL_PACK_SKIP_PIXELS, &skipPixels);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    }
    ~PlainPackScope() {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(buffer));
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_PACK_SKIP_ROWS, skipRows);
        glPixelStorei(GL_PACK_SKIP_PIXELS, skipPixels);
    }
    PlainPackScope(const PlainPackScope&) = delete;
    PlainPackScope& operator=(const PlainPackScope&) = delete;

  private:
    GLint buffer = 0, alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
};

}  // namespace veldkit
