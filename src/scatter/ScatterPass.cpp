/*
 * Draws scatter marks as dots, bitmaps or circles, either as point sprites or as indexed quads. A
 * style's draw() builds its program, calls begin(), lets prepareMarks() choose the form and
 * refresh the vertex data, sets its uniforms and ends in drawMarks(). Marks are gathered into the
 * overlay's shared instance list and uploaded again only when the camera, data or form changes, or
 * when the style asks for it. The order matters: uniforms go to the program that prepareMarks()
 * left current, through the locations that belong to it.
 */
#include "scatter/ScatterPass.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "engine/LogUtil.h"
#include "kit/ColorTable.h"
#include "kit/GLHelpers.h"
#include "kit/PlaneHomography.h"
#include "scatter/ScatterShaders.h"

namespace veldkit {

namespace {

constexpr const char* kTag = "ScatterPlotLayer";
static_assert(ScatterPlotManager::kMaxBitmaps == scattershaders::kBitmapLayers, "one slot a kept image");

// Shared by all passes, and atomic so that it may be set on another thread than the drawing one.
// MarkSprites::fit() reads it at every draw, so a change takes effect with the next one.
std::atomic<bool> spritesAllowed{true};

// The sprite program of a kind, built on first use with the style's uniform locations; the
// quads stay the fallback when it does not build. texts() gives the vertex and fragment bodies.
template <class Locations, class LookUp, class Texts>
MarkSprites& buildSprites(MarkSprites* sprites, Locations* locations, int kind, const char* style, LookUp lookUp,
                          Texts texts) {
    // One slot a kind. After a failed build the slot is still returned, but its program is not
    // available, so fit() refuses it and locations[kind] is not used.
    MarkSprites& s = sprites[kind];
    if (s.program.available() || s.failed) return s;
    const std::pair<std::string, std::string> t = texts();
    if (s.ensure(scattershaders::spriteShader(kind, t.first), scattershaders::spriteShader(kind, t.second)))
        locations[kind] = lookUp(s.program.getId());
    else
        orbmap::LogUtil::i(kTag, "%s sprite program failed to build, drawn as quads", style);
    return s;
}

// With LEQUAL a mark at the same depth as an earlier one still draws over it. The depth mask is
// set as well, since earlier drawing may have left it off; with the test disabled GL writes no
// depth, so the flat branch need not touch it.
void raisedDepth(bool raised) {
    if (raised) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

}  // namespace

void setScatterSpritesAllowed(bool allowed) { spritesAllowed = allowed; }
bool scatterSpritesAllowed() { return spritesAllowed; }

// Clamps to 0..1: 1.4 gives 1 and -0.2 gives 0. A NaN fails the comparison and gives 0 too.
float scatterOpacity(const ScatterPlotManager& manager, float scale) {
    const float o = manager.getOpacity(scale);
    return o > 0.0f ? std::min(o, 1.0f) : 0.0f;
}

// Builds once and remembers a failure in failed. A caller with other shader text to try must clear
// failed first, as ScatterCirclePass::ensureProgram() does.
bool MarkPass::ensure(const char* tag, const std::string& vertex, const std::string& fragment) {
    if (program.available()) return true;
    if (failed) return false;
    program.build(vertex, fragment);
    if (!program.available()) {
        // Compiling again every frame would only fail again.
        failed = true;
        orbmap::LogUtil::i(kTag, "%s program failed to build", tag);
        return false;
    }
    // A uniform the program does not use gets location -1, which the glUniform calls ignore, so
    // the styles may share this list.
    const GLuint p = program.getId();
    viewLoc = glGetUniformLocation(p, "aViewMatrix");
    projectionLoc = glGetUniformLocation(p, "aProjectionMatrix");
    scaleLoc = glGetUniformLocation(p, "aScaleMatrix");
    draw3DLoc = glGetUniformLocation(p, "isDraw3D");
    return true;
}

// Makes the quad program current; prepareMarks() swaps in the sprite program later if the marks
// fit it. The screen size handed over here is what the styles read back to turn pixels into clip
// space. Needs a program that ensure() has built.
ScatterPlotMapTile MarkPass::begin(const ScatterFrame& f) {
    vertexArray.create();
    indexBuffer.create();
    instanceBuffer.create();
    program.use();
    f.manager.setScreenProperty(int(f.status->screenWidth), int(f.status->screenHeight));
    ScatterPlotMapTile tile;
    f.manager.getMapTile(f.status, tile);
    return tile;
}

// Writes to the current program, so the quad program must be in use.
void MarkPass::setDepthFor3D(const ScatterFrame& f) {
    const bool raised = f.manager.isDraw3D();
    glUniform1f(draw3DLoc, raised ? 1.0f : 0.0f);
    raisedDepth(raised);
}

// Takes a copy of the camera, bounds, screen size and data version, so that a later frame can be
// compared with the one the marks were gathered for.
GatherKey GatherKey::of(const ScatterFrame& f) {
    GatherKey k;
    const MapStatus& st = *f.status;
    std::copy(st.viewMatrix, st.viewMatrix + 16, k.view);
    std::copy(st.projectionMatrix, st.projectionMatrix + 16, k.projection);
    k.centerX = st.center.x, k.centerY = st.center.y;
    k.minX = st.bounds.minX, k.minY = st.bounds.minY, k.maxX = st.bounds.maxX, k.maxY = st.bounds.maxY;
    k.unitsPerPixel = st.unitsPerPixel;
    k.width = st.screenWidth, k.height = st.screenHeight;
    k.dataVersion = f.dataVersion;
    k.valid = true;
    return k;
}

// A key that is not valid equals nothing, itself included, which makes the first refresh gather.
// Values are compared exactly: the smallest camera move counts as a change, and a NaN in a matrix
// makes every frame one.
bool GatherKey::operator==(const GatherKey& o) const {
    return valid && o.valid && std::equal(view, view + 16, o.view) &&
           std::equal(projection, projection + 16, o.projection) && centerX == o.centerX &&
           centerY == o.centerY && minX == o.minX && minY == o.minY && maxX == o.maxX && maxY == o.maxY &&
           unitsPerPixel == o.unitsPerPixel && width == o.width && height == o.height &&
           dataVersion == o.dataVersion;
}

void QuadMarkPass::refreshQuads(const ScatterFrame& f, bool always, bool asPoints,
                                const std::function<void()>& gather) {
    // The vertex array is bound before the early return and before any buffer work, because it
    // records the attribute and index buffer bindings made below.
    glBindVertexArray(vertexArray.get());
    const GatherKey key = GatherKey::of(f);
    // Gathering and layout are separate reasons to upload. If only the layout differs, gather() is
    // skipped and the instances left in the overlay are laid out anew, so they must still be the
    // ones this pass gathered.
    const bool changed = always || !(gathered == key);
    if (!changed && uploadedAsPoints == asPoints) return;
    // Has to come before the attribute set-up, which ties location 0 to the buffer bound at that
    // moment. The set-up runs while no key is stored yet; after that the vertex array remembers
    // it.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer.get());
    // Every mark program reads its instance data at location 0.
    if (!gathered.valid) enableFloatAttribute(0, 4, GLsizei(sizeof(vec4f)), 0);
    if (changed) {
        gather();
        gathered = key;
    }
    uploadedAsPoints = asPoints;
    const std::vector<vec4f>& instances = f.overlay.instances;
    // Sprites take one vertex a mark, so the instances go up as they are.
    if (asPoints) {
        markCount = GLsizei(std::min<size_t>(instances.size(), size_t(INT32_MAX)));
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(markCount) * sizeof(vec4f)), instances.data(),
                     GL_STATIC_DRAW);
        return;
    }
    // drawQuads() passes markCount * 6 as a GLsizei. The limit of 357913941 marks gives 2147483646
    // indices, just inside an int; marks beyond it are dropped.
    markCount = GLsizei(std::min<size_t>(instances.size(), size_t(INT32_MAX / 6)));
    const size_t n = size_t(markCount);
    corners.resize(n * 4);
    // The four vertices of a quad carry the same instance: mark 2 fills entries 8 to 11.
    for (size_t i = 0; i < n; ++i) std::fill_n(&corners[i * 4], 4, instances[i]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(corners.size() * sizeof(vec4f)), corners.data(), GL_STATIC_DRAW);
    // The index pattern does not depend on the marks, so a list that is long enough is kept and
    // drawn in part. With 1000 quads indexed, 1001 marks grow it to 1500, while 4000 marks grow it
    // straight to 4000.
    if (n > indexedMarks) {
        // Grown in steps, so a slowly growing view does not upload the list every frame.
        const size_t quads = std::max(n, indexedMarks + indexedMarks / 2);
        std::vector<uint32_t> indices(quads * 6);
        for (size_t q = 0; q < quads; ++q) {
            const uint32_t v = uint32_t(q * 4);
            // Two triangles share the diagonal from v to v + 2. Quad 2 starts at vertex 8 and
            // gives 8, 9, 10 and 8, 10, 11.
            const uint32_t quad[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
            std::copy(quad, quad + 6, &indices[q * 6]);
        }
        // Bound while the vertex array is, which stores the binding; drawQuads() therefore binds
        // the vertex array alone.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer.get());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                     GL_STATIC_DRAW);
        indexedMarks = quads;
    }
}

// Uploads to the current program, which must be the quad one, as the locations are its own.
void QuadMarkPass::setCamera(const ScatterFrame& f) {
    glUniformMatrix4fv(viewLoc, 1, GL_FALSE, f.status->viewMatrix);
    glUniformMatrix4fv(projectionLoc, 1, GL_FALSE, f.status->projectionMatrix);
    // A uniform that is never set reads as zero, and a zero matrix would collapse the marks, so
    // the identity is sent even though nothing is scaled.
    glUniformMatrix4fv(scaleLoc, 1, GL_FALSE, kIdentityMatrix4);
}

// Culling is turned off so that quads wound away from the camera still show. The blend factors and
// depth state are the caller's to set beforehand.
void QuadMarkPass::drawQuads() {
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBindVertexArray(vertexArray.get());
    if (markCount > 0) glDrawElements(GL_TRIANGLES, markCount * 6, GL_UNSIGNED_INT, nullptr);
}

// Raised marks have one kind; flat ones take the cheaper or the general kind by how the camera
// sees the plane.
int QuadMarkPass::spriteKind(const ScatterFrame& f) {
    return f.manager.isDraw3D() ? scattershaders::kRaisedSprite : flatSpriteKind(*f.status);
}

// Picks sprites or quads for this frame, uploads the marks in that layout and leaves the matching
// program current with its camera and depth set. halfPlane is half a mark's size in map units,
// halfPixels the same in pixels. The caller must use the result both to choose its uniform
// locations and for drawMarks().
template <class Gather>
bool QuadMarkPass::prepareMarks(const ScatterFrame& f, MarkSprites& sprites, double halfPlane, double halfPixels,
                                bool always, Gather gather) {
    const bool raised = f.manager.isDraw3D();
    // Decided before the refresh, because the buffer's layout depends on it.
    const bool asSprites = sprites.fit(f, raised, halfPlane, halfPixels);
    refreshQuads(f, always, asSprites, gather);
    if (asSprites) {
        sprites.begin(f, raised);
    } else {
        // The quad program is still current here from MarkPass::begin().
        setCamera(f);
        setDepthFor3D(f);
    }
    return asSprites;
}

// asSprites has to be what prepareMarks() returned: markCount and the buffer hold one vertex a
// mark for sprites but four for quads.
void QuadMarkPass::drawMarks(bool asSprites) {
    if (asSprites)
        drawPoints();
    else
        drawQuads();
}

// Unlike drawQuads() this leaves culling alone, since GL does not cull points.
void QuadMarkPass::drawPoints() {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBindVertexArray(vertexArray.get());
    if (markCount > 0) glDrawArrays(GL_POINTS, 0, markCount);
}

// The look-up gets the id of the built program, and the result tells buildSprites() whether it may
// fill in the style's own locations.
bool MarkSprites::ensure(const std::string& vertex, const std::string& fragment) {
    return buildOnce(program, failed, vertex.c_str(), fragment.c_str(), [&](GLuint p) {
        viewLoc = glGetUniformLocation(p, "aViewMatrix");
        projectionLoc = glGetUniformLocation(p, "aProjectionMatrix");
        toClipLoc = glGetUniformLocation(p, "toClip");
        toPlaneLoc = glGetUniformLocation(p, "toPlane");
        viewportLoc = glGetUniformLocation(p, "viewport");
        pixelToPlaneLoc = glGetUniformLocation(p, "pixelToPlane");
    });
}

// Says whether the largest mark stays within the point size GL can draw. A false sends the frame
// to the quads, which have no such limit.
bool MarkSprites::fit(const ScatterFrame& f, bool raised, double half, double halfPixels) {
    if (!program.available() || !scatterSpritesAllowed()) return false;
    // 0 means not asked yet. An empty answer is kept as -1, so GL is not asked again and the test
    // at the end refuses every size.
    if (maxPointSize == 0) {
        GLfloat range[2] = {0, 0};
        glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
        maxPointSize = range[1] > 0 ? range[1] : -1.0f;
    }
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[2] <= 0 || vp[3] <= 0) return false;
    // Raised marks keep their pixel size; the margin is the box's half pixel each side. Flat
    // ones are measured where the plane is nearest, and the slack covers marks gathered just
    // beyond the screen's edge, nearer than its corners.
    const double side = raised ? 2 * std::abs(halfPixels)
                               : 1.25 * largestSquareImage(planeToClip(f.status->viewMatrix,
                                                                       f.status->projectionMatrix),
                                                           vp[2], vp[3], std::abs(half));
    // A raised mark of 24 pixels half size needs 2 * 24 + 2 = 50. A flat one whose largest image
    // is 40 pixels needs 1.25 * 40 + 2 = 52. An infinite or NaN size is refused.
    return std::isfinite(side) && side + 2 <= maxPointSize;
}

// Replaces the quad program as the current one, so the style's uniforms must be set after this
// call and through the sprite locations.
void MarkSprites::begin(const ScatterFrame& f, bool raised) {
    program.use();
    GLint vp[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, vp);
    glUniformMatrix4fv(viewLoc, 1, GL_FALSE, f.status->viewMatrix);
    glUniformMatrix4fv(projectionLoc, 1, GL_FALSE, f.status->projectionMatrix);
    // On the map's plane the view and projection reduce to one 3 x 3 matrix, which unlike the 4 x
    // 4 product can be inverted to lead from the screen back to the plane.
    const Mat3d toClip = planeToClip(f.status->viewMatrix, f.status->projectionMatrix);
    float m[9];
    toClip.toFloat(m);
    glUniformMatrix3fv(toClipLoc, 1, GL_FALSE, m);
    Mat3d toPlane;
    // Only raised marks are drawn under a camera without one (fit() said no to flat ones).
    if (toClip.invert(toPlane)) {
        // Read from right to left: window pixels to NDC, then NDC to the plane, so one matrix
        // takes a fragment's window position to its plane position.
        const Mat3d w = toPlane * windowToNdc(vp[0], vp[1], vp[2], vp[3]);
        w.toFloat(m);
        glUniformMatrix3fv(toPlaneLoc, 1, GL_FALSE, m);
        // Dividing by m[8] removes the homogeneous scale and leaves plane units a pixel: m[0] =
        // 0.01 with m[8] = 2 gives 0.005. This is exact only where w is constant over the screen,
        // the case flatSpriteKind() looks for.
        const float linear[4] = {float(w.m[0] / w.m[8]), float(w.m[1] / w.m[8]), float(w.m[3] / w.m[8]),
                                 float(w.m[4] / w.m[8])};
        glUniformMatrix2fv(pixelToPlaneLoc, 1, GL_FALSE, linear);
    }
    glUniform4f(viewportLoc, float(vp[0]), float(vp[1]), float(vp[2]), float(vp[3]));
    raisedDepth(raised);
}

// Tells a camera that maps pixels to the plane linearly from one with perspective across the
// plane. A camera without an inverse counts as the general case.
int flatSpriteKind(const MapStatus& status) {
    const Mat3d toClip = planeToClip(status.viewMatrix, status.projectionMatrix);
    Mat3d toPlane;
    if (!toClip.invert(toPlane)) return scattershaders::kFlatSprite;
    // The plane's w over the whole screen (NDC -1..1) within float rounding of its value at the centre.
    const double* m = toPlane.m;
    // m[2] and m[5] are how much w changes along x and y, so their sum bounds the change from
    // centre to corner. Looking straight down both are 0 and the affine kind is taken; m[2] =
    // 0.001 with m[8] = 1 is far over the limit and takes the general kind.
    return std::abs(m[2]) + std::abs(m[5]) <= 1e-8 * std::abs(m[8]) ? scattershaders::kAffineSprite
                                                                        : scattershaders::kFlatSprite;
}

namespace {

// Serves the quad and the sprite programs alike, which is why draw() can set its uniforms once
// through whichever Locations is in use.
ScatterDotPass::Locations dotLocations(GLuint p) {
    ScatterDotPass::Locations at;
    at.color = glGetUniformLocation(p, "color");
    at.animateRadius = glGetUniformLocation(p, "animateRadius");
    at.radius = glGetUniformLocation(p, "radius");
    at.width = glGetUniformLocation(p, "width");
    at.height = glGetUniformLocation(p, "height");
    at.opacity = glGetUniformLocation(p, "opacity");
    return at;
}

}  // namespace

bool ScatterDotPass::ensureProgram() {
    if (!program.available()) {
        if (!ensure("dot", scattershaders::kDotVertex, scattershaders::kDotFragment)) return false;
        quadLocs = dotLocations(program.getId());
    }
    return true;
}

// The shader texts are made inside the lambda, which runs only when this kind still has to be
// built.
MarkSprites& ScatterDotPass::ensureSprites(int kind) {
    return buildSprites(sprites, spriteLocs, kind, "dot", dotLocations, [] {
        return std::make_pair(scattershaders::kDotSpriteVertex, scattershaders::kDotSpriteFragment);
    });
}

// The pulse changes uniforms, not marks: it scales the radius and fades the opacity, so a pulsing
// layer under a still camera uploads no new instances while its form stays the same.
bool ScatterDotPass::draw(const ScatterFrame& f) {
    if (!ensureProgram()) return false;
    ScatterPlotManager& m = f.manager;
    const MapStatus* status = f.status;
    ScatterPlotMapTile tile = begin(f);
    const float s = m.stepPulse(pulseFrame);
    const float upp = status->unitsPerPixel;
    const float animated = float(m.getRadius(s)), plain = float(m.getRadius(1.0f));
    const int kind = spriteKind(f);
    // Measured with the animated radius, so a growing pulse can outgrow the point size limit and
    // go over to quads for some frames. That costs a new layout but no new gathering.
    drewSprites = prepareMarks(f, ensureSprites(kind), double(animated) * double(upp), animated, false,
                               [&] { m.getScatterDots(tile, f.overlay, status); });
    const Locations& at = drewSprites ? spriteLocs[kind] : quadLocs;

    // All 32 entries, so that a type without a colour of its own draws transparent.
    float colours[scattershaders::kColorEntries * 4] = {};
    const std::vector<RGBColor>& given = m.getColors();
    // Colours past the shader's table are left out rather than written beyond the array.
    for (size_t i = 0; i < given.size() && i < size_t(scattershaders::kColorEntries); ++i) {
        colours[i * 4 + 0] = given[i].r;
        colours[i * 4 + 1] = given[i].g;
        colours[i * 4 + 2] = given[i].b;
        colours[i * 4 + 3] = given[i].a;
    }
    glUniform4fv(at.color, scattershaders::kColorEntries, colours);
    // The dot fades as s grows: at s = 3 the scale is 0.5, and from s = 6 on it is 0 or less.
    glUniform1f(at.opacity, scatterOpacity(m, 1.0f - s / 6.0f));
    // Radii in pixels become map units here, for marks lying on the plane.
    glUniform1f(at.animateRadius, animated * upp);
    glUniform1f(at.radius, plain * upp);
    // The same radius in clip space, which is 2 wide across the screen: 27 pixels on a 1080 pixel
    // screen give 0.05.
    glUniform1f(at.width, 2.0f * animated / float(m.getScreenWidth()));
    glUniform1f(at.height, 2.0f * animated / float(m.getScreenHeight()));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawMarks(drewSprites);
    return true;
}

namespace {

ScatterBitmapPass::Locations bitmapLocations(GLuint p) {
    ScatterBitmapPass::Locations at;
    at.mercatorWidth = glGetUniformLocation(p, "mercatorWidth");
    at.mercatorHeight = glGetUniformLocation(p, "mercatorHeight");
    at.textureArray = glGetUniformLocation(p, "textureArray");
    at.slotLayer = glGetUniformLocation(p, "slotLayer");
    at.opacity = glGetUniformLocation(p, "opacity");
    at.width = glGetUniformLocation(p, "width");
    at.height = glGetUniformLocation(p, "height");
    return at;
}

}  // namespace

// The locations are looked up once, right after the build; later calls return at the first line.
bool ScatterBitmapPass::ensureProgram() {
    if (program.available()) return true;
    if (!ensure("bitmap", scattershaders::kBitmapVertex, scattershaders::kBitmapFragment)) return false;
    quadLocs = bitmapLocations(program.getId());
    return true;
}

MarkSprites& ScatterBitmapPass::ensureSprites(int kind) {
    return buildSprites(sprites, spriteLocs, kind, "bitmap", bitmapLocations, [] {
        return std::make_pair(scattershaders::kBitmapSpriteVertex, scattershaders::kBitmapSpriteFragment);
    });
}

// Rebuilds the whole texture array from the manager's images, then fills slotLayer, which tells
// for each bitmap type where its image lies. It leaves kScatterColorTableUnit active with the new
// array bound.
void ScatterBitmapPass::uploadBitmaps(const ScatterPlotManager& manager) {
    const std::vector<SharedBitmap>& slots = manager.getBitmaps();
    // Starts at 0 in case the query gives nothing; the lower bound of 2048 below is the least that
    // OpenGL ES 3.0 allows.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    // Icons beyond this side are skipped rather than asking GL for a huge array (images read from
    // script are scaled down to it already).
    const int side = std::min<int>(std::max<GLint>(maxSide, 2048), ScatterPlotManager::kMaxBitmapSide);
    const size_t count = std::min<size_t>(slots.size(), size_t(scattershaders::kBitmapLayers));

    // One layer per distinct image, however many types name it; the array is as large as its
    // largest image, and each image fills its own corner.
    std::vector<const BitmapContext*> images;
    // Maps a slot to its index in images; -1 marks a slot whose image is missing, invalid or too
    // large.
    std::vector<int> layerOf(count, -1);
    int width = 1, height = 1;
    for (size_t j = 0; j < count; ++j) {
        const BitmapContext* b = slots[j].get();
        if (!b || !b->dataValid() || !b->configValid()) continue;
        // Compared as 64-bit values before any cast to int, so a huge size cannot wrap into a
        // small one.
        if (b->getWidth() > uint64_t(side) || b->getHeight() > uint64_t(side)) {
            orbmap::LogUtil::d(kTag, "uploadBitmaps image %d of %d x %d beyond %d pixels, skipped", int(j),
                               int(std::min<uint64_t>(b->getWidth(), INT32_MAX)),
                               int(std::min<uint64_t>(b->getHeight(), INT32_MAX)), side);
            continue;
        }
        const auto seen = std::find(images.begin(), images.end(), b);
        // For a new image the search ends at images.size(), just the index the push_back below
        // gives it. Slots A, B, A become 0, 1, 0. Images are matched by address, so equal pixels
        // in two objects take two layers.
        layerOf[j] = int(seen - images.begin());
        if (seen != images.end()) continue;
        images.push_back(b);
        width = std::max(width, int(b->getWidth()));
        height = std::max(height, int(b->getHeight()));
    }
    // Types whose image was skipped sample a cleared layer after the images.
    const bool cleared = std::count(layerOf.begin(), layerOf.end(), -1) > 0;
    // Slots A, missing, A, B give two images and one cleared layer: three layers, the cleared one
    // at index 2.
    const int layerCount = int(images.size()) + (cleared ? 1 : 0);

    textureArray.reset();
    glActiveTexture(GL_TEXTURE0 + kScatterColorTableUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, textureArray.create());
    // The default minifying filter needs mipmaps, which are not made here. Nearest sampling also
    // keeps an image's edge from mixing with the cleared texels beside it.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, width, height, std::max(layerCount, 1), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // Layers start cleared: a smaller image leaves the rest transparent, the cleared layer all of it.
    std::vector<uint8_t> clear;
    for (int j = 0; j < layerCount; ++j) {
        const BitmapContext* b = j < int(images.size()) ? images[size_t(j)] : nullptr;
        // An image of the full array size overwrites its whole layer, so clearing is left out for
        // it. The zero buffer is made at the first need and reused, its size being the same for
        // all layers.
        if (!b || int(b->getWidth()) != width || int(b->getHeight()) != height) {
            clear.resize(size_t(width) * size_t(height) * 4, 0);
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, j, width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                            clear.data());
        }
        if (b)
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, j, GLsizei(b->getWidth()), GLsizei(b->getHeight()),
                            1, GL_RGBA, GL_UNSIGNED_BYTE, b->getData());
    }
    // Three floats a slot: the share of the layer's width and height the image fills, then the
    // layer. A 64 x 32 image in a 128 x 128 array gets 0.5 and 0.25.
    slotLayer.assign(size_t(scattershaders::kBitmapLayers) * 3, 0.0f);
    for (size_t j = 0; j < count; ++j) {
        float* slot = &slotLayer[j * 3];
        // The cleared layer comes right after the images and exists whenever some slot holds -1.
        if (layerOf[j] < 0) {
            slot[0] = slot[1] = 1.0f;
            slot[2] = float(images.size());
            continue;
        }
        const BitmapContext* b = images[size_t(layerOf[j])];
        slot[0] = float(b->getWidth()) / float(width);
        slot[1] = float(b->getHeight()) / float(height);
        slot[2] = float(layerOf[j]);
    }
    layers = layerCount;
    // Stored at the end; draw() compares it to skip the upload until the manager's version moves
    // on.
    uploadedVersion = manager.getBitmapVersion();
}

// Sizes are uniforms and images live in the texture array, so a new bitmap size alone does not
// gather the marks again.
bool ScatterBitmapPass::draw(const ScatterFrame& f) {
    if (!ensureProgram()) return false;
    ScatterPlotManager& m = f.manager;
    const MapStatus* status = f.status;
    ScatterPlotMapTile tile = begin(f);
    const float upp = status->unitsPerPixel;
    const float bw = float(m.getBitmapWidth()), bh = float(m.getBitmapHeight());
    const int kind = spriteKind(f);
    // A point sprite is square, so the longer side decides: 64 x 32 gives 32.
    const double half = 0.5 * std::max(std::abs(double(bw)), std::abs(double(bh)));
    drewSprites = prepareMarks(f, ensureSprites(kind), half * double(upp), half, false,
                               [&] { m.getScatterBitmapPoints(tile, f.overlay, status); });
    const Locations& at = drewSprites ? spriteLocs[kind] : quadLocs;

    glUniform1f(at.opacity, scatterOpacity(m, 1.0f));
    glUniform1f(at.mercatorWidth, upp * bw * 0.5f);
    glUniform1f(at.mercatorHeight, upp * bh * 0.5f);
    // Half the width in clip space, as 2 * (bw / 2) / W: 54 pixels on a 1080 pixel screen give
    // 0.05.
    glUniform1f(at.width, bw / float(m.getScreenWidth()));
    glUniform1f(at.height, bh / float(m.getScreenHeight()));
    // The source factor ONE takes colours as already multiplied by their alpha, unlike the dots
    // and circles.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    if (!textureArray || uploadedVersion != m.getBitmapVersion()) uploadBitmaps(m);
    // Needed even without an upload, because other passes bind their own textures to this unit.
    glActiveTexture(GL_TEXTURE0 + kScatterColorTableUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, textureArray.get());
    glUniform1i(at.textureArray, kScatterColorTableUnit);
    glUniform3fv(at.slotLayer, scattershaders::kBitmapLayers, slotLayer.data());
    drawMarks(drewSprites);
    return true;
}

namespace {

ScatterCirclePass::Locations circleLocations(GLuint p) {
    ScatterCirclePass::Locations at;
    at.colorTable = glGetUniformLocation(p, "colorTable");
    at.keyPoints = glGetUniformLocation(p, "keyPoints");
    at.keyPointSize = glGetUniformLocation(p, "keyPointSize");
    at.minRadius = glGetUniformLocation(p, "minRadius");
    at.maxRadius = glGetUniformLocation(p, "maxRadius");
    at.minIntensity = glGetUniformLocation(p, "minIntensity");
    at.maxIntensity = glGetUniformLocation(p, "maxIntensity");
    at.minRadiusWidth = glGetUniformLocation(p, "minRadiusWidth");
    at.maxRadiusWidth = glGetUniformLocation(p, "maxRadiusWidth");
    at.minRadiusHeight = glGetUniformLocation(p, "minRadiusHeight");
    at.maxRadiusHeight = glGetUniformLocation(p, "maxRadiusHeight");
    at.strokePixelWidth = glGetUniformLocation(p, "strokePixelWidth");
    at.strokePixelHeight = glGetUniformLocation(p, "strokePixelHeight");
    at.strokeMercatorWidth = glGetUniformLocation(p, "strokeMercatorWidth");
    at.strokeColor = glGetUniformLocation(p, "strokeColor");
    at.opacity = glGetUniformLocation(p, "opacity");
    return at;
}

}  // namespace

// Tries the full number of boundaries first, then once more with fewer. The number that built
// stays in keyPointCapacity, which draw() and the sprite programs must keep to.
bool ScatterCirclePass::ensureProgram() {
    if (program.available()) return true;
    // Without this test a double failure would be compiled again at each draw, since the retry
    // below clears failed.
    if (failed) return false;
    keyPointCapacity = ScatterPlotManager::kMaxKeyPoints;
    if (!ensure("circle", scattershaders::circleVertex(keyPointCapacity), scattershaders::kCircleFragment)) {
        // Not every GL holds 400 uniform floats in a vertex shader: take what it has room for.
        GLint vectors = 0;
        glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vectors);
        // An array of floats can take a whole vector for each element, so 64 vectors are held back
        // for the other uniforms. 256 vectors allow 192 boundaries, if that is below
        // kMaxKeyPoints; the result is at least 2.
        keyPointCapacity = std::max(2, std::min(int(vectors) - 64, ScatterPlotManager::kMaxKeyPoints - 1));
        orbmap::LogUtil::d(kTag, "circle program with %d boundaries failed, trying %d",
                           ScatterPlotManager::kMaxKeyPoints, keyPointCapacity);
        // ensure() would otherwise return false at once without compiling the smaller shader.
        failed = false;
        if (!ensure("circle", scattershaders::circleVertex(keyPointCapacity),
                    scattershaders::kCircleFragment))
            return false;
    }
    quadLocs = circleLocations(program.getId());
    return true;
}

// Must follow ensureProgram(), which settles keyPointCapacity.
MarkSprites& ScatterCirclePass::ensureSprites(int kind) {
    // With as many boundaries as the quads hold.
    return buildSprites(sprites, spriteLocs, kind, "circle", circleLocations, [this] {
        return std::make_pair(scattershaders::circleSpriteVertex(keyPointCapacity),
                              scattershaders::kCircleSpriteFragment);
    });
}

// Both radii, the outline and the boundaries go in as uniforms. While the style animates, the
// marks are gathered and uploaded at each draw; otherwise only when the key or form changes.
bool ScatterCirclePass::draw(const ScatterFrame& f) {
    if (!ensureProgram()) return false;
    ScatterPlotManager& m = f.manager;
    const MapStatus* status = f.status;
    ScatterPlotMapTile tile = begin(f);
    const float upp = status->unitsPerPixel;
    const int kind = spriteKind(f);
    // The largest circle the style can draw: its largest radius and half its outline.
    const double extent = std::max(std::abs(double(m.getMinRadius())), std::abs(double(m.getMaxRadius()))) +
                          std::abs(double(m.getStrokeWidth())) * 0.5;
    // The animation's progress travels with the instances.
    drewSprites = prepareMarks(f, ensureSprites(kind), extent * double(upp), extent, m.isAnimate(),
                               [&] { m.getCirclePlotPoints(tile, f.overlay, status); });
    const Locations& at = drewSprites ? spriteLocs[kind] : quadLocs;

    const CircleRangeColor<double, int>& range = m.getColorRange();
    // The changed flag is cleared only after it was handed to bindColorTable(), so a change that
    // arrives while there is no table is kept for later.
    if (range.table) {
        bindColorTable(colorTable, GL_TEXTURE0 + kScatterColorTableUnit, range.table, range.tableSize, 1,
                       m.isColorRangeChanged());
        m.clearColorRangeChanged();
    }
    glUniform1i(at.colorTable, kScatterColorTableUnit);
    // Boundaries beyond what the shader was built for are dropped from the end, as writing past
    // the uniform array is a GL error.
    const size_t keyCount = std::min(range.points.size(), size_t(keyPointCapacity));
    std::vector<float> keys(range.points.begin(), range.points.begin() + std::ptrdiff_t(keyCount));
    if (!keys.empty()) glUniform1fv(at.keyPoints, GLsizei(keys.size()), keys.data());
    // Sent for an empty list too; otherwise the program would keep the count of an earlier draw.
    glUniform1i(at.keyPointSize, GLint(keys.size()));
    glUniform1f(at.opacity, scatterOpacity(m, 1.0f));

    const float W = float(m.getScreenWidth()), H = float(m.getScreenHeight());
    const float minR = float(m.getMinRadius()), maxR = float(m.getMaxRadius());
    const float stroke = float(m.getStrokeWidth());
    // The same lengths go in twice: times upp as map units for flat marks, and below as 2 * pixels
    // / screen size in clip space.
    glUniform1f(at.minRadius, minR * upp);
    glUniform1f(at.maxRadius, maxR * upp);
    glUniform1f(at.minIntensity, m.getMinIntensity());
    glUniform1f(at.maxIntensity, m.getMaxIntensity());
    glUniform1f(at.minRadiusWidth, 2.0f * minR / W);
    glUniform1f(at.maxRadiusWidth, 2.0f * maxR / W);
    glUniform1f(at.minRadiusHeight, 2.0f * minR / H);
    glUniform1f(at.maxRadiusHeight, 2.0f * maxR / H);
    glUniform1f(at.strokePixelWidth, 2.0f * stroke / W);
    glUniform1f(at.strokePixelHeight, 2.0f * stroke / H);
    glUniform1f(at.strokeMercatorWidth, stroke * upp);
    // The colour is packed as ARGB: 0xFF3366CC gives red 0.2, green 0.4, blue 0.8 and alpha 1. The
    // cast to unsigned keeps the shifts free of sign extension.
    const uint32_t c = uint32_t(m.getStrokeColor());
    glUniform4f(at.strokeColor, float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                float(c & 0xFF) / 255.0f, float((c >> 24) & 0xFF) / 255.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawMarks(drewSprites);
    return true;
}

}  // namespace veldkit
