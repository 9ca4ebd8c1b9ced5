/*
 * Turns a scatter option record into a manager's state and draws that state through the pass of
 * its style. prepareLayer must come first, since updateLayer does nothing without a manager.
 * updateLayer copies the options, rebuilds the points and raises the data version. drawImp hands
 * manager, overlay and version to one of four passes inside a GL state scope, and afterDraw
 * unbinds a pass's vertex array that is still current.
 */
#include "scatter/ScatterPlotLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/LogUtil.h"
#include "kit/GLStateScope.h"

namespace veldkit {

namespace {
constexpr const char* kTag = "ScatterPlotLayer";
}  // namespace

ScatterPlotLayer::ScatterPlotLayer() : Layer(12) { id = IDGenerator::generateID(); }

ScatterPlotLayer::~ScatterPlotLayer() {
    delete manager;
    manager = nullptr;
}

void ScatterPlotLayer::prepareLayer(ScatterPlotData* data) {
    delete manager;
    manager = new ScatterPlotManager();
    // The version kept here belongs to the deleted manager's bitmaps and says nothing about the
    // new manager's.
    bitmap.uploadedVersion = 0;
    overlay = ScatterPlotOverlay();
    updateLayer(data);
}

void ScatterPlotLayer::updateLayer(ScatterPlotData* data) {
    if (!manager || !data) return;
    // Part of the mark passes' gather key: under a still camera, this change is what makes new
    // marks get gathered and uploaded.
    ++dataVersion;
    manager->setType(data->type);
    switch (data->type) {
        case kScatterPlotType_Dot:
            manager->setRadius(data->radius);
            manager->setColors(data->colors);
            manager->setAnimate(data->animate);
            break;
        case kScatterPlotType_Bitmap:
            manager->setBitmapContext(data->bitmaps, data->bitmapWidth, data->bitmapHeight);
            break;
        case kScatterPlotType_Circle:
            // Negative counts become 0 before the cast; -1 as size_t would be a huge length and
            // the copy would run past the array.
            setColorRange(data->colorRanges, size_t(std::max(data->colorRangeCount, 0)),
                          data->colorRangeColors, size_t(std::max(data->colorRangeColorCount, 0)));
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
            // The same 4 as in setSegmentCount above, for the diamonds heat marks are drawn as;
            // keep the two equal.
            manager->calculateOffsetArray(4, manager->getOffsets());
            break;
        default:
            orbmap::LogUtil::d(kTag, "updateLayer style %d is none of the four, nothing is drawn",
                               int(data->type));
            break;
    }
    manager->setDraw3D(data->draw3D);
    manager->setOpacity(data->opacity);
    // The record deletes its cells, so the manager gets nodes of its own. Null cells are skipped,
    // so list places can shift: of {a, null, b}, b becomes node 1 but keeps its originalPosition,
    // which pick reports as the hit's index.
    std::vector<ScatterPlotNode*> nodes;
    nodes.reserve(data->nodes.size());
    for (const ScatterPlotCell* cell : data->nodes)
        if (cell) {
            nodes.push_back(new ScatterPlotNode(*cell));
            nodes.back()->position = cell->originalPosition;
        }
    manager->setData(nodes);
    applyLayerOptions(*this, data->layerOptions());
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

// The draw's state scope has already put back the vertex array it found; this only makes
// sure none of the layer's own arrays is left current, where later calls could change it.
void ScatterPlotLayer::afterDraw(const MapStatus*) {
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    const GLuint own[4] = {dot.vertexArray.get(), bitmap.vertexArray.get(), circle.vertexArray.get(),
                           heat.heat.vertexArray.get()};
    for (GLuint v : own)
        if (v != 0 && GLuint(bound) == v) glBindVertexArray(0);
}

bool ScatterPlotLayer::drawImp(const MapStatus* status) {
    if (!status) return false;
    // Script called back from here may remove this layer or move it to another phase.
    const LayerChangeObserver* observerBefore = observer;
    const int32_t levelBefore = level;
    // Comes before the visibility and zoom tests, so they do not hold the notice back. The two
    // values taken above show whether the callback moved the layer, and then this frame is given
    // up.
    reportLoadedIfPending();
    if (observer != observerBefore || level != levelBefore) return false;

    if (!manager || !visible || !isLevelAvailable(status->intScaleLevel)) return false;
    if (status->screenWidth <= 0 || status->screenHeight <= 0) return false;
    const ScatterPlotType type = manager->getType();
    if (type == kScatterPlotType_Bitmap && !manager->hasBitmaps()) return false;

    // Names the texture units of the scatter passes; a pass that starts using another unit needs
    // it added here.
    GLStateScope scope({GL_TEXTURE0 + kScatterIntensityUnit, GL_TEXTURE0 + kScatterColorTableUnit,
                        GL_TEXTURE0 + kScatterScreenIntensityUnit});
    // Bitmaps, colour tables and the intensity target are all read from client memory.
    scope.plainUnpack();
    // Refers to the manager and overlay without copying them, so it must not outlive this call.
    const ScatterFrame frame{status, *manager, overlay, dataVersion};
    bool drawn = false;
    switch (type) {
        case kScatterPlotType_Dot:
            drawn = dot.draw(frame);
            // The pulse loops for as long as the overlay animates.
            animationMoving = drawn && manager->isAnimate();
            // Only a frame that drew announces a change, so an animated layer with nothing to show
            // does not keep asking for frames.
            if (animationMoving) notifyContentChanged();
            break;
        case kScatterPlotType_Bitmap:
            drawn = bitmap.draw(frame);
            break;
        case kScatterPlotType_Circle:
            drawn = circle.draw(frame);
            animationMoving = drawn && manager->isAnimate();
            if (animationMoving) notifyContentChanged();
            break;
        case kScatterPlotType_Heat:
            drawn = heat.draw(frame, scope);
            break;
        default:
            break;
    }
    return drawn;
}

}  // namespace veldkit
