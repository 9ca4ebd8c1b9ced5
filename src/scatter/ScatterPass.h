// What one style pass of the scatter layer is handed for a frame, and what its passes share: a
// program built once, the camera, instance uploads and draws (the heat style's instanced
// diamonds, the sprites or quads of the mark styles: dots, bitmaps, circles).
#pragma once

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/GLHandle.h"
#include "kit/Program.h"
#include "module/frame/MapStatus.h"
#include "scatter/ScatterPlotManager.h"

namespace veldkit {

// Texture units of the scatter passes.
constexpr int kScatterIntensityUnit = 1;
constexpr int kScatterColorTableUnit = 2;  // also the bitmap array's
constexpr int kScatterScreenIntensityUnit = 10;

struct ScatterFrame {
    const MapStatus* status;
    ScatterPlotManager& manager;
    ScatterPlotOverlay& overlay;
    // Counts the layer's updates: instances gathered under another count are stale.
    uint32_t dataVersion = 0;
};

// The layer's opacity times scale, kept in [0, 1]: above 1 is opaque, below 0 (the pulse's last
// frames) or NaN is nothing.
float scatterOpacity(const ScatterPlotManager& manager, float scale);

// A mark program built once, with the camera's locations, and the objects its marks are drawn from.
struct MarkPass {
    Program program;
    bool failed = false;
    GLint viewLoc = -1, projectionLoc = -1, scaleLoc = -1, draw3DLoc = -1;
    GLVertexArrayName vertexArray;
    GLBufferName indexBuffer, instanceBuffer;

    // Builds once; false while the program is not usable.
    bool ensure(const char* tag, const std::string& vertex, const std::string& fragment);
    // The pass made current, its objects made, and the visible tile of the frame.
    ScatterPlotMapTile begin(const ScatterFrame& f);
    void setDepthFor3D(const ScatterFrame& f);
};

// The camera and data a pass gathered its instances for; the same again means the same marks.
struct GatherKey {
    float view[16] = {}, projection[16] = {};
    double centerX = 0, centerY = 0, minX = 0, minY = 0, maxX = 0, maxY = 0;
    float unitsPerPixel = 0;
    int64_t width = 0, height = 0;
    uint32_t dataVersion = 0;
    bool valid = false;

    static GatherKey of(const ScatterFrame& f);
    bool operator==(const GatherKey& o) const;
};

struct MarkSprites;

// A mark style drawn as one point sprite per point (its instance data once), or, where a sprite
// would be larger than the GL's largest point, as one quad per point: the instance data four
// times over, one copy a corner (the corner is the vertex number's lowest two bits), and two
// triangles a quad from a kept index list. Not instanced: llvmpipe runs its whole vertex
// pipeline once per instance, which costs a 100,000-mark frame far more than its pixels. The
// marks are gathered and uploaded only when the camera or the data changed (or the form they
// are drawn in), so a still frame hands GL no data.
struct QuadMarkPass : MarkPass {
    GLsizei markCount = 0;
    size_t indexedMarks = 0;  // quads the index buffer holds
    GatherKey gathered;
    bool uploadedAsPoints = false;  // the buffer holds one copy a mark, not four
    std::vector<vec4f> corners;  // the frame's quads, kept to reuse the allocation

    // gather() fills the frame's overlay instances; it runs when the key changed or always is set.
    // asPoints: one vertex a mark for a sprite program, else four for the quads.
    void refreshQuads(const ScatterFrame& f, bool always, bool asPoints, const std::function<void()>& gather);
    void setCamera(const ScatterFrame& f);
    // The sprite program kind for this frame's marks (scattershaders::SpriteKind).
    static int spriteKind(const ScatterFrame& f);
    // Sprites when they fit (marks of half side halfPlane flat, halfPixels raised), else quads:
    // the marks gathered and uploaded in that form and its program made current with the camera.
    // True for sprites.
    template <class Gather>
    bool prepareMarks(const ScatterFrame& f, MarkSprites& sprites, double halfPlane, double halfPixels,
                      bool always, Gather gather);
    void drawMarks(bool asSprites);
    void drawQuads();
    void drawPoints();
};

// A sprite program of a mark style, flat or raised (see kSpriteVertexHead): besides the style's
// own uniforms, the plane's homographies and the viewport.
struct MarkSprites {
    Program program;
    bool failed = false;
    GLint viewLoc = -1, projectionLoc = -1, toClipLoc = -1, toPlaneLoc = -1, viewportLoc = -1,
          pixelToPlaneLoc = -1;
    float maxPointSize = 0;  // the GL's largest point sprite, once asked

    bool ensure(const std::string& vertex, const std::string& fragment);
    // Whether sprites of half side `half` (plane units flat) or `halfPixels` (raised) fit the
    // GL's largest point everywhere on this frame's screen.
    bool fit(const ScatterFrame& f, bool raised, double half, double halfPixels);
    // The program made current with its camera, homographies and viewport.
    void begin(const ScatterFrame& f, bool raised);
};

// Which sprite program flat marks take under this frame's camera: kAffineSprite when the screen
// maps onto the plane without perspective (looking straight down), else kFlatSprite.
int flatSpriteKind(const MapStatus& status);

// Draws marks as sprites unless disallowed here (for comparisons with the quads they replace).
void setScatterSpritesAllowed(bool allowed);
bool scatterSpritesAllowed();

// A filled disc per point in one of 32 colours, pulsing when animated.
struct ScatterDotPass : QuadMarkPass {
    struct Locations {
        GLint color = -1, animateRadius = -1, radius = -1, width = -1, height = -1, opacity = -1;
    };
    Locations quadLocs, spriteLocs[3];
    MarkSprites sprites[3];  // by scattershaders::SpriteKind
    bool drewSprites = false;  // the last frame's dots were sprites
    int32_t pulseFrame = 0;
    bool draw(const ScatterFrame& f);

  private:
    bool ensureProgram();
    // The sprite program of the mode, built on first use.
    MarkSprites& ensureSprites(int kind);
};

// A picture per point from a texture array of the manager's bitmaps.
struct ScatterBitmapPass : QuadMarkPass {
    struct Locations {
        GLint mercatorWidth = -1, mercatorHeight = -1, textureArray = -1, slotLayer = -1, opacity = -1,
              width = -1, height = -1;
    };
    Locations quadLocs, spriteLocs[3];
    MarkSprites sprites[3];  // by scattershaders::SpriteKind
    bool drewSprites = false;  // the last frame's bitmaps were sprites
    GLTextureName textureArray;
    uint32_t uploadedVersion = 0;
    int layers = 0;                // distinct images uploaded (and a cleared layer, if needed)
    std::vector<float> slotLayer;  // 3 floats a point type: extent x, y, layer
    bool draw(const ScatterFrame& f);

  private:
    bool ensureProgram();
    MarkSprites& ensureSprites(int kind);
    void uploadBitmaps(const ScatterPlotManager& manager);
};

// A disc per point sized and coloured by its intensity, with an outline.
struct ScatterCirclePass : QuadMarkPass {
    struct Locations {
        GLint colorTable = -1, keyPoints = -1, keyPointSize = -1, minRadius = -1, maxRadius = -1,
              minIntensity = -1, maxIntensity = -1, minRadiusWidth = -1, maxRadiusWidth = -1,
              minRadiusHeight = -1, maxRadiusHeight = -1, strokePixelWidth = -1, strokePixelHeight = -1,
              strokeMercatorWidth = -1, strokeColor = -1, opacity = -1;
    };
    Locations quadLocs, spriteLocs[3];
    MarkSprites sprites[3];  // by scattershaders::SpriteKind
    bool drewSprites = false;  // the last frame's circles were sprites
    int keyPointCapacity = 0;
    GLTextureName colorTable;
    bool draw(const ScatterFrame& f);

  private:
    bool ensureProgram();
    MarkSprites& ensureSprites(int kind);
};

}  // namespace veldkit
