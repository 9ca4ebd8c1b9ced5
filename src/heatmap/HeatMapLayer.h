// Draws one heat map: discs into an offscreen picture, a separable blur, then a coloured
// surface on the map plane, flat or raised. The blurred weights cover the view with a margin
// and are kept while the data, the zoom, tilt and rotation stay and the view stays inside them.
#pragma once

#include <GLES3/gl3.h>

#include <vector>

#include "heatmap/HeatMapManager.h"
#include "heatmap/HeatmapData.h"
#include "kit/GLHandle.h"
#include "kit/HeatSurface.h"
#include "kit/PlaneHomography.h"
#include "kit/Program.h"
#include "layer/Layer.h"

namespace veldkit {

class HeatMapLayer : public Layer {
  public:
    HeatMapLayer();
    ~HeatMapLayer() override;

    bool isAnimating() override;
    bool drawImp(const MapStatus* status) override;
    // In HeatMapPick.cpp.
    bool pick(const PickQuery& query, PickCollector& out) override;
    void afterDraw(const MapStatus* status) override;

    virtual void prepareLayer(HeatmapData* data);
    virtual void updateLayer(HeatmapData* data);

    const HeatMapManager* getManager() const { return manager; }
    const std::vector<float>& getKernel() const { return kernel; }
    // The picture pass's target (0 before the first draw), for reading the summed discs back. It
    // covers the screen and getTargetMargin() pixels on every side.
    GLuint getPictureTexture() const { return picture.target.texture.get(); }
    // The picture and the weights are kept at 1 / getTargetScale() of the screen's resolution
    // in each direction (the blur hides it), the scale chosen by the radius: each disc spans at
    // least two texels from its centre to its rim. Margin and centre are in screen pixels.
    int getTargetScale() const { return targetScale; }
    static int targetScaleFor(int radius);
    // Texels of the picture and weights targets (0 before the first computation).
    int getTargetWidth() const { return blur.target[1].width; }
    int getTargetHeight() const { return blur.target[1].height; }
    // Whether the last computation drew its discs as point sprites (else as quads).
    bool drewPoints() const { return picture.usePoints; }
    // The picture is released once blurred unless it is to be read back.
    void keepPictureForReading(bool keep) { keepPicture = keep; }
    int getTargetMargin() const { return capture.margin; }
    // The blurred weights the surface reads (0 before the first draw).
    GLuint getWeightsTexture() const { return blur.target[1].texture.get(); }
    float getAutoColourGain() const { return colourGain; }
    // World point at the centre of the targets' camera (a whole-pixel lattice point).
    vec2 getTargetCenter() const { return capture.center; }
    // Frames whose weights were computed anew (not reused from an earlier frame).
    uint64_t getWeightComputations() const { return weightComputations; }
    // Weights the blur program holds (0 before it is built); fewer than the kernel may need
    // only where the GL cannot take the full array.
    int getBlurWeightCapacity() const { return blur.weightCapacity; }

  private:
    int targetScale = 1;  // of the weights being computed or last computed
    // One record per GL pass: its program, the locations looked up in it, and the objects
    // it draws with and into. Handles release everything when the layer goes.
    // A frame-size texture drawn into; kept while the frame keeps its size.
    struct Target {
        GLFramebufferName framebuffer;
        GLTextureName texture;
        int width = 0, height = 0;
        // Binds the framebuffer; (re)allocates the texture when the size differs. True when it did.
        bool bind(int w, int h, bool wrapR);
    };
    // A picture program: the discs as quads (two triangles each) or as point sprites.
    struct PictureProgram {
        Program program;
        bool failed = false;
        GLint vertexLoc = -1, offsetLoc = -1;
        GLint viewLoc = -1, projectionLoc = -1, scaleLoc = -1, minLoc = -1, maxLoc = -1, rimRadiusLoc = -1,
              gainLoc = -1, toClipLoc = -1, toPlaneLoc = -1, targetSizeLoc = -1;
        void lookUpLocations();
    };
    struct PicturePass {
        PictureProgram quads, points;
        bool usePoints = false;  // for the weights being computed
        GLVertexArrayName vertexArray;
        GLBufferName meshBuffer, instanceBuffer;
        Target target;
        float uploadedRimRadius = -1;  // the quad in meshBuffer fits this outline
        GLsizei instanceCount = 0;     // points in instanceBuffer
        float view[16] = {}, projection[16] = {};  // of the targets' camera
    };
    struct BlurPass {
        Program program;
        GLint widthLoc = -1, heightLoc = -1, radiusLoc = -1, samplerLoc = -1, verticalLoc = -1,
              weightLoc = -1, positionLoc = -1, texCoordLoc = -1;
        GLVertexArrayName vertexArray;
        GLBufferName quadBuffer;
        Target target[2];  // A then B
        int weightCapacity = 0;
        void lookUpLocations();
    };
    // The weights last computed and the camera they were taken with: later frames of the same
    // zoom, tilt and rotation reuse them while the view stays inside them.
    struct Capture {
        bool valid = false;
        float view[16] = {};
        float projection[16] = {};
        vec2 center;       // the targets' camera: on a whole-pixel lattice near frameCenter
        vec2 frameCenter;  // the centre of the frame that computed them
        int screenWidth = 0, screenHeight = 0;
        int margin = 0, band = 0;  // pixels around the screen; pixels of the edge not to be read
        double minX = 0, minY = 0, maxX = 0, maxY = 0;  // world area the gathered points cover
        Mat3d planeToTarget;  // plane point to (u w, v w, w) of the targets
    };

    bool ensurePrograms();
    bool ensureQuadProgram();
    // Whether the camera maps the ground to the screen and back; the raised surface also needs
    // the inverses of both matrices, which only it pays for.
    bool cameraInvertible(const MapStatus* status);
    // Gathers the points around the view and draws their weights, with a margin, into the targets.
    void computeWeights(const MapStatus* status);
    // Screen (ndc) to target mapping for this frame's camera; false without one.
    bool screenToTarget(const MapStatus* status, Mat3d& out) const;
    // Whether the capture still holds every place this frame shows.
    bool captureHolds(const MapStatus* status, const Mat3d& toTarget) const;
    int marginFor(int width, int height) const;
    void preparePictureShader(const MapStatus* status, HeatMapOverlay& overlay, const MapTile& tile,
                              const float* view, const float* projection, int width, int height);
    // Blurs the picture into the weights; width x height is the targets' extent in screen pixels.
    void prepareTextureCalculate(int width, int height);
    // The picture from the points already uploaded, with the current intensity range.
    void drawPicture(int width, int height);
    // Whether point sprites hold every disc of the picture under the targets' camera.
    bool pointsFit(int width, int height) const;
    void fitAutoIntensity(int width, int height, int margin, int viewWidth, int viewHeight);
    // Largest red value, 0..255, of a target over a rectangle given in screen pixels of the
    // targets' full extent (width x height).
    int targetPeak(const Target& target, int width, int height, int x, int y, int w, int h);
    void prepareTextureVertex();
    void prepareFrameBuffer(int width, int height);

    HeatMapManager* manager = nullptr;

    PicturePass picture;
    BlurPass blur;
    HeatSurface surface;
    Capture capture;
    vec2 lastCenter;  // of the frame drawn last
    bool programsFailed = false;
    bool pointsFailureLogged = false;
    float maxPointSize = 0;  // the GL's largest point sprite
    bool keepPicture = false;

    GLTextureName colorTable;  // one row of the gradient's table
    // The map's target for this frame, as found on entry to the draw.
    GLint savedFramebuffer = 0;
    GLint savedViewport[4] = {0, 0, 0, 0};
    float reverseView[16] = {};  // raised surface only
    float reverseProjection[16] = {};

    std::vector<float> kernel;
    HeatMapOverlay overlay;
    uint64_t weightComputations = 0;
    // autoIntensity: the picture's scale and the surface's, kept between computations.
    double pictureGain = 1;
    float colourGain = 1;
    // The last drawn frame's screen-to-weights mapping and gain, for picking what it showed.
    Mat3d shownToTarget;
    float shownGain = 1;
    bool shown = false;
};

}  // namespace veldkit
