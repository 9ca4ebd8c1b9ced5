#include "trail/TrailLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/LogUtil.h"
#include "kit/ColorTable.h"
#include "kit/GLHelpers.h"
#include "kit/GLStateScope.h"
#include "kit/ScreenLineShader.h"
#include "module/frame/ViewCull.h"
#include "trail/TrailShaders.h"

namespace veldkit {

namespace {

constexpr const char* kTag = "TrailLayer";
constexpr GLenum kColorTableUnit = 2;

// New storage only when a frame outgrows the buffer, with room to spare, so that a steady
// animation writes into the same storage every frame.
void uploadGrowing(GLenum target, size_t& capacity, const void* data, size_t bytes) {
    if (bytes > capacity) {
        capacity = bytes + bytes / 4;
        glBufferData(target, GLsizeiptr(capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(target, 0, GLsizeiptr(bytes), data);
}

}  // namespace

TrailLayer::TrailLayer() : Layer(12) { id = IDGenerator::generateID(); }

TrailLayer::~TrailLayer() { delete manager; }

void TrailLayer::prepareLayer(TrailData* data) {
    delete manager;
    manager = new TrailManager();
    updateLayer(data);
}

void TrailLayer::updateLayer(TrailData* data) {
    if (!manager || !data) return;
    manager->setType(TrailType(data->type));
    if (data->type == TRAIL_PULSE) manager->setPulseInterval(data->pulseInterval);
    manager->setWidth(data->width);
    manager->setOpacity(data->opacity);
    manager->setAnimate(data->animate);
    manager->setHighLightDuration(data->highLightDuration);
    manager->setAnimateStartTime(data->animateStartTime);
    manager->setAnimateEndTime(data->animateEndTime);
    manager->setGradient(data->gradient ? data->gradient->clone() : TrailManager::createDefaultGradient());
    manager->setAnimateRatio(data->playRatio);
    std::vector<SingleTrailNode*> nodes;
    nodes.reserve(data->cells.size());
    for (const TrailCell* cell : data->cells)
        if (cell) nodes.push_back(new SingleTrailNode(*cell));
    manager->setData(nodes);
    applyLayerOptions(*this, data->layerOptions());
    pendingLoadNotice = true;

    if (manager->getType() == TRAIL_PULSE && manager->pulseCount() > TrailManager::kMaxPulses)
        orbmap::LogUtil::d(kTag, "updateLayer %lld pulses a frame asked for, %lld drawn",
                           static_cast<long long>(manager->pulseCount()),
                           static_cast<long long>(TrailManager::kMaxPulses));
    if (!std::isfinite(data->playRatio))
        orbmap::LogUtil::d(kTag, "updateLayer playRatio %f is no finite number, the trail stands still",
                           double(data->playRatio));
}

int64_t TrailLayer::clockStep() const {
    // In double: 6 * playRatio of 1e9 or more does not fit int32, and NaN fits no integer.
    double step = std::trunc(6.0 * double(manager->getAnimateRatio()));
    if (!std::isfinite(step)) return 0;
    const int64_t period = manager->getPeriod();
    if (period <= 0) return 0;
    // Exact: both are integers, and the remainder is below the period.
    return int64_t(std::fmod(step, double(period)));
}

bool TrailLayer::ensureProgram() {
    if (line.program.available()) return true;
    if (programFailed) return false;
    line.program.build(trailshaders::kVertex, trailshaders::kFragment);
    if (!line.program.available()) {
        // Compiling again every frame would only fail again.
        programFailed = true;
        orbmap::LogUtil::i(kTag, "trail program failed to build");
        return false;
    }
    line.lookUpLocations();
    return true;
}

void TrailLayer::LinePass::lookUpLocations() {
    const GLuint p = program.getId();
    pointLoc = glGetAttribLocation(p, "aPoint");
    nextLoc = glGetAttribLocation(p, "aNext");
    widthLoc = glGetUniformLocation(p, "width");
    viewLoc = glGetUniformLocation(p, "aViewMatrix");
    projectionLoc = glGetUniformLocation(p, "aProjectionMatrix");
    scaleLoc = glGetUniformLocation(p, "aScaleMatrix");
    colorTableLoc = glGetUniformLocation(p, "colorTable");
    opacityLoc = glGetUniformLocation(p, "opacity");
    viewportSizeLoc = glGetUniformLocation(p, "viewportSize");
}

void TrailLayer::LinePass::setUpVertexArray() {
    glBindVertexArray(vertexArray.create());
    glBindBuffer(GL_ARRAY_BUFFER, pointBuffer.create());
    // Both read the same records, aNext two on: the next point's vertex on the same side.
    enableFloatAttribute(pointLoc, 3, GLsizei(sizeof(TrailRibbonPoint)), 0);
    enableFloatAttribute(nextLoc, 2, GLsizei(sizeof(TrailRibbonPoint)), 2 * sizeof(TrailRibbonPoint));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer.create());
}

void TrailLayer::LinePass::upload(const TrailGeometry& geometry) {
    glBindBuffer(GL_ARRAY_BUFFER, pointBuffer.get());
    uploadGrowing(GL_ARRAY_BUFFER, pointBytes, geometry.points.data(),
                  geometry.points.size() * sizeof(TrailRibbonPoint));
    uploadGrowing(GL_ELEMENT_ARRAY_BUFFER, indexBytes, geometry.indices.data(),
                  geometry.indices.size() * sizeof(uint32_t));
}

void TrailLayer::bindColorTable(const unsigned char* pixels, int size, bool changed) {
    veldkit::bindColorTable(colorTableTexture, GL_TEXTURE0 + kColorTableUnit, pixels, size, 1, changed);
}

size_t TrailLayer::markShown(const MapStatus* status) {
    const std::vector<TrackExtent>& boxes = manager->getTrackExtents();
    shownTracks.assign(boxes.size(), 0);
    // The ribbon reaches half its width past its points: twice that, and a few pixels more for
    // rounding and a minimum width on screen, widen the view.
    const double screen = double(std::max<int64_t>(1, std::min(status->screenWidth, status->screenHeight)));
    const double margin =
        double(manager->getLineWidth()) / double(std::max(1, manager->getScreenWidth())) + 8.0 / screen;
    const ViewCull view(*status, margin);
    size_t shown = 0;
    for (size_t k = 0; k < boxes.size(); ++k) {
        const bool may =
            view.mayShow({boxes[k].min.x, boxes[k].min.y, 0}, {boxes[k].max.x, boxes[k].max.y, 0});
        shownTracks[k] = may ? 1 : 0;
        shown += may;
    }
    return shown;
}

bool TrailLayer::drawImp(const MapStatus* status) {
    if (!status) return false;
    // Script called back from here may remove this layer or move it to another phase.
    const LayerChangeObserver* observerBefore = observer;
    const int32_t levelBefore = level;
    reportLoadedIfPending();
    if (observer != observerBefore || level != levelBefore) return false;

    if (!manager || !visible || !isLevelAvailable(status->intScaleLevel)) return false;
    if (manager->getHighLightDuration() < 1 || manager->getAnimateEndTime() < manager->getAnimateStartTime())
        return false;

    // Kept inside the period: an int32 clock would overflow after about 69 days at ratio 1.
    const int64_t step = clockStep();
    clock = manager->reduceClock(manager->reduceClock(clock) + step);
    // The clock loops for as long as the overlay animates, also through frames in which no
    // track shows; a clock that does not move changes nothing.
    animationMoving = step != 0;

    const TrailType type = manager->getType();
    if (type != TRAIL_SINGLE && type != TRAIL_PULSE) return false;
    geometry.clear();
    if (markShown(status) == 0) {
        // Nothing to build, upload or draw; the clock runs on as if it were seen.
        if (!manager->getTrackExtents().empty()) notifyContentChanged();
        return false;
    }
    if (type == TRAIL_SINGLE)
        manager->appendFrame(clock, status->center, geometry, &shownTracks);
    else
        for (int64_t c : manager->pulseClocks(clock))
            manager->appendFrame(c, status->center, geometry, &shownTracks);
    if (geometry.indices.empty()) return false;
    // Every other width draws at least one pixel wide; 0 asks for no line.
    if (!hasLineWidth(manager->getLineWidth())) return false;

    if (!ensureProgram()) return false;
    GLStateScope scope({GL_TEXTURE0 + kColorTableUnit});
    line.program.use();
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);

    const Gradient* gradient = manager->getGradient();
    if (gradient && gradient->colorMap) {
        scope.plainUnpack();
        bindColorTable(gradient->colorMap, gradient->colorMapSize, manager->isGradientChanged());
        manager->clearGradientChanged();
    }
    glUniform1i(line.colorTableLoc, GLint(kColorTableUnit));
    glUniform1f(line.opacityLoc, manager->getOpacity());
    glUniformMatrix4fv(line.scaleLoc, 1, GL_FALSE, kIdentityMatrix4);
    glUniformMatrix4fv(line.viewLoc, 1, GL_FALSE, status->viewMatrix);
    glUniformMatrix4fv(line.projectionLoc, 1, GL_FALSE, status->projectionMatrix);
    glUniform1f(line.widthLoc, manager->getLineWidth() / float(manager->getScreenWidth()));
    glUniform2f(line.viewportSizeLoc, float(scope.viewport()[2]), float(scope.viewport()[3]));

    if (!line.vertexArray.get()) line.setUpVertexArray();
    glBindVertexArray(line.vertexArray.get());
    line.upload(geometry);

    glEnable(GL_BLEND);
    // The engine may leave another equation behind; these passes add.
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawElements(GL_TRIANGLES, GLsizei(geometry.indices.size()), GL_UNSIGNED_INT, nullptr);

    notifyContentChanged();
    return true;
}

}  // namespace veldkit
