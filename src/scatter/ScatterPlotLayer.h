// Draws one scatter overlay: one instanced draw of a mark per point in one of four styles, each
// its own pass (dots, bitmaps, circles with outlines, heat; the heat style with a second pass).
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>

#include "layer/Layer.h"
#include "scatter/ScatterHeatPass.h"
#include "scatter/ScatterPass.h"
#include "scatter/ScatterPlotData.h"
#include "scatter/ScatterPlotManager.h"

namespace veldkit {

class ScatterPlotLayer : public Layer {
  public:
    ScatterPlotLayer();
    ~ScatterPlotLayer() override;

    bool drawImp(const MapStatus* status) override;
    void afterDraw(const MapStatus* status) override;
    // In ScatterPick.cpp.
    bool pick(const PickQuery& query, PickCollector& out) override;

    virtual void prepareLayer(ScatterPlotData* data);
    virtual void updateLayer(ScatterPlotData* data);

    // Copies both lists; null lists count as empty.
    void setColorRange(const double* boundaries, size_t boundaryCount, const int* colours,
                       size_t colourCount);

    const ScatterPlotManager* getManager() const { return manager; }
    int getPulseFrame() const { return dot.pulseFrame; }
    // Whether the last frame drew its dots (circles, bitmaps) as point sprites rather than quads.
    bool drewDotSprites() const { return dot.drewSprites; }
    bool drewCircleSprites() const { return circle.drewSprites; }
    bool drewBitmapSprites() const { return bitmap.drewSprites; }
    // The heat style's target of summed diamonds (0 before the first frame).
    GLuint heatIntensityFramebuffer() const { return heat.heat.framebuffer.get(); }
    // Layers of the bitmap texture array, 0 before the first upload.
    int getBitmapLayerCount() const { return bitmap.layers; }
    // Boundaries the circle program holds (0 before it is built).
    int getKeyPointCapacity() const { return circle.keyPointCapacity; }

  private:
    ScatterPlotManager* manager = nullptr;
    // One pass per style; only the style of the manager draws.
    ScatterDotPass dot;
    ScatterBitmapPass bitmap;
    ScatterCirclePass circle;
    ScatterHeatPass heat;
    // Its screen grid lasts while the frame size holds; the marks are gathered afresh each frame.
    ScatterPlotOverlay overlay;
    // Counts updates, so the passes gather again after one.
    uint32_t dataVersion = 0;
};

}  // namespace veldkit
