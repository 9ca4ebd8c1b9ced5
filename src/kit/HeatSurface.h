// The colour pass of a weight texture, shared by the heat map and the scatter heat style: each
// pixel of the map plane reads its weight and takes its colour from a colour table. Flat, it
// is one full-screen quad; raised, a screen grid (bounded in size) lifted by the weight.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>

#include "kit/GLHandle.h"
#include "kit/Program.h"

namespace veldkit {

class HeatSurface {
  public:
    // Vertices of the raised grid at most: a larger screen or a finer cell draws coarser.
    static constexpr int kMaxGridVertices = 1 << 20;

    struct Frame {
        GLuint weights = 0;  // red channel: the weight on [0, 1]
        int weightsUnit = 10;
        int colorTableUnit = 2;  // the table is bound there already
        // (ndc x, ndc y, 1) of a screen place to (u w, v w, w) of the weight texture, column-major.
        // A place whose w is not positive lies beyond the horizon and is not drawn.
        float toWeights[9] = {0.5f, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 1};
        float opacity = 1;
        float gain = 1;  // weights are multiplied by it (then capped at 1) before the colour table
        // Relief: a grid lifted by `height` world units at the top weight; otherwise one flat quad.
        bool relief = false;
        float height = 0;
        bool depthTest = false;
        GLenum blendEquation = GL_FUNC_ADD;
        GLenum blendSrc = GL_SRC_ALPHA, blendDst = GL_ONE_MINUS_SRC_ALPHA;
        // Raised only: the camera, its inverses, the screen and the grid cell in pixels.
        const float* view = nullptr;
        const float* projection = nullptr;
        const float* reverseView = nullptr;
        const float* reverseProjection = nullptr;
        int screenWidth = 0, screenHeight = 0;
        int gridCell = 2;
    };

    HeatSurface() = default;
    HeatSurface(const HeatSurface&) = delete;
    HeatSurface& operator=(const HeatSurface&) = delete;

    // Draws into the bound framebuffer and viewport; false when the programs do not build.
    bool draw(const Frame& frame);
    // The smallest cell from `cell` up whose grid over width x height stays within kMaxGridVertices.
    static int gridCellFor(int width, int height, int cell);
    int lastGridCell() const { return gridCell; }

  private:
    struct Pass {
        Program program;
        bool failed = false;
        GLint vertexLoc = -1, toWeightsLoc = -1, weightsLoc = -1, colorTableLoc = -1, opacityLoc = -1, gainLoc = -1;
        GLint viewLoc = -1, projectionLoc = -1, reverseViewLoc = -1, reverseProjectionLoc = -1, heightLoc = -1,
              widthLoc = -1, rowsLoc = -1;
        GLVertexArrayName vertexArray;
        GLBufferName vertices, indices;
        void lookUp(GLuint p);
    };
    void drawFlat(const Frame& f);
    void drawRaised(const Frame& f);
    void common(const Pass& pass, const Frame& f);

    Pass flat, raised;
    int gridWidth = 0, gridHeight = 0, gridCell = 0;
    GLsizei gridIndexCount = 0;
};

}  // namespace veldkit
