/*
 * Colours a weight texture through a colour table and blends the result into the bound
 * framebuffer. Each draw picks one of two passes, a full-screen quad or a lifted grid, builds its
 * program if needed, sets the uniforms and blend state both passes share, and issues one draw
 * call. A pass keeps its own program, uniform locations, vertex array and buffers between frames,
 * so later frames mostly rebind them; the grid is rebuilt when the screen size or the cell
 * changes. Blend, depth and cull state are left as set, not restored.
 */
#include "kit/HeatSurface.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/LogUtil.h"
#include "kit/GLHelpers.h"
#include "kit/ScreenGrid.h"

namespace veldkit {

namespace {

// Flat: the quad's corners are the screen's; each fragment finds its weight through the
// homography, so a weight texture taken with another camera (a pan ago) still lands right. The
// homography's (u w, v w, w) is linear across the screen, so the corners' values interpolate
// exactly and the fragment only divides.
const char* kFlatVertex = R"(#version 300 es
in vec2 aCorner;
uniform mat3 toWeights;
out vec3 place;
void main() {
    place = toWeights * vec3(aCorner, 1.0);
    gl_Position = vec4(aCorner, 0.0, 1.0);
}
)";

// Samples the table on its diagonal, so a table whose rows are all alike gives the colour at v
// whichever axis it runs along. Opacity scales alpha alone: the colour is not premultiplied, which
// suits the default GL_SRC_ALPHA blend.
const char* kFlatFragment = R"(#version 300 es
precision highp float;
uniform sampler2D weights;
uniform sampler2D colorTable;
uniform float opacity;
uniform float gain;
in vec3 place;
out vec4 fragColor;
void main() {
    if (place.z <= 0.0) discard;
    float v = min(texture(weights, place.xy / place.z).r * gain, 1.0);
    vec4 c = texture(colorTable, vec2(v, v));
    fragColor = vec4(c.rgb, c.a * opacity);
}
)";

// Raised: grid vertex (i, j) is the map-plane point seen at screen pixel (i, j) cells from the
// top-left corner, lifted by its weight.
const char* kRaisedVertex = R"(#version 300 es
in vec2 aVertexIndex;
uniform mat4 aViewMatrix;
uniform mat4 aProjectionMatrix;
uniform mat4 reverseViewMatrix;
uniform mat4 reverseProjectionMatrix;
uniform mat3 toWeights;
uniform sampler2D weights;
uniform float maxHeight;
uniform float gain;
uniform float columns;
uniform float rows;
out float heatIntensity;
vec4 unproject(vec4 eye, vec2 place) {
    vec4 c = aProjectionMatrix * eye;
    float w = c.w;
    return reverseViewMatrix * (reverseProjectionMatrix * vec4(place * w, c.z, w));
}
void main() {
    vec2 place = vec2(aVertexIndex.x * 2.0 / columns - 1.0, (rows - aVertexIndex.y) * 2.0 / rows - 1.0);
    vec4 farPoint = unproject(vec4(0.0, 0.0, -100000.0, 1.0), place);
    vec4 nearPoint = unproject(vec4(0.0, 0.0, -0.00001, 1.0), place);
    float t = (0.0 - nearPoint.z) / (farPoint.z - nearPoint.z);
    float X = (farPoint.x - nearPoint.x) * t + nearPoint.x;
    float Y = (farPoint.y - nearPoint.y) * t + nearPoint.y;
    vec3 h = toWeights * vec3(place, 1.0);
    heatIntensity = h.z > 0.0 ? min(textureLod(weights, h.xy / h.z, 0.0).r * gain, 1.0) : 0.0;
    gl_Position = aProjectionMatrix * (aViewMatrix * vec4(X, Y, maxHeight * heatIntensity, 1.0));
}
)";

// The vertex shader has already applied gain and the cap at 1, so here the interpolated intensity
// goes straight to the table. Places beyond the horizon are not discarded as in the flat pass;
// they arrive with intensity 0 and take the table's first colour.
const char* kRaisedFragment = R"(#version 300 es
precision highp float;
uniform sampler2D colorTable;
uniform float opacity;
in float heatIntensity;
out vec4 fragColor;
void main() {
    vec4 c = texture(colorTable, vec2(heatIntensity, heatIntensity));
    fragColor = vec4(c.rgb, c.a * opacity);
}
)";

// Ordered for a triangle strip: bottom left, bottom right, top left, top right, so the two
// triangles share the diagonal and cover the whole clip square.
constexpr float kCorners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};

}  // namespace

// One lookup serves both programs. A name that a program lacks comes back as -1, and glUniform
// calls ignore location -1, so common() can set its uniforms without asking which pass it has. The
// strings must match the names in the shader sources above.
void HeatSurface::Pass::lookUp(GLuint p) {
    vertexLoc = glGetAttribLocation(p, "aCorner");
    if (vertexLoc < 0) vertexLoc = glGetAttribLocation(p, "aVertexIndex");
    toWeightsLoc = glGetUniformLocation(p, "toWeights");
    weightsLoc = glGetUniformLocation(p, "weights");
    colorTableLoc = glGetUniformLocation(p, "colorTable");
    opacityLoc = glGetUniformLocation(p, "opacity");
    gainLoc = glGetUniformLocation(p, "gain");
    viewLoc = glGetUniformLocation(p, "aViewMatrix");
    projectionLoc = glGetUniformLocation(p, "aProjectionMatrix");
    reverseViewLoc = glGetUniformLocation(p, "reverseViewMatrix");
    reverseProjectionLoc = glGetUniformLocation(p, "reverseProjectionMatrix");
    heightLoc = glGetUniformLocation(p, "maxHeight");
    widthLoc = glGetUniformLocation(p, "columns");
    rowsLoc = glGetUniformLocation(p, "rows");
}

// Counts grid vertices as (ceil(width / g) + 1) * (ceil(height / g) + 1), in 64 bits so that the
// product cannot overflow int. For 1920x1080 and cell 1 that is 1921 * 1081 = 2076601, over the
// limit; the estimate is int(1.4) = 1, and one step up gives 961 * 541 = 519901, so 2 is returned.
// The estimate cannot skip a cell that fits, since the count is always above width * height / g².
int HeatSurface::gridCellFor(int width, int height, int cell) {
    const auto count = [&](int64_t g) {
        return ((std::max(0, width) + g - 1) / g + 1) * ((std::max(0, height) + g - 1) / g + 1);
    };
    // A cell of 0 or less would divide by zero in count.
    int64_t g = std::max(1, cell);
    if (count(g) <= kMaxGridVertices) return int(g);
    const int64_t asked = count(g);
    // From the square-root estimate upward to the first size that fits.
    g = std::max<int64_t>(g, int64_t(std::sqrt(double(width) * double(height) / double(kMaxGridVertices))));
    while (count(g) > kMaxGridVertices) ++g;
    orbmap::LogUtil::d("HeatSurface",
                       "screen grid of cell size %d for %dx%d would need %lld vertices (at most %d): cell size %d used",
                       cell, width, height, static_cast<long long>(asked), kMaxGridVertices, int(g));
    return int(g);
}

// Needs the pass's program in use, as glUniform writes to the current program. The weight
// texture's unit stays the active one afterwards. The colour table is only pointed to by unit, so
// the caller must have bound it.
void HeatSurface::common(const Pass& pass, const Frame& f) {
    glActiveTexture(GL_TEXTURE0 + GLenum(f.weightsUnit));
    glBindTexture(GL_TEXTURE_2D, f.weights);
    glUniform1i(pass.weightsLoc, f.weightsUnit);
    glUniform1i(pass.colorTableLoc, f.colorTableUnit);
    glUniform1f(pass.opacityLoc, f.opacity);
    glUniform1f(pass.gainLoc, f.gain);
    glUniformMatrix3fv(pass.toWeightsLoc, 1, GL_FALSE, f.toWeights);
    glDisable(GL_CULL_FACE);
    if (f.depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendEquation(f.blendEquation);
    glBlendFunc(f.blendSrc, f.blendDst);
}

void HeatSurface::drawFlat(const Frame& f) {
    flat.program.use();
    glBindVertexArray(flat.vertexArray.create());
    // A missing buffer name marks the first draw. The attribute layout is stored in the vertex
    // array bound just above, so later frames need only that binding.
    if (flat.vertices.get() == 0) {
        glBindBuffer(GL_ARRAY_BUFFER, flat.vertices.create());
        glBufferData(GL_ARRAY_BUFFER, sizeof(kCorners), kCorners, GL_STATIC_DRAW);
        enableFloatAttribute(flat.vertexLoc, 2, 8, 0);
    }
    common(flat, f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void HeatSurface::drawRaised(const Frame& f) {
    raised.program.use();
    glBindVertexArray(raised.vertexArray.create());
    const int cell = gridCellFor(f.screenWidth, f.screenHeight, f.gridCell > 0 ? f.gridCell : 2);
    // The vertices depend on nothing but the screen size and the cell, so camera moves reuse the
    // buffers. Comparing the bounded cell, not the requested one, avoids a rebuild when two
    // requests end at the same size.
    if (raised.vertices.get() == 0 || gridWidth != f.screenWidth || gridHeight != f.screenHeight || gridCell != cell) {
        std::vector<vec2f> vertices;
        std::vector<int32_t> indices;
        buildScreenGrid(f.screenWidth, f.screenHeight, cell, vertices, indices);
        glBindBuffer(GL_ARRAY_BUFFER, raised.vertices.create());
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(vec2f)), vertices.data(), GL_STATIC_DRAW);
        // The element buffer binding is part of the bound vertex array, so the vertex array has to
        // be bound before this; glDrawElements then reads its indices from it, from offset 0.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, raised.indices.create());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(int32_t)), indices.data(),
                     GL_STATIC_DRAW);
        enableFloatAttribute(raised.vertexLoc, 2, 8, 0);
        gridWidth = f.screenWidth;
        gridHeight = f.screenHeight;
        // Also what lastGridCell() reports: the cell really used, which may be coarser than the
        // frame asked for.
        gridCell = cell;
        gridIndexCount = GLsizei(indices.size());
    }
    common(raised, f);
    glUniformMatrix4fv(raised.viewLoc, 1, GL_FALSE, f.view);
    glUniformMatrix4fv(raised.projectionLoc, 1, GL_FALSE, f.projection);
    glUniformMatrix4fv(raised.reverseViewLoc, 1, GL_FALSE, f.reverseView);
    glUniformMatrix4fv(raised.reverseProjectionLoc, 1, GL_FALSE, f.reverseProjection);
    glUniform1f(raised.heightLoc, f.height);
    // Rounded up as in gridCellFor, so a partial last cell counts. The shader maps index 0 to -1
    // and index `columns` to 1: a width of 1081 with cell 2 gives 541 columns, stretched to end
    // exactly at the screen edge.
    glUniform1f(raised.widthLoc, std::ceil(float(f.screenWidth) / float(cell)));
    glUniform1f(raised.rowsLoc, std::ceil(float(f.screenHeight) / float(cell)));
    glDrawElements(GL_TRIANGLES, gridIndexCount, GL_UNSIGNED_INT, nullptr);
}

bool HeatSurface::draw(const Frame& f) {
    // Relief needs all four matrices; if one is null the frame is drawn flat instead of failing.
    const bool isRaised = f.relief && f.view && f.projection && f.reverseView && f.reverseProjection;
    Pass& pass = isRaised ? raised : flat;
    const bool built = isRaised ? buildOnce(pass.program, pass.failed, kRaisedVertex, kRaisedFragment,
                                            [&](GLuint p) { pass.lookUp(p); })
                                : buildOnce(pass.program, pass.failed, kFlatVertex, kFlatFragment,
                                            [&](GLuint p) { pass.lookUp(p); });
    if (!built) {
        // Logged on every call that finds the program unbuilt, not just the first.
        orbmap::LogUtil::i("HeatSurface", "%s surface program failed to build", isRaised ? "raised" : "flat");
        return false;
    }
    if (isRaised)
        drawRaised(f);
    else
        drawFlat(f);
    return true;
}

}  // namespace veldkit
