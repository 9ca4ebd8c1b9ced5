#include "heatmap/HeatMapLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/LogUtil.h"
#include "heatmap/HeatMapShaders.h"
#include "kit/ColorTable.h"
#include "kit/MathUtil.h"

namespace veldkit {

namespace {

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

void allocateTarget(GLuint texture, int width, int height, bool wrapR) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (wrapR) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

template <size_t N>
void deleteBuffers(GLuint (&names)[N]) {
    for (GLuint& n : names) {
        if (n != 0) glDeleteBuffers(1, &n);
        n = 0;
    }
}

}  // namespace

HeatMapLayer::HeatMapLayer() : Layer(8) { id = IDGenerator::generateID(); }

HeatMapLayer::~HeatMapLayer() {
    delete manager;
    manager = nullptr;
    GLuint vaos[3] = {pictureVao, quadVao, drawVao};
    for (GLuint v : vaos)
        if (v != 0) glDeleteVertexArrays(1, &v);
    GLuint buffers[6] = {meshBuffer, discIndexBuffer, instanceBuffer,
                         quadBuffer, gridBuffer,      gridIndexBuffer};
    deleteBuffers(buffers);
    GLuint textures[4] = {pictureTexture, blurTexture[0], blurTexture[1], colorTable};
    for (GLuint t : textures)
        if (t != 0) glDeleteTextures(1, &t);
    GLuint framebuffers[3] = {pictureFramebuffer, blurFramebuffer[0], blurFramebuffer[1]};
    for (GLuint f : framebuffers)
        if (f != 0) glDeleteFramebuffers(1, &f);
}

void HeatMapLayer::prepareLayer(HeatmapData* data) {
    delete manager;
    manager = new HeatMapManager();
    uploadedGridVersion = 0;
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
    std::vector<WeightedHeatNode*> nodes;
    nodes.reserve(data->nodes.size());
    for (const HeatmapCell* cell : data->nodes)
        if (cell) nodes.push_back(new WeightedHeatNode(*cell));
    manager->setData(nodes);
    setVisible(data->visible);
    setVisibleLevelRange(data->minZoom, data->maxZoom);
    setLevel(data->level);
    setZIndex(data->zIndex);
    pendingLoadNotice = true;
}

bool HeatMapLayer::isAnimating() { return manager ? manager->isAnimating() : false; }

void HeatMapLayer::afterDraw(const MapStatus*) { glBindVertexArray(0); }

bool HeatMapLayer::ensurePrograms() {
    if (programsFailed) return false;
    if (!pictureProgram.available()) {
        pictureProgram.build(heatshaders::kPictureVertex, heatshaders::kPictureFragment);
        const GLuint p = pictureProgram.getId();
        picVertexLoc = glGetAttribLocation(p, "aVertex");
        picIndexLoc = glGetAttribLocation(p, "index");
        picOffsetLoc = glGetAttribLocation(p, "offset");
        picViewLoc = glGetUniformLocation(p, "aViewMatrix");
        picProjectionLoc = glGetUniformLocation(p, "aProjectionMatrix");
        picScaleLoc = glGetUniformLocation(p, "aScaleMatrix");
        picMinLoc = glGetUniformLocation(p, "minIntensity");
        picMaxLoc = glGetUniformLocation(p, "maxIntensity");
    }
    if (!blurProgram.available()) {
        blurWeightCapacity = HeatMapManager::kMaxKernelWeights;
        blurProgram.build(heatshaders::kBlurVertex, heatshaders::blurFragment(blurWeightCapacity));
        if (!blurProgram.available()) {
            // Not every GL holds 1000 uniform floats in a fragment shader: take what it has room for.
            GLint vectors = 0;
            glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_VECTORS, &vectors);
            blurWeightCapacity =
                std::max(8, std::min(int(vectors) - 16, HeatMapManager::kMaxKernelWeights - 1));
            orbmap::LogUtil::d("HeatMapLayer", "blur program with %d weights failed, trying %d",
                               HeatMapManager::kMaxKernelWeights, blurWeightCapacity);
            blurProgram.build(heatshaders::kBlurVertex, heatshaders::blurFragment(blurWeightCapacity));
        }
        const GLuint p = blurProgram.getId();
        blurWidthLoc = glGetUniformLocation(p, "width");
        blurHeightLoc = glGetUniformLocation(p, "height");
        blurRadiusLoc = glGetUniformLocation(p, "radius");
        blurSamplerLoc = glGetUniformLocation(p, "sampler");
        blurVerticalLoc = glGetUniformLocation(p, "isVertical");
        blurWeightLoc = glGetUniformLocation(p, "weight");
        blurPositionLoc = glGetAttribLocation(p, "texturePos");
        blurTexCoordLoc = glGetAttribLocation(p, "aTexCoordinate");
    }
    if (!drawProgram.available()) {
        drawProgram.build(heatshaders::kDrawVertex, heatshaders::kDrawFragment);
        const GLuint p = drawProgram.getId();
        drawVertexIndexLoc = glGetAttribLocation(p, "aVertexIndex");
        drawViewLoc = glGetUniformLocation(p, "aViewMatrix");
        drawProjectionLoc = glGetUniformLocation(p, "aProjectionMatrix");
        drawScaleLoc = glGetUniformLocation(p, "aScaleMatrix");
        drawReverseViewLoc = glGetUniformLocation(p, "reverseViewMatrix");
        drawReverseProjectionLoc = glGetUniformLocation(p, "reverseProjectionMatrix");
        drawReverseScaleLoc = glGetUniformLocation(p, "reverseScaleMatrix");
        drawMaxHeightLoc = glGetUniformLocation(p, "maxHeight");
        drawOpacityLoc = glGetUniformLocation(p, "opacity");
        drawWidthLoc = glGetUniformLocation(p, "width");
        drawHeightLoc = glGetUniformLocation(p, "height");
        drawCalculatedLoc = glGetUniformLocation(p, "calculatedTexture");
        drawColorTableLoc = glGetUniformLocation(p, "colorTable");
    }
    if (!pictureProgram.available() || !blurProgram.available() || !drawProgram.available()) {
        // Compiling again every frame would only fail again.
        programsFailed = true;
        orbmap::LogUtil::i("HeatMapLayer", "heat programs failed to build: picture %d blur %d draw %d",
                           int(pictureProgram.available()), int(blurProgram.available()),
                           int(drawProgram.available()));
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

    // The map's framebuffer is not necessarily 0 and may be another one next frame.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    const GLboolean depthWasOn = glIsEnabled(GL_DEPTH_TEST);

    manager->calculateScreenTrianglePoints(status, overlay);
    preparePictureShader(status, overlay);
    prepareTextureCalculate();
    const Gradient* gradient = manager->getGradient();
    if (gradient && gradient->colorMap) {
        bindColorTable(colorTable, GL_TEXTURE2, gradient->colorMap, gradient->colorMapSize,
                       gradient->colorMapSize, manager->isGradientChanged());
        manager->clearGradientChanged();
    }
    prepareDrawShader(status);
    glCheckFramebufferStatus(GL_FRAMEBUFFER);

    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    glBindVertexArray(drawVao);
    glBindBuffer(GL_ARRAY_BUFFER, gridBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gridIndexBuffer);
    // The grid only changes with the frame size or cell size.
    if (uploadedGridVersion != manager->getScreenGridVersion()) {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(overlay.screenGrid.size() * sizeof(vec2f)),
                     overlay.screenGrid.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(overlay.screenIndices.size() * sizeof(int32_t)),
                     overlay.screenIndices.data(), GL_STREAM_DRAW);
        uploadedGridVersion = manager->getScreenGridVersion();
        gridIndexCount = GLsizei(overlay.screenIndices.size());
    }
    enableAttribute(drawVertexIndexLoc, 2, 8, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Under a tilt the engine shows no map above its sight line; the surface stops there too.
    const int sightTop = sightTopRow(status);
    if (sightTop > 0) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, GLsizei(status->screenWidth), GLsizei(status->screenHeight - sightTop));
    }
    glDrawElements(GL_TRIANGLES, gridIndexCount, GL_UNSIGNED_INT, nullptr);
    if (sightTop > 0) glDisable(GL_SCISSOR_TEST);

    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The relief's depth must not hide basemap content drawn flat after it.
    if (!depthWasOn) glDisable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE0);
    releaseBlurTextures();

    if (isAnimating()) notifyContentChanged();
    return true;
}

void HeatMapLayer::releaseBlurTextures() {
    for (GLuint& t : blurTexture) {
        if (t != 0) glDeleteTextures(1, &t);
        t = 0;
    }
}

void HeatMapLayer::preparePictureShader(const MapStatus* status, HeatMapOverlay& ov) {
    if (pictureVao == 0) {
        glGenVertexArrays(1, &pictureVao);
        glGenBuffers(1, &meshBuffer);
        glGenBuffers(1, &discIndexBuffer);
        glGenBuffers(1, &instanceBuffer);
    }
    pictureProgram.use();
    manager->setScreenProperty(int(status->screenWidth), int(status->screenHeight));
    MapTile tile;
    manager->getMapTile(status, tile);
    const std::vector<vec3f> mesh = manager->getOriginalHeatPoints(tile, ov, status);

    if (pictureFramebuffer == 0) glGenFramebuffers(1, &pictureFramebuffer);
    glActiveTexture(GL_TEXTURE1);
    if (pictureTexture == 0) glGenTextures(1, &pictureTexture);
    glBindFramebuffer(GL_FRAMEBUFFER, pictureFramebuffer);
    const int w = manager->getScreenWidth(), h = manager->getScreenHeight();
    glViewport(0, 0, w, h);
    allocateTarget(pictureTexture, w, h, false);

    glBindVertexArray(pictureVao);
    glBindBuffer(GL_ARRAY_BUFFER, meshBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.size() * sizeof(vec3f)), mesh.data(), GL_STATIC_DRAW);
    enableAttribute(picVertexLoc, 2, 12, 0);
    enableAttribute(picIndexLoc, 1, 12, 8);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, discIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ov.discIndices.size() * sizeof(int32_t)),
                 ov.discIndices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ov.instances.size() * sizeof(vec3f)), ov.instances.data(),
                 GL_STATIC_DRAW);
    enableAttribute(picOffsetLoc, 3, 12, 0);
    if (picOffsetLoc >= 0) glVertexAttribDivisor(GLuint(picOffsetLoc), 1);
    glBindVertexArray(0);

    glUniformMatrix4fv(picScaleLoc, 1, GL_FALSE, kIdentity);
    glUniformMatrix4fv(picViewLoc, 1, GL_FALSE, status->viewMatrix);
    glUniformMatrix4fv(picProjectionLoc, 1, GL_FALSE, status->projectionMatrix);
    glUniform1f(picMinLoc, manager->getMinIntensity());
    glUniform1f(picMaxLoc, manager->getMaxIntensity());

    glBindVertexArray(pictureVao);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_CULL_FACE);
    if (!ov.instances.empty())
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(ov.discIndices.size()), GL_UNSIGNED_INT, nullptr,
                                GLsizei(ov.instances.size()));
    if (picOffsetLoc >= 0) glVertexAttribDivisor(GLuint(picOffsetLoc), 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
}

void HeatMapLayer::prepareTextureVertex() {
    if (quadVao == 0) {
        glGenVertexArrays(1, &quadVao);
        glGenBuffers(1, &quadBuffer);
    }
    glBindVertexArray(quadVao);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    enableAttribute(blurPositionLoc, 2, 16, 0);
    enableAttribute(blurTexCoordLoc, 2, 16, 8);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void HeatMapLayer::prepareFrameBuffer(int width, int height) {
    for (int k = 0; k < 2; ++k) {
        if (blurFramebuffer[k] == 0) glGenFramebuffers(1, &blurFramebuffer[k]);
        if (blurTexture[k] == 0) glGenTextures(1, &blurTexture[k]);
    }
    for (int k = 0; k < 2; ++k) {
        glBindFramebuffer(GL_FRAMEBUFFER, blurFramebuffer[k]);
        glViewport(0, 0, width, height);
        allocateTarget(blurTexture[k], width, height, true);
    }
}

void HeatMapLayer::prepareTextureCalculate() {
    const int w = manager->getScreenWidth(), h = manager->getScreenHeight();
    blurProgram.use();
    glUniform1i(blurRadiusLoc, manager->getRadius());
    glUniform1f(blurWidthLoc, float(w));
    glUniform1f(blurHeightLoc, float(h));
    glUniform1i(blurSamplerLoc, 1);
    prepareTextureVertex();
    glActiveTexture(GL_TEXTURE1);
    prepareFrameBuffer(w, h);
    const GLsizei weights = GLsizei(std::min(kernel.size(), size_t(blurWeightCapacity)));
    if (weights > 0) glUniform1fv(blurWeightLoc, weights, kernel.data());

    glBindFramebuffer(GL_FRAMEBUFFER, blurFramebuffer[0]);
    glUniform1i(blurVerticalLoc, 0);
    glBindTexture(GL_TEXTURE_2D, pictureTexture);
    glBindVertexArray(quadVao);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDeleteTextures(1, &pictureTexture);
    pictureTexture = 0;

    glBindFramebuffer(GL_FRAMEBUFFER, blurFramebuffer[1]);
    glUniform1i(blurVerticalLoc, 1);
    glBindTexture(GL_TEXTURE_2D, blurTexture[0]);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);

    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    glBindTexture(GL_TEXTURE_2D, blurTexture[1]);
}

void HeatMapLayer::prepareDrawShader(const MapStatus* status) {
    if (drawVao == 0) {
        glGenVertexArrays(1, &drawVao);
        glGenBuffers(1, &gridBuffer);
        glGenBuffers(1, &gridIndexBuffer);
    }
    drawProgram.use();
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    glUniform1i(drawColorTableLoc, 2);
    glActiveTexture(GL_TEXTURE10);
    glBindTexture(GL_TEXTURE_2D, blurTexture[1]);
    glUniform1i(drawCalculatedLoc, 10);

    float height = manager->getMaxHeight() * status->unitsPerPixel;
    if (manager->isAnimate()) height *= manager->animationProgress();
    glUniform1f(drawMaxHeightLoc, height);
    glUniform1f(drawOpacityLoc, manager->getOpacity());
    const float grid = float(manager->getGridCell());
    glUniform1f(drawWidthLoc, std::ceil(float(manager->getScreenWidth()) / grid));
    glUniform1f(drawHeightLoc, std::ceil(float(manager->getScreenHeight()) / grid));

    glDisable(GL_CULL_FACE);
    if (manager->isDraw3D())
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);

    glUniformMatrix4fv(drawScaleLoc, 1, GL_FALSE, kIdentity);
    glUniformMatrix4fv(drawViewLoc, 1, GL_FALSE, status->viewMatrix);
    glUniformMatrix4fv(drawProjectionLoc, 1, GL_FALSE, status->projectionMatrix);
    glUniformMatrix4fv(drawReverseScaleLoc, 1, GL_FALSE, kIdentity);
    glUniformMatrix4fv(drawReverseViewLoc, 1, GL_FALSE, reverseView);
    glUniformMatrix4fv(drawReverseProjectionLoc, 1, GL_FALSE, reverseProjection);
}

}  // namespace veldkit
