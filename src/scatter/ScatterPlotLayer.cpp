#include "scatter/ScatterPlotLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/LogUtil.h"
#include "kit/ColorTable.h"
#include "kit/GLHelpers.h"
#include "kit/GLStateScope.h"
#include "kit/MathUtil.h"
#include "scatter/ScatterShaders.h"

namespace veldkit {

namespace {

constexpr const char* kTag = "ScatterPlotLayer";
constexpr int kIntensityUnit = 1;
constexpr int kColorTableUnit = 2;  // also the bitmap array's
static_assert(ScatterPlotManager::kMaxBitmaps == scattershaders::kBitmapLayers, "one slot a kept image");
constexpr int kScreenIntensityUnit = 10;

}  // namespace

bool ScatterPlotLayer::MarkPass::ensure(const char* tag, const std::string& vertex,
                                        const std::string& fragment) {
    if (program.available()) return true;
    if (failed) return false;
    program.build(vertex, fragment);
    if (!program.available()) {
        // Compiling again every frame would only fail again.
        failed = true;
        orbmap::LogUtil::i(kTag, "%s program failed to build", tag);
        return false;
    }
    const GLuint p = program.getId();
    offsetLoc = glGetAttribLocation(p, "offset");
    viewLoc = glGetUniformLocation(p, "aViewMatrix");
    projectionLoc = glGetUniformLocation(p, "aProjectionMatrix");
    scaleLoc = glGetUniformLocation(p, "aScaleMatrix");
    opacityLoc = glGetUniformLocation(p, "opacity");
    draw3DLoc = glGetUniformLocation(p, "isDraw3D");
    widthLoc = glGetUniformLocation(p, "width");
    heightLoc = glGetUniformLocation(p, "height");
    trigLoc = glGetUniformLocation(p, "aTrigonometricOffset");
    return true;
}

ScatterPlotLayer::ScatterPlotLayer() : Layer(12) { id = IDGenerator::generateID(); }

ScatterPlotLayer::~ScatterPlotLayer() {
    delete manager;
    manager = nullptr;
}

void ScatterPlotLayer::prepareLayer(ScatterPlotData* data) {
    delete manager;
    manager = new ScatterPlotManager();
    bitmap.uploadedVersion = 0;
    overlay = ScatterPlotOverlay();
    updateLayer(data);
}

void ScatterPlotLayer::updateLayer(ScatterPlotData* data) {
    if (!manager || !data) return;
    manager->setType(data->type);
    switch (data->type) {
        case kScatterPlotType_Dot:
            manager->setSegmentCount(20);
            manager->setRadius(data->radius);
            manager->setColors(data->colors);
            manager->calculateOffsetArray(20, manager->getOffsets());
            manager->setAnimate(data->animate);
            break;
        case kScatterPlotType_Bitmap:
            manager->setBitmapContext(data->bitmaps, data->bitmapWidth, data->bitmapHeight);
            break;
        case kScatterPlotType_Circle:
            manager->setSegmentCount(20);
            setColorRange(data->colorRanges, size_t(std::max(data->colorRangeCount, 0)),
                          data->colorRangeColors, size_t(std::max(data->colorRangeColorCount, 0)));
            manager->calculateOffsetArray(20, manager->getOffsets());
            manager->setAnimate(data->animate);
            manager->setMinRadius(data->minRadius);
            manager->setMaxRadius(data->maxRadius);
            manager->setMinIntensity(data->minIntensity);
            manager->setMaxIntensity(data->maxIntensity);
            manager->setIntensityFlag(data->intensityFlag);
            manager->setStrokeWidth(data->strokeWidth);
            manager->setStrokeColor(data->strokeColor);
            break;
        case kScatterPlotType_Heat:
            manager->setSegmentCount(4);
            manager->setGrid(2);
            manager->setRadius(data->radius);
            manager->setIntensityFlag(data->intensityFlag);
            manager->setMinIntensity(data->minIntensity);
            manager->setMaxIntensity(data->maxIntensity);
            // No gradient in the record: the heat map's default one.
            manager->setGradient(data->gradient ? data->gradient->clone() : nullptr);
            manager->calculateOffsetArray(4, manager->getOffsets());
            break;
        default:
            orbmap::LogUtil::d(kTag, "updateLayer style %d is none of the four, nothing is drawn",
                               int(data->type));
            break;
    }
    manager->setDraw3D(data->draw3D);
    manager->setOpacity(data->opacity);
    std::vector<ScatterPlotNode*> nodes;
    nodes.reserve(data->nodes.size());
    for (const ScatterPlotCell* cell : data->nodes)
        if (cell) nodes.push_back(new ScatterPlotNode(*cell));
    manager->setData(nodes);
    setVisible(data->visible);
    setVisibleLevelRange(data->minZoom, data->maxZoom);
    setLevel(data->level);
    setZIndex(data->zIndex);
    pendingLoadNotice = true;
}

void ScatterPlotLayer::setColorRange(const double* boundaries, size_t boundaryCount, const int* colours,
                                     size_t colourCount) {
    if (!manager) return;
    std::vector<double> b;
    std::vector<int> c;
    if (boundaries) b.assign(boundaries, boundaries + boundaryCount);
    if (colours) c.assign(colours, colours + colourCount);
    manager->setColorRange(b, c);
}

void ScatterPlotLayer::bindColorTable(const unsigned char* pixels, int size, bool changed) {
    veldkit::bindColorTable(colorTable, GL_TEXTURE0 + kColorTableUnit, pixels, size, size, changed);
}

void ScatterPlotLayer::bindIntervalColorTable(const unsigned char* pixels, int size, bool changed) {
    veldkit::bindColorTable(colorTable, GL_TEXTURE0 + kColorTableUnit, pixels, size, 1, changed);
}

// The draw's state scope has already put back the vertex array it found; this only makes
// sure none of the layer's own arrays is left current, where later calls could change it.
void ScatterPlotLayer::afterDraw(const MapStatus*) {
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    const GLuint own[4] = {dot.vertexArray.get(), bitmap.vertexArray.get(), circle.vertexArray.get(),
                           heat.vertexArray.get()};
    for (GLuint v : own)
        if (v != 0 && GLuint(bound) == v) glBindVertexArray(0);
}

float ScatterPlotLayer::layerOpacity(float scale) const {
    // Above 1 is opaque, below 0 (the pulse's last frames) or NaN is nothing.
    const float o = manager->getOpacity(scale);
    return o > 0.0f ? std::min(o, 1.0f) : 0.0f;
}

bool ScatterPlotLayer::drawImp(const MapStatus* status) {
    if (!status) return false;
    // Script called back from here may remove this layer or move it to another phase.
    const LayerChangeObserver* observerBefore = observer;
    const int32_t levelBefore = level;
    reportLoadedIfPending();
    if (observer != observerBefore || level != levelBefore) return false;

    if (!manager || !visible || !isLevelAvailable(status->intScaleLevel)) return false;
    if (status->screenWidth <= 0 || status->screenHeight <= 0) return false;
    const ScatterPlotType type = manager->getType();
    if (type == kScatterPlotType_Bitmap && !manager->hasBitmaps()) return false;

    GLStateScope scope(
        {GL_TEXTURE0 + kIntensityUnit, GL_TEXTURE0 + kColorTableUnit, GL_TEXTURE0 + kScreenIntensityUnit});
    // Bitmaps, colour tables and the intensity target are all read from client memory.
    scope.plainUnpack();
    bool drawn = false;
    switch (type) {
        case kScatterPlotType_Dot:
            drawn = drawDotPlotShader(status, overlay);
            if (drawn && manager->isAnimate()) notifyContentChanged();
            break;
        case kScatterPlotType_Bitmap:
            drawn = drawBitmapShader(status, overlay);
            break;
        case kScatterPlotType_Circle:
            drawn = drawCircleDotShader(status, overlay);
            if (drawn && manager->isAnimate()) notifyContentChanged();
            break;
        case kScatterPlotType_Heat:
            // Both inverses are needed by the screen pass; without them the frame is skipped.
            if (!MathUtil::invertMatrix4(status->viewMatrix, reverseView) ||
                !MathUtil::invertMatrix4(status->projectionMatrix, reverseProjection)) {
                orbmap::LogUtil::d(kTag, "drawImp matrix without inverse, heat frame skipped");
                return false;
            }
            drawn = drawScatterHeatShader(status, overlay, scope) &&
                    drawScatterHeatScreenShader(status, overlay, scope);
            break;
        default:
            break;
    }
    return drawn;
}

ScatterPlotMapTile ScatterPlotLayer::beginMarks(MarkPass& pass, const MapStatus* status) {
    pass.vertexArray.create();
    pass.meshBuffer.create();
    pass.indexBuffer.create();
    pass.instanceBuffer.create();
    pass.program.use();
    manager->setScreenProperty(int(status->screenWidth), int(status->screenHeight));
    ScatterPlotMapTile tile;
    manager->getMapTile(status, tile);
    return tile;
}

template <typename Vertex>
void ScatterPlotLayer::uploadMarks(MarkPass& pass, const MapStatus* status, const std::vector<Vertex>& mesh,
                                   std::initializer_list<MeshAttribute> layout) {
    glBindVertexArray(pass.vertexArray.get());
    glBindBuffer(GL_ARRAY_BUFFER, pass.meshBuffer.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.size() * sizeof(Vertex)), mesh.data(), GL_STATIC_DRAW);
    for (const MeshAttribute& a : layout)
        enableFloatAttribute(a.location, a.components, GLsizei(sizeof(Vertex)), a.offset);
    glUniformMatrix4fv(pass.viewLoc, 1, GL_FALSE, status->viewMatrix);
    glUniformMatrix4fv(pass.projectionLoc, 1, GL_FALSE, status->projectionMatrix);
}

void ScatterPlotLayer::setOffsets(MarkPass& pass) {
    // As many entries of 3 floats as the offsets hold, at most the shaders' 21.
    const std::vector<float>& offsets = manager->getOffsets();
    const GLsizei entries = GLsizei(std::min<size_t>(offsets.size() / 3, scattershaders::kOffsetEntries));
    if (entries > 0) glUniform3fv(pass.trigLoc, entries, offsets.data());
}

void ScatterPlotLayer::endMarks(MarkPass& pass, const ScatterPlotOverlay& ov) {
    // The mesh attributes are set by the caller while the mesh buffer is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pass.indexBuffer.get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ov.indices.size() * sizeof(int32_t)), ov.indices.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, pass.instanceBuffer.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ov.instances.size() * sizeof(vec4f)), ov.instances.data(),
                 GL_STATIC_DRAW);
    enableFloatAttribute(pass.offsetLoc, 4, 16, 0);
    if (pass.offsetLoc >= 0) glVertexAttribDivisor(GLuint(pass.offsetLoc), 1);

    glUniformMatrix4fv(pass.scaleLoc, 1, GL_FALSE, kIdentityMatrix4);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    if (!ov.instances.empty() && !ov.indices.empty())
        glDrawElementsInstanced(GL_TRIANGLES, GLsizei(ov.indices.size()), GL_UNSIGNED_INT, nullptr,
                                GLsizei(ov.instances.size()));
}

void ScatterPlotLayer::setDepthFor3D(MarkPass& pass) {
    const bool raised = manager->isDraw3D();
    glUniform1f(pass.draw3DLoc, raised ? 1.0f : 0.0f);
    if (raised) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

bool ScatterPlotLayer::ensureDotPass() {
    if (dot.program.available()) return true;
    if (!dot.ensure("dot", scattershaders::kDotVertex, scattershaders::kColorFragment)) return false;
    const GLuint p = dot.program.getId();
    dot.indexLoc = glGetAttribLocation(p, "index");
    dot.screenCenterLoc = glGetUniformLocation(p, "screenCenter");
    dot.colorLoc = glGetUniformLocation(p, "color");
    dot.animateRadiusLoc = glGetUniformLocation(p, "animateRadius");
    dot.radiusLoc = glGetUniformLocation(p, "radius");
    return true;
}

bool ScatterPlotLayer::drawDotPlotShader(const MapStatus* status, ScatterPlotOverlay& ov) {
    if (!ensureDotPass()) return false;
    ScatterPlotMapTile tile = beginMarks(dot, status);
    uploadMarks(dot, status, manager->getOriginalScatterPoints(tile, ov, manager->getSegmentCount(), status),
                {{dot.indexLoc, 1, 0}});

    const float s = manager->stepPulse(pulseFrame);
    setOffsets(dot);
    glUniform2f(dot.screenCenterLoc, float(status->center.x), float(status->center.y));
    // All 32 entries, so that a type without a colour of its own draws transparent.
    float colours[scattershaders::kColorEntries * 4] = {};
    const std::vector<RGBColor>& given = manager->getColors();
    for (size_t i = 0; i < given.size() && i < size_t(scattershaders::kColorEntries); ++i) {
        colours[i * 4 + 0] = given[i].r;
        colours[i * 4 + 1] = given[i].g;
        colours[i * 4 + 2] = given[i].b;
        colours[i * 4 + 3] = given[i].a;
    }
    glUniform4fv(dot.colorLoc, scattershaders::kColorEntries, colours);
    glUniform1f(dot.opacityLoc, layerOpacity(1.0f - s / 6.0f));
    const float upp = status->unitsPerPixel;
    const float animated = float(manager->getRadius(s)), plain = float(manager->getRadius(1.0f));
    glUniform1f(dot.animateRadiusLoc, animated * upp);
    glUniform1f(dot.radiusLoc, plain * upp);
    glUniform1f(dot.widthLoc, 2.0f * animated / float(manager->getScreenWidth()));
    glUniform1f(dot.heightLoc, 2.0f * animated / float(manager->getScreenHeight()));
    setDepthFor3D(dot);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    endMarks(dot, ov);
    return true;
}

bool ScatterPlotLayer::ensureBitmapPass() {
    if (bitmap.program.available()) return true;
    if (!bitmap.ensure("bitmap", scattershaders::kBitmapVertex, scattershaders::kBitmapFragment))
        return false;
    const GLuint p = bitmap.program.getId();
    bitmap.indexLoc = glGetAttribLocation(p, "index");
    bitmap.texCoordLoc = glGetAttribLocation(p, "aTexCoord");
    bitmap.mercatorWidthLoc = glGetUniformLocation(p, "mercatorWidth");
    bitmap.mercatorHeightLoc = glGetUniformLocation(p, "mercatorHeight");
    bitmap.textureArrayLoc = glGetUniformLocation(p, "textureArray");
    bitmap.slotLayerLoc = glGetUniformLocation(p, "slotLayer");
    return true;
}

void ScatterPlotLayer::uploadBitmaps() {
    const std::vector<SharedBitmap>& slots = manager->getBitmaps();
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    // Icons beyond this side are skipped rather than asking GL for a huge array (images read from
    // script are scaled down to it already).
    const int side = std::min<int>(std::max<GLint>(maxSide, 2048), ScatterPlotManager::kMaxBitmapSide);
    const size_t count = std::min<size_t>(slots.size(), size_t(scattershaders::kBitmapLayers));

    // One layer per distinct image, however many types name it; the array is as large as its
    // largest image, and each image fills its own corner.
    std::vector<const BitmapContext*> images;
    std::vector<int> layerOf(count, -1);
    int width = 1, height = 1;
    for (size_t j = 0; j < count; ++j) {
        const BitmapContext* b = slots[j].get();
        if (!b || !b->dataValid() || !b->configValid()) continue;
        if (b->getWidth() > uint64_t(side) || b->getHeight() > uint64_t(side)) {
            orbmap::LogUtil::d(kTag, "uploadBitmaps image %d of %d x %d beyond %d pixels, skipped", int(j),
                               int(std::min<uint64_t>(b->getWidth(), INT32_MAX)),
                               int(std::min<uint64_t>(b->getHeight(), INT32_MAX)), side);
            continue;
        }
        const auto seen = std::find(images.begin(), images.end(), b);
        layerOf[j] = int(seen - images.begin());
        if (seen != images.end()) continue;
        images.push_back(b);
        width = std::max(width, int(b->getWidth()));
        height = std::max(height, int(b->getHeight()));
    }
    // Types whose image was skipped sample a cleared layer after the images.
    const bool cleared = std::count(layerOf.begin(), layerOf.end(), -1) > 0;
    const int layers = int(images.size()) + (cleared ? 1 : 0);

    bitmap.textureArray.reset();
    glActiveTexture(GL_TEXTURE0 + kColorTableUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, bitmap.textureArray.create());
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, width, height, std::max(layers, 1), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // Layers start cleared: a smaller image leaves the rest transparent, the cleared layer all of it.
    std::vector<uint8_t> clear;
    for (int j = 0; j < layers; ++j) {
        const BitmapContext* b = j < int(images.size()) ? images[size_t(j)] : nullptr;
        if (!b || int(b->getWidth()) != width || int(b->getHeight()) != height) {
            clear.resize(size_t(width) * size_t(height) * 4, 0);
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, j, width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                            clear.data());
        }
        if (b)
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, j, GLsizei(b->getWidth()), GLsizei(b->getHeight()), 1,
                            GL_RGBA, GL_UNSIGNED_BYTE, b->getData());
    }
    bitmap.slotLayer.assign(size_t(scattershaders::kBitmapLayers) * 3, 0.0f);
    for (size_t j = 0; j < count; ++j) {
        float* slot = &bitmap.slotLayer[j * 3];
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
    bitmap.layers = layers;
    bitmap.uploadedVersion = manager->getBitmapVersion();
}

bool ScatterPlotLayer::drawBitmapShader(const MapStatus* status, ScatterPlotOverlay& ov) {
    if (!ensureBitmapPass()) return false;
    ScatterPlotMapTile tile = beginMarks(bitmap, status);
    uploadMarks(bitmap, status, manager->getScatterBitmapPoints(tile, ov, status),
                {{bitmap.indexLoc, 2, 0}, {bitmap.texCoordLoc, 2, 8}});

    glUniform1f(bitmap.opacityLoc, layerOpacity(1.0f));
    const float upp = status->unitsPerPixel;
    const float bw = float(manager->getBitmapWidth()), bh = float(manager->getBitmapHeight());
    glUniform1f(bitmap.mercatorWidthLoc, upp * bw * 0.5f);
    glUniform1f(bitmap.mercatorHeightLoc, upp * bh * 0.5f);
    glUniform1f(bitmap.widthLoc, bw / float(manager->getScreenWidth()));
    glUniform1f(bitmap.heightLoc, bh / float(manager->getScreenHeight()));
    setDepthFor3D(bitmap);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    if (!bitmap.textureArray || bitmap.uploadedVersion != manager->getBitmapVersion()) uploadBitmaps();
    glActiveTexture(GL_TEXTURE0 + kColorTableUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, bitmap.textureArray.get());
    glUniform1i(bitmap.textureArrayLoc, kColorTableUnit);
    glUniform3fv(bitmap.slotLayerLoc, scattershaders::kBitmapLayers, bitmap.slotLayer.data());
    glBindVertexArray(bitmap.vertexArray.get());
    glBindBuffer(GL_ARRAY_BUFFER, bitmap.meshBuffer.get());
    endMarks(bitmap, ov);
    return true;
}

bool ScatterPlotLayer::ensureCirclePass() {
    if (circle.program.available()) return true;
    if (circle.failed) return false;
    circle.keyPointCapacity = ScatterPlotManager::kMaxKeyPoints;
    if (!circle.ensure("circle", scattershaders::circleVertex(circle.keyPointCapacity),
                       scattershaders::kColorFragment)) {
        // Not every GL holds 400 uniform floats in a vertex shader: take what it has room for.
        GLint vectors = 0;
        glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vectors);
        circle.keyPointCapacity =
            std::max(2, std::min(int(vectors) - 64, ScatterPlotManager::kMaxKeyPoints - 1));
        orbmap::LogUtil::d(kTag, "circle program with %d boundaries failed, trying %d",
                           ScatterPlotManager::kMaxKeyPoints, circle.keyPointCapacity);
        circle.failed = false;
        if (!circle.ensure("circle", scattershaders::circleVertex(circle.keyPointCapacity),
                           scattershaders::kColorFragment))
            return false;
    }
    const GLuint p = circle.program.getId();
    circle.indexLoc = glGetAttribLocation(p, "index");
    circle.typeLoc = glGetAttribLocation(p, "type");
    circle.directionLoc = glGetAttribLocation(p, "direction");
    circle.colorTableLoc = glGetUniformLocation(p, "colorTable");
    circle.keyPointsLoc = glGetUniformLocation(p, "keyPoints");
    circle.keyPointSizeLoc = glGetUniformLocation(p, "keyPointSize");
    circle.minRadiusLoc = glGetUniformLocation(p, "minRadius");
    circle.maxRadiusLoc = glGetUniformLocation(p, "maxRadius");
    circle.minIntensityLoc = glGetUniformLocation(p, "minIntensity");
    circle.maxIntensityLoc = glGetUniformLocation(p, "maxIntensity");
    circle.minRadiusWidthLoc = glGetUniformLocation(p, "minRadiusWidth");
    circle.maxRadiusWidthLoc = glGetUniformLocation(p, "maxRadiusWidth");
    circle.minRadiusHeightLoc = glGetUniformLocation(p, "minRadiusHeight");
    circle.maxRadiusHeightLoc = glGetUniformLocation(p, "maxRadiusHeight");
    circle.strokePixelWidthLoc = glGetUniformLocation(p, "strokePixelWidth");
    circle.strokePixelHeightLoc = glGetUniformLocation(p, "strokePixelHeight");
    circle.strokeMercatorWidthLoc = glGetUniformLocation(p, "strokeMercatorWidth");
    circle.strokeColorLoc = glGetUniformLocation(p, "strokeColor");
    return true;
}

bool ScatterPlotLayer::drawCircleDotShader(const MapStatus* status, ScatterPlotOverlay& ov) {
    if (!ensureCirclePass()) return false;
    ScatterPlotMapTile tile = beginMarks(circle, status);
    uploadMarks(circle, status,
                manager->getOriginalCirclePlotPoints(tile, ov, manager->getSegmentCount(), status),
                {{circle.indexLoc, 1, 0}, {circle.typeLoc, 1, 4}, {circle.directionLoc, 1, 8}});

    setOffsets(circle);
    const CircleRangeColor<double, int>& range = manager->getColorRange();
    if (range.table) {
        bindIntervalColorTable(range.table, range.tableSize, manager->isColorRangeChanged());
        manager->clearColorRangeChanged();
    }
    glUniform1i(circle.colorTableLoc, kColorTableUnit);
    const size_t keyCount = std::min(range.points.size(), size_t(circle.keyPointCapacity));
    std::vector<float> keys(range.points.begin(), range.points.begin() + std::ptrdiff_t(keyCount));
    if (!keys.empty()) glUniform1fv(circle.keyPointsLoc, GLsizei(keys.size()), keys.data());
    glUniform1i(circle.keyPointSizeLoc, GLint(keys.size()));
    glUniform1f(circle.opacityLoc, layerOpacity(1.0f));

    const float upp = status->unitsPerPixel;
    const float W = float(manager->getScreenWidth()), H = float(manager->getScreenHeight());
    const float minR = float(manager->getMinRadius()), maxR = float(manager->getMaxRadius());
    const float stroke = float(manager->getStrokeWidth());
    glUniform1f(circle.minRadiusLoc, minR * upp);
    glUniform1f(circle.maxRadiusLoc, maxR * upp);
    glUniform1f(circle.minIntensityLoc, manager->getMinIntensity());
    glUniform1f(circle.maxIntensityLoc, manager->getMaxIntensity());
    glUniform1f(circle.minRadiusWidthLoc, 2.0f * minR / W);
    glUniform1f(circle.maxRadiusWidthLoc, 2.0f * maxR / W);
    glUniform1f(circle.minRadiusHeightLoc, 2.0f * minR / H);
    glUniform1f(circle.maxRadiusHeightLoc, 2.0f * maxR / H);
    glUniform1f(circle.strokePixelWidthLoc, 2.0f * stroke / W);
    glUniform1f(circle.strokePixelHeightLoc, 2.0f * stroke / H);
    glUniform1f(circle.strokeMercatorWidthLoc, stroke * upp);
    const uint32_t c = uint32_t(manager->getStrokeColor());
    glUniform4f(circle.strokeColorLoc, float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                float(c & 0xFF) / 255.0f, float((c >> 24) & 0xFF) / 255.0f);
    setDepthFor3D(circle);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(circle.vertexArray.get());
    glBindBuffer(GL_ARRAY_BUFFER, circle.meshBuffer.get());
    endMarks(circle, ov);
    return true;
}

bool ScatterPlotLayer::ensureHeatPass() {
    if (heat.program.available()) return true;
    if (!heat.ensure("heat", scattershaders::kHeatVertex, scattershaders::kHeatFragment)) return false;
    const GLuint p = heat.program.getId();
    heat.indexLoc = glGetAttribLocation(p, "index");
    heat.radiusLoc = glGetUniformLocation(p, "radius");
    heat.minIntensityLoc = glGetUniformLocation(p, "minIntensity");
    heat.maxIntensityLoc = glGetUniformLocation(p, "maxIntensity");
    return true;
}

bool ScatterPlotLayer::drawScatterHeatShader(const MapStatus* status, ScatterPlotOverlay& ov,
                                             const GLStateScope&) {
    if (!ensureHeatPass()) return false;
    ScatterPlotMapTile tile = beginMarks(heat, status);
    const std::vector<float> mesh =
        manager->getScatterHeatPoints(tile, ov, manager->getSegmentCount(), status);

    const int W = manager->getScreenWidth(), H = manager->getScreenHeight();
    glBindFramebuffer(GL_FRAMEBUFFER, heat.framebuffer.create());
    glActiveTexture(GL_TEXTURE0 + kIntensityUnit);
    glBindTexture(GL_TEXTURE_2D, heat.intensity.create());
    // Reallocated only when the frame size changes.
    if (heat.textureWidth != W || heat.textureHeight != H) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, heat.intensity.get(), 0);
        heat.textureWidth = W;
        heat.textureHeight = H;
    }
    glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);

    uploadMarks(heat, status, mesh, {{heat.indexLoc, 1, 0}});
    const float r = float(manager->getRadius(1.0f));
    glUniform1f(heat.widthLoc, 2.0f * r / float(W));
    glUniform1f(heat.heightLoc, 2.0f * r / float(H));
    glUniform1f(heat.minIntensityLoc, manager->getMinIntensity());
    glUniform1f(heat.maxIntensityLoc, manager->getMaxIntensity());
    setOffsets(heat);
    glUniform1f(heat.radiusLoc, r * status->unitsPerPixel);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ONE);
    endMarks(heat, ov);
    return true;
}

bool ScatterPlotLayer::drawScatterHeatScreenShader(const MapStatus*, ScatterPlotOverlay&, const GLStateScope& scope) {
    // The map's target of this frame: it may differ from the last one.
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(scope.framebuffer()));
    const GLint* vp = scope.viewport();
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    const Gradient* gradient = manager->getGradient();
    if (gradient && gradient->colorMap) {
        bindColorTable(gradient->colorMap, gradient->colorMapSize, manager->isGradientChanged());
        manager->clearGradientChanged();
    }
    // The intensity texture is of screen size: a screen place reads its own texel.
    HeatSurface::Frame frame;
    frame.weights = heat.intensity.get();
    frame.weightsUnit = kScreenIntensityUnit;
    frame.colorTableUnit = kColorTableUnit;
    frame.opacity = layerOpacity(1.0f);
    return surface.draw(frame);
}

}  // namespace veldkit
