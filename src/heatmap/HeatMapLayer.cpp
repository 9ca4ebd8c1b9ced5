#include "heatmap/HeatMapLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/LogUtil.h"
#include "heatmap/HeatMapShaders.h"
#include "kit/ColorTable.h"
#include "kit/GLHelpers.h"
#include "kit/GLStateScope.h"
#include "kit/MathUtil.h"

namespace veldkit {

namespace {

// Texture units of the passes: the picture (and blur source), the colour table, and the
// blurred values the surface reads.
constexpr int kPictureUnit = 1;
constexpr int kColorTableUnit = 2;
constexpr int kCalculatedUnit = 10;

// Points a picture draw takes at most.
constexpr GLsizei kPictureBatch = 1 << 14;
// Picture passes one computation may take to fit autoIntensity's scale.
constexpr int kAutoIntensityRounds = 6;
// Texels of the targets for `pixels` screen pixels.
int scaledSize(int pixels, int scale) { return (pixels + scale - 1) / scale; }

// Pixels of pan the weights' margin allows beyond the blur's reach before they are computed again.
constexpr int kPanAllowance = 128;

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
    capture.valid = false;
    updateLayer(data);
}

void HeatMapLayer::updateLayer(HeatmapData* data) {
    if (!manager || !data) return;
    manager->setRadius(data->radius);
    manager->setGrid(data->sample);
    manager->setMaxIntensity(data->maxIntensity);
    manager->setMinIntensity(data->minIntensity);
    manager->setIntensityFlag(data->intensityFlag);
    manager->setAutoIntensity(data->autoIntensity);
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
    const GLuint own[2] = {picture.vertexArray.get(), blur.vertexArray.get()};
    for (GLuint v : own)
        if (v != 0 && GLuint(bound) == v) glBindVertexArray(0);
}

void HeatMapLayer::PictureProgram::lookUpLocations() {
    const GLuint p = program.getId();
    vertexLoc = glGetAttribLocation(p, "aVertex");
    offsetLoc = glGetAttribLocation(p, "offset");
    viewLoc = glGetUniformLocation(p, "aViewMatrix");
    projectionLoc = glGetUniformLocation(p, "aProjectionMatrix");
    scaleLoc = glGetUniformLocation(p, "aScaleMatrix");
    minLoc = glGetUniformLocation(p, "minIntensity");
    maxLoc = glGetUniformLocation(p, "maxIntensity");
    rimRadiusLoc = glGetUniformLocation(p, "rimRadius");
    gainLoc = glGetUniformLocation(p, "gain");
    toClipLoc = glGetUniformLocation(p, "toClip");
    toPlaneLoc = glGetUniformLocation(p, "toPlane");
    targetSizeLoc = glGetUniformLocation(p, "targetSize");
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

bool HeatMapLayer::ensurePrograms() {
    if (programsFailed) return false;
    // The sprites only save time: without them the quads draw the same picture.
    if (!buildOnce(picture.points.program, picture.points.failed, heatshaders::kPointVertex,
                   heatshaders::kPointFragment, [&](GLuint) { picture.points.lookUpLocations(); }) &&
        !pointsFailureLogged) {
        pointsFailureLogged = true;
        orbmap::LogUtil::d("HeatMapLayer", "point picture program failed to build, discs drawn as quads");
    }
    if (!picture.points.program.available()) ensureQuadProgram();
    if (picture.points.program.available() && !(maxPointSize > 0)) {
        GLfloat range[2] = {0, 0};
        glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
        maxPointSize = range[1];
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
    const bool pictureBuilt = picture.points.program.available() || picture.quads.program.available();
    if (!pictureBuilt || !blur.program.available()) {
        // Compiling again every frame would only fail again.
        programsFailed = true;
        orbmap::LogUtil::i("HeatMapLayer", "heat programs failed to build: picture %d blur %d", int(pictureBuilt),
                           int(blur.program.available()));
        return false;
    }
    return true;
}

bool HeatMapLayer::ensureQuadProgram() {
    return buildOnce(picture.quads.program, picture.quads.failed, heatshaders::kPictureVertex,
                     heatshaders::kPictureFragment, [&](GLuint) { picture.quads.lookUpLocations(); });
}

bool HeatMapLayer::cameraInvertible(const MapStatus* status) {
    if (manager->isDraw3D())
        return MathUtil::invertMatrix4(status->viewMatrix, reverseView) &&
               MathUtil::invertMatrix4(status->projectionMatrix, reverseProjection);
    Mat3d toPlane;
    return planeToClip(status->viewMatrix, status->projectionMatrix).invert(toPlane);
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
    if (!cameraInvertible(status)) {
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

    const int W = int(status->screenWidth), H = int(status->screenHeight);
    if (manager->isDirty() || !manager->getCreationData()) capture.valid = false;
    Mat3d toTarget;
    // Under a tilt, weights taken from another centre are a perspective warp of a fresh
    // computation: good while moving, so once the camera rests they are computed for it.
    const bool settled = status->center.x == lastCenter.x && status->center.y == lastCenter.y;
    const bool warped = std::fabs(double(status->skew)) > 1e-3 &&
                        (status->center.x != capture.frameCenter.x || status->center.y != capture.frameCenter.y);
    lastCenter = status->center;
    if (!(capture.valid && !(settled && warped) && screenToTarget(status, toTarget) &&
          captureHolds(status, toTarget))) {
        computeWeights(status);
        if (!screenToTarget(status, toTarget)) return false;
    } else {
        manager->advanceAnimation();
    }
    const Gradient* gradient = manager->getGradient();
    if (gradient && gradient->colorMap) {
        // Every row of the table is the gradient: one row of it keeps the surface's lookups in a
        // thousand bytes instead of spread over the whole square.
        bindColorTable(colorTable, GL_TEXTURE0 + kColorTableUnit, gradient->colorMap, gradient->colorMapSize, 1,
                       manager->isGradientChanged());
        manager->clearGradientChanged();
    }

    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    // Under a tilt the engine shows no map above its sight line; the surface stops there too.
    const int sightTop = sightTopRow(status);
    if (sightTop > 0) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(savedViewport[0], savedViewport[1], GLsizei(W), GLsizei(H - sightTop));
    }
    HeatSurface::Frame frame;
    frame.weights = blur.target[1].texture.get();
    frame.weightsUnit = kCalculatedUnit;
    frame.colorTableUnit = kColorTableUnit;
    toTarget.toFloat(frame.toWeights);
    frame.opacity = manager->getOpacity();
    frame.gain = manager->isAutoIntensity() ? colourGain : 1.0f;
    frame.relief = manager->isDraw3D();
    frame.height = manager->getMaxHeight() * status->unitsPerPixel;
    if (manager->isAnimate()) frame.height *= manager->animationProgress();
    frame.depthTest = manager->isDraw3D();
    frame.view = status->viewMatrix;
    frame.projection = status->projectionMatrix;
    if (frame.relief) {
        frame.reverseView = reverseView;
        frame.reverseProjection = reverseProjection;
    }
    frame.screenWidth = W;
    frame.screenHeight = H;
    frame.gridCell = manager->getGrid();
    shown = false;
    if (!surface.draw(frame)) return false;
    shownToTarget = toTarget;
    shownGain = frame.gain;
    shown = true;

    animationMoving = isAnimating();
    if (animationMoving) notifyContentChanged();
    return true;
}

void HeatMapLayer::preparePictureShader(const MapStatus* status, HeatMapOverlay& ov, const MapTile& area,
                                        const float* view, const float* projection, int w, int h) {
    picture.vertexArray.create();
    picture.meshBuffer.create();
    picture.instanceBuffer.create();
    manager->setScreenProperty(int(status->screenWidth), int(status->screenHeight));
    MapTile tile = area;
    const std::vector<vec3f> mesh = manager->getOriginalHeatPoints(tile, ov, status);
    const float rim = rimRadiusOf(mesh);

    glBindVertexArray(picture.vertexArray.get());
    glBindBuffer(GL_ARRAY_BUFFER, picture.meshBuffer.get());
    // One quad around the outline, as a strip; it changes with the zoom only.
    if (rim != picture.uploadedRimRadius) {
        const vec2f quad[4] = {{-rim, -rim}, {rim, -rim}, {-rim, rim}, {rim, rim}};
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        picture.uploadedRimRadius = rim;
    }
    glBindBuffer(GL_ARRAY_BUFFER, picture.instanceBuffer.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ov.instances.size() * sizeof(vec3f)), ov.instances.data(),
                 GL_STATIC_DRAW);
    picture.instanceCount = GLsizei(ov.instances.size());
    // The buffer holds them now, until the weights are computed again.
    std::vector<vec3f>().swap(ov.instances);
    std::copy_n(view, 16, picture.view);
    std::copy_n(projection, 16, picture.projection);
    // Sprites too large for the GL under a steep camera: quads, built the first time they are needed.
    picture.usePoints =
        picture.points.program.available() && (pointsFit(w, h) || !ensureQuadProgram());
    drawPicture(w, h);
}

bool HeatMapLayer::pointsFit(int w, int h) const {
    if (!(maxPointSize > 0)) return false;
    const double pw = scaledSize(w, targetScale), ph = scaledSize(h, targetScale);
    // The slack covers the outline's shear at the corner where the plane is nearest.
    const double largest = largestSquareImage(planeToClip(picture.view, picture.projection), pw, ph,
                                              picture.uploadedRimRadius);
    return std::isfinite(largest) && largest * 1.25 + 2 <= maxPointSize;
}

void HeatMapLayer::drawPicture(int w, int h) {
    const int pw = scaledSize(w, targetScale), ph = scaledSize(h, targetScale);
    const PictureProgram& pass = picture.usePoints ? picture.points : picture.quads;
    pass.program.use();
    glActiveTexture(GL_TEXTURE0 + kPictureUnit);
    picture.target.bind(pw, ph, false);
    glViewport(0, 0, pw, ph);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindVertexArray(picture.vertexArray.get());

    glUniformMatrix4fv(pass.viewLoc, 1, GL_FALSE, picture.view);
    glUniformMatrix4fv(pass.projectionLoc, 1, GL_FALSE, picture.projection);
    glUniform1f(pass.minLoc, manager->getMinIntensity());
    glUniform1f(pass.maxLoc, manager->getMaxIntensity());
    glUniform1f(pass.gainLoc, manager->isAutoIntensity() ? float(pictureGain) : 1.0f);
    glUniform1f(pass.rimRadiusLoc, picture.uploadedRimRadius);
    if (picture.usePoints) {
        const Mat3d toClip = planeToClip(picture.view, picture.projection);
        Mat3d toPlane;
        toClip.invert(toPlane);
        float m[9];
        toClip.toFloat(m);
        glUniformMatrix3fv(pass.toClipLoc, 1, GL_FALSE, m);
        toPlane.toFloat(m);
        glUniformMatrix3fv(pass.toPlaneLoc, 1, GL_FALSE, m);
        glUniform2f(pass.targetSizeLoc, float(pw), float(ph));
    } else {
        glUniformMatrix4fv(pass.scaleLoc, 1, GL_FALSE, kIdentityMatrix4);
        glBindBuffer(GL_ARRAY_BUFFER, picture.meshBuffer.get());
        enableFloatAttribute(pass.vertexLoc, 2, 8, 0);
    }

    glEnable(GL_BLEND);
    // The engine may leave another equation behind; these passes add.
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_CULL_FACE);
    // In batches, each finished: a software rasteriser transforms and bins a whole draw before it
    // shades it, and keeps that memory at its largest, which for a million discs is far more than
    // the points themselves take. Only flushed, the batches queue up, each with bins of its own,
    // and the driver keeps more after every computation.
    glBindBuffer(GL_ARRAY_BUFFER, picture.instanceBuffer.get());
    if (pass.offsetLoc >= 0) glVertexAttribDivisor(GLuint(pass.offsetLoc), picture.usePoints ? 0 : 1);
    if (picture.usePoints) enableFloatAttribute(pass.offsetLoc, 3, 12, 0);
    for (GLsizei first = 0; picture.uploadedRimRadius > 0 && first < picture.instanceCount; first += kPictureBatch) {
        const GLsizei count = std::min(kPictureBatch, picture.instanceCount - first);
        if (picture.usePoints) {
            glDrawArrays(GL_POINTS, first, count);
        } else {
            enableFloatAttribute(pass.offsetLoc, 3, 12, size_t(first) * sizeof(vec3f));
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, count);
        }
        if (count == kPictureBatch) glFinish();
    }
    if (pass.offsetLoc >= 0) glVertexAttribDivisor(GLuint(pass.offsetLoc), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
}

// Over the screen's part of the targets, the picture is scaled until its largest sum sits just
// under the top (the 8-bit targets clamp there, which would hide how dense the densest spot is),
// and the surface scales the blurred result so that its peak takes the top colour. The scales are kept from one computation to
// the next, so each starts from the last fit and pans inside the margin keep them.
void HeatMapLayer::fitAutoIntensity(int w, int h, int margin, int viewWidth, int viewHeight) {
    for (int round = 0; round < kAutoIntensityRounds; ++round) {
        const int peak = targetPeak(picture.target, w, h, margin, margin, viewWidth, viewHeight);
        if (peak == 0) break;
        if (peak >= 240 && peak < 255) break;
        pictureGain = peak == 255 ? pictureGain / 4 : pictureGain * 250.0 / peak;
        pictureGain = std::min(std::max(pictureGain, 1e-9), 1e9);
        drawPicture(w, h);
    }
    prepareTextureCalculate(w, h);
    const int blurred = targetPeak(blur.target[1], w, h, margin, margin, viewWidth, viewHeight);
    colourGain = blurred > 0 ? 255.0f / float(blurred) : 1.0f;
}

int HeatMapLayer::targetPeak(const Target& t, int width, int height, int x, int y, int w, int h) {
    if (width <= 0 || height <= 0) return 0;
    // The texels that touch the rectangle.
    const auto lower = [](int v, int size, int texels) { return int(int64_t(v) * texels / size); };
    const auto upper = [](int v, int size, int texels) { return int((int64_t(v) * texels + size - 1) / size); };
    const int x0 = std::max(0, lower(x, width, t.width)), x1 = std::min(t.width, upper(x + w, width, t.width));
    const int y0 = std::max(0, lower(y, height, t.height)), y1 = std::min(t.height, upper(y + h, height, t.height));
    if (x1 <= x0 || y1 <= y0) return 0;
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer.get());
    std::vector<uint8_t> pixels(size_t(x1 - x0) * size_t(y1 - y0) * 4);
    {
        PlainPackScope pack;
        glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    int peak = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) peak = std::max(peak, int(pixels[i]));
    return peak;
}

void HeatMapLayer::prepareTextureVertex() {
    glBindVertexArray(blur.vertexArray.create());
    if (blur.quadBuffer.get() == 0) {
        glBindBuffer(GL_ARRAY_BUFFER, blur.quadBuffer.create());
        glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
        enableFloatAttribute(blur.positionLoc, 2, 16, 0);
        enableFloatAttribute(blur.texCoordLoc, 2, 16, 8);
    }
}

void HeatMapLayer::prepareFrameBuffer(int width, int height) {
    for (Target& t : blur.target) t.bind(width, height, true);
}

void HeatMapLayer::prepareTextureCalculate(int w, int h) {
    blur.program.use();
    glUniform1i(blur.radiusLoc, manager->getRadius());
    glUniform1f(blur.widthLoc, float(w));
    glUniform1f(blur.heightLoc, float(h));
    glUniform1i(blur.samplerLoc, kPictureUnit);
    prepareTextureVertex();
    glActiveTexture(GL_TEXTURE0 + kPictureUnit);
    const int tw = scaledSize(w, targetScale), th = scaledSize(h, targetScale);
    prepareFrameBuffer(tw, th);
    glViewport(0, 0, tw, th);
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
    // The horizontal pass's target is scratch until the next computation.
    blur.target[0].texture.reset();
    blur.target[0].width = blur.target[0].height = 0;
}

int HeatMapLayer::marginFor(int width, int height) const {
    const int n = kernel.empty() ? 0 : int(kernel.size()) - 1;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const int wanted = 4 * n + manager->getRadius() + 2 + kPanAllowance;
    const int room = std::max(0, (int(maxSize) - std::max(width, height)) / 2);
    // Beyond half the screen a margin costs more than computing again after the pan.
    return std::max(0, std::min({wanted, room, std::max(width, height) / 2}));
}

bool HeatMapLayer::screenToTarget(const MapStatus* status, Mat3d& out) const {
    Mat3d toPlane;
    if (!planeToClip(status->viewMatrix, status->projectionMatrix).invert(toPlane)) return false;
    const Mat3d shift = Mat3d::translate(status->center.x - capture.center.x, -(status->center.y - capture.center.y));
    out = capture.planeToTarget * shift * toPlane;
    return true;
}

bool HeatMapLayer::captureHolds(const MapStatus* status, const Mat3d& toTarget) const {
    const int W = int(status->screenWidth), H = int(status->screenHeight);
    if (W != capture.screenWidth || H != capture.screenHeight) return false;
    // Pans leave float noise in the view matrix's translation; anything more is another camera.
    const auto same = [](const float* a, const float* b) {
        for (int k = 0; k < 16; ++k)
            if (std::fabs(double(a[k]) - double(b[k])) > 1e-6 * (std::fabs(double(a[k])) + 1.0)) return false;
        return true;
    };
    if (!same(status->viewMatrix, capture.view) || !same(status->projectionMatrix, capture.projection)) return false;
    // The same camera shows what was computed for it, whatever the margin.
    if (status->center.x == capture.frameCenter.x && status->center.y == capture.frameCenter.y) return true;
    const MapBounds& b = status->bounds;
    if (std::min(b.minX, b.maxX) < capture.minX || std::max(b.minX, b.maxX) > capture.maxX ||
        std::min(b.minY, b.maxY) < capture.minY || std::max(b.minY, b.maxY) > capture.maxY)
        return false;
    const double tw = W + 2.0 * capture.margin, th = H + 2.0 * capture.margin;
    const double bu = capture.band / tw, bv = capture.band / th;
    const double top = 1.0 - 2.0 * sightTopRow(status) / double(H);
    for (const double nx : {-1.0, 1.0})
        for (const double ny : {-1.0, top}) {
            double p[3];
            toTarget.apply(nx, ny, p);
            if (!(p[2] > 0)) return false;
            const double u = p[0] / p[2], v = p[1] / p[2];
            if (!(u >= bu && u <= 1 - bu && v >= bv && v <= 1 - bv)) return false;
        }
    return true;
}

int HeatMapLayer::targetScaleFor(int radius) {
    // The rim lies radius / 2 pixels from the centre. Texels of at most half that keep a disc's
    // sum within 2 % of its area wherever it falls among them; a coarser picture than 4 pixels
    // would show through the blur, whose taps are 4 pixels apart.
    const double rim = 0.5 * std::max(radius, 0);
    return rim >= 8 ? 4 : rim >= 4 ? 2 : 1;
}

void HeatMapLayer::computeWeights(const MapStatus* status) {
    const int W = int(status->screenWidth), H = int(status->screenHeight);
    targetScale = targetScaleFor(manager->getRadius());
    const int m = marginFor(W, H);
    const int tw = W + 2 * m, th = H + 2 * m;
    const double sx = double(W) / tw, sy = double(H) / th;
    // The targets see the screen's camera with m more pixels on every side.
    float projection[16];
    std::copy_n(status->projectionMatrix, 16, projection);
    for (int c = 0; c < 4; ++c) {
        projection[c * 4 + 0] = float(projection[c * 4 + 0] * sx);
        projection[c * 4 + 1] = float(projection[c * 4 + 1] * sy);
    }
    const Mat3d planeToClipNow = planeToClip(status->viewMatrix, status->projectionMatrix);

    // The world area the targets show: the view grown by the margin's share of it, and each
    // target corner in front of the camera.
    const MapBounds& b = status->bounds;
    const double growX = std::fabs(b.maxX - b.minX) * m / W, growY = std::fabs(b.maxY - b.minY) * m / H;
    double minX = std::min(b.minX, b.maxX) - growX, maxX = std::max(b.minX, b.maxX) + growX;
    double minY = std::min(b.minY, b.maxY) - growY, maxY = std::max(b.minY, b.maxY) + growY;
    Mat3d toPlane;
    const bool invertible = planeToClipNow.invert(toPlane);
    if (invertible)
        for (const double nx : {-1.0 / sx, 1.0 / sx})
            for (const double ny : {-1.0 / sy, 1.0 / sy}) {
                double p[3];
                toPlane.apply(nx, ny, p);
                if (!(p[2] > 0)) continue;
                const double x = status->center.x + p[0] / p[2], y = status->center.y - p[1] / p[2];
                if (!std::isfinite(x) || !std::isfinite(y)) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }

    // The targets' camera sits on a lattice of whole texels fixed to the world, so weights
    // computed before or after a pan are the same texels moved by whole texels, and a panned
    // frame samples them at the place a fresh frame would.
    vec2 anchor = status->center;
    float view[16];
    std::copy_n(status->viewMatrix, 16, view);
    // Flat, the lattice comes from the frame's scale and rotation alone, so two forms of the
    // same camera (the engine's matrices or a caller's) pick the same point. Tilted, from the
    // pixel steps at the screen centre, which is what the targets' texels follow there.
    double ax = 0, ay = 0, bx = 0, by = 0;
    const double upp = double(status->unitsPerPixel);
    if (std::fabs(double(status->skew)) <= 1e-3 && upp > 0 && std::isfinite(upp)) {
        const double turn = double(status->rotate) * 3.14159265358979323846 / 180.0;
        ax = upp * std::cos(turn);
        ay = upp * std::sin(turn);
        bx = -ay;
        by = ax;
    } else if (invertible) {
        double o[3], px[3], py[3];
        toPlane.apply(0, 0, o);
        toPlane.apply(2.0 / W, 0, px);
        toPlane.apply(0, 2.0 / H, py);
        if (o[2] > 0 && px[2] > 0 && py[2] > 0) {
            // One pixel right and one up at the screen centre, in world units (y south).
            ax = px[0] / px[2] - o[0] / o[2];
            ay = -(px[1] / px[2] - o[1] / o[2]);
            bx = py[0] / py[2] - o[0] / o[2];
            by = -(py[1] / py[2] - o[1] / o[2]);
        }
    }
    // Steps of one texel, so that the texels of two computations coincide on the map.
    const double texelX = double(tw) / scaledSize(tw, targetScale), texelY = double(th) / scaledSize(th, targetScale);
    ax *= texelX;
    ay *= texelX;
    bx *= texelY;
    by *= texelY;
    const double det = ax * by - ay * bx;
    if (std::isfinite(det) && det != 0) {
        const double alpha = std::round((status->center.x * by - status->center.y * bx) / det);
        const double beta = std::round((ax * status->center.y - ay * status->center.x) / det);
        anchor = vec2{alpha * ax + beta * bx, alpha * ay + beta * by};
        // Points given relative to the frame's centre, seen from the anchor.
        const double dx = status->center.x - anchor.x, dy = -(status->center.y - anchor.y);
        for (int r = 0; r < 4; ++r)
            view[12 + r] = float(double(status->viewMatrix[r]) * dx + double(status->viewMatrix[4 + r]) * dy +
                                 double(status->viewMatrix[12 + r]));
    }
    MapTile tile;
    manager->getMapTile(status, tile);
    tile.x = minX;
    tile.y = minY;
    tile.width = maxX - minX;
    tile.height = maxY - minY;

    preparePictureShader(status, overlay, tile, view, projection, tw, th);
    prepareTextureCalculate(tw, th);
    ++weightComputations;
    if (manager->isAutoIntensity()) fitAutoIntensity(tw, th, m, W, H);
    else colourGain = 1;
    // Until the next computation only the blurred weights are read: the points' copy in the
    // buffer and the picture go.
    glBindBuffer(GL_ARRAY_BUFFER, picture.instanceBuffer.get());
    glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
    picture.instanceCount = 0;
    if (!keepPicture) {
        picture.target.texture.reset();
        picture.target.width = picture.target.height = 0;
    }

    capture.valid = true;
    std::copy_n(status->viewMatrix, 16, capture.view);
    std::copy_n(status->projectionMatrix, 16, capture.projection);
    capture.center = anchor;
    capture.frameCenter = status->center;
    capture.screenWidth = W;
    capture.screenHeight = H;
    capture.margin = m;
    capture.band = 4 * (kernel.empty() ? 0 : int(kernel.size()) - 1) + manager->getRadius() + 2;
    capture.minX = minX;
    capture.maxX = maxX;
    capture.minY = minY;
    capture.maxY = maxY;
    capture.planeToTarget = Mat3d::translate(0.5, 0.5) * Mat3d::scale(0.5 * sx, 0.5 * sy) * planeToClipNow;
}

}  // namespace veldkit
