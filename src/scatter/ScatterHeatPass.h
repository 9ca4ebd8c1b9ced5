// The scatter layer's heat style: every point's diamond summed into an offscreen intensity
// target, then the heat map's surface pass drawn flat over the screen in one quad.
#pragma once

#include <GLES3/gl3.h>

#include "kit/GLHandle.h"
#include "kit/HeatSurface.h"
#include "kit/Program.h"
#include "scatter/ScatterPass.h"

namespace veldkit {

class GLStateScope;

struct ScatterHeatPass {
    // The diamonds summed into a target of the screen's size, one quad a diamond: two triangles
    // with the diamond's corners. The sums are drawn again only when the camera or data changed
    // (the pass's gathered key); other frames draw the surface from the kept target.
    struct IntensityPass : QuadMarkPass {
        GLint radiusLoc = -1, minIntensityLoc = -1, maxIntensityLoc = -1;
        GLFramebufferName framebuffer;
        GLTextureName intensity;
        int textureWidth = 0, textureHeight = 0;
    };
    IntensityPass heat;
    // The heat map's colour pass, flat: one quad reading the intensity texture.
    HeatSurface surface;
    GLTextureName colorTable;

    // False when nothing was drawn (a matrix without inverse, a program that did not build).
    bool draw(const ScatterFrame& f, const GLStateScope& scope);

  private:
    bool ensureHeatPass();
    bool drawIntensity(const ScatterFrame& f);
    bool drawScreen(const ScatterFrame& f, const GLStateScope& scope);
};

}  // namespace veldkit
