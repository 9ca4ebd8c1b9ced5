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
// Arcs near the view are sampled for a pixel this many zoom levels deeper than the view's.
constexpr int kFineLevels = 3;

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

    pendingPoints = manager->generateRibbonPoints(manager->getData());
    whole.layout = manager->getLayout();
    // No GL here: the next draw deletes the finer ribbons' buffers.
    fineInUse = false;
    fine.layout = ArcRibbonLayout();
    fine.runs.clear();
    std::vector<int32_t>().swap(fineSlot);
    failedLevel = std::numeric_limits<int>::min();
    failedCount = 0;
    // Two vertices a point; an arc of V vertices has 3 (V - 2) indices.
    const size_t arcs = whole.layout.base.empty() ? 0 : whole.layout.base.size() - 1;
    vertexCount = 2 * pendingPoints.size();
    indexCount = 3 * (vertexCount - 2 * arcs);
    frameCount = manager->isAnimate() ? manager->animationFrameCount() : 0;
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

void ArcLineLayer::upload(RibbonSet& set, ArcRibbon& r, std::vector<vec3f>& m) {
    glBindVertexArray(set.lineArray.create());
    glBindBuffer(GL_ARRAY_BUFFER, set.vertexBuffer.create());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(r.vertices.size() * sizeof(ArcRibbonVertex)), r.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, set.indexBuffer.create());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(r.indices.size() * sizeof(uint32_t)), r.indices.data(),
                 GL_STATIC_DRAW);
    bindRibbonAttributes(line.loc);
    if (frameCount > 0 && highlight.program.available()) {
        glBindVertexArray(set.highlightArray.create());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, set.indexBuffer.get());
        glBindBuffer(GL_ARRAY_BUFFER, set.vertexBuffer.get());
        bindRibbonAttributes(highlight.loc);
        glBindBuffer(GL_ARRAY_BUFFER, set.motionBuffer.create());
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.size() * sizeof(vec3f)), m.data(), GL_STATIC_DRAW);
        enableFloatAttribute(highlight.highlightLoc, 3, sizeof(vec3f), 0);
    } else {
        // Nothing animates now: the motion records of an earlier update go too.
        set.motionBuffer.reset();
        set.highlightArray.reset();
    }
    set.indexCount = r.indices.size();
    // The GPU holds the geometry now; keeping a second copy would double the layer's memory.
    ArcRibbon().vertices.swap(r.vertices);
    std::vector<uint32_t>().swap(r.indices);
    std::vector<vec3f>().swap(m);
}

void ArcLineLayer::dropFine() {
    fineInUse = false;
    fine.layout = ArcRibbonLayout();
    fine.indexCount = 0;
    fine.runs.clear();
    std::fill(fineSlot.begin(), fineSlot.end(), -1);
    if (!fine.vertexBuffer) return;
    fine.lineArray.reset();
    fine.highlightArray.reset();
    fine.vertexBuffer.reset();
    fine.indexBuffer.reset();
    fine.motionBuffer.reset();
}

void ArcLineLayer::refineNearView(const MapStatus* status, double margin) {
    const float zoom = std::isfinite(status->scaleLevel) ? std::min(std::max(status->scaleLevel, -40.0f), 40.0f) : 0;
    const int level = int(std::ceil(zoom));
    // An eighth of a pixel at the next whole level (each level halves it): chords within one
    // pixel of the circle still show their corners on a thin line.
    const double pixel =
        std::max(manager->getFinestPixel(), std::ldexp(1.0, 20 - kFineLevels - level));
    // Left by an update, which makes no GL call.
    if (!fineInUse && fine.vertexBuffer) dropFine();
    if (!(whole.layout.pixel > pixel)) {
        dropFine();
        return;
    }
    // A screen on every side: panning rebuilds only after that far.
    const ViewCull near(*status, margin + 2.0);
    const ArcRibbonLayout& all = whole.layout;
    std::vector<uint32_t> wanted;
    bool covered = fineInUse && fineLevel == level;
    for (size_t a = 0; a < all.extents.size(); ++a) {
        if (!all.coarse[a] || !near.mayShow(all.extents[a].min, all.extents[a].max)) continue;
        wanted.push_back(all.source[a]);
        if (covered && fineSlot[all.source[a]] < 0) covered = false;
    }
    if (wanted.empty()) {
        dropFine();
        return;
    }
    if (covered || (level == failedLevel && wanted.size() >= failedCount)) return;
    const std::vector<SingleArcLineNode*>& nodes = manager->getNodes();
    std::vector<SingleArcLineNode*> arcs;
    arcs.reserve(wanted.size());
    for (uint32_t i : wanted) arcs.push_back(nodes[i]);
    dropFine();
    if (!(manager->samplingPixel(arcs, pixel) < whole.layout.pixel)) {
        // So many arcs near the view that within the budget they are no finer than drawn already.
        failedLevel = level;
        failedCount = wanted.size();
        return;
    }
    ArcRibbonLayout layout;
    ArcRibbon r = manager->generateRibbon(arcs, pixel, layout);
    if (layout.source.empty()) return;
    failedCount = 0;
    fineSlot.resize(nodes.size(), -1);
    for (size_t k = 0; k < layout.source.size(); ++k) {
        layout.source[k] = wanted[layout.source[k]];
        fineSlot[layout.source[k]] = int32_t(k);
    }
    std::vector<vec3f> m;
    if (frameCount > 0) m = manager->generateHighlightAttributes(layout.base);
    fine.layout = std::move(layout);
    upload(fine, r, m);
    fineInUse = true;
    fineLevel = level;
    orbmap::LogUtil::d(kTag, "%zu arcs near the view sampled within %g world units for zoom %d",
                       fine.layout.source.size(), fine.layout.pixel, level);
}

double ArcLineLayer::drawnPixel(size_t arc) const {
    if (fineInUse && arc < fineSlot.size() && fineSlot[arc] >= 0) return fine.layout.pixel;
    return whole.layout.pixel;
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

void ArcLineLayer::findVisibleRuns(RibbonSet& set, const ViewCull& view, bool skipFine) {
    std::vector<IndexRun>& runs = set.runs;
    runs.clear();
    const ArcRibbonLayout& layout = set.layout;
    const size_t joinGap = set.indexCount / 256;
    const size_t arcs = std::min(layout.extents.size(), layout.base.size() > 0 ? layout.base.size() - 1 : 0);
    for (size_t a = 0; a < arcs; ++a) {
        if (skipFine && fineSlot[layout.source[a]] >= 0) continue;
        if (!view.mayShow(layout.extents[a].min, layout.extents[a].max)) continue;
        // An arc of V vertices has 3 (V - 2) indices, and arc a's start after 3 (base - 2 a).
        const size_t first = 3 * (size_t(layout.base[a]) - 2 * a);
        const size_t count = 3 * (size_t(layout.base[a + 1] - layout.base[a]) - 2);
        // Each run is a draw call: a short gap is cheaper drawn than skipped, and with gaps up
        // to 1/256 of all indices joined there are at most about 256 runs.
        if (!runs.empty() && first - (runs.back().first + runs.back().count) <= joinGap)
            runs.back().count = first + count - runs.back().first;
        else
            runs.push_back({first, count});
    }
}

void ArcLineLayer::drawRuns(const RibbonSet& set) {
    for (const IndexRun& r : set.runs)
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

    // The ribbon reaches half its width past its points, the highlight a little more; twice
    // that, and a few pixels more, leaves room for rounding and a minimum width on screen.
    const double screen = double(std::max<int64_t>(1, std::min(status->screenWidth, status->screenHeight)));
    const double margin = double(lineWidth + kHighlightExtraWidth) / double(std::max(1, manager->getScreenWidth())) +
                          8.0 / screen;
    const ViewCull view(*status, margin);
    findVisibleRuns(whole, view, false);
    if (whole.runs.empty()) {
        // Nothing to see: no upload and no draw, but an animation keeps its time.
        if (manager->isAnimate() && frameCount > 0) {
            ++frameCounter;
            notifyContentChanged();
        }
        return false;
    }
    // Everything below is put back on return.
    GLStateScope scope;
    if (uploadPending) {
        uploadPending = false;
        ArcRibbon r = manager->ribbonFromPoints(pendingPoints, whole.layout.base);
        std::vector<ArcRibbonPoint>().swap(pendingPoints);
        // The highlight of every frame is drawn from the ribbon itself; what it needs beyond
        // the ribbon is one small record per vertex, whatever the number of frames.
        std::vector<vec3f> m;
        if (frameCount > 0) m = manager->generateHighlightAttributes(whole.layout.base);
        upload(whole, r, m);
    }
    refineNearView(status, margin);
    if (fineInUse) {
        findVisibleRuns(whole, view, true);
        findVisibleRuns(fine, view, false);
    }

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
        glBindVertexArray(whole.lineArray.get());
        drawRuns(whole);
        if (fineInUse) {
            glBindVertexArray(fine.lineArray.get());
            drawRuns(fine);
        }
    }

    if (!manager->isAnimate()) {
        frameCounter = 0;
        return true;
    }
    if (!drawsHighlight || !whole.highlightArray) return true;
    const int frame = int(frameCounter % frameCount);
    highlight.program.use();
    setRibbonUniforms(highlight.loc, status, scope.viewport(),
                      (lineWidth + kHighlightExtraWidth) / screenWidth);
    glUniform1f(highlight.frameLoc, float(frame));
    const RGBColor c = manager->getAnimateColor();
    glUniform4f(highlight.colorLoc, c.r, c.g, c.b, c.a);
    glBindVertexArray(whole.highlightArray.get());
    drawRuns(whole);
    if (fineInUse && fine.highlightArray) {
        glBindVertexArray(fine.highlightArray.get());
        drawRuns(fine);
    }
    // The highlight loops for as long as the overlay animates.
    animationMoving = true;
    notifyContentChanged();
    ++frameCounter;
    return true;
}

}  // namespace veldkit
