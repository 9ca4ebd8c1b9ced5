#include "scatter/ScatterHeatPass.h"

#include <cmath>

#include "engine/LogUtil.h"
#include "kit/ColorTable.h"
#include "kit/GLStateScope.h"
#include "kit/MathUtil.h"
#include "scatter/ScatterShaders.h"

namespace veldkit {

namespace {
constexpr const char* kTag = "ScatterPlotLayer";
}  // namespace

bool ScatterHeatPass::draw(const ScatterFrame& f, const GLStateScope& scope) {
    // The flat surface needs no inverse; a camera without one flattens the map to nothing, so
    // it shows no heat either.
    float inverse[16];
    if (!MathUtil::invertMatrix4(f.status->viewMatrix, inverse) ||
        !MathUtil::invertMatrix4(f.status->projectionMatrix, inverse)) {
        orbmap::LogUtil::d(kTag, "drawImp matrix without inverse, heat frame skipped");
        return false;
    }
    f.manager.setScreenProperty(int(f.status->screenWidth), int(f.status->screenHeight));
    // The sums stand while the camera and data they were gathered for do (the key holds the
    // screen's size, and so the target's).
    if (!(heat.intensity && heat.gathered == GatherKey::of(f)) && !drawIntensity(f)) return false;
    return drawScreen(f, scope);
}

bool ScatterHeatPass::ensureHeatPass() {
    if (heat.program.available()) return true;
    if (!heat.ensure("heat", scattershaders::kHeatVertex, scattershaders::kHeatFragment)) return false;
    const GLuint p = heat.program.getId();
    heat.radiusLoc = glGetUniformLocation(p, "radius");
    heat.minIntensityLoc = glGetUniformLocation(p, "minIntensity");
    heat.maxIntensityLoc = glGetUniformLocation(p, "maxIntensity");
    return true;
}

bool ScatterHeatPass::drawIntensity(const ScatterFrame& f) {
    if (!ensureHeatPass()) return false;
    ScatterPlotManager& m = f.manager;
    const MapStatus* status = f.status;
    ScatterPlotMapTile tile = heat.begin(f);

    const int W = m.getScreenWidth(), H = m.getScreenHeight();
    glBindFramebuffer(GL_FRAMEBUFFER, heat.framebuffer.create());
    glActiveTexture(GL_TEXTURE0 + kScatterIntensityUnit);
    glBindTexture(GL_TEXTURE_2D, heat.intensity.create());
    // Reallocated only when the frame size changes.
    if (heat.textureWidth != W || heat.textureHeight != H) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, heat.intensity.get(), 0);
        heat.textureWidth = W;
        heat.textureHeight = H;
    }
    glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    // Only called when the sums must be drawn again, so the marks are gathered each time.
    heat.refreshQuads(f, true, false,
                      [&] { m.getScatterHeatPoints(tile, f.overlay, m.getSegmentCount(), status); });
    heat.setCamera(f);
    const float r = float(m.getRadius(1.0f));
    glUniform1f(heat.radiusLoc, r * status->unitsPerPixel);
    glUniform1f(heat.minIntensityLoc, m.getMinIntensity());
    glUniform1f(heat.maxIntensityLoc, m.getMaxIntensity());
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ONE);
    heat.drawQuads();
    return true;
}

bool ScatterHeatPass::drawScreen(const ScatterFrame& f, const GLStateScope& scope) {
    ScatterPlotManager& m = f.manager;
    // The map's target of this frame: it may differ from the last one.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(scope.framebuffer()));
    const GLint* vp = scope.viewport();
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    const Gradient* gradient = m.getGradient();
    if (gradient && gradient->colorMap) {
        // One row of the table, as the heat map uploads it: every row is the gradient.
        bindColorTable(colorTable, GL_TEXTURE0 + kScatterColorTableUnit, gradient->colorMap,
                       gradient->colorMapSize, 1, m.isGradientChanged());
        m.clearGradientChanged();
    }
    // The intensity texture is of screen size: a screen place reads its own texel.
    HeatSurface::Frame frame;
    frame.weights = heat.intensity.get();
    frame.weightsUnit = kScatterScreenIntensityUnit;
    frame.colorTableUnit = kScatterColorTableUnit;
    frame.opacity = scatterOpacity(m, 1.0f);
    return surface.draw(frame);
}

}  // namespace veldkit
