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
    void bindColorTable(const unsigned char* pixels, int size, bool changed);

    TrailManager* manager = nullptr;
    int64_t clock = 0;

    struct LinePass {
        Program program;
        GLint vertex = -1, nextVertex = -1, colorRatio = -1, isUp = -1;
        GLint width = -1, viewMatrix = -1, projectionMatrix = -1, scaleMatrix = -1, colorTable = -1,
              opacity = -1;
        GLVertexArrayName vertexArray;
        GLBufferName vertices, indices;
    } line;
    GLTextureName colorTableTexture;
    bool programFailed = false;

    // Rebuilt every frame; kept so their storage is reused.
    TrailStretches stretches;
    TrailGeometry geometry;
};

}  // namespace veldkit
