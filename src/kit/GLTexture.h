// Owner of one GL texture filled once at construction.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>

namespace veldkit {

class GLTexture {
  public:
    // Sets GL_UNPACK_ALIGNMENT to 1 (and leaves it so) so that rows of any width upload
    // unpadded; leaves the target unbound.
    GLTexture(GLenum target, GLint internalFormat, uint64_t width, uint64_t height, GLenum format,
              GLenum type, const void* data);
    ~GLTexture();
    GLTexture(const GLTexture&) = delete;
    GLTexture& operator=(const GLTexture&) = delete;

    // Both act on whatever texture is bound to GL_TEXTURE_2D of the active unit.
    void updateParamMagMinFilter(int mag, int min);
    void updateParamWrap(int s, int t);
    // Binds to GL_TEXTURE_2D of unit GL_TEXTURE0 + unit and points the sampler uniform at
    // location (of the program in use) to that unit.
    void bind(int location, int unit);

    GLuint id = 0;
};

}  // namespace veldkit
