// Draws one heat map: discs into an offscreen picture, a separable blur, then a coloured
// surface on the map plane, flat or raised.
#pragma once

#include <GLES3/gl3.h>

#include <vector>

#include "heatmap/HeatMapManager.h"
#include "heatmap/HeatmapData.h"
#include "kit/GLHandle.h"
#include "kit/Program.h"
#include "layer/Layer.h"

namespace veldkit {

class HeatMapLayer : public Layer {
  public:
    HeatMapLayer();
    ~HeatMapLayer() override;

    bool isAnimating() override;
    bool drawImp(const MapStatus* status) override;
    // In HeatMapPick.cpp.
    bool pick(const PickQuery& query, PickCollector& out) override;
    void afterDraw(const MapStatus* status) override;

    virtual void prepareLayer(HeatmapData* data);
    virtual void updateLayer(HeatmapData* data);

    const HeatMapManager* getManager() const { return manager; }
    const std::vector<float>& getKernel() const { return kernel; }
    // The picture pass's target (0 before the first draw), for reading the summed discs back.
    GLuint getPictureTexture() const { return picture.target.texture.get(); }
    // Weights the blur program holds (0 before it is built); fewer than the kernel may need
    // only where the GL cannot take the full array.
    int getBlurWeightCapacity() const { return blur.weightCapacity; }

  private:
    // One record per GL pass: its program, the locations looked up in it, and the objects
    // it draws with and into. Handles release everything when the layer goes.
    // A frame-size texture drawn into; kept while the frame keeps its size.
    struct Target {
        GLFramebufferName framebuffer;
        GLTextureName texture;
        int width = 0, height = 0;
        // Binds the framebuffer; (re)allocates the texture when the size differs. True when it did.
        bool bind(int w, int h, bool wrapR);
    };
    struct PicturePass {
        Program program;
        GLint vertexLoc = -1, offsetLoc = -1;
        GLint viewLoc = -1, projectionLoc = -1, scaleLoc = -1, minLoc = -1, maxLoc = -1, rimRadiusLoc = -1;
        GLVertexArrayName vertexArray;
        GLBufferName meshBuffer, instanceBuffer;
        Target target;
        float uploadedRimRadius = -1;  // the quad in meshBuffer fits this outline
        void lookUpLocations();
    };
    struct BlurPass {
        Program program;
        GLint widthLoc = -1, heightLoc = -1, radiusLoc = -1, samplerLoc = -1, verticalLoc = -1,
              weightLoc = -1, positionLoc = -1, texCoordLoc = -1;
        GLVertexArrayName vertexArray;
        GLBufferName quadBuffer;
        Target target[2];  // A then B
        int weightCapacity = 0;
        void lookUpLocations();
    };
    struct DrawPass {
        Program program;
        GLint vertexIndexLoc = -1;
        GLint viewLoc = -1, projectionLoc = -1, scaleLoc = -1, reverseViewLoc = -1, reverseProjectionLoc = -1,
              reverseScaleLoc = -1, maxHeightLoc = -1, opacityLoc = -1, widthLoc = -1, heightLoc = -1,
              calculatedLoc = -1, colorTableLoc = -1;
        GLVertexArrayName vertexArray;
        GLBufferName gridBuffer, gridIndexBuffer;
        uint32_t uploadedGridVersion = 0;
        GLsizei gridIndexCount = 0;
        void lookUpLocations();
    };

    bool ensurePrograms();
    bool computeReverseMatrices(const MapStatus* status);
    void preparePictureShader(const MapStatus* status, HeatMapOverlay& overlay);
    void prepareTextureCalculate();
    void prepareTextureVertex();
    void prepareFrameBuffer(int width, int height);
    void prepareDrawShader(const MapStatus* status);

    HeatMapManager* manager = nullptr;

    PicturePass picture;
    BlurPass blur;
    DrawPass surface;
    bool programsFailed = false;

    GLTextureName colorTable;
    // The map's target for this frame, as found on entry to the draw.
    GLint savedFramebuffer = 0;
    GLint savedViewport[4] = {0, 0, 0, 0};
    float reverseView[16] = {};
    float reverseProjection[16] = {};

    std::vector<float> kernel;
    HeatMapOverlay overlay;
};

}  // namespace veldkit
