// Upload of a colour lookup table (range table or gradient colour map) as a small texture.
#pragma once

#include <GLES3/gl3.h>

#include "kit/GLHandle.h"

namespace veldkit {

// texture is the caller's name for the table, 0 until the first call creates it. Activates
// unit (GL_TEXTUREi) and leaves the table bound to its GL_TEXTURE_2D. An existing table is
// only bound unless changed is set; otherwise width x height RGBA pixels are uploaded into
// it, sampled nearest and clamped to the edge. Without pixels or with an empty size nothing
// is uploaded.
void bindColorTable(GLuint& texture, GLenum unit, const unsigned char* pixels, int width, int height,
                    bool changed);
// The same for a layer that holds its table in a handle.
void bindColorTable(GLTextureName& texture, GLenum unit, const unsigned char* pixels, int width, int height,
                    bool changed);

}  // namespace veldkit
