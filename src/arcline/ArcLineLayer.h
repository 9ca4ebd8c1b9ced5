// Draws one arc-line overlay: a ribbon per arc coloured along its length and, when animated,
// a highlight travelling along every arc.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "arcline/ArcLineData.h"
#include "arcline/ArcLineManager.h"
#include "kit/GLHandle.h"
#include "kit/Program.h"
#include "layer/Layer.h"

namespace veldkit {

class ViewCull;

enum class ArcLineType : int32_t { Arc = 0 };

class ArcLineLayer : public Layer {
  public:
    explicit ArcLineLayer(ArcLineType type = ArcLineType::Arc);
    ~ArcLineLayer() override;

    bool drawImp(const MapStatus* status) override;
    bool isAnimating() override;
    // In ArcLinePick.cpp.
    bool pick(const PickQuery& query, PickCollector& out) override;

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
              centerLowLoc = -1, viewportSizeLoc = -1;
        void lookUp(GLuint program);
    };
    struct LinePass {
        Program program;
        RibbonLocations loc;
        void lookUpLocations() { loc.lookUp(program.getId()); }
    };
    struct HighlightPass {
        Program program;
        RibbonLocations loc;
        GLint highlightLoc = -1, frameLoc = -1, colorLoc = -1;
        void lookUpLocations();
    };
    struct IndexRun {
        size_t first, count;
    };
    // Ribbons on the GPU with what says where each arc's lie. The highlight draws from the line
    // pass's buffers and adds its own per-vertex description of the highlight's motion.
    struct RibbonSet {
        GLVertexArrayName lineArray, highlightArray;
        GLBufferName vertexBuffer, indexBuffer, motionBuffer;
        ArcRibbonLayout layout;
        size_t indexCount = 0;
        std::vector<IndexRun> runs;  // of this frame
    };

    bool ensurePrograms();
    // Hands the ribbons to the GPU and releases them.
    void upload(RibbonSet& set, ArcRibbon& ribbon, std::vector<vec3f>& motion);
    // Where the point budget left arcs coarse and the zoom asks for more, the arcs in view and
    // within a screen of it get a finer ribbon of their own, rebuilt when the zoom passes a
    // whole level or other such arcs come near.
    void refineNearView(const MapStatus* status, double margin);
    void dropFine();
    // The index runs of the set's arcs that may show in this frame, neighbours joined into one
    // run; skip: arcs drawn from the fine set instead.
    void findVisibleRuns(RibbonSet& set, const ViewCull& view, bool skipFine);
    void drawRuns(const RibbonSet& set);
    void bindRibbonAttributes(const RibbonLocations& loc);
    void setRibbonUniforms(const RibbonLocations& loc, const MapStatus* status, const GLint* viewport,
                           float width);
    // World units of the pixel an arc's drawn ribbon was sampled for; for picking.
    double drawnPixel(size_t arc) const;

    ArcLineManager* manager = nullptr;
    LinePass line;
    HighlightPass highlight;
    bool programsFailed = false;

    // Built at update, one record a point, made into ribbons for the GPU on the next draw that
    // shows an arc and then released.
    std::vector<ArcRibbonPoint> pendingPoints;
    bool uploadPending = false;
    size_t vertexCount = 0;
    size_t indexCount = 0;

    int frameCount = 0;
    int64_t frameCounter = 0;

    RibbonSet whole;  // every arc
    RibbonSet fine;   // the finer ribbons near the view, when in use
    bool fineInUse = false;
    int fineLevel = 0;              // the zoom level fine was sampled for
    std::vector<int32_t> fineSlot;  // per arc: its place in fine, or -1
    int failedLevel = std::numeric_limits<int>::min();  // a level whose arcs near the view did not fit
    size_t failedCount = 0;                             // and how many there were
};

}  // namespace veldkit
