// Draws one heat map: discs into an offscreen picture, a separable blur, then a coloured
// surface on the map plane, flat or raised.
#pragma once

#include <GLES3/gl3.h>

#include <vector>

#include "heatmap/HeatMapManager.h"
#include "heatmap/HeatmapData.h"
#include "kit/Program.h"
#include "layer/Layer.h"

namespace veldkit {

class HeatMapLayer : public Layer {
  public:
    HeatMapLayer();
    ~HeatMapLayer() override;

    bool isAnimating() override;
    bool drawImp(const MapStatus* status) override;
    void afterDraw(const MapStatus* status) override;

    virtual void prepareLayer(HeatmapData* data);
    virtual void updateLayer(HeatmapData* data);

    const HeatMapManager* getManager() const { return manager; }
    const std::vector<float>& getKernel() const { return kernel; }
    // Weights the blur program holds (0 before it is built); fewer than the kernel may need
    // only where the GL cannot take the full array.
    int getBlurWeightCapacity() const { return blurWeightCapacity; }

  private:
    bool ensurePrograms();
    bool computeReverseMatrices(const MapStatus* status);
    void preparePictureShader(const MapStatus* status, HeatMapOverlay& overlay);
    void prepareTextureCalculate();
    void prepareTextureVertex();
    void prepareFrameBuffer(int width, int height);
    void prepareDrawShader(const MapStatus* status);
    void releaseBlurTextures();

    HeatMapManager* manager = nullptr;

    Program blurProgram;
    Program pictureProgram;
    Program drawProgram;
    bool programsFailed = false;

    // picture pass
    GLint picVertexLoc = -1, picIndexLoc = -1, picOffsetLoc = -1;
    GLint picViewLoc = -1, picProjectionLoc = -1, picScaleLoc = -1, picMinLoc = -1, picMaxLoc = -1;
    GLuint pictureVao = 0, meshBuffer = 0, discIndexBuffer = 0, instanceBuffer = 0;
    GLuint pictureFramebuffer = 0, pictureTexture = 0;

    // blur pass
    GLint blurWidthLoc = -1, blurHeightLoc = -1, blurRadiusLoc = -1, blurSamplerLoc = -1,
          blurVerticalLoc = -1, blurWeightLoc = -1, blurPositionLoc = -1, blurTexCoordLoc = -1;
    GLuint quadVao = 0, quadBuffer = 0;
    GLuint blurFramebuffer[2] = {0, 0};
    GLuint blurTexture[2] = {0, 0};
    int blurWeightCapacity = 0;

    // draw pass
    GLint drawVertexIndexLoc = -1;
    GLint drawViewLoc = -1, drawProjectionLoc = -1, drawScaleLoc = -1, drawReverseViewLoc = -1,
          drawReverseProjectionLoc = -1, drawReverseScaleLoc = -1, drawMaxHeightLoc = -1, drawOpacityLoc = -1,
          drawWidthLoc = -1, drawHeightLoc = -1, drawCalculatedLoc = -1, drawColorTableLoc = -1;
    GLuint drawVao = 0, gridBuffer = 0, gridIndexBuffer = 0;
    uint32_t uploadedGridVersion = 0;
    GLsizei gridIndexCount = 0;

    GLuint colorTable = 0;
    GLint savedFramebuffer = 0;
    GLint savedViewport[4] = {0, 0, 0, 0};
    float reverseView[16] = {};
    float reverseProjection[16] = {};

    std::vector<float> kernel;
    HeatMapOverlay overlay;
};

}  // namespace veldkit
