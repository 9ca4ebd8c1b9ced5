#include "arcline/ArcLineLayer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "arcline/ArcLineShaders.h"
#include "engine/LogUtil.h"
#include "kit/GLHelpers.h"
#include "kit/GLStateScope.h"
#include "kit/ScreenLineShader.h"
#include "module/frame/ViewCull.h"

namespace veldkit {

namespace {

constexpr const char* kTag = "ArcLineLayer";
// The highlight is this many width units wider than the line it runs along.
constexpr float kHighlightExtraWidth = 2.0f;

// The float nearest to v and what it leaves over.
void split(double v, float& high, float& low) {
    high = float(v);
    low = float(v - double(high));
}

}  // namespace

void ArcLineLayer::RibbonLocations::lookUp(GLuint p) {
    positionHighLoc = glGetAttribLocation(p, "aPositionHigh");
    positionLowLoc = glGetAttribLocation(p, "aPositionLow");
    nextOffsetLoc = glGetAttribLocation(p, "aNextOffset");
    colorLoc = glGetAttribLocation(p, "aColor");
    isUpLoc = glGetAttribLocation(p, "isUp");
    widthLoc = glGetUniformLocation(p, "width");
    viewLoc = glGetUniformLocation(p, "aViewMatrix");
    projectionLoc = glGetUniformLocation(p, "aProjectionMatrix");
    scaleLoc = glGetUniformLocation(p, "aScaleMatrix");
    centerHighLoc = glGetUniformLocation(p, "centerHigh");
    centerLowLoc = glGetUniformLocation(p, "centerLow");
    viewportSizeLoc = glGetUniformLocation(p, "viewportSize");
}

void ArcLineLayer::HighlightPass::lookUpLocations() {
    const GLuint p = program.getId();
    loc.lookUp(p);
    highlightLoc = glGetAttribLocation(p, "aHighlight");
    frameLoc = glGetUniformLocation(p, "frame");
    colorLoc = glGetUniformLocation(p, "highlightColor");
}

ArcLineLayer::ArcLineLayer(ArcLineType) : Layer(12) { id = IDGenerator::generateID(); }

ArcLineLayer::~ArcLineLayer() {
    delete manager;
    manager = nullptr;
}

bool ArcLineLayer::prepareLayer(ArcLineData* data) {
    delete manager;
    manager = new ArcLineManager();
    return updateLayer(data);
}

bool ArcLineLayer::updateLayer(ArcLineData* data) {
    if (!manager || !data) return false;
    manager->setWidth(data->width);
    manager->setDraw3D(data->draw3D);
    // Before the highlight colour, whose alpha takes it.
    manager->setOpacity(data->opacity);
    manager->setAnimate(data->animate);
    manager->setHighLightDuration(data->highlightDuration);
    manager->setAnimateDuration(data->animateDuration);
    manager->setAnimateColor(int(data->animateColor));
    // Without colours the arcs draw in the manager's plain colour.
    manager->setGradient(data->gradient ? data->gradient->clone() : nullptr);
    std::vector<SingleArcLineNode*> nodes;
    nodes.reserve(data->cells.size());
    for (const ArcLineCell* cell : data->cells)
        if (cell) nodes.push_back(new SingleArcLineNode(cell));
    manager->setData(nodes);
    applyLayerOptions(*this, data->layerOptions());
    // A screen point covers 2^(20 - zoom) world units.
    manager->setFinestPixel(std::ldexp(1.0, 20 - std::min(getMaxVisibleLevel(), 40)));

    ribbon = manager->generateRibbon(manager->getData());
    extents = manager->getArcExtents();
    arcBase = manager->getBaseVertexIndex();
    vertexCount = ribbon.vertices.size();
    indexCount = ribbon.indices.size();
    // The highlight of every frame is drawn from the ribbon itself; what it needs beyond the
    // ribbon is one small record per vertex, whatever the number of frames.
    frameCount = manager->isAnimate() ? manager->animationFrameCount() : 0;
    if (frameCount > 0)
        motion = manager->generateHighlightAttributes(manager->getBaseVertexIndex());
    else
        std::vector<vec3f>().swap(motion);
    if (manager->isAnimate() && frameCount <= 0)
        orbmap::LogUtil::d(kTag, "updateLayer animateDuration %d ms gives no frame: no highlight",
                           int(manager->getAnimateDuration()));
    uploadPending = true;
    pendingLoadNotice = true;
    return true;
}

bool ArcLineLayer::isAnimating() { return manager && manager->isAnimate() && frameCount > 0; }

bool ArcLineLayer::ensurePrograms() {
    if (programsFailed) return false;
    if (!line.program.available()) {
        line.program.build(arcshaders::kLineVertex, arcshaders::kLineFragment);
        if (line.program.available()) line.lookUpLocations();
    }
    if (frameCount > 0 && !highlight.program.available()) {
        highlight.program.build(arcshaders::kHighlightVertex, arcshaders::kHighlightFragment);
        if (highlight.program.available()) highlight.lookUpLocations();
    }
    if (!line.program.available() || (frameCount > 0 && !highlight.program.available())) {
        // Compiling again every frame would only fail again.
        programsFailed = true;
        orbmap::LogUtil::i(kTag, "arc programs failed to build: line %d highlight %d",
                           int(line.program.available()), int(highlight.program.available()));
        return false;
    }
    return true;
}

void ArcLineLayer::bindRibbonAttributes(const RibbonLocations& loc) {
    constexpr GLsizei stride = sizeof(ArcRibbonVertex);
    enableFloatAttribute(loc.positionHighLoc, 2, stride, offsetof(ArcRibbonVertex, highX));
    enableFloatAttribute(loc.positionLowLoc, 3, stride, offsetof(ArcRibbonVertex, lowX));
    enableFloatAttribute(loc.nextOffsetLoc, 3, stride, offsetof(ArcRibbonVertex, nextX));
    enableFloatAttribute(loc.colorLoc, 4, stride, offsetof(ArcRibbonVertex, r));
    enableFloatAttribute(loc.isUpLoc, 1, stride, offsetof(ArcRibbonVertex, isUp));
}

void ArcLineLayer::upload() {
    uploadPending = false;
    glBindVertexArray(line.vertexArray.create());
    glBindBuffer(GL_ARRAY_BUFFER, line.vertexBuffer.create());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ribbon.vertices.size() * sizeof(ArcRibbonVertex)),
                 ribbon.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, line.indexBuffer.create());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ribbon.indices.size() * sizeof(uint32_t)),
                 ribbon.indices.data(), GL_STATIC_DRAW);
    bindRibbonAttributes(line.loc);
    if (frameCount > 0 && highlight.program.available()) {
        glBindVertexArray(highlight.vertexArray.create());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, line.indexBuffer.get());
        glBindBuffer(GL_ARRAY_BUFFER, line.vertexBuffer.get());
        bindRibbonAttributes(highlight.loc);
        glBindBuffer(GL_ARRAY_BUFFER, highlight.motionBuffer.create());
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(motion.size() * sizeof(vec3f)), motion.data(),
                     GL_STATIC_DRAW);
        enableFloatAttribute(highlight.highlightLoc, 3, sizeof(vec3f), 0);
    } else {
        // Nothing animates now: the motion records of an earlier update go too.
        highlight.motionBuffer.reset();
        highlight.vertexArray.reset();
    }
    // The GPU holds the geometry now; keeping a second copy would double the layer's memory.
    ArcRibbon().vertices.swap(ribbon.vertices);
    std::vector<uint32_t>().swap(ribbon.indices);
    std::vector<vec3f>().swap(motion);
}

void ArcLineLayer::setRibbonUniforms(const RibbonLocations& loc, const MapStatus* status,
                                     const GLint* viewport, float width) {
    glUniformMatrix4fv(loc.scaleLoc, 1, GL_FALSE, kIdentityMatrix4);
    glUniformMatrix4fv(loc.viewLoc, 1, GL_FALSE, status->viewMatrix);
    glUniformMatrix4fv(loc.projectionLoc, 1, GL_FALSE, status->projectionMatrix);
    float high[2], low[2];
    split(status->center.x, high[0], low[0]);
    split(status->center.y, high[1], low[1]);
    glUniform2f(loc.centerHighLoc, high[0], high[1]);
    glUniform2f(loc.centerLowLoc, low[0], low[1]);
    glUniform1f(loc.widthLoc, width);
    glUniform2f(loc.viewportSizeLoc, float(viewport[2]), float(viewport[3]));
}

void ArcLineLayer::findVisibleRuns(const MapStatus* status) {
    runs.clear();
    // The ribbon reaches half its width past its points, the highlight a little more; twice
    // that, and a few pixels more, leaves room for rounding and a minimum width on screen.
    const double screen = double(std::max<int64_t>(1, std::min(status->screenWidth, status->screenHeight)));
    const double margin = double(manager->getLineWidth() + kHighlightExtraWidth) /
                              double(std::max(1, manager->getScreenWidth())) +
                          8.0 / screen;
    const ViewCull view(*status, margin);
    const size_t joinGap = indexCount / 256;
    const size_t arcs = std::min(extents.size(), arcBase.size() > 0 ? arcBase.size() - 1 : 0);
    for (size_t a = 0; a < arcs; ++a) {
        if (!view.mayShow(extents[a].min, extents[a].max)) continue;
        // An arc of V vertices has 3 (V - 2) indices, and arc a's start after 3 (base - 2 a).
        const size_t first = 3 * (size_t(arcBase[a]) - 2 * a);
        const size_t count = 3 * (size_t(arcBase[a + 1] - arcBase[a]) - 2);
        // Each run is a draw call: a short gap is cheaper drawn than skipped, and with gaps up
        // to 1/256 of all indices joined there are at most about 256 runs.
        if (!runs.empty() && first - (runs.back().first + runs.back().count) <= joinGap)
            runs.back().count = first + count - runs.back().first;
        else
            runs.push_back({first, count});
    }
}

void ArcLineLayer::drawRuns() {
    for (const IndexRun& r : runs)
        glDrawElements(GL_TRIANGLES, GLsizei(r.count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(r.first * sizeof(uint32_t)));
}

bool ArcLineLayer::drawImp(const MapStatus* status) {
    if (!status) return false;
    // Script called back from here may remove this layer or move it to another phase.
    const LayerChangeObserver* observerBefore = observer;
    const int32_t levelBefore = level;
    reportLoadedIfPending();
    if (observer != observerBefore || level != levelBefore) return false;

    if (!manager || !visible || !isLevelAvailable(status->intScaleLevel) || vertexCount == 0 ||
        indexCount == 0)
        return false;
    // Every other width draws at least one pixel wide; 0 asks for no line.
    const float lineWidth = manager->getLineWidth();
    const bool drawsLine = hasLineWidth(lineWidth);
    const bool drawsHighlight =
        manager->isAnimate() && frameCount > 0 && hasLineWidth(lineWidth + kHighlightExtraWidth);
    if (!drawsLine && !drawsHighlight) return false;
    if (!ensurePrograms()) return false;

    findVisibleRuns(status);
    if (runs.empty()) {
        // Nothing to see: no upload and no draw, but an animation keeps its time.
        if (manager->isAnimate() && frameCount > 0) {
            ++frameCounter;
            notifyContentChanged();
        }
        return false;
    }
    // Everything below is put back on return.
    GLStateScope scope;
    if (uploadPending) upload();

    // Arcs, flat or standing, draw in their order without a depth test: the depth buffer is the
    // map's, shared with the layers after this one, so it is neither cleared nor written here.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // The engine may leave another equation behind; these passes add.
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float screenWidth = float(manager->getScreenWidth());

    if (drawsLine) {
        line.program.use();
        setRibbonUniforms(line.loc, status, scope.viewport(), lineWidth / screenWidth);
        glBindVertexArray(line.vertexArray.get());
        drawRuns();
    }

    if (!manager->isAnimate()) {
        frameCounter = 0;
        return true;
    }
    if (!drawsHighlight || !highlight.vertexArray) return true;
    const int frame = int(frameCounter % frameCount);
    highlight.program.use();
    setRibbonUniforms(highlight.loc, status, scope.viewport(),
                      (lineWidth + kHighlightExtraWidth) / screenWidth);
    glUniform1f(highlight.frameLoc, float(frame));
    const RGBColor c = manager->getAnimateColor();
    glUniform4f(highlight.colorLoc, c.r, c.g, c.b, c.a);
    glBindVertexArray(highlight.vertexArray.get());
    drawRuns();
    // The highlight loops for as long as the overlay animates.
    animationMoving = true;
    notifyContentChanged();
    ++frameCounter;
    return true;
}

}  // namespace veldkit
