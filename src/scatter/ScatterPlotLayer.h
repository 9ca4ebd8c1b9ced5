// Draws one scatter overlay: one instanced draw of a mark per point in one of four styles
// (dots, bitmaps, circles with outlines, heat), the heat style with a second, full-screen pass.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "kit/GLHandle.h"
#include "kit/HeatSurface.h"
#include "kit/Program.h"
#include "layer/Layer.h"
#include "scatter/ScatterPlotData.h"
#include "scatter/ScatterPlotManager.h"

namespace veldkit {

class GLStateScope;

class ScatterPlotLayer : public Layer {
  public:
    ScatterPlotLayer();
    ~ScatterPlotLayer() override;

    bool drawImp(const MapStatus* status) override;
    void afterDraw(const MapStatus* status) override;

    virtual void prepareLayer(ScatterPlotData* data);
    virtual void updateLayer(ScatterPlotData* data);

    // Copies both lists; null lists count as empty.
    void setColorRange(const double* boundaries, size_t boundaryCount, const int* colours,
                       size_t colourCount);
    // The gradient's size x size colour map, or the circle classes' size x 1 table, on unit 2.
    void bindColorTable(const unsigned char* pixels, int size, bool changed);
    void bindIntervalColorTable(const unsigned char* pixels, int size, bool changed);

    const ScatterPlotManager* getManager() const { return manager; }
    int getPulseFrame() const { return pulseFrame; }
    // Layers of the bitmap texture array, 0 before the first upload.
    int getBitmapLayerCount() const { return bitmap.layers; }
    // Boundaries the circle program holds (0 before it is built).
    int getKeyPointCapacity() const { return circle.keyPointCapacity; }

  private:
    // What every style pass holds: its program, the locations they share, and the vertex
    // array with the mark mesh, the index and the instance buffers.
    struct MarkPass {
        Program program;
        bool failed = false;
        GLint offsetLoc = -1, viewLoc = -1, projectionLoc = -1, scaleLoc = -1, opacityLoc = -1,
              draw3DLoc = -1, widthLoc = -1, heightLoc = -1, trigLoc = -1;
        GLVertexArrayName vertexArray;
        GLBufferName meshBuffer, indexBuffer, instanceBuffer;
        // Builds once; false while the program is not usable.
        bool ensure(const char* tag, const std::string& vertex, const std::string& fragment);
    };
    struct DotPass : MarkPass {
        GLint indexLoc = -1, screenCenterLoc = -1, colorLoc = -1, animateRadiusLoc = -1, radiusLoc = -1;
    };
    struct BitmapPass : MarkPass {
        GLint indexLoc = -1, texCoordLoc = -1, mercatorWidthLoc = -1, mercatorHeightLoc = -1,
              textureArrayLoc = -1, slotLayerLoc = -1;
        GLTextureName textureArray;
        uint32_t uploadedVersion = 0;
        int layers = 0;                // distinct images uploaded (and a cleared layer, if needed)
        std::vector<float> slotLayer;  // 3 floats a point type: extent x, y, layer
    };
    struct CirclePass : MarkPass {
        GLint indexLoc = -1, typeLoc = -1, directionLoc = -1, colorTableLoc = -1, keyPointsLoc = -1,
              keyPointSizeLoc = -1, minRadiusLoc = -1, maxRadiusLoc = -1, minIntensityLoc = -1,
              maxIntensityLoc = -1, minRadiusWidthLoc = -1, maxRadiusWidthLoc = -1, minRadiusHeightLoc = -1,
              maxRadiusHeightLoc = -1, strokePixelWidthLoc = -1, strokePixelHeightLoc = -1,
              strokeMercatorWidthLoc = -1, strokeColorLoc = -1;
        int keyPointCapacity = 0;
    };
    struct HeatPass : MarkPass {
        GLint indexLoc = -1, radiusLoc = -1, minIntensityLoc = -1, maxIntensityLoc = -1;
        GLFramebufferName framebuffer;
        GLTextureName intensity;
        int textureWidth = 0, textureHeight = 0;
    };

    bool drawDotPlotShader(const MapStatus* status, ScatterPlotOverlay& overlay);
    bool drawBitmapShader(const MapStatus* status, ScatterPlotOverlay& overlay);
    bool drawCircleDotShader(const MapStatus* status, ScatterPlotOverlay& overlay);
    bool drawScatterHeatShader(const MapStatus* status, ScatterPlotOverlay& overlay,
                               const GLStateScope& scope);
    bool drawScatterHeatScreenShader(const MapStatus* status, ScatterPlotOverlay& overlay,
                                     const GLStateScope& scope);

    bool ensureDotPass();
    bool ensureBitmapPass();
    bool ensureCirclePass();
    bool ensureHeatPass();
    // One float attribute of a mark mesh: `components` floats at `offset` bytes into a vertex.
    struct MeshAttribute {
        GLint location;
        GLint components;
        size_t offset;
    };
    // What the style passes share: the pass made current and the visible tile, the mesh
    // uploaded and laid out with the camera set, the outline offsets, and the instanced draw.
    ScatterPlotMapTile beginMarks(MarkPass& pass, const MapStatus* status);
    template <typename Vertex>
    void uploadMarks(MarkPass& pass, const MapStatus* status, const std::vector<Vertex>& mesh,
                     std::initializer_list<MeshAttribute> layout);
    void setOffsets(MarkPass& pass);
    void endMarks(MarkPass& pass, const ScatterPlotOverlay& overlay);
    void setDepthFor3D(MarkPass& pass);
    void uploadBitmaps();
    float layerOpacity(float scale) const;

    ScatterPlotManager* manager = nullptr;
    DotPass dot;
    BitmapPass bitmap;
    CirclePass circle;
    HeatPass heat;
    // The heat map's colour pass, flat: one quad reading the intensity texture.
    HeatSurface surface;
    GLTextureName colorTable;  // the gradient's or the circle classes', whichever was bound last
    int32_t pulseFrame = 0;
    float reverseView[16] = {};
    float reverseProjection[16] = {};
    // Its screen grid lasts while the frame size holds; the marks are gathered afresh each frame.
    ScatterPlotOverlay overlay;
};

}  // namespace veldkit
