#include "arcline/ArcLineLayer.h"

#include <cstddef>
#include <limits>

#include "arcline/ArcLineShaders.h"
#include "engine/LogUtil.h"
#include "kit/GLHelpers.h"
#include "kit/GLStateScope.h"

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
    setVisible(data->visible);
    setVisibleLevelRange(data->minZoom, data->maxZoom);
    setLevel(data->level);
    setZIndex(data->zIndex);

    ribbon = manager->generateRibbon(manager->getData());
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

void ArcLineLayer::setRibbonUniforms(const RibbonLocations& loc, const MapStatus* status, float width) {
    glUniformMatrix4fv(loc.scaleLoc, 1, GL_FALSE, kIdentityMatrix4);
    glUniformMatrix4fv(loc.viewLoc, 1, GL_FALSE, status->viewMatrix);
    glUniformMatrix4fv(loc.projectionLoc, 1, GL_FALSE, status->projectionMatrix);
    float high[2], low[2];
    split(status->center.x, high[0], low[0]);
    split(status->center.y, high[1], low[1]);
    glUniform2f(loc.centerHighLoc, high[0], high[1]);
    glUniform2f(loc.centerLowLoc, low[0], low[1]);
    glUniform1f(loc.widthLoc, width);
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
    if (!ensurePrograms()) return false;

    // Everything below is put back on return.
    GLStateScope scope;
    if (uploadPending) upload();

    // Arcs, flat or standing, draw in their order without a depth test: the depth buffer is the
    // map's, shared with the layers after this one, so it is neither cleared nor written here.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const float screenWidth = float(manager->getScreenWidth());
    const GLsizei count = GLsizei(indexCount);

    line.program.use();
    setRibbonUniforms(line.loc, status, manager->getLineWidth() / screenWidth);
    glBindVertexArray(line.vertexArray.get());
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);

    if (!manager->isAnimate()) {
        frameCounter = 0;
        return true;
    }
    if (frameCount <= 0 || !highlight.vertexArray) return true;
    const int frame = int(frameCounter % frameCount);
    highlight.program.use();
    setRibbonUniforms(highlight.loc, status, (manager->getLineWidth() + kHighlightExtraWidth) / screenWidth);
    glUniform1f(highlight.frameLoc, float(frame));
    const RGBColor c = manager->getAnimateColor();
    glUniform4f(highlight.colorLoc, c.r, c.g, c.b, c.a);
    glBindVertexArray(highlight.vertexArray.get());
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    notifyContentChanged();
    ++frameCounter;
    return true;
}

}  // namespace veldkit
