/*
 * Creates, refreshes or merely rebinds a lookup texture, with the handle overload passing its name
 * through the raw one.
 */
#include "kit/ColorTable.h"

namespace veldkit {

void bindColorTable(GLuint& texture, GLenum unit, const unsigned char* pixels, int width, int height,
                    bool changed) {
    glActiveTexture(unit);
    // A name of 0 falls through to creation and upload even when changed is false.
    if (texture != 0 && !changed) {
        glBindTexture(GL_TEXTURE_2D, texture);
        return;
    }
    if (texture == 0) glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (pixels && width > 0 && height > 0)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Only level 0 is uploaded, so the default mipmapped minifying filter would leave the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

void bindColorTable(GLTextureName& texture, GLenum unit, const unsigned char* pixels, int width, int height,
                    bool changed) {
    GLuint name = texture.get();
    bindColorTable(name, unit, pixels, width, height, changed);
    // On later calls the name is unchanged and adopt does nothing; only a newly made name is
    // stored.
    texture.adopt(name);
}

}  // namespace veldkit
