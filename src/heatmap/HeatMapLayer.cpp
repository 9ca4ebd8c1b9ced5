#include "heatmap/HeatMapLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/LogUtil.h"
#include "heatmap/HeatMapShaders.h"
#include "kit/ColorTable.h"
#include "kit/GLStateScope.h"
#include "kit/MathUtil.h"

namespace veldkit {

namespace {

// Texture units of the passes: the picture (and blur source), the colour table, and the
// blurred values the surface reads.
constexpr int kPictureUnit = 1;
constexpr int kColorTableUnit = 2;
constexpr int kCalculatedUnit = 10;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Full-screen quad: position x, y, texture u, v.
constexpr float kQuad[24] = {-1, -1, 0, 0, 1, 1, 1, 1, -1, 1, 0, 1, -1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1};

// Screen row (from the top) of the far edge of the visible map plane; 0 when it is the top edge.
int sightTopRow(const MapStatus* status) {
    if (!status->listener) return 0;
    const vec2 left = status->listener->pixelForMapPoint(status->topLeft.x, status->topLeft.y);
    const vec2 right = status->listener->pixelForMapPoint(status->topRight.x, status->topRight.y);
    const double top = std::min(left.y, right.y);
    if (!std::isfinite(top) || top < 1) return 0;
    return int(std::min(double(status->screenHeight), std::floor(top)));
}

void enableAttribute(GLint location, GLint size, GLsizei stride, size_t offset) {
    if (location < 0) return;
    glEnableVertexAttribArray(GLuint(location));
    glVertexAttribPointer(GLuint(location), size, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offset));
}

// The disc outline's corner distance from the centre, as the manager's mesh gives it (centre
// first, then the rim).
float rimRadiusOf(const std::vector<vec3f>& mesh) {
    if (mesh.size() < 2) return 0;
    return std::hypot(mesh[1].x, mesh[1].y);
}

}  // namespace

bool HeatMapLayer::Target::bind(int w, int h, bool wrapR) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.create());
    const bool fresh = texture.get() == 0 || width != w || height != h;
    glBindTexture(GL_TEXTURE_2D, texture.create());
    if (!fresh) return false;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (wrapR) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 0);
    glCheckFramebufferStatus(GL_FRAMEBUFFER);
    width = w;
    height = h;
    return true;
}

HeatMapLayer::HeatMapLayer() : Layer(MAP_DRAW_AFTER_COASTLINE) { id = IDGenerator::generateID(); }

HeatMapLayer::~HeatMapLayer() {
    delete manager;
    manager = nullptr;
}

void HeatMapLayer::prepareLayer(HeatmapData* data) {
    delete manager;
    manager = new HeatMapManager();
    surface.uploadedGridVersion = 0;
    updateLayer(data);
}

void HeatMapLayer::updateLayer(HeatmapData* data) {
    if (!manager || !data) return;
    manager->setRadius(data->radius);
    manager->setGrid(data->sample);
    manager->setMaxIntensity(data->maxIntensity);
    manager->setMinIntensity(data->minIntensity);
    manager->setIntensityFlag(data->intensityFlag);
    manager->setZoomRange(data->minZoom, data->maxZoom);
    // Options without colours mean the default gradient, on an update as on the first add.
    manager->setGradient(data->gradient ? data->gradient->clone() : HeatMapManager::createDefaultGradient());
    manager->setDraw3D(data->draw3D);
    manager->setMaxHeight(data->draw3D ? data->maxHeight : 0.0f);
    manager->caculateKernel(kernel);
    manager->setOpacity(data->opacity);
    manager->setAnimate(data->animate);
    manager->setAnimateDuration(data->animateDuration);
    std::vector<WeightedHeatNode> nodes;
    nodes.reserve(data->nodes.size());
    for (const HeatmapCell* cell : data->nodes)
        if (cell) nodes.emplace_back(*cell);
    manager->setData(std::move(nodes));
    applyLayerOptions(*this, data->layerOptions());
    pendingLoadNotice = true;
}

bool HeatMapLayer::isAnimating() { return manager ? manager->isAnimating() : false; }

// The draw's state scope has already put back the vertex array it found; this only makes
// sure none of the layer's own arrays is left current, where later calls could change it.
void HeatMapLayer::afterDraw(const MapStatus*) {
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    const GLuint own[3] = {picture.vertexArray.get(), blur.vertexArray.get(), surface.vertexArray.get()};
    for (GLuint v : own)
        if (v != 0 && GLuint(bound) == v) glBindVertexArray(0);
}

void HeatMapLayer::PicturePass::lookUpLocations() {
    const GLuint p = program.getId();
    vertexLoc = glGetAttribLocation(p, "aVertex");
    offsetLoc = glGetAttribLocation(p, "offset");
    viewLoc = glGetUniformLocation(p, "aViewMatrix");
    projectionLoc = glGetUniformLocation(p, "aProjectionMatrix");
    scaleLoc = glGetUniformLocation(p, "aScaleMatrix");
    minLoc = glGetUniformLocation(p, "minIntensity");
    maxLoc = glGetUniformLocation(p, "maxIntensity");
    rimRadiusLoc = glGetUniformLocation(p, "rimRadius");
}

void HeatMapLayer::BlurPass::lookUpLocations() {
    const GLuint p = program.getId();
    widthLoc = glGetUniformLocation(p, "width");
    heightLoc = glGetUniformLocation(p, "height");
    radiusLoc = glGetUniformLocation(p, "radius");
    samplerLoc = glGetUniformLocation(p, "sampler");
    verticalLoc = glGetUniformLocation(p, "isVertical");
    weightLoc = glGetUniformLocation(p, "weight");
    positionLoc = glGetAttribLocation(p, "texturePos");
    texCoordLoc = glGetAttribLocation(p, "aTexCoordinate");
}

void HeatMapLayer::DrawPass::lookUpLocations() {
    const GLuint p = program.getId();
    vertexIndexLoc = glGetAttribLocation(p, "aVertexIndex");
    viewLoc = glGetUniformLocation(p, "aViewMatrix");
    projectionLoc = glGetUniformLocation(p, "aProjectionMatrix");
    scaleLoc = glGetUniformLocation(p, "aScaleMatrix");
    reverseViewLoc = glGetUniformLocation(p, "reverseViewMatrix");
    reverseProjectionLoc = glGetUniformLocation(p, "reverseProjectionMatrix");
    reverseScaleLoc = glGetUniformLocation(p, "reverseScaleMatrix");
    maxHeightLoc = glGetUniformLocation(p, "maxHeight");
    opacityLoc = glGetUniformLocation(p, "opacity");
    widthLoc = glGetUniformLocation(p, "width");
    heightLoc = glGetUniformLocation(p, "height");
    calculatedLoc = glGetUniformLocation(p, "calculatedTexture");
    colorTableLoc = glGetUniformLocation(p, "colorTable");
}

bool HeatMapLayer::ensurePrograms() {
    if (programsFailed) return false;
    if (!picture.program.available()) {
        picture.program.build(heatshaders::kPictureVertex, heatshaders::kPictureFragment);
        picture.lookUpLocations();
    }
    if (!blur.program.available()) {
        blur.weightCapacity = HeatMapManager::kMaxKernelWeights;
        blur.program.build(heatshaders::kBlurVertex, heatshaders::blurFragment(blur.weightCapacity));
        if (!blur.program.available()) {
            // Not every GL holds 1000 uniform floats in a fragment shader: take what it has room for.
            GLint vectors = 0;
            glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_VECTORS, &vectors);
            blur.weightCapacity =
                std::max(8, std::min(int(vectors) - 16, HeatMapManager::kMaxKernelWeights - 1));
            orbmap::LogUtil::d("HeatMapLayer", "blur program with %d weights failed, trying %d",
                               HeatMapManager::kMaxKernelWeights, blur.weightCapacity);
            blur.program.build(heatshaders::kBlurVertex, heatshaders::blurFragment(blur.weightCapacity));
        }
        blur.lookUpLocations();
    }
    if (!surface.program.available()) {
        surface.program.build(heatshaders::kDrawVertex, heatshaders::kDrawFragment);
        surface.lookUpLocations();
    }
    if (!picture.program.available() || !blur.program.available() || !surface.program.available()) {
        // Compiling again every frame would only fail again.
        programsFailed = true;
        orbmap::LogUtil::i("HeatMapLayer", "heat programs failed to build: picture %d blur %d draw %d",
                           int(picture.program.available()), int(blur.program.available()),
                           int(surface.program.available()));
        return false;
    }
    return true;
}

bool HeatMapLayer::computeReverseMatrices(const MapStatus* status) {
    return MathUtil::invertMatrix4(status->viewMatrix, reverseView) &&
           MathUtil::invertMatrix4(status->projectionMatrix, reverseProjection);
}

bool HeatMapLayer::drawImp(const MapStatus* status) {
    if (!status) return false;
    // Script called back from here may remove this layer or move it to another phase.
    const LayerChangeObserver* observerBefore = observer;
    const int32_t levelBefore = level;
    reportLoadedIfPending();
    if (observer != observerBefore || level != levelBefore) return false;

    if (!manager || !visible || !isLevelAvailable(status->intScaleLevel)) return false;
    if (status->screenWidth <= 0 || status->screenHeight <= 0) return false;
    if (!computeReverseMatrices(status)) {
        orbmap::LogUtil::d("HeatMapLayer", "drawImp matrix without inverse, frame skipped");
        return false;
    }
    if (!ensurePrograms()) return false;

    // Everything below is put back on return. The map's framebuffer is not necessarily 0 and
    // may be another one next frame, so it is taken from the scope each time.
    GLStateScope scope(
        {GL_TEXTURE0 + kPictureUnit, GL_TEXTURE0 + kColorTableUnit, GL_TEXTURE0 + kCalculatedUnit});
    savedFramebuffer = scope.framebuffer();
    std::copy_n(scope.viewport(), 4, savedViewport);
    // The colour table comes from client memory, and the targets are allocated without data.
    scope.plainUnpack();

    manager->calculateScreenTrianglePoints(status, overlay);
    preparePictureShader(status, overlay);
    prepareTextureCalculate();
    const Gradient* gradient = manager->getGradient();
    if (gradient && gradient->colorMap) {
        bindColorTable(colorTable, GL_TEXTURE0 + kColorTableUnit, gradient->colorMap, gradient->colorMapSize,
                       gradient->colorMapSize, manager->isGradientChanged());
        manager->clearGradientChanged();
    }
    prepareDrawShader(status);
    glCheckFramebufferStatus(GL_FRAMEBUFFER);

    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    glBindVertexArray(surface.vertexArray.get());
    glBindBuffer(GL_ARRAY_BUFFER, surface.gridBuffer.get());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, surface.gridIndexBuffer.get());
    // The grid only changes with the frame size or cell size.
    if (surface.uploadedGridVersion != manager->getScreenGridVersion()) {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(overlay.screenGrid.size() * sizeof(vec2f)),
                     overlay.screenGrid.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(overlay.screenIndices.size() * sizeof(int32_t)),
                     overlay.screenIndices.data(), GL_STREAM_DRAW);
        surface.uploadedGridVersion = manager->getScreenGridVersion();
        surface.gridIndexCount = GLsizei(overlay.screenIndices.size());
    }
    enableAttribute(surface.vertexIndexLoc, 2, 8, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Under a tilt the engine shows no map above its sight line; the surface stops there too.
    const int sightTop = sightTopRow(status);
    if (sightTop > 0) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, GLsizei(status->screenWidth), GLsizei(status->screenHeight - sightTop));
    }
    glDrawElements(GL_TRIANGLES, surface.gridIndexCount, GL_UNSIGNED_INT, nullptr);

    animationMoving = isAnimating();
    if (animationMoving) notifyContentChanged();
    return true;
}

void HeatMapLayer::preparePictureShader(const MapStatus* status, HeatMapOverlay& ov) {
    picture.vertexArray.create();
    picture.meshBuffer.create();
    picture.instanceBuffer.create();
    picture.program.use();
    manager->setScreenProperty(int(status->screenWidth), int(status->screenHeight));
    MapTile tile;
    manager->getMapTile(status, tile);
    const std::vector<vec3f> mesh = manager->getOriginalHeatPoints(tile, ov, status);
    const float rim = rimRadiusOf(mesh);

    glActiveTexture(GL_TEXTURE0 + kPictureUnit);
    const int w = manager->getScreenWidth(), h = manager->getScreenHeight();
    picture.target.bind(w, h, false);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    glBindVertexArray(picture.vertexArray.get());
    glBindBuffer(GL_ARRAY_BUFFER, picture.meshBuffer.get());
    // One quad around the outline, as a strip; it changes with the zoom only.
    if (rim != picture.uploadedRimRadius) {
        const vec2f quad[4] = {{-rim, -rim}, {rim, -rim}, {-rim, rim}, {rim, rim}};
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        picture.uploadedRimRadius = rim;
    }
    enableAttribute(picture.vertexLoc, 2, 8, 0);
    glBindBuffer(GL_ARRAY_BUFFER, picture.instanceBuffer.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ov.instances.size() * sizeof(vec3f)), ov.instances.data(),
                 GL_STREAM_DRAW);
    enableAttribute(picture.offsetLoc, 3, 12, 0);
    if (picture.offsetLoc >= 0) glVertexAttribDivisor(GLuint(picture.offsetLoc), 1);

    glUniformMatrix4fv(picture.scaleLoc, 1, GL_FALSE, kIdentity);
    glUniformMatrix4fv(picture.viewLoc, 1, GL_FALSE, status->viewMatrix);
    glUniformMatrix4fv(picture.projectionLoc, 1, GL_FALSE, status->projectionMatrix);
    glUniform1f(picture.minLoc, manager->getMinIntensity());
    glUniform1f(picture.maxLoc, manager->getMaxIntensity());
    glUniform1f(picture.rimRadiusLoc, rim);

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_CULL_FACE);
    if (!ov.instances.empty() && rim > 0)
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, GLsizei(ov.instances.size()));
    if (picture.offsetLoc >= 0) glVertexAttribDivisor(GLuint(picture.offsetLoc), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
}

void HeatMapLayer::prepareTextureVertex() {
    glBindVertexArray(blur.vertexArray.create());
    if (blur.quadBuffer.get() == 0) {
        glBindBuffer(GL_ARRAY_BUFFER, blur.quadBuffer.create());
        glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
        enableAttribute(blur.positionLoc, 2, 16, 0);
        enableAttribute(blur.texCoordLoc, 2, 16, 8);
    }
}

void HeatMapLayer::prepareFrameBuffer(int width, int height) {
    for (Target& t : blur.target) t.bind(width, height, true);
}

void HeatMapLayer::prepareTextureCalculate() {
    const int w = manager->getScreenWidth(), h = manager->getScreenHeight();
    blur.program.use();
    glUniform1i(blur.radiusLoc, manager->getRadius());
    glUniform1f(blur.widthLoc, float(w));
    glUniform1f(blur.heightLoc, float(h));
    glUniform1i(blur.samplerLoc, kPictureUnit);
    prepareTextureVertex();
    glActiveTexture(GL_TEXTURE0 + kPictureUnit);
    prepareFrameBuffer(w, h);
    glViewport(0, 0, w, h);
    const GLsizei weights = GLsizei(std::min(kernel.size(), size_t(blur.weightCapacity)));
    if (weights > 0) glUniform1fv(blur.weightLoc, weights, kernel.data());
    // Each pass writes every pixel of its target, so the targets need no clearing: what was
    // blended onto a cleared target is now written without blending.
    glDisable(GL_BLEND);

    glBindFramebuffer(GL_FRAMEBUFFER, blur.target[0].framebuffer.get());
    glUniform1i(blur.verticalLoc, 0);
    glBindTexture(GL_TEXTURE_2D, picture.target.texture.get());
    glBindVertexArray(blur.vertexArray.get());
    glDrawArrays(GL_TRIANGLES, 0, 6);

    glBindFramebuffer(GL_FRAMEBUFFER, blur.target[1].framebuffer.get());
    glUniform1i(blur.verticalLoc, 1);
    glBindTexture(GL_TEXTURE_2D, blur.target[0].texture.get());
    glDrawArrays(GL_TRIANGLES, 0, 6);

    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    glBindTexture(GL_TEXTURE_2D, blur.target[1].texture.get());
}

void HeatMapLayer::prepareDrawShader(const MapStatus* status) {
    surface.vertexArray.create();
    surface.gridBuffer.create();
    surface.gridIndexBuffer.create();
    surface.program.use();
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    glUniform1i(surface.colorTableLoc, kColorTableUnit);
    glActiveTexture(GL_TEXTURE0 + kCalculatedUnit);
    glBindTexture(GL_TEXTURE_2D, blur.target[1].texture.get());
    glUniform1i(surface.calculatedLoc, kCalculatedUnit);

    float height = manager->getMaxHeight() * status->unitsPerPixel;
    if (manager->isAnimate()) height *= manager->animationProgress();
    glUniform1f(surface.maxHeightLoc, height);
    glUniform1f(surface.opacityLoc, manager->getOpacity());
    const float grid = float(manager->getGridCell());
    glUniform1f(surface.widthLoc, std::ceil(float(manager->getScreenWidth()) / grid));
    glUniform1f(surface.heightLoc, std::ceil(float(manager->getScreenHeight()) / grid));

    glDisable(GL_CULL_FACE);
    if (manager->isDraw3D())
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);

    glUniformMatrix4fv(surface.scaleLoc, 1, GL_FALSE, kIdentity);
    glUniformMatrix4fv(surface.viewLoc, 1, GL_FALSE, status->viewMatrix);
    glUniformMatrix4fv(surface.projectionLoc, 1, GL_FALSE, status->projectionMatrix);
    glUniformMatrix4fv(surface.reverseScaleLoc, 1, GL_FALSE, kIdentity);
    glUniformMatrix4fv(surface.reverseViewLoc, 1, GL_FALSE, reverseView);
    glUniformMatrix4fv(surface.reverseProjectionLoc, 1, GL_FALSE, reverseProjection);
}

}  // namespace veldkit
