/*
 * Saves GL state in the constructor and writes it back in the destructor, so the object's lifetime
 * brackets a layer's drawing. In between, the layer may ask for plain unpack settings or opt out
 * of restoring some of the depth and cull state. Those opt-outs only clear flags that the
 * destructor tests. The same GL context has to be current at both ends.
 */
#include "kit/GLStateScope.h"

namespace veldkit {

namespace {
void setCap(GLenum cap, GLboolean on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}
}  // namespace

// Has to run before the layer changes anything, since whatever is set at this moment is what comes
// back.
GLStateScope::GLStateScope(std::initializer_list<GLenum> textureUnits) {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer_);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    // Read before the loop below, which switches units; the two texture queries that follow apply
    // to this unit only.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2D_);
    glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &texture2DArray_);
    for (GLenum unit : textureUnits) {
        // Units beyond kMaxExtraUnits are not recorded, so their bindings are not put back.
        if (extraUnitCount_ == kMaxExtraUnits) break;
        // The active unit is already held in texture2D_ and texture2DArray_. A unit listed twice
        // is recorded twice with the same bindings, which costs a slot but restores correctly.
        if (GLint(unit) == activeTexture_) continue;
        UnitBinding& b = extraUnits_[extraUnitCount_++];
        b.unit = unit;
        glActiveTexture(unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &b.texture2D);
        glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &b.texture2DArray);
    }
    // Reading bindings moved the active unit; switching back means that construction itself
    // changes no state.
    if (extraUnitCount_ > 0) glActiveTexture(GLenum(activeTexture_));
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &pixelUnpackBuffer_);
    blend_ = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRGB_);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRGB_);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha_);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha_);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEqRGB_);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEqAlpha_);
    depthTest_ = glIsEnabled(GL_DEPTH_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask_);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc_);
    cullFace_ = glIsEnabled(GL_CULL_FACE);
    scissorTest_ = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox_);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask_);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment_);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength_);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &unpackSkipPixels_);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &unpackSkipRows_);
}

// Call this before binding an unpack buffer of the layer's own: the test below looks at the buffer
// found on entry, not at the current one. An alignment of 4 adds no padding when a row's byte
// length is a multiple of 4, as with RGBA bytes.
void GLStateScope::plainUnpack() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    // With an unpack buffer bound, the upload pointer would be read as an offset into it.
    if (pixelUnpackBuffer_ != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

GLStateScope::~GLStateScope() {
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    // The element buffer belongs to the vertex array: rebinding it after the array puts back
    // the array's own binding, in case the layer bound one while the array was current.
    glBindVertexArray(GLuint(vertexArray_));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(elementBuffer_));
    glUseProgram(GLuint(program_));
    // Texture bindings are per unit: rebind on each recorded unit, the active one last.
    for (int i = 0; i < extraUnitCount_; ++i) {
        glActiveTexture(extraUnits_[i].unit);
        glBindTexture(GL_TEXTURE_2D, GLuint(extraUnits_[i].texture2D));
        glBindTexture(GL_TEXTURE_2D_ARRAY, GLuint(extraUnits_[i].texture2DArray));
    }
    // The extra units go first because this call must decide which unit ends up active.
    glActiveTexture(GLenum(activeTexture_));
    glBindTexture(GL_TEXTURE_2D, GLuint(texture2D_));
    glBindTexture(GL_TEXTURE_2D_ARRAY, GLuint(texture2DArray_));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer_));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(pixelUnpackBuffer_));
    setCap(GL_BLEND, blend_);
    // Blend factors and equations are separate from the GL_BLEND switch, so they are restored even
    // when blending was off.
    glBlendFuncSeparate(GLenum(blendSrcRGB_), GLenum(blendDstRGB_), GLenum(blendSrcAlpha_),
                        GLenum(blendDstAlpha_));
    glBlendEquationSeparate(GLenum(blendEqRGB_), GLenum(blendEqAlpha_));
    // The saved value is skipped after keepDepthTest(), leaving the layer's own setting for
    // whatever draws next. The depth mask and face culling work the same way, while the depth
    // function is restored regardless.
    if (restoreDepthTest_) setCap(GL_DEPTH_TEST, depthTest_);
    if (restoreDepthMask_) glDepthMask(depthMask_);
    glDepthFunc(GLenum(depthFunc_));
    if (restoreCullFace_) setCap(GL_CULL_FACE, cullFace_);
    setCap(GL_SCISSOR_TEST, scissorTest_);
    glScissor(scissorBox_[0], scissorBox_[1], scissorBox_[2], scissorBox_[3]);
    glColorMask(colorMask_[0], colorMask_[1], colorMask_[2], colorMask_[3]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment_);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength_);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, unpackSkipPixels_);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, unpackSkipRows_);
}

}  // namespace veldkit
