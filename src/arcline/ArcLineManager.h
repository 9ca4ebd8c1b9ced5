// The non-GL half of an arc-line overlay: settings, arcs, and the ribbon geometry of every arc
// with the travelling highlight of each animation frame.
#pragma once

#include <cstdint>
#include <vector>

#include "arcline/ArcLineData.h"
#include "kit/Color.h"
#include "kit/Gradient.h"
#include "kit/VisTypes.h"

namespace veldkit {

// One ribbon vertex: position, the following point's position (world units, narrowed to
// float), colour with opacity applied, and the side marker (0 one side, 2 the other).
struct vec11f {
    float x = 0, y = 0, z = 0;
    float nextX = 0, nextY = 0, nextZ = 0;
    float r = 0, g = 0, b = 0, a = 0;
    float isUp = 0;
};
static_assert(sizeof(vec11f) == 44, "vec11f is uploaded as 44-byte records");

struct ArcLineGeometry {
    std::vector<vec11f> vertices;
    std::vector<uint32_t> indices;
};

// What the layer uploads per vertex. A world position near 2^28 does not fit a float: it is
// split into the float nearest to it and the remainder, and the GPU subtracts the frame's
// centre from each part separately. The following point is kept relative to this one, which
// stays exact however far from the origin the arc lies.
struct ArcRibbonVertex {
    float highX = 0, highY = 0;
    float lowX = 0, lowY = 0, z = 0;
    float nextX = 0, nextY = 0, nextZ = 0;
    float r = 0, g = 0, b = 0, a = 0;
    float isUp = 0;
};
static_assert(sizeof(ArcRibbonVertex) == 52, "ArcRibbonVertex is uploaded as 52-byte records");

struct ArcRibbon {
    std::vector<ArcRibbonVertex> vertices;
    std::vector<uint32_t> indices;
};

// How one arc's highlight moves: it advances speed points per animation frame and covers the
// tail points behind its head.
struct ArcHighlightMotion {
    int32_t points = 0;  // the arc's point count (half its vertex count)
    float speed = 0;
    float tail = 0;  // whole number, at least 2 and at most points
};

// World-unit box round the points of one drawn arc, heights included.
struct ArcExtent {
    vec3 min, max;
};

// The drawn arcs of one generateRibbon and where their ribbons lie.
struct ArcRibbonLayout {
    std::vector<uint32_t> base;      // first vertex of every drawn arc, then the total
    std::vector<ArcExtent> extents;  // one box per drawn arc
    std::vector<uint32_t> source;    // the position of every drawn arc in the arcs handed in
    // 1 where the point budget left the arc coarser than one pixel at the deepest zoom.
    std::vector<uint8_t> coarse;
    double pixel = 0;  // world units of the pixel the arcs were sampled for
};

// One point of an arc's sequence, in double precision.
struct ArcPoint {
    vec3 position;
    vec3 next;
    RGBColor color;
    int32_t entry = -1;  // the gradient entry of color; -1 for the plain colour
};

// One point of a ribbon as a layer holds it until its arcs are seen: the position, and the
// colour as its gradient entry (-1 for the plain colour).
struct ArcRibbonPoint {
    double x = 0, y = 0, z = 0;
    int32_t entry = -1;
};
static_assert(sizeof(ArcRibbonPoint) == 32, "ArcRibbonPoint is held as 32-byte records");

class ArcLineManager {
  public:
    // The highlight is sampled this many times per second of animateDuration.
    static constexpr float kFramesPerSecond = 58.0f;

    ArcLineManager();
    virtual ~ArcLineManager();
    ArcLineManager(const ArcLineManager&) = delete;
    ArcLineManager& operator=(const ArcLineManager&) = delete;

    virtual void setOpacity(float o);
    // Parsed ARGB; the alpha takes the opacity in force now.
    virtual void setColor(int argb);
    void setAnimateColor(int argb);
    void setWidth(float w) { lineWidth = w; }
    void setDraw3D(bool d) { draw3D = d; }
    // Points of all ribbons of one overlay, about one a pixel of a 1080 x 1920 screen: past it
    // the arcs are sampled as for a shallower deepest zoom.
    static constexpr uint64_t kPointBudget = uint64_t(1) << 21;

    // World units one pixel covers at the deepest zoom the arcs are drawn at; 0 keeps every
    // sample of the circle.
    void setFinestPixel(double units) { finestPixel = units; }
    double getFinestPixel() const { return finestPixel; }
    void setAnimate(bool a) { animate = a; }
    void setHighLightDuration(int ms) { highLightDuration = ms; }
    void setAnimateDuration(int ms) { animateDuration = ms; }
    // Takes ownership; the gradient held before is deleted. Null draws every arc in color.
    void setGradient(Gradient* g);
    // Takes over the pointers and leaves the argument empty.
    void setData(std::vector<SingleArcLineNode*>& data);

    bool isDraw3D() const { return draw3D; }
    bool isAnimate() const { return animate; }
    int getHighLightDuration() const { return highLightDuration; }
    int getAnimateDuration() const { return animateDuration; }
    float getLineWidth() const { return lineWidth; }
    int getScreenWidth() const { return screenWidth; }
    int getScreenHeight() const { return screenHeight; }
    float getOpacity() const { return opacity; }
    RGBColor getColor() const { return color; }
    RGBColor getAnimateColor() const { return animateColor; }
    const Gradient* getGradient() const { return gradient; }
    // The nodes stay the manager's.
    std::vector<SingleArcLineNode*> getData() const { return nodes; }
    const std::vector<SingleArcLineNode*>& getNodes() const { return nodes; }
    std::vector<uint32_t> getBaseVertexIndex() const { return layout.base; }
    // One box per arc of the last generateVertex or generateRibbon, in the order of its ribbons.
    const std::vector<ArcExtent>& getArcExtents() const { return layout.extents; }
    const ArcRibbonLayout& getLayout() const { return layout; }

    // Ribbons of all arcs; refills the layout (base: first vertex of every drawn arc, then the
    // total). Arcs without points (angle 0 or not finite, start on end) are left out.
    ArcLineGeometry generateVertex(const std::vector<SingleArcLineNode*>& arcs);
    // The same ribbons in the layout the layer uploads; refills the layout the same way.
    ArcRibbon generateRibbon(const std::vector<SingleArcLineNode*>& arcs);
    // One record per point of every ribbon, for a layer that holds its arcs until they are
    // seen; ribbonFromPoints makes the very ribbon generateRibbon makes of them, with the
    // colours in force. Refills the layout as generateRibbon does.
    std::vector<ArcRibbonPoint> generateRibbonPoints(const std::vector<SingleArcLineNode*>& arcs);
    ArcRibbon ribbonFromPoints(const std::vector<ArcRibbonPoint>& points, const std::vector<uint32_t>& base) const;
    // Ribbons of some arcs sampled for a pixel of finest world units (coarser when they pass
    // the point budget), described in out; nothing is logged and the manager's layout stays.
    ArcRibbon generateRibbon(const std::vector<SingleArcLineNode*>& arcs, double finest,
                             ArcRibbonLayout& out) const;
    // The pixel those arcs would be sampled for, from their shapes alone.
    double samplingPixel(const std::vector<SingleArcLineNode*>& arcs, double finest) const;
    // Highlight segments of one animation frame, one vertex list per arc that shows one, in arc
    // order; geometry and base are read, never copied.
    std::vector<std::vector<vec11f>> generateAnimateVertex(int frame, const ArcLineGeometry& geometry,
                                                           const std::vector<uint32_t>& base) const;
    // Per vertex (point number within its arc, speed, tail) for drawing the highlight on the
    // GPU from the ribbon itself.
    std::vector<vec3f> generateHighlightAttributes(const std::vector<uint32_t>& base) const;

    ArcHighlightMotion highlightMotion(uint32_t arcVertexCount) const;
    // Precomputed frames per animation: 58 per second of animateDuration, 0 when it is not positive.
    int animationFrameCount() const;
    // The arc's point sequence S, arc points, E; false when the arc is not drawn. stride, when
    // given, receives how many of the circle's 2-degree samples each kept sample stands for.
    // pixel: world units within which chords may stay of the circle; negative takes the
    // deepest zoom's.
    bool buildArcPoints(const SingleArcLineNode& node, std::vector<ArcPoint>& points,
                        int* stride = nullptr, double pixel = -1) const;
    // Samples of a circle of this radius that may be skipped in a row while the chords stay
    // within one pixel of the circle: 1 keeps them all.
    static int sampleStride(double radius, double pixel);

  private:
    // The gradient entry of a point's colour, -1 for the plain colour.
    int32_t pointEntry(size_t number, float step) const;
    RGBColor entryColor(int32_t entry) const;
    template <class Emit>
    void walkArcs(const std::vector<SingleArcLineNode*>& arcs, double finest, bool log,
                  ArcRibbonLayout& out, Emit&& emit) const;

    RGBColor color{0, 0, 1, 1};
    bool draw3D = false;
    Gradient* gradient = nullptr;
    RGBColor animateColor{0, 0, 1, 1};
    int32_t screenWidth = 1024, screenHeight = 1024;
    int32_t animateDuration = 1000;
    int32_t highLightDuration = 500;
    bool animate = false;
    float lineWidth = 10;
    std::vector<SingleArcLineNode*> nodes;
    ArcRibbonLayout layout;
    float opacity = 1.0f;
    double finestPixel = 0;
};

}  // namespace veldkit
