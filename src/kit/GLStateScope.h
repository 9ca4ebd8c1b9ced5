// Records, on entry, the GL state a layer may change and puts it back on exit, so that a
// layer's draw leaves the engine's (and the next layer's) state exactly as it found it.
#pragma once

#include <GLES3/gl3.h>

#include <initializer_list>

namespace veldkit {

class GLStateScope {
  public:
    // The active unit's 2-D and 2-D-array bindings are always recorded; a layer that binds
    // textures on further units names them here so that those come back too.
    explicit GLStateScope(std::initializer_list<GLenum> textureUnits = {});
    ~GLStateScope();
    GLStateScope(const GLStateScope&) = delete;
    GLStateScope& operator=(const GLStateScope&) = delete;

    // What was bound on entry: a layer draws into the target it found.
    GLint framebuffer() const { return framebuffer_; }
    const GLint* viewport() const { return viewport_; }

    // Tightly packed rows from client memory, whatever the engine left set; restored on exit.
    void plainUnpack();

    // A layer that leaves something behind on purpose says so at its call site.
    void keepDepthMask() { restoreDepthMask_ = false; }
    void keepDepthTest() { restoreDepthTest_ = false; }
    void keepCullFace() { restoreCullFace_ = false; }

    static constexpr int kMaxExtraUnits = 8;

  private:
    struct UnitBinding {
        GLenum unit = GL_TEXTURE0;
        GLint texture2D = 0;
        GLint texture2DArray = 0;
    };

    GLint framebuffer_ = 0;
    GLint viewport_[4] = {0, 0, 0, 0};
    GLint vertexArray_ = 0;
    GLint elementBuffer_ = 0;
    GLint program_ = 0;
    GLint activeTexture_ = GL_TEXTURE0;
    GLint texture2D_ = 0;
    GLint texture2DArray_ = 0;
    UnitBinding extraUnits_[kMaxExtraUnits];
    int extraUnitCount_ = 0;
    GLint arrayBuffer_ = 0;
    GLint pixelUnpackBuffer_ = 0;
    GLboolean blend_ = GL_FALSE;
    GLint blendSrcRGB_ = GL_ONE, blendDstRGB_ = GL_ZERO, blendSrcAlpha_ = GL_ONE, blendDstAlpha_ = GL_ZERO;
    GLint blendEqRGB_ = GL_FUNC_ADD, blendEqAlpha_ = GL_FUNC_ADD;
    GLboolean depthTest_ = GL_FALSE;
    GLboolean depthMask_ = GL_TRUE;
    GLint depthFunc_ = GL_LESS;
    GLboolean cullFace_ = GL_FALSE;
    GLboolean scissorTest_ = GL_FALSE;
    GLint scissorBox_[4] = {0, 0, 0, 0};
    GLboolean colorMask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLint unpackAlignment_ = 4;
    GLint unpackRowLength_ = 0;
    GLint unpackSkipPixels_ = 0;
    GLint unpackSkipRows_ = 0;
    bool restoreDepthMask_ = true;
    bool restoreDepthTest_ = true;
    bool restoreCullFace_ = true;
};

}  // namespace veldkit
