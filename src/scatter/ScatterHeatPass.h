// The scatter layer's heat style: every point's diamond summed into an offscreen intensity
// target, then the heat map's surface program drawn flat over a grid of screen cells.
#pragma once

#include <GLES3/gl3.h>

#include "kit/GLHandle.h"
#include "kit/Program.h"
#include "scatter/ScatterPass.h"

namespace veldkit {

class GLStateScope;

struct ScatterHeatPass {
    struct IntensityPass : MarkPass {
        GLint indexLoc = -1, radiusLoc = -1, minIntensityLoc = -1, maxIntensityLoc = -1;
        GLFramebufferName framebuffer;
        GLTextureName intensity;
        int textureWidth = 0, textureHeight = 0;
    };
    struct ScreenPass {
        Program program;
        bool failed = false;
        GLint vertexIndexLoc = -1, viewLoc = -1, projectionLoc = -1, scaleLoc = -1, reverseViewLoc = -1,
              reverseProjectionLoc = -1, reverseScaleLoc = -1, maxHeightLoc = -1, opacityLoc = -1,
              widthLoc = -1, heightLoc = -1, calculatedLoc = -1, colorTableLoc = -1;
        GLVertexArrayName vertexArray;
        GLBufferName gridBuffer, gridIndexBuffer;
        uint32_t uploadedGridVersion = 0;
        GLsizei gridIndexCount = 0;
    };

    IntensityPass heat;
    ScreenPass screen;
    GLTextureName colorTable;
    float reverseView[16] = {};
    float reverseProjection[16] = {};

    // False when nothing was drawn (a matrix without inverse, a program that did not build).
    bool draw(const ScatterFrame& f, const GLStateScope& scope);
    // The new data's screen grid and gradient table go up again on the next draw.
    void reset() { screen.uploadedGridVersion = 0; }

  private:
    bool ensureHeatPass();
    bool ensureScreenPass();
    bool drawIntensity(const ScatterFrame& f);
    bool drawScreen(const ScatterFrame& f, const GLStateScope& scope);
};

}  // namespace veldkit
