/*
 * Draws the cells of an aggregation bin as one instanced mesh, keeping the vertex streams and GL
 * objects between frames. Setters and buildData pass options and points to the bin this layer
 * owns; drawImp then takes instances, a shared cell template and indices out of it. The bin's
 * version, with the view's bounds and centre, decides whether those streams are made anew, and two
 * flags decide what is sent to the GPU again. The program must be built before upload runs,
 * because the vertex array is laid out with attribute locations looked up from it.
 */
#include "aggregation/AggregationLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "aggregation/AggregationShaders.h"
#include "engine/LogUtil.h"
#include "kit/ColorTable.h"
#include "kit/GLHelpers.h"
#include "kit/GLStateScope.h"

namespace veldkit {

namespace {

constexpr const char* kTag = "AggregationLayer";
constexpr float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// createBin gives null for a type it does not know, so anything but squares is turned into
// hexagons first.
AggregationBin* binFor(AggregationType type) {
    return AggregationBin::createBin(type == AGGREGATION_SQUARE ? AGGREGATION_SQUARE : AGGREGATION_HEXAGON);
}

// Reads from whatever buffer is bound to GL_ARRAY_BUFFER at the call, with one vec4f (16 bytes)
// per vertex or instance. A location of -1 means the linked program has no such attribute; cast to
// GLuint it would be an invalid index.
void floatAttribute(GLint location, GLint size, size_t offset) {
    if (location < 0) return;
    glEnableVertexAttribArray(GLuint(location));
    glVertexAttribPointer(GLuint(location), size, GL_FLOAT, GL_FALSE, sizeof(vec4f),
                          reinterpret_cast<const void*>(offset));
}

// Exact comparison is enough, as it only detects an unmoved view. A NaN edge equals nothing, so
// such bounds make the streams anew.
bool sameBounds(const MapBounds& a, const MapBounds& b) {
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

// Compares bytes, so T must be plain data without padding. Values that are equal but differ in
// bits, such as 0.0 and -0.0, count as a change and cost one more upload.
template <class T>
bool sameContents(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace

AggregationLayer::AggregationLayer(AggregationType type) : Layer(8), bin(binFor(type)) {
    id = IDGenerator::generateID();
}

AggregationLayer::~AggregationLayer() {
    delete bin;
    bin = nullptr;
}

void AggregationLayer::update(double time) { Layer::update(time); }

void AggregationLayer::setOpacity(float o) {
    Layer::setOpacity(o);
    if (bin) bin->setOpacity(o);
}

// Nothing is carried over to the new bin: options and points have to be set again after a change
// of type. Asking for the present type keeps the bin and its cells.
void AggregationLayer::setType(AggregationType type) {
    const AggregationType wanted = type == AGGREGATION_SQUARE ? AGGREGATION_SQUARE : AGGREGATION_HEXAGON;
    if (bin && bin->getType() == wanted) return;
    delete bin;
    bin = binFor(wanted);
    // A new bin counts its versions from the start again, so its number could match the stored one
    // and the old bin's cells would still be drawn.
    streams.valid = false;
}

// A null array gives an empty list whatever its count says. The values are copied, so the caller
// keeps its arrays.
void AggregationLayer::setColorRange(const double* points, size_t pointCount, const int* colors,
                                     size_t colorCount) {
    if (!bin) return;
    std::vector<double> p;
    std::vector<int> c;
    if (points) p.assign(points, points + pointCount);
    if (colors) c.assign(colors, colors + colorCount);
    bin->setColorRange(p, c);
}

void AggregationLayer::setAdditionalHeight(const double* heights, size_t count) {
    if (!bin) return;
    std::vector<double> h;
    if (heights) h.assign(heights, heights + count);
    bin->setAdditionalHeight(h);
}

// Takes over the points in every case: without a bin they are deleted here. The maximum visible
// level is read now, so it has to be set before this call; a later change does not resize the
// cells.
void AggregationLayer::buildData(IAggregatable** points, size_t count, double radius, double gap) {
    if (!bin) {
        for (size_t i = 0; points && i < count; ++i) delete points[i];
        return;
    }
    bin->setRadius(radius, gap);
    // Cells narrower than a screen point at the deepest zoom drawn cannot be told apart there,
    // yet each costs memory and frame time: they are widened to one point.
    const double finest = std::ldexp(1.0, 20 - std::min(getMaxVisibleLevel(), 40));
    // With a maximum level of 18, finest is 2^2 = 4. Radius 0.75 and gap 0.25 give across = 2, so
    // scale is 2 and the grid is set again with radius 1.5 and gap 0.5, which is 4 across. An
    // unusable grid is not widened and still builds no cells.
    const double across = 2 * (radius + gap);
    if (bin->isGridUsable() && across < finest) {
        const double scale = finest / across;
        orbmap::LogUtil::i(kTag,
                           "cells %g world units across are below one point (%g) at zoom %d: built %g across",
                           across, finest, int(getMaxVisibleLevel()), finest);
        bin->setRadius(radius * scale, gap * scale);
    }
    // A null array leaves the list empty, and building from it removes the present cells.
    std::vector<IAggregatable*> list;
    if (points) list.assign(points, points + count);
    bin->build(list);
}

void AggregationLayer::setDraw3D(bool draw3D) {
    if (bin) bin->setDraw3D(draw3D);
}
void AggregationLayer::setAnimate(bool animate) {
    if (bin) bin->setAnimate(animate);
}
void AggregationLayer::setAnimateTime(int duration) {
    if (bin) bin->setAnimateTime(duration);
}
void AggregationLayer::setHeightRange(double min, double max) {
    if (bin) bin->setHeightRange(min, max);
}
void AggregationLayer::setShowRange(double min, double max) {
    if (bin) bin->setIntensityRange(min, max);
}
void AggregationLayer::setRangeFlag(bool flag) {
    if (bin) bin->setRangeFlag(flag);
}
// The cell still belongs to the bin; the pointer must not be kept past the next buildData or
// setType.
AggregationUnit* AggregationLayer::findUnit(vec2 p) { return bin ? bin->getUnit(p) : nullptr; }

void AggregationLayer::afterDraw(const MapStatus*) {
    // The draw's state scope has already put the engine's vertex array back; only ours is undone.
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    if (cells.vertexArray && GLuint(bound) == cells.vertexArray.get()) glBindVertexArray(0);
}

// Needs a linked program. Names the linker dropped give -1, which glUniform calls ignore and
// floatAttribute skips.
void AggregationLayer::CellPass::lookUpLocations() {
    const GLuint p = program.getId();
    heightRatioLoc = glGetAttribLocation(p, "isHeightRatio");
    indexLoc = glGetAttribLocation(p, "index");
    offsetLoc = glGetAttribLocation(p, "unitOffsetVertex");
    instanceLoc = glGetAttribLocation(p, "instance");
    viewLoc = glGetUniformLocation(p, "aViewMatrix");
    projectionLoc = glGetUniformLocation(p, "aProjectionMatrix");
    scaleLoc = glGetUniformLocation(p, "aScaleMatrix");
    transposeInvertLoc = glGetUniformLocation(p, "aTransposeInvertMatrix");
    maxHeightLoc = glGetUniformLocation(p, "maxHeight");
    minHeightLoc = glGetUniformLocation(p, "minHeight");
    radiusLoc = glGetUniformLocation(p, "radius");
    opacityLoc = glGetUniformLocation(p, "opacity");
    normalLoc = glGetUniformLocation(p, "aNormal");
    colorTableLoc = glGetUniformLocation(p, "colorTable");
    lightColorLoc = glGetUniformLocation(p, "lightColor");
    leftLightLoc = glGetUniformLocation(p, "leftLightDirection");
    rightLightLoc = glGetUniformLocation(p, "rightLightDirection");
    backLightLoc = glGetUniformLocation(p, "backLightDirection");
}

bool AggregationLayer::ensureProgram() {
    if (cells.program.available()) return true;
    if (cells.failed) return false;
    cells.program.build(aggregationshaders::kVertex, aggregationshaders::kFragment);
    if (!cells.program.available()) {
        // Compiling again every frame would only fail again.
        cells.failed = true;
        orbmap::LogUtil::i(kTag, "aggregation program failed to build");
        return false;
    }
    cells.lookUpLocations();
    return true;
}

void AggregationLayer::refreshStreams(const MapStatus* s) {
    // A running growth changes every frame; otherwise the last streams hold while neither the
    // view nor the bin changed.
    if (streams.valid && !bin->isAnimating() && streams.binVersion == bin->getVersion() &&
        sameBounds(streams.bounds, s->bounds) && streams.center.x == s->center.x &&
        streams.center.y == s->center.y)
        return;
    AggregationVertex v = bin->getVertex(s->bounds, s);
    streams.instances = std::move(v.first.first);
    // Template and indices often come out the same while the instances change, so they are
    // compared and then stay on the GPU. They share one flag because the indices point into the
    // template.
    if (!sameContents(streams.unitTemplate, v.first.second) || !sameContents(streams.indices, v.second)) {
        streams.unitTemplate = std::move(v.first.second);
        streams.indices = std::move(v.second);
        streams.templateUploaded = false;
    }
    streams.instancesUploaded = false;
    streams.valid = true;
    // Read after getVertex, so a version change made while generating would not force another
    // round next frame.
    streams.binVersion = bin->getVersion();
    streams.bounds = s->bounds;
    streams.center = s->center;
}

// Leaves the vertex array bound for the draw call that follows.
void AggregationLayer::upload() {
    // Must be read before create(), after which the array exists and the layout would be skipped.
    const bool fresh = !cells.vertexArray;
    glBindVertexArray(cells.vertexArray.create());
    if (fresh) {
        // Attribute layout and the element buffer are the vertex array's own state: set once.
        glBindBuffer(GL_ARRAY_BUFFER, cells.templateBuffer.create());
        // A template vertex is one vec4f: offset in bytes 0 to 7, height ratio at 8, index at 12.
        // Each pointer call records the array buffer bound at that moment, hence the template
        // buffer before these and the instance buffer before the last.
        floatAttribute(cells.offsetLoc, 2, 0);
        floatAttribute(cells.heightRatioLoc, 1, 8);
        floatAttribute(cells.indexLoc, 1, 12);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cells.indexBuffer.create());
        glBindBuffer(GL_ARRAY_BUFFER, cells.instanceBuffer.create());
        floatAttribute(cells.instanceLoc, 4, 0);
        // Advances once per instance; without it each template vertex would read a different cell.
        if (cells.instanceLoc >= 0) glVertexAttribDivisor(GLuint(cells.instanceLoc), 1);
    }
    if (!streams.templateUploaded) {
        glBindBuffer(GL_ARRAY_BUFFER, cells.templateBuffer.get());
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(streams.unitTemplate.size() * sizeof(vec4f)),
                     streams.unitTemplate.data(), GL_DYNAMIC_DRAW);
        // Goes to the index buffer through the vertex array bound above, which remembers it.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(streams.indices.size() * sizeof(uint32_t)),
                     streams.indices.data(), GL_DYNAMIC_DRAW);
        streams.templateUploaded = true;
    }
    if (!streams.instancesUploaded) {
        glBindBuffer(GL_ARRAY_BUFFER, cells.instanceBuffer.get());
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(streams.instances.size() * sizeof(vec4f)),
                     streams.instances.data(), GL_STATIC_DRAW);
        streams.instancesUploaded = true;
    }
}

// Returns true only when a draw call was issued.
bool AggregationLayer::drawImp(const MapStatus* s) {
    if (!s) return false;
    // Script called back from here may remove this layer or move it to another phase.
    const LayerChangeObserver* observerBefore = observer;
    const int32_t levelBefore = level;
    reportLoadedIfPending();
    if (observer != observerBefore || level != levelBefore) return false;

    // Tested after the report above, so a hidden layer or one outside its zoom range still reports
    // as loaded.
    if (!visible || !isLevelAvailable(s->intScaleLevel) || !bin) return false;
    // Without a table the cells would sample whatever texture the engine left on the unit.
    const unsigned char* table = bin->getRangeColor().table;
    if (!table) return false;
    refreshStreams(s);
    // Placed before ensureProgram, so no program is compiled until there are cells to show.
    if (streams.instances.empty() || streams.indices.empty()) return false;
    if (!ensureProgram()) return false;

    // Opened before the state changes below, so that what it covers is put back when this method
    // returns.
    GLStateScope scope({GL_TEXTURE0 + kColorTableUnit});
    cells.program.use();
    // The table comes from client memory, whatever unpack state or buffer the engine left.
    scope.plainUnpack();
    // The dirty flag is cleared only after this call. The early returns above leave it set, so
    // colours changed while the layer was hidden are still uploaded at its next draw.
    bindColorTable(colorTableTexture, GL_TEXTURE0 + kColorTableUnit, table, kColorTableSize, 1,
                   bin->isColorTableDirty());
    bin->clearColorTableDirty();

    const vec3f* normals = bin->getUnitNormals();
    glUniform1i(cells.colorTableLoc, kColorTableUnit);
    // Sends seven normals from the first one's x, which relies on vec3f being three packed floats.
    glUniform3fv(cells.normalLoc, 7, &normals[0].x);
    glUniform1f(cells.maxHeightLoc, float(bin->getMaxHeight()));
    glUniform1f(cells.minHeightLoc, float(bin->getMinHeight()));
    glUniform1f(cells.radiusLoc, float(bin->getRadius()));
    // NaN opacity draws nothing rather than undefined colours.
    const float opacity = bin->getOpacity();
    glUniform1f(cells.opacityLoc, std::isnan(opacity) ? 0.0f : std::fmin(std::fmax(opacity, 0.0f), 1.0f));
    glUniform3f(cells.lightColorLoc, 1, 1, 1);
    // The light directions are unit vectors: 0.25 + 0.25 + 0.5 = 1. Keep them so when changing
    // them.
    glUniform3f(cells.leftLightLoc, 0.5f, 0.5f, 0.70710677f);
    glUniform3f(cells.rightLightLoc, -0.5f, 0.5f, 0.70710677f);
    glUniform3f(cells.backLightLoc, 0, -1, 0);
    glUniformMatrix4fv(cells.scaleLoc, 1, GL_FALSE, kIdentityMatrix4);
    glUniformMatrix4fv(cells.viewLoc, 1, GL_FALSE, s->viewMatrix);
    glUniformMatrix4fv(cells.projectionLoc, 1, GL_FALSE, s->projectionMatrix);
    // Identity fits only because the scale matrix is identity too; changing that one means
    // deriving this one from it.
    glUniformMatrix3fv(cells.transposeInvertLoc, 1, GL_FALSE, kIdentity3);

    // With depth testing, nearer columns hide farther ones whatever the instance order; flat cells
    // simply paint in stream order.
    if (bin->getDraw3D()) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Expects colours not yet multiplied by alpha: at alpha 0.5, half the cell and half the map
    // remain.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    upload();
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(streams.indices.size()), GL_UNSIGNED_INT, nullptr,
                            GLsizei(streams.instances.size()));

    // Read after the streams were refreshed, so notifications stop once the bin reports its growth
    // as finished.
    animationMoving = bin->isAnimating();
    if (animationMoving) notifyContentChanged();
    return true;
}

}  // namespace veldkit
