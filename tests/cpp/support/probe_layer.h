// Layers and listeners for tests of the frame pipeline: they record what they were given,
// draw small opaque quads with a program of their own, and count their own destruction.
#pragma once

#include <GLES3/gl3.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "layer/LayerContainer.h"
#include "module/VisualContext.h"
#include "support/gl_env.h"

namespace vztest {

// Draw calls seen by a set of probe layers: (tag, phase) in call order.
struct DrawRecord {
    int tag;
    int phase;
};

class CountingListener : public veldkit::LayerListener {
  public:
    explicit CountingListener(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~CountingListener() override {
        if (destroyed) ++*destroyed;
    }
    void onLoadProgressUpdated(veldkit::Layer*, float progress, bool) override {
        ++calls;
        lastProgress = progress;
    }
    int calls = 0;
    float lastProgress = 0;

  private:
    int* destroyed;
};

class ProbeLayer : public veldkit::Layer {
  public:
    explicit ProbeLayer(int32_t level, int32_t z = 0, int tag = 0);
    ~ProbeLayer() override;

    // The identity the container compares; tests give two layers the same one on purpose.
    void forceID(int64_t value) { id = value; }
    int tag;

    // What the layer was handed.
    int drawCount = 0;
    veldkit::MapStatus last;  // its listener pointer is cleared: valid only during the call
    bool hadListener = false;
    std::vector<DrawRecord>* record = nullptr;
    int* destroyed = nullptr;

    // What the layer does when drawn.
    bool result = true;
    bool paintQuad = false;
    veldkit::vec2 quadCenter;  // world units
    float quadHalfPixels = 4;  // half the side, in screen pixels at the centre's scale
    std::array<uint8_t, 4> quadColor{255, 0, 0, 255};
    std::function<void(ProbeLayer*, const veldkit::MapStatus*)> onDraw;  // runs before painting

    // Picking: with clickSupport the layer lists `objects` and paints the pick colour of
    // objects[pickIndex] (when >= 0) over the pixel it is handed.
    bool clickSupport = false;
    std::vector<veldkit::ObjectInfo> objects;
    int pickIndex = -1;
    bool supportClick() override { return clickSupport; }
    std::vector<veldkit::ObjectInfo*> getObjects() override;
    int32_t objectOffset() const { return objectIdOffset; }
    veldkit::vec2f handedClickPoint() const { return clickPoint; }

    bool drawImp(const veldkit::MapStatus* status) override;

    // Fills a screen rectangle (pixels, origin top-left) with a colour.
    void paintScreenRect(const veldkit::MapStatus* status, float x0, float y0, float x1, float y1,
                         const std::array<uint8_t, 4>& color);

  private:
    void ensureGL();
    void drawTriangles(const float* xy, int vertexCount, const float* projection, const float* view,
                       const std::array<uint8_t, 4>& color);

    GLuint program = 0, vao = 0, vbo = 0;
    GLint aPos = -1, uProjection = -1, uView = -1, uColor = -1;
};

// A map of the engine with a visualisation context whose render callback is registered, so
// mapengine::renderFrame drives the library as the device's engine would.
class VisFrame {
  public:
    explicit VisFrame(int width = 400, int height = 300, double lat = 0, double lng = 0, double zoom = 3);
    ~VisFrame();

    int64_t id() const { return map.id(); }
    orbmap::VisualContext& context() { return *vis; }
    veldkit::LayerContainer& container() { return *vis->getLayerContainer(); }
    mapengine::FrameResult render() { return mapengine::renderFrame(map.id()); }
    Pixel pixel(int x, int y) const { return map.pixel(x, y); }
    TestMap map;
    std::shared_ptr<orbmap::VisualContext> vis;
};

// Column-major float matrix times (x, y, z, 1).
std::array<float, 4> transform(const float m[16], const std::array<float, 4>& v);
// Screen pixel (origin top-left) of a centre-relative position seen through the frame's matrices.
std::array<float, 2> projectThroughStatus(const veldkit::MapStatus& status, double worldX, double worldY);

}  // namespace vztest
