// Maps, camera queries, the frame loop with its draw phases, and the basemap.
#include <GLES3/gl3.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "camera.h"
#include "engine/MapEngine.h"
#include "host_api.h"

// State of one map: camera, converted basemap geometry and the GL objects made for it. Entry holds
// it by shared pointer, so it can outlive its removal from the tables while a frame is still
// running.
struct MapWorld {
    int64_t id = 0;
    mapengine::Camera camera;
    int64_t lastUpdateTime = 0;
    bool needsDisplay = false;
    // Set by destroyMap and tested by renderFrame between phases, since a callback may destroy the
    // map being drawn.
    bool destroyed = false;
    // Set and read with the atomic shared_ptr functions: a script environment on another thread
    // may register or clear it while this one renders a frame.
    std::shared_ptr<orbmap::RenderCallback> callback;
    mapengine::Basemap basemap;
    std::vector<double> lineWorld;                    // x, y pairs of every line
    std::vector<std::pair<size_t, size_t>> lineRuns;  // first point, count
    // Parallel to lineRuns: setBasemap pushes to both for each line, empty ones included, so one
    // index serves both.
    std::vector<bool> runClosed;
    GLuint fbo = 0, colorRb = 0, depthRb = 0;
    // Centre-relative basemap vertices, rebuilt only when the centre or the basemap changes.
    GLuint landVbo = 0, lineVbo = 0;
    std::vector<std::pair<GLint, GLsizei>> landDraws;
    GLsizei lineVertexCount = 0;
    bool vertsValid = false;
    // The centre that the vertices in landVbo and lineVbo are relative to; compared exactly with
    // the camera's to detect a move.
    double vertsCx = 0, vertsCy = 0;
};

namespace mapengine {
namespace {

struct Entry {
    std::shared_ptr<MapWorld> world;
    std::shared_ptr<orbmap::MapContext> context;
};

// Never destroyed: a map still alive at exit holds a render callback whose context would
// otherwise be torn down during static destruction, looking maps up in these very tables.
auto& gMaps = *new std::map<int64_t, std::shared_ptr<Entry>>();                // every live map
// Kept apart from gMaps so that loseMap can make MapContext::getContext return null while the map
// itself goes on rendering.
auto& gKnown = *new std::map<int64_t, std::shared_ptr<orbmap::MapContext>>();  // maps the engine still knows
int64_t gNextId = 0x100000001LL;  // above 32 bits, as device identifiers are

// Microseconds that strictly increase, so two updates never share a stamp: two calls at clock
// value 1000 return 1000 and 1001.
int64_t nowTime() {
    static int64_t last = 0;
    int64_t t = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
    last = std::max(last + 1, t);
    return last;
}

// Returns a shared pointer of its own, so the entry stays valid for the caller even if the map is
// erased from gMaps meanwhile.
std::shared_ptr<Entry> find(int64_t id) {
    auto it = gMaps.find(id);
    return it == gMaps.end() ? nullptr : it->second;
}

// Unpacks ARGB into the RGBA order GL expects: 0x80FF0000 becomes 1, 0, 0, 0.502.
void rgbaOf(uint32_t argb, float out[4]) {
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = ((argb >> 24) & 0xFF) / 255.0f;
}

// The basemap's own GL objects; left bound after drawing, as a real engine would.
struct BasemapGL {
    // One set shared by the maps, created on first draw. destroyMap leaves it alone because other
    // maps may still use it.
    GLuint program = 0, vao = 0, vbo = 0, texture = 0;
    GLint uMatrix = -1, uColor = -1, aPos = -1;
} gGL;

GLuint compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    // A failure is only logged; the shader name is returned either way.
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "mapengine shader: %s\n", log);
    }
    return s;
}

void ensureBasemapGL() {
    // The program name doubles as the "already built" flag.
    if (gGL.program) return;
    const char* vs =
        "#version 300 es\n"
        "in vec2 aPos; uniform mat4 uMatrix;\n"
        "void main() { gl_Position = uMatrix * vec4(aPos, 0.0, 1.0); }\n";
    const char* fs =
        "#version 300 es\n"
        "precision mediump float; uniform vec4 uColor; uniform sampler2D uTex; out vec4 o;\n"
        "void main() { o = uColor * texture(uTex, vec2(0.5)); }\n";
    GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
    gGL.program = glCreateProgram();
    glAttachShader(gGL.program, v);
    glAttachShader(gGL.program, f);
    glLinkProgram(gGL.program);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    gGL.uMatrix = glGetUniformLocation(gGL.program, "uMatrix");
    gGL.uColor = glGetUniformLocation(gGL.program, "uColor");
    gGL.aPos = glGetAttribLocation(gGL.program, "aPos");
    glGenVertexArrays(1, &gGL.vao);
    glGenBuffers(1, &gGL.vbo);
    // A white 1x1 texture on unit 0: leaves a real texture bound where a library might assume none.
    glGenTextures(1, &gGL.texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gGL.texture);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps. With this single level the texture would be
    // incomplete and sample as black, which would blacken the basemap colours.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void toFloat(const double d[16], float f[16]) {
    for (int i = 0; i < 16; ++i) f[i] = float(d[i]);
}

// Basemap drawing uses the same centre-relative convention as the overlays.
void centreMatrix(const MapWorld& w, float out[16]) {
    // The view matrix subtracts the centre; t adds it back, so the two cancel for vertices already
    // relative to the centre. The product is formed in double and narrowed last. Absolute
    // coordinates would not survive as floats: between 2^27 and 2^28 adjacent floats are 16 units
    // apart, which is 16 pixels at zoom 20 and density 1.
    double v[16], p[16], m[16], t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    w.camera.viewMatrix(v);
    w.camera.projectionMatrix(p);
    t[12] = w.camera.centerX;
    t[13] = -w.camera.centerY;
    mat4Multiply(v, t, m);
    mat4Multiply(p, m, m);
    toFloat(m, out);
}

// The state the basemap draws with, whatever a layer left behind in the phase before.
void basemapState() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
}

// Prepares program, colour and vertex source. With vbo 0 it binds the shared scratch buffer, which
// a following upload() then fills. It also resets blending and the colour mask, so callers change
// those after this call, not before. The stencil test and function are left as they are, which
// drawLand relies on.
void useBasemapProgram(const float matrix[16], uint32_t color, GLuint vbo = 0) {
    ensureBasemapGL();
    basemapState();
    glUseProgram(gGL.program);
    glUniformMatrix4fv(gGL.uMatrix, 1, GL_FALSE, matrix);
    float c[4];
    rgbaOf(color, c);
    glUniform4fv(gGL.uColor, 1, c);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gGL.texture);
    glBindVertexArray(gGL.vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo ? vbo : gGL.vbo);
    glEnableVertexAttribArray(GLuint(gGL.aPos));
    // The attribute remembers the buffer bound at this moment, so the glBindBuffer above has to
    // come first.
    glVertexAttribPointer(GLuint(gGL.aPos), 2, GL_FLOAT, GL_FALSE, 8, nullptr);
}

// Replaces the contents of whichever buffer is bound to GL_ARRAY_BUFFER; the caller chooses it
// beforehand.
void upload(const std::vector<float>& v) {
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
}

int sightTop(const MapWorld& w) { return w.camera.height - int(w.camera.sightHeight()); }

void scissorToSight(const MapWorld& w) {
    glEnable(GL_SCISSOR_TEST);
    // GL's origin is the bottom left, so the visible part starts at row 0 and the sky above it is
    // cut off.
    glScissor(0, 0, w.camera.width, w.camera.height - sightTop(w));
}

// Turns the stored world lines into float vertices relative to the centre, y flipped to point
// north. Zoom, heading and tilt act through the matrix alone, so changing them costs no rebuild.
// It changes the GL_ARRAY_BUFFER binding, so callers run it before useBasemapProgram.
void rebuildBasemapVertices(MapWorld& w) {
    const double cx = w.camera.centerX, cy = w.camera.centerY;
    if (w.vertsValid && w.vertsCx == cx && w.vertsCy == cy) return;
    std::vector<float> fan, seg;
    w.landDraws.clear();
    // Upper bound: P points fill 2P doubles and form fewer than P segments of four floats each.
    seg.reserve(w.lineWorld.size() * 2);
    for (size_t r = 0; r < w.lineRuns.size(); ++r) {
        auto [first, count] = w.lineRuns[r];
        // Only closed runs are filled. Each becomes its own fan, recorded as first vertex and
        // count, while its outline still goes into seg below.
        if (w.runClosed[r] && count >= 3) {
            w.landDraws.push_back({GLint(fan.size() / 2), GLsizei(count)});
            for (size_t i = 0; i < count; ++i) {
                fan.push_back(float(w.lineWorld[2 * (first + i)] - cx));
                fan.push_back(float(cy - w.lineWorld[2 * (first + i) + 1]));
            }
        }
        // Written as i + 1 < count because count - 1 would wrap around for an empty run. Four
        // points give three separate segments, six vertices, so the runs can share a single
        // GL_LINES draw.
        for (size_t i = 0; i + 1 < count; ++i) {
            for (size_t k = i; k <= i + 1; ++k) {
                seg.push_back(float(w.lineWorld[2 * (first + k)] - cx));
                seg.push_back(float(cy - w.lineWorld[2 * (first + k) + 1]));
            }
        }
    }
    if (!w.landVbo) glGenBuffers(1, &w.landVbo);
    if (!w.lineVbo) glGenBuffers(1, &w.lineVbo);
    glBindBuffer(GL_ARRAY_BUFFER, w.landVbo);
    upload(fan);
    glBindBuffer(GL_ARRAY_BUFFER, w.lineVbo);
    upload(seg);
    w.lineVertexCount = GLsizei(seg.size() / 2);
    w.vertsValid = true;
    w.vertsCx = cx;
    w.vertsCy = cy;
}

void drawLand(MapWorld& w) {
    // A land colour of 0 turns the fill off.
    if (w.basemap.landColor == 0 || w.lineRuns.empty()) return;
    rebuildBasemapVertices(w);
    if (w.landDraws.empty()) return;
    float m[16];
    centreMatrix(w, m);
    // Even-odd fill through the stencil: fans of every ring invert it, then one quad paints.
    useBasemapProgram(m, w.basemap.landColor, w.landVbo);
    scissorToSight(w);
    glEnable(GL_STENCIL_TEST);
    glClear(GL_STENCIL_BUFFER_BIT);
    // Only the stencil is wanted from the fans. This has to follow useBasemapProgram, which
    // switches colour writes back on.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    // Each covering triangle flips the stencil between 0 and 0xFF. A lake ring inside an island
    // ring is covered twice and returns to 0, so it stays unpainted; the overlapping triangles of
    // a concave ring cancel in the same way.
    glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    for (auto& d : w.landDraws) glDrawArrays(GL_TRIANGLE_FAN, d.first, d.second);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
    // Painting also zeroes the stencil, so the visible area is left clean for whatever draws next.
    glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
    const float ident[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Identity matrix and scratch buffer: the quad's corners are already in clip space, and
    // uploading them into landVbo would destroy the cached fans.
    useBasemapProgram(ident, w.basemap.landColor);
    upload({-1, -1, 1, -1, -1, 1, 1, 1});
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
}

void drawLines(MapWorld& w) {
    if (w.lineRuns.empty()) return;
    rebuildBasemapVertices(w);
    float m[16];
    centreMatrix(w, m);
    useBasemapProgram(m, w.basemap.lineColor, w.lineVbo);
    // Enabled after useBasemapProgram, which turns blending off.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The width follows the density so lines look alike on dense screens: 2.5 pixels at density 2,
    // and never below 1.
    glLineWidth(std::max(1.0f, 1.25f * float(w.camera.density)));
    scissorToSight(w);
    glDrawArrays(GL_LINES, 0, w.lineVertexCount);
    glDisable(GL_SCISSOR_TEST);
}

// Spacing in degrees, finer as the zoom grows so that lines neither crowd nor vanish. At zoom 3
// and density 1 the world is 2048 pixels wide, so 30 degrees is about 171 pixels.
double graticuleStep(double zoom) {
    if (zoom < 4) return 30;
    if (zoom < 6) return 10;
    if (zoom < 8) return 5;
    if (zoom < 10) return 1;
    if (zoom < 13) return 0.1;
    if (zoom < 16) return 0.01;
    return 0.001;
}

void drawGraticule(MapWorld& w) {
    if (!w.basemap.graticule) return;
    const Camera& c = w.camera;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    // The corners start at the sight limit, not at row 0: above the horizon screenToWorld has no
    // true ground point to return.
    const double top = c.height - c.sightHeight();
    const double xs[4] = {0, double(c.width), double(c.width), 0},
                 ys[4] = {top, top, double(c.height), double(c.height)};
    // The box around the four ground corners. With heading or tilt it is larger than the view, so
    // some lines run past the screen edges.
    for (int i = 0; i < 4; ++i) {
        double x, y;
        c.screenToWorld(xs[i], ys[i], &x, &y);
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
    }
    // The grid is confined to the world square; if nothing of it remains, nothing is drawn.
    minX = std::max(minX, 0.0), minY = std::max(minY, 0.0);
    maxX = std::min(maxX, kWorldSize), maxY = std::min(maxY, kWorldSize);
    if (minX >= maxX || minY >= maxY) return;
    double latN, lngW, latS, lngE;
    // World y grows southward, so the smallest y gives the northern latitude.
    worldPointToLatLng(minX, minY, &latN, &lngW);
    worldPointToLatLng(maxX, maxY, &latS, &lngE);
    const double step = graticuleStep(c.zoom);
    std::vector<float> seg;
    // Starts at the first multiple of step inside the box: from -47 with step 30, ceil gives -1
    // and the first meridian is -30. A line adds four floats, so the limit stops at 10000
    // meridians; the parallels below share a total of 80000 floats.
    for (double lng = std::ceil(lngW / step) * step; lng <= lngE && seg.size() < 40000; lng += step) {
        double x, y;
        latLngToWorldPoint(0, lng, &x, &y);
        seg.insert(seg.end(), {float(x - c.centerX), float(c.centerY - minY), float(x - c.centerX),
                               float(c.centerY - maxY)});
    }
    for (double lat = std::ceil(latS / step) * step; lat <= latN && seg.size() < 80000; lat += step) {
        double x, y;
        latLngToWorldPoint(lat, 0, &x, &y);
        seg.insert(seg.end(), {float(minX - c.centerX), float(c.centerY - y), float(maxX - c.centerX),
                               float(c.centerY - y)});
    }
    if (seg.empty()) return;
    float m[16];
    centreMatrix(w, m);
    // A graticule colour of 0 borrows the line colour's RGB with alpha 0x50, about 31 percent.
    uint32_t color = w.basemap.graticuleColor ? w.basemap.graticuleColor
                                              : ((w.basemap.lineColor & 0x00FFFFFF) | 0x50000000);
    useBasemapProgram(m, color);
    upload(seg);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(1.0f);
    scissorToSight(w);
    glDrawArrays(GL_LINES, 0, GLsizei(seg.size() / 2));
    glDisable(GL_SCISSOR_TEST);
}

void ensureFramebuffer(MapWorld& w) {
    // Built once. The storage takes the camera's width and height, which createMap sets and
    // setCamera does not change, so there is no resize path here.
    if (w.fbo) return;
    glGenFramebuffers(1, &w.fbo);
    glGenRenderbuffers(1, &w.colorRb);
    glGenRenderbuffers(1, &w.depthRb);
    glBindFramebuffer(GL_FRAMEBUFFER, w.fbo);
    glBindRenderbuffer(GL_RENDERBUFFER, w.colorRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w.camera.width, w.camera.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, w.colorRb);
    glBindRenderbuffer(GL_RENDERBUFFER, w.depthRb);
    // Depth and stencil share one buffer; drawLand needs the stencil half.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w.camera.width, w.camera.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, w.depthRb);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::fprintf(stderr, "mapengine: map framebuffer incomplete\n");
}

// Puts back the target, viewport and tests that a render callback may have changed. It creates the
// framebuffer if there is none, so it must not run on a destroyed map.
void bindForPhase(MapWorld& w) {
    ensureFramebuffer(w);
    glBindFramebuffer(GL_FRAMEBUFFER, w.fbo);
    glViewport(0, 0, w.camera.width, w.camera.height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
}

// Marks a change of camera or basemap; MapContext::getLastUpdateTime reports the stamp.
void touch(MapWorld& w) { w.lastUpdateTime = nowTime(); }

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

// Returns 0 when there is no GL context; real ids start far above that. Out-of-range options are
// clamped and non-finite ones replaced, so creation goes on.
int64_t createMap(const MapOptions& o) {
    if (!ensureGLContext()) return 0;
    auto e = std::make_shared<Entry>();
    e->world = std::make_shared<MapWorld>();
    MapWorld& w = *e->world;
    w.id = gNextId++;
    // The framebuffer cannot be larger than GL allows; a value that is not a number keeps
    // the default.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // Used if GL reports no usable limit, since std::clamp needs an upper bound of at least 1.
    maxSize = maxSize > 0 ? maxSize : 4096;
    w.camera.width = std::clamp(o.width, 1, maxSize);
    w.camera.height = std::clamp(o.height, 1, maxSize);
    w.camera.density = std::isfinite(o.density) && o.density > 0 ? o.density : 1.0;
    latLngToWorldPoint(finiteOr(o.lat, 0), finiteOr(o.lng, 0), &w.camera.centerX, &w.camera.centerY);
    // finiteOr runs first because std::clamp is not defined for NaN.
    w.camera.zoom = std::clamp(finiteOr(o.zoom, 3), 0.0, 24.0);
    w.camera.rotate = finiteOr(o.rotate, 0);
    w.camera.tilt = std::clamp(finiteOr(o.tilt, 0), 0.0, kMaxTilt);
    touch(w);
    e->context = std::make_shared<orbmap::MapContext>(e->world);
    gMaps[w.id] = e;
    gKnown[w.id] = e->context;
    // Made right away so that getMapFramebuffer has a name to return before the first frame.
    ensureFramebuffer(w);
    return w.id;
}

// May be called from a render callback of the same map. The local entry keeps the world alive
// here, and renderFrame holds its own and stops at the next phase.
bool destroyMap(int64_t id) {
    auto e = find(id);
    if (!e) return false;
    // The GL deletions below act on the current context, so one is requested first.
    ensureGLContext();
    MapWorld& w = *e->world;
    w.destroyed = true;
    // Drops the map's reference only; a callback now running is kept alive by renderFrame's copy.
    std::atomic_store(&w.callback, std::shared_ptr<orbmap::RenderCallback>());
    if (w.fbo) glDeleteFramebuffers(1, &w.fbo);
    if (w.colorRb) glDeleteRenderbuffers(1, &w.colorRb);
    if (w.depthRb) glDeleteRenderbuffers(1, &w.depthRb);
    if (w.landVbo) glDeleteBuffers(1, &w.landVbo);
    if (w.lineVbo) glDeleteBuffers(1, &w.lineVbo);
    // Cleared names keep holders of this world from using or deleting objects that are gone.
    w.fbo = w.colorRb = w.depthRb = w.landVbo = w.lineVbo = 0;
    gKnown.erase(id);
    gMaps.erase(id);
    return true;
}

// Removes the map from the known table alone: hasMap stays true and frames still render, but
// getContext no longer finds it. False if it was not known.
bool loseMap(int64_t id) { return gKnown.erase(id) > 0; }

bool hasMap(int64_t id) { return gMaps.count(id) > 0; }

bool setCamera(int64_t id, const CameraUpdate& u) {
    auto e = find(id);
    if (!e) return false;
    Camera& c = e->world->camera;
    double lat, lng;
    // Starts from the current position, so an update with only a latitude keeps the longitude.
    worldPointToLatLng(c.centerX, c.centerY, &lat, &lng);
    // Values that are not numbers leave the camera as it is.
    const bool newLat = u.hasLat && std::isfinite(u.lat), newLng = u.hasLng && std::isfinite(u.lng);
    if (newLat) lat = u.lat;
    if (newLng) lng = u.lng;
    // Skipped without a new coordinate, which spares the centre a lossy round trip through
    // degrees.
    if (newLat || newLng) latLngToWorldPoint(lat, lng, &c.centerX, &c.centerY);
    // Applied after latitude and longitude, so an explicit centre wins when both are given.
    if (u.hasCenterX && std::isfinite(u.centerX)) c.centerX = std::clamp(u.centerX, 0.0, kWorldSize);
    if (u.hasCenterY && std::isfinite(u.centerY)) c.centerY = std::clamp(u.centerY, 0.0, kWorldSize);
    if (u.hasZoom && std::isfinite(u.zoom)) c.zoom = std::clamp(u.zoom, 0.0, 24.0);
    // Stored without wrapping: 370 stays 370.
    if (u.hasRotate && std::isfinite(u.rotate)) c.rotate = u.rotate;
    if (u.hasTilt && std::isfinite(u.tilt)) c.tilt = std::clamp(u.tilt, 0.0, kMaxTilt);
    // Stamped even if no field changed.
    touch(*e->world);
    return true;
}

CameraState getCamera(int64_t id) {
    CameraState s{};
    auto e = find(id);
    if (!e) return s;
    const Camera& c = e->world->camera;
    worldPointToLatLng(c.centerX, c.centerY, &s.lat, &s.lng);
    s.zoom = c.zoom;
    s.rotate = c.rotate;
    s.tilt = c.tilt;
    s.centerX = c.centerX;
    s.centerY = c.centerY;
    s.unitsPerPixel = c.unitsPerPixel();
    return s;
}

// Converts lines of longitude, latitude pairs into world points once, so that drawing never deals
// with degrees. An odd trailing value is ignored.
bool setBasemap(int64_t id, const Basemap& b) {
    auto e = find(id);
    if (!e) return false;
    MapWorld& w = *e->world;
    w.basemap = b;
    w.lineWorld.clear();
    w.lineRuns.clear();
    w.runClosed.clear();
    for (const auto& line : b.lines) {
        const size_t first = w.lineWorld.size() / 2, n = line.size() / 2;
        // Lines crossing the antimeridian jump by 360 degrees: continue them past the world's
        // edge instead, unless the ring circles the pole (then the jump closes it).
        std::vector<double> lngs(n);
        double shift = 0;
        for (size_t i = 0; i < n; ++i) {
            if (i > 0) {
                const double d = line[2 * i] - line[2 * i - 2];
                // From 179 to -179 the difference is -358, so shift becomes 360 and the line
                // continues at 181.
                if (d > 180) shift -= 360;
                if (d < -180) shift += 360;
            }
            lngs[i] = line[2 * i] + shift;
        }
        // The raw ends match but the unwrapped ones lie a turn apart, so the ring goes round the
        // pole; its original longitudes are restored.
        if (n > 1 && std::fabs(lngs[n - 1] - lngs[0]) > 180 && line[0] == line[2 * n - 2]) {
            for (size_t i = 0; i < n; ++i) lngs[i] = line[2 * i];
        } else if (shift != 0 || n > 0) {
            // Put the unwrapped line where most of it lies inside [-180, 180].
            double best = 0;
            size_t bestInside = 0;
            // For -179, 179, 178, 177 the unwrapped line is -179, -181, -182, -183. Shifting by 0
            // keeps one point inside and 360 keeps three, so 360 wins. A tie goes to the earlier
            // candidate.
            for (double k : {-360.0, 0.0, 360.0}) {
                size_t inside = 0;
                for (double l : lngs) inside += (l + k >= -180 && l + k <= 180);
                if (inside > bestInside) bestInside = inside, best = k;
            }
            for (double& l : lngs) l += best;
        }
        for (size_t i = 0; i < n; ++i) {
            double x, y;
            // Used for y alone. It clamps longitude to 180, which would flatten lines continued
            // past the edge, so x is computed linearly below.
            latLngToWorldPoint(line[2 * i + 1], 0, &x, &y);
            x = (lngs[i] + 180.0) / 360.0 * kWorldSize;
            w.lineWorld.push_back(x);
            w.lineWorld.push_back(y);
        }
        w.lineRuns.push_back({first, n});
        // A closed ring repeats its first point, so even a triangle has four. The raw coordinates
        // are compared because unwrapping may have moved the ends apart. The n test comes first
        // and guards the indexing.
        w.runClosed.push_back(n >= 4 && line[0] == line[2 * n - 2] && line[1] == line[2 * n - 1]);
    }
    // lineWorld now holds the geometry; the colours and the graticule setting stay in basemap.
    w.basemap.lines.clear();
    w.vertsValid = false;
    touch(w);
    return true;
}

bool getMatrices(int64_t id, Matrices* out) {
    auto e = find(id);
    if (!e || !out) return false;
    const Camera& c = e->world->camera;
    double p[16];
    c.projectionMatrix(p);
    toFloat(p, out->projection);
    // The view matrix stays in double because its translation carries the absolute centre; the
    // projection has no such large offsets and is narrowed to float.
    c.viewMatrix(out->view);
    out->unitsPerPixel = float(c.unitsPerPixel());
    return true;
}

bool bindMapFramebuffer(int64_t id) {
    auto e = find(id);
    if (!e || !ensureGLContext()) return false;
    bindForPhase(*e->world);
    return true;
}

unsigned getMapFramebuffer(int64_t id) {
    auto e = find(id);
    return e ? e->world->fbo : 0;
}

namespace {
// Drains GL's error flags (several may be pending) into the frame's list.
void collectGLErrors(int where, FrameResult& r) {
    // The cap ends the loop even if GL keeps reporting an error, as it can without a usable
    // context.
    for (int guard = 0; guard < 16; ++guard) {
        const GLenum err = glGetError();
        if (err == GL_NO_ERROR) break;
        r.glErrors.emplace_back(where, unsigned(err));
    }
}
}  // namespace

// Draws one frame: sky and background, then four phases, each an optional basemap layer followed
// by the map's callback. The result collects what the callbacks drew, the GL errors and whether
// another frame was requested. An unknown id or missing context gives an empty result.
FrameResult renderFrame(int64_t id) {
    FrameResult r;
    auto e = find(id);  // held for the whole frame: a callback may destroy the map
    if (!e || !ensureGLContext()) return r;
    MapWorld& w = *e->world;
    // Cleared before the phases so that a request made by a callback during this frame survives
    // into the result.
    w.needsDisplay = false;
    // Whatever script did between frames (readPixels, other maps) is not this frame's error.
    {
        FrameResult before;
        collectGLErrors(0, before);
    }
    bindForPhase(w);
    // Clears obey the colour, depth and stencil write masks, so these are reset before glClear.
    basemapState();
    float sky[4] = {0.72f, 0.80f, 0.88f, 1.0f}, bg[4];
    rgbaOf(w.basemap.background, bg);
    glClearColor(sky[0], sky[1], sky[2], sky[3]);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The whole target was cleared to sky; the scissor now limits the background colour to the
    // part below the sight limit.
    scissorToSight(w);
    glClearColor(bg[0], bg[1], bg[2], bg[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const MapDrawCallBackType phases[4] = {MAP_DRAW_AFTER_LAND, MAP_DRAW_AFTER_COASTLINE,
                                           MAP_DRAW_AFTER_GRATICULE, MAP_DRAW_TOP};
    for (MapDrawCallBackType phase : phases) {
        // Going on would make bindForPhase create a new framebuffer for a map that is gone.
        if (w.destroyed) break;
        bindForPhase(w);
        if (phase == MAP_DRAW_AFTER_LAND) drawLand(w);
        if (phase == MAP_DRAW_AFTER_COASTLINE) drawLines(w);
        if (phase == MAP_DRAW_AFTER_GRATICULE) drawGraticule(w);
        // The engine's own errors are filed under 0 here, so that the collection after the
        // callback holds only what arose under that phase.
        collectGLErrors(0, r);
        // The callback starts with the map's framebuffer and full viewport, scissor and stencil
        // tests off; blending and bound objects stay as the basemap left them.
        bindForPhase(w);
        // Fresh per phase: script called from an earlier phase may have moved the camera, and
        // the matrices must match the centre the library reads back.
        Matrices m;
        getMatrices(id, &m);
        // A local reference: the callback may be replaced or cleared while it runs.
        std::shared_ptr<orbmap::RenderCallback> cb = std::atomic_load(&w.callback);
        if (cb)
            r.drawn |= cb->onRenderCallback(phase, m.projection, m.view, w.camera.width, w.camera.height,
                                            m.unitsPerPixel);
        collectGLErrors(int(phase), r);
    }
    r.needsDisplay = w.needsDisplay;
    // Waits until the GPU has finished the frame.
    if (!w.destroyed) glFinish();
    return r;
}

bool isDisplayRequested(int64_t id) {
    auto e = find(id);
    return e && e->world->needsDisplay;
}

// Returns tightly packed RGBA with the top row first. The outputs are written only on success, and
// the caller's framebuffer binding is restored.
bool readPixels(int64_t id, int* width, int* height, std::vector<uint8_t>* rgba) {
    auto e = find(id);
    if (!e || !ensureGLContext()) return false;
    MapWorld& w = *e->world;
    ensureFramebuffer(w);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, w.fbo);
    const int W = w.camera.width, H = w.camera.height;
    // The size_t comes first so the product is not computed in int.
    std::vector<uint8_t> raw(size_t(W) * H * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    rgba->resize(raw.size());
    for (int y = 0; y < H; ++y)  // GL rows start at the bottom
        std::memcpy(rgba->data() + size_t(y) * W * 4, raw.data() + size_t(H - 1 - y) * W * 4, size_t(W) * 4);
    *width = W;
    *height = H;
    return true;
}

bool writePNGFile(const std::string& path, int width, int height, const uint8_t* rgba) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failed write ends in the same
    // cleanup as a failed allocation. png is tested first because png_jmpbuf needs it.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<uint8_t*>(rgba + size_t(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a full disk may only show up here.
    return std::fclose(f) == 0;
}

bool writePNG(int64_t id, const std::string& path) {
    int W, H;
    std::vector<uint8_t> px;
    if (!readPixels(id, &W, &H, &px)) return false;
    return writePNGFile(path, W, H, px.data());
}

// An unknown id yields 0, 0, which is also a valid position; callers who need the difference ask
// hasMap.
MapVector2f worldToScreen(int64_t id, double x, double y) {
    auto e = find(id);
    double sx = 0, sy = 0;
    if (e) e->world->camera.worldToScreen(x, y, &sx, &sy);
    return {float(sx), float(sy)};
}

MapVector2d screenToWorld(int64_t id, double x, double y) {
    auto e = find(id);
    MapVector2d out{0, 0};
    if (e) e->world->camera.screenToWorld(x, y, &out.x, &out.y);
    return out;
}

}  // namespace mapengine

// ---- the engine interface the library calls -----------------------------------

namespace orbmap {

// Looks in gKnown rather than gMaps, so a map dropped by loseMap yields null.
std::shared_ptr<MapContext> MapContext::getContext(int64_t mapContextId) {
    auto it = mapengine::gKnown.find(mapContextId);
    return it == mapengine::gKnown.end() ? nullptr : it->second;
}

int64_t MapContext::getLastUpdateTime() const { return world_ ? world_->lastUpdateTime : 0; }

float MapContext::getDensity() const { return world_ ? float(world_->camera.density) : 1.0f; }

// A null callback unregisters the current one. The atomic store pairs with the load in
// renderFrame.
void MapContext::setInnerRenderCallback(std::shared_ptr<RenderCallback> callback) {
    if (world_) std::atomic_store(&world_->callback, std::move(callback));
}

}  // namespace orbmap

MapVector2d GLMapGetCenterMapPoint(MapWorld* w) {
    return w ? MapVector2d{w->camera.centerX, w->camera.centerY} : MapVector2d{0, 0};
}

// The scale is 2^zoom; the level is its logarithm.
float GLMapGetScale(MapWorld* w) { return w ? float(std::pow(2.0, w->camera.zoom)) : 1.0f; }

// Undoes GLMapGetScale: scale 8 gives level 3. Zero and negative scales have no logarithm and give
// 0.
float MapScaleToScaleLevelF(float scale) { return scale > 0 ? float(std::log2(double(scale))) : 0.0f; }

float GLMapGetRotate(MapWorld* w) { return w ? float(w->camera.rotate) : 0.0f; }

float GLMapGetSkew(MapWorld* w) { return w ? float(w->camera.tilt) : 0.0f; }

// Pixels counted from the bottom of the screen up to where the map ends.
float MapSightGetOnScreenHeight(MapWorld* w) { return w ? float(w->camera.sightHeight()) : 0.0f; }

MapVector2d MapGetWorldCoordinate(MapWorld* w, float x, float y) {
    MapVector2d out{0, 0};
    if (w) w->camera.screenToWorld(x, y, &out.x, &out.y);
    return out;
}

MapVector2f MapGetScreenCoordinate(MapWorld* w, double x, double y) {
    double sx = 0, sy = 0;
    if (w) w->camera.worldToScreen(x, y, &sx, &sy);
    return {float(sx), float(sy)};
}

// Can only raise the flag: false is ignored, and renderFrame clears it when the next frame starts.
void GLMapSetNeedsDisplay(MapWorld* w, bool needsDisplay) {
    if (w && needsDisplay) w->needsDisplay = true;
}
