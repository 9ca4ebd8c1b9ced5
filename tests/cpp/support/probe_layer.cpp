/*
 * Draws flat-coloured triangles from inside the frame pipeline and records what each draw call was
 * handed. drawImp notes the status, runs the test's hook, then paints a world-placed quad and a
 * pick-coloured square if asked; both go through drawTriangles, which builds its GL objects on
 * first use. VisFrame ties a map to a visualisation context so that rendering the map reaches such
 * layers. The two functions at the end repeat the shader's matrix arithmetic on the CPU, so a test
 * can work out where a world position lands on screen.
 */
#include "support/probe_layer.h"

#include <cstdio>

namespace vztest {

namespace {

const char* kVertex = R"(#version 300 es
in vec2 aPos;
uniform mat4 aProjectionMatrix;
uniform mat4 aViewMatrix;
void main() { gl_Position = aProjectionMatrix * aViewMatrix * vec4(aPos, 0.0, 1.0); })";

const char* kFragment = R"(#version 300 es
precision highp float;
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = uColor; })";

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A failed compile is reported as a test failure with the driver's log, but the shader name is
// still returned and the caller goes on to link.
GLuint compile(GLenum type, const char* source) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        ADD_FAILURE() << "probe shader: " << log;
    }
    return s;
}

}  // namespace

ProbeLayer::ProbeLayer(int32_t level, int32_t z, int tag) : Layer(level), tag(tag) {
    id = veldkit::IDGenerator::generateID();
    zIndex = z;
}

// A name of 0 means ensureGL never ran, so a layer that was never painted makes no GL call here.
// Otherwise the context that owns the names must still be current.
ProbeLayer::~ProbeLayer() {
    if (program) glDeleteProgram(program);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (destroyed) ++*destroyed;
}

// The pointers lead into the objects vector itself, so adding or removing objects makes an earlier
// result invalid.
std::vector<veldkit::ObjectInfo*> ProbeLayer::getObjects() {
    std::vector<veldkit::ObjectInfo*> out;
    for (auto& o : objects) out.push_back(&o);
    return out;
}

void ProbeLayer::ensureGL() {
    // A non-zero program marks the whole set as built: the locations, the vertex array and the
    // buffer are made along with it.
    if (program) return;
    GLuint v = compile(GL_VERTEX_SHADER, kVertex), f = compile(GL_FRAGMENT_SHADER, kFragment);
    program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    // Deleting an attached shader only flags it; GL frees it when the program goes, so the
    // destructor need not know of it.
    glDeleteShader(v);
    glDeleteShader(f);
    aPos = glGetAttribLocation(program, "aPos");
    uProjection = glGetUniformLocation(program, "aProjectionMatrix");
    uView = glGetUniformLocation(program, "aViewMatrix");
    uColor = glGetUniformLocation(program, "uColor");
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
}

void ProbeLayer::drawTriangles(const float* xy, int vertexCount, const float* projection, const float* view,
                               const std::array<uint8_t, 4>& color) {
    ensureGL();
    glUseProgram(program);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(float) * 2 * vertexCount), xy, GL_STREAM_DRAW);
    glEnableVertexAttribArray(GLuint(aPos));
    glVertexAttribPointer(GLuint(aPos), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glUniformMatrix4fv(uProjection, 1, GL_FALSE, projection);
    glUniformMatrix4fv(uView, 1, GL_FALSE, view);
    glUniform4f(uColor, color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f);
    // The engine leaves blending on after its lines; the probe paints exact colours.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDrawArrays(GL_TRIANGLES, 0, vertexCount);
    glBindVertexArray(0);
}

void ProbeLayer::paintScreenRect(const veldkit::MapStatus* status, float x0, float y0, float x1, float y1,
                                 const std::array<uint8_t, 4>& color) {
    const float w = float(status->screenWidth), h = float(status->screenHeight);
    // Pixels to clip space, with y flipped: on a 400 by 300 screen x 100 gives -0.5 and y 75 gives
    // 0.5. Identity matrices then pass these values through unchanged.
    const float l = x0 / w * 2 - 1, r = x1 / w * 2 - 1, t = 1 - y0 / h * 2, b = 1 - y1 / h * 2;
    const float xy[12] = {l, b, r, b, r, t, l, b, r, t, l, t};
    drawTriangles(xy, 6, kIdentity, kIdentity, color);
}

bool ProbeLayer::drawImp(const veldkit::MapStatus* status) {
    ++drawCount;
    last = *status;
    hadListener = status->listener != nullptr;
    last.listener = nullptr;
    if (record) record->push_back({tag, int(status->callbackType)});
    // The hook gets the layer itself, so quad or pick settings it changes take effect in this same
    // draw.
    if (onDraw) onDraw(this, status);
    if (paintQuad) {
        // Half the side in world units: 4 pixels at 2 units a pixel is 8.
        const double half = double(quadHalfPixels) * status->unitsPerPixel;
        // Centre-relative, y negated, as every layer sends positions.
        const float cx = float(quadCenter.x - status->center.x),
                    cy = float(-(quadCenter.y - status->center.y));
        const float hf = float(half);
        const float xy[12] = {cx - hf, cy - hf, cx + hf, cy - hf, cx + hf, cy + hf,
                              cx - hf, cy - hf, cx + hf, cy + hf, cx - hf, cy + hf};
        drawTriangles(xy, 6, status->projectionMatrix, status->viewMatrix, quadColor);
    }
    if (clickSupport && clickable && pickIndex >= 0 && clickPoint.x >= 0) {
        // The id is split in base 255 over red and green: 300 becomes 1 and 45.
        const int id = objectIdOffset + pickIndex;
        const std::array<uint8_t, 4> pick{uint8_t(id / 255), uint8_t(id % 255), 191, 255};
        // clickPoint is in framebuffer pixels, origin bottom-left.
        const float h = float(status->screenHeight);
        // The bottom row, 0, of a 300 pixel high screen becomes row 299 from the top. The
        // rectangle below reaches one pixel beyond the clicked one on each side, 3 by 3 in all.
        const float x = clickPoint.x, yTop = h - clickPoint.y - 1;
        paintScreenRect(status, x - 1, yTop - 1, x + 2, yTop + 2, pick);
    }
    return result;
}

VisFrame::VisFrame(int width, int height, double lat, double lng, double zoom)
    : map(width, height, lat, lng, zoom), vis(orbmap::VisualContext::create(map.id())) {
    vis->prepareRenderCallback();
}

VisFrame::~VisFrame() {
    // The callback is cleared and this reference dropped in the destructor body, while the map
    // member still exists.
    if (vis) vis->clearRenderCallback();
    vis.reset();
}

std::array<float, 4> transform(const float m[16], const std::array<float, 4>& v) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
    return out;
}

// The centre is subtracted in double before narrowing to float, since large world coordinates
// would lose whole units as floats. Dividing by clip w gives -1 to 1 on each axis, so a point at
// the centre of a 400 by 300 screen comes out at (200, 150).
std::array<float, 2> projectThroughStatus(const veldkit::MapStatus& status, double worldX, double worldY) {
    const std::array<float, 4> local{float(worldX - status.center.x), float(-(worldY - status.center.y)), 0,
                                     1};
    const std::array<float, 4> clip = transform(status.projectionMatrix, transform(status.viewMatrix, local));
    const float w = float(status.screenWidth), h = float(status.screenHeight);
    return {(clip[0] / clip[3] + 1) * 0.5f * w, (1 - clip[1] / clip[3]) * 0.5f * h};
}

}  // namespace vztest
