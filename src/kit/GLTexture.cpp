/*
 * Wraps one texture from upload to deletion, with helpers to set its sampling and attach it to a
 * shader.
 */
#include "kit/GLTexture.h"

namespace veldkit {

GLTexture::GLTexture(GLenum target, GLint internalFormat, uint64_t width, uint64_t height, GLenum format,
                     GLenum type, const void* data) {
    glGenTextures(1, &id);
    glBindTexture(target, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Null data reserves storage with undefined contents.
    glTexImage2D(target, 0, internalFormat, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 format, type, data);
    glBindTexture(target, 0);
}

GLTexture::~GLTexture() {
    if (id != 0) glDeleteTextures(1, &id);
    id = 0;
}

// Call bind first, as the constructor leaves nothing bound. With only level 0 present, min must be
// a filter without mipmaps.
void GLTexture::updateParamMagMinFilter(int mag, int min) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
}

void GLTexture::updateParamWrap(int s, int t) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t);
}

// The program owning location must already be in use; the chosen unit stays active afterwards.
void GLTexture::bind(int location, int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, id);
    glUniform1i(location, unit);
}

}  // namespace veldkit
