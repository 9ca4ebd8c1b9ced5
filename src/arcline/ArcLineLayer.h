// Draws one arc-line overlay: a ribbon per arc coloured along its length and, when animated,
// a highlight travelling along every arc.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

#include "arcline/ArcLineData.h"
#include "arcline/ArcLineManager.h"
#include "kit/GLHandle.h"
#include "kit/Program.h"
#include "layer/Layer.h"

namespace veldkit {

enum class ArcLineType : int32_t { Arc = 0 };

class ArcLineLayer : public Layer {
  public:
    explicit ArcLineLayer(ArcLineType type = ArcLineType::Arc);
    ~ArcLineLayer() override;

    bool drawImp(const MapStatus* status) override;
    bool isAnimating() override;

    // A fresh manager, then updateLayer. False when nothing was built.
    virtual bool prepareLayer(ArcLineData* data);
    // Copies the record into the manager and rebuilds every arc's geometry; it reaches the GPU
    // on the next draw, once.
    virtual bool updateLayer(ArcLineData* data);

    const ArcLineManager* getManager() const { return manager; }
    size_t getVertexCount() const { return vertexCount; }
    size_t getIndexCount() const { return indexCount; }
    // Highlight frames of one animation run; 0 draws no highlight.
    int getAnimationFrameCount() const { return frameCount; }
    int64_t getFrameCounter() const { return frameCounter; }

  private:
    // One record per GL pass. The highlight draws from the line pass's buffers and adds its own
    // per-vertex description of the highlight's motion.
    struct RibbonLocations {
        GLint positionHighLoc = -1, positionLowLoc = -1, nextOffsetLoc = -1, colorLoc = -1, isUpLoc = -1;
        GLint widthLoc = -1, viewLoc = -1, projectionLoc = -1, scaleLoc = -1, centerHighLoc = -1,
              centerLowLoc = -1;
        void lookUp(GLuint program);
    };
    struct LinePass {
        Program program;
        RibbonLocations loc;
        GLVertexArrayName vertexArray;
        GLBufferName vertexBuffer, indexBuffer;
        void lookUpLocations() { loc.lookUp(program.getId()); }
    };
    struct HighlightPass {
        Program program;
        RibbonLocations loc;
        GLint highlightLoc = -1, frameLoc = -1, colorLoc = -1;
        GLVertexArrayName vertexArray;
        GLBufferName motionBuffer;
        void lookUpLocations();
    };

    bool ensurePrograms();
    void upload();
    // The index runs of the arcs that may show in this frame, neighbours joined into one run.
    void findVisibleRuns(const MapStatus* status);
    void drawRuns();
    void bindRibbonAttributes(const RibbonLocations& loc);
    void setRibbonUniforms(const RibbonLocations& loc, const MapStatus* status, float width);

    ArcLineManager* manager = nullptr;
    LinePass line;
    HighlightPass highlight;
    bool programsFailed = false;

    // Built at update, handed to the GPU on the next draw and then released.
    ArcRibbon ribbon;
    std::vector<vec3f> motion;
    bool uploadPending = false;
    size_t vertexCount = 0;
    size_t indexCount = 0;

    int frameCount = 0;
    int64_t frameCounter = 0;

    // Per drawn arc: its box, and its first vertex (then the total), to draw only what may show.
    std::vector<ArcExtent> extents;
    std::vector<uint32_t> arcBase;
    struct IndexRun {
        size_t first, count;
    };
    std::vector<IndexRun> runs;
};

}  // namespace veldkit
