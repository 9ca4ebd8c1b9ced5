// Draws an aggregation overlay: every cell in view is an instance of one flat or extruded cell
// mesh, coloured from the range colour table, in a single instanced draw.
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "aggregation/AggregationBin.h"
#include "kit/GLHandle.h"
#include "kit/Program.h"
#include "layer/Layer.h"

namespace veldkit {

class AggregationLayer : public Layer {
  public:
    // Types other than squares give hexagons.
    explicit AggregationLayer(AggregationType type);
    ~AggregationLayer() override;

    void update(double time) override;
    void setOpacity(float o) override;
    bool isAnimating() override { return bin && bin->isAnimating(); }
    bool drawImp(const MapStatus* status) override;
    void afterDraw(const MapStatus* status) override;
    // In AggregationPick.cpp.
    bool pick(const PickQuery& query, PickCollector& out) override;

    virtual void setColorRange(const double* points, size_t pointCount, const int* colors, size_t colorCount);
    virtual void setAdditionalHeight(const double* heights, size_t count);
    // The bin takes the points over.
    virtual void buildData(IAggregatable** points, size_t count, double radius, double gap);
    virtual void setDraw3D(bool draw3D);
    virtual void setAnimate(bool animate);
    virtual void setAnimateTime(int duration);
    virtual void setHeightRange(double min, double max);
    virtual void setShowRange(double min, double max);
    virtual void setRangeFlag(bool flag);
    virtual AggregationUnit* findUnit(vec2 p);

    // A different shape starts a fresh bin; the caller then configures and builds it again.
    void setType(AggregationType type);
    AggregationType getType() const { return bin ? bin->getType() : AGGREGATION_HEXAGON; }
    const AggregationBin* getBin() const { return bin; }

    static constexpr int kColorTableUnit = 0;
    static constexpr int kColorTableSize = 400;

  private:
    // The one GL pass: a cell template with its indices, and one instance per visible cell.
    struct CellPass {
        Program program;
        GLint heightRatioLoc = -1, indexLoc = -1, offsetLoc = -1, instanceLoc = -1;
        GLint viewLoc = -1, projectionLoc = -1, scaleLoc = -1, transposeInvertLoc = -1, maxHeightLoc = -1,
              minHeightLoc = -1, radiusLoc = -1, opacityLoc = -1, normalLoc = -1, colorTableLoc = -1,
              lightColorLoc = -1, leftLightLoc = -1, rightLightLoc = -1, backLightLoc = -1;
        GLVertexArrayName vertexArray;
        GLBufferName templateBuffer, indexBuffer, instanceBuffer;
        bool failed = false;
        void lookUpLocations();
    };

    // The streams of the last generation, kept while the view and the bin stay the same.
    struct Streams {
        std::vector<vec4f> instances;
        std::vector<vec4f> unitTemplate;
        std::vector<uint32_t> indices;
        bool valid = false;
        uint32_t binVersion = 0;
        MapBounds bounds;
        vec2 center;
        bool instancesUploaded = false;
        bool templateUploaded = false;
    };

    bool ensureProgram();
    void refreshStreams(const MapStatus* status);
    void upload();

    AggregationBin* bin = nullptr;
    CellPass cells;
    GLTextureName colorTableTexture;
    Streams streams;
};

}  // namespace veldkit
