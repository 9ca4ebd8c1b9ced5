// What one style pass of the scatter layer is handed for a frame, and what the mark styles
// (dots, bitmaps, circles) share: a program built once, the camera and instance uploads, and
// the instanced draw.
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "kit/GLHandle.h"
#include "kit/Program.h"
#include "module/frame/MapStatus.h"
#include "scatter/ScatterPlotManager.h"

namespace veldkit {

// Texture units of the scatter passes.
constexpr int kScatterIntensityUnit = 1;
constexpr int kScatterColorTableUnit = 2;  // also the bitmap array's
constexpr int kScatterScreenIntensityUnit = 10;

constexpr float kScatterIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A float attribute at offset bytes into each stride; a location of -1 (not used) is skipped.
void enableScatterAttribute(GLint location, GLint size, GLsizei stride, size_t offset);

struct ScatterFrame {
    const MapStatus* status;
    ScatterPlotManager& manager;
    ScatterPlotOverlay& overlay;
};

// The layer's opacity times scale, kept in [0, 1]: above 1 is opaque, below 0 (the pulse's last
// frames) or NaN is nothing.
float scatterOpacity(const ScatterPlotManager& manager, float scale);

// One float attribute of a mark mesh: `components` floats at `offset` bytes into a vertex.
struct MeshAttribute {
    GLint location;
    GLint components;
    size_t offset;
};

struct MarkPass {
    Program program;
    bool failed = false;
    GLint offsetLoc = -1, viewLoc = -1, projectionLoc = -1, scaleLoc = -1, opacityLoc = -1, draw3DLoc = -1,
          widthLoc = -1, heightLoc = -1, trigLoc = -1;
    GLVertexArrayName vertexArray;
    GLBufferName meshBuffer, indexBuffer, instanceBuffer;

    // Builds once; false while the program is not usable.
    bool ensure(const char* tag, const std::string& vertex, const std::string& fragment);
    // The pass made current, its objects made, and the visible tile of the frame.
    ScatterPlotMapTile begin(const ScatterFrame& f);
    // The mesh uploaded and laid out, with the camera set.
    template <typename Vertex>
    void uploadMesh(const ScatterFrame& f, const std::vector<Vertex>& mesh,
                    std::initializer_list<MeshAttribute> layout);
    void setOffsets(const ScatterFrame& f);
    void setDepthFor3D(const ScatterFrame& f);
    // The indices and instances uploaded, and the instanced draw.
    void end(const ScatterFrame& f);
};

// A filled disc per point in one of 32 colours, pulsing when animated.
struct ScatterDotPass : MarkPass {
    GLint indexLoc = -1, screenCenterLoc = -1, colorLoc = -1, animateRadiusLoc = -1, radiusLoc = -1;
    int32_t pulseFrame = 0;
    bool draw(const ScatterFrame& f);

  private:
    bool ensureProgram();
};

// A picture per point from a texture array of the manager's bitmaps.
struct ScatterBitmapPass : MarkPass {
    GLint indexLoc = -1, texCoordLoc = -1, mercatorWidthLoc = -1, mercatorHeightLoc = -1,
          textureArrayLoc = -1, layerExtentLoc = -1;
    GLTextureName textureArray;
    uint32_t uploadedVersion = 0;
    int layers = 0;
    std::vector<float> layerExtent;  // 2 floats a layer
    bool draw(const ScatterFrame& f);

  private:
    bool ensureProgram();
    void uploadBitmaps(const ScatterPlotManager& manager);
};

// A disc per point sized and coloured by its intensity, with an outline.
struct ScatterCirclePass : MarkPass {
    GLint indexLoc = -1, typeLoc = -1, directionLoc = -1, colorTableLoc = -1, keyPointsLoc = -1,
          keyPointSizeLoc = -1, minRadiusLoc = -1, maxRadiusLoc = -1, minIntensityLoc = -1, maxIntensityLoc = -1,
          minRadiusWidthLoc = -1, maxRadiusWidthLoc = -1, minRadiusHeightLoc = -1, maxRadiusHeightLoc = -1,
          strokePixelWidthLoc = -1, strokePixelHeightLoc = -1, strokeMercatorWidthLoc = -1, strokeColorLoc = -1;
    int keyPointCapacity = 0;
    GLTextureName colorTable;
    bool draw(const ScatterFrame& f);

  private:
    bool ensureProgram();
};

}  // namespace veldkit
