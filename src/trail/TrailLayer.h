// Draws one trail overlay: on every drawn frame the clock moves on and the stretch of every
// track at the new clock value (several in pulse mode) is drawn as a ribbon.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>

#include "kit/GLHandle.h"
#include "kit/Program.h"
#include "layer/Layer.h"
#include "trail/TrailData.h"
#include "trail/TrailManager.h"

namespace veldkit {

class TrailLayer : public Layer {
  public:
    TrailLayer();
    ~TrailLayer() override;

    bool drawImp(const MapStatus* status) override;

    virtual void prepareLayer(TrailData* data);
    virtual void updateLayer(TrailData* data);

    const TrailManager* getManager() const { return manager; }
    // In the tracks' time units, kept inside the period once drawing starts.
    int64_t getClock() const { return clock; }
    // What the last drawn frame uploaded.
    const TrailGeometry& getGeometry() const { return geometry; }

  private:
    // How far one frame moves the clock, reduced modulo the period.
    int64_t clockStep() const;
    bool ensureProgram();
    // The gradient's first row as a size x 1 table on kColorTableUnit.
    void bindColorTable(const unsigned char* pixels, int size, bool changed);

    TrailManager* manager = nullptr;
    int64_t clock = 0;

    // The one GL pass: its program, the locations looked up in it, and its objects.
    struct LinePass {
        Program program;
        GLint pointLoc = -1, nextLoc = -1;
        GLint widthLoc = -1, viewLoc = -1, projectionLoc = -1, scaleLoc = -1, colorTableLoc = -1,
              opacityLoc = -1;
        GLVertexArrayName vertexArray;
        GLBufferName pointBuffer, indexBuffer;
        // The buffers' sizes, grown but never shrunk.
        size_t pointBytes = 0, indexBytes = 0;
        void lookUpLocations();
        // The vertex array's attributes, once for its lifetime.
        void setUpVertexArray();
        void upload(const TrailGeometry& geometry);
    } line;
    GLTextureName colorTableTexture;
    bool programFailed = false;

    // Rebuilt every frame; kept so its storage is reused.
    TrailGeometry geometry;
    // Per track, whether it may show in this frame; the count of those that may.
    std::vector<uint8_t> shownTracks;
    size_t markShown(const MapStatus* status);
};

}  // namespace veldkit
