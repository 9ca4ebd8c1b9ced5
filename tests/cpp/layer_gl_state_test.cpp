// Every layer type, one row each: the GL state it finds is the state it leaves (apart from
// what the row says it leaves on purpose), and building, drawing and destroying it leaves
// no GL name alive.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "aggregation_fixture.h"
#include "arcline_fixture.h"
#include "groundoverlay/BitmapContext.h"
#include "groundoverlay/GroundOverlayController.h"
#include "heat_fixture.h"
#include "heatmap/HeatmapData.h"
#include "kit/GLStateScope.h"
#include "kit/Program.h"
#include "layer/LayerPick.h"
#include "module/VisualContext.h"
#include "overlay/HeatMapController.h"
#include "scatter_fixture.h"
#include "support/gl_counter.h"
#include "support/gl_env.h"
#include "trail_fixture.h"

namespace {

// Takes each layer type through drawing, picking and teardown, and compares GL state and live GL
// names before and after. A row of kLayerRows points to a function that adds one overlay to a
// StateMap. EngineObjects then binds an odd state, GLState::read takes a snapshot, the layer draws
// or picks, and expectSame holds a second snapshot against the first. The GLStateScope test does
// the same with changeEverything in the layer's place. Each test makes its map first, and the
// objects declared after it are destroyed before it.
constexpr int kWidth = 160, kHeight = 120;
constexpr double kLat = 40, kLng = 10, kZoom = 8;

// A registered visualisation context on a small map, as "init" makes it.
struct StateMap {
    // The context is created from map.id(), which works because map is declared before context and
    // members are built in that order.
    StateMap() : map(kWidth, kHeight, kLat, kLng, kZoom), context(orbmap::VisualContext::create(map.id())) {
        context->prepareRenderCallback();
        orbmap::VisualContext::PutContext(map.id(), context);
    }
    // The map member is destroyed after this body, so its id still names a living map while the
    // callback is cleared and the context is erased.
    ~StateMap() {
        context->clearRenderCallback();
        context.reset();
        orbmap::VisualContext::EraseContext(map.id());
    }
    // A copy would run the same teardown a second time for the same map id.
    StateMap(const StateMap&) = delete;
    StateMap& operator=(const StateMap&) = delete;

    vztest::TestMap map;
    std::shared_ptr<orbmap::VisualContext> context;
};

// What a layer leaves behind on purpose instead of putting back.
enum Leaves : unsigned {
    // The values are separate bits, so a row can join them with | and the draw test can check each
    // with &.
    kLeavesNothing = 0,
    kLeavesDepthTestOff = 1u << 0,
    kLeavesCullFaceOff = 1u << 1,
};

// Each adds one visible overlay of its type that draws around the map's centre.
void addFlatHeat(StateMap& m) {
    auto d = vztest::heatData(vztest::cluster(kLat, kLng, 0.05));
    m.context->getHeatMapController()->addHeatMap(d.get(), nullptr);
}

void addRaisedHeat(StateMap& m) {
    auto d = vztest::heatData(vztest::cluster(kLat, kLng, 0.05));
    d->draw3D = true;
    d->maxHeight = 40;
    m.context->getHeatMapController()->addHeatMap(d.get(), nullptr);
}

void addGroundImage(StateMap& m) {
    veldkit::BitmapContext image(8, 8);
    for (uint64_t i = 0; i < image.getDataLength(); ++i) image.getData()[i] = uint8_t(0x80 + i);
    const veldkit::vec2 c = veldkit::latLngToWorld(kLat, kLng);
    // One pixel is 2^(20 - zoom) world units: at zoom 8 that is 4096, so half is 163840 and the
    // image covers 80 by 80 pixels of the 160 by 120 map.
    const double half = 40 * std::ldexp(1.0, 20 - int(kZoom));  // 40 pixels
    orbmap::GroundOverlayOptions o;
    // The options hold the address of a local, so o.bitmap may be read only until this function
    // returns.
    o.bitmap = &image;
    o.bounds = {c.x - half, c.y - half, c.x + half, c.y + half};
    m.context->getGroundOverlayController()->addGroundOverlay(o);
}

void addArcs(StateMap& m, bool draw3D, bool animate) {
    // One arc runs west to east and the other south to north; they cross at the map's centre, so
    // both pass through the picture that is drawn and picked.
    auto d = vztest::arcData(
        {{kLat, kLng - 0.15, kLat, kLng + 0.15, 40}, {kLat - 0.1, kLng, kLat + 0.1, kLng, 80}});
    d->draw3D = draw3D;
    d->animate = animate;
    m.context->getArcLineController()->addArcLine(d.get(), nullptr);
}
void addFlatArcs(StateMap& m) { addArcs(m, false, false); }
void addStandingAnimatedArcs(StateMap& m) { addArcs(m, true, true); }

void addAggregation(StateMap& m, veldkit::AggregationType type, bool draw3D, bool animate) {
    auto d =
        vztest::aggInfo({{kLat, kLng, 1}, {kLat + 0.1, kLng, 3}, {kLat, kLng + 0.1, 2}}, type, 5000, draw3D);
    d->animate = animate;
    d->animateDuration = 200;
    m.context->getAggregationController()->addAggregation(d.get());
}
void addFlatSquares(StateMap& m) { addAggregation(m, veldkit::AGGREGATION_SQUARE, false, false); }
void addGrowingHexagonColumns(StateMap& m) { addAggregation(m, veldkit::AGGREGATION_HEXAGON, true, true); }
// A track through the centre; at 60 time units a frame every frame has a stretch to draw.
void addTrail(StateMap& m, int type) {
    // The track reaches 0.3 degrees to either side of the centre, at the centre's latitude.
    auto d = vztest::trailData({vztest::eastward(kLat, kLng - 0.3, kLng + 0.3)}, 10);
    d->type = type;
    m.context->getTrailMapController()->addTrailMap(d.get(), nullptr);
}
void addTrailSingle(StateMap& m) { addTrail(m, 0); }
void addTrailPulses(StateMap& m) { addTrail(m, 1); }

// Every style of the scatter layer, each raised or animated where it can be.
void addScatter(StateMap& m, veldkit::ScatterPlotType type, bool draw3D, bool animate) {
    // The same data serves each style: colours and bitmaps are both filled in, two of each for the
    // two points, and only type, draw3D and animate vary between rows.
    auto d = vztest::scatterData(type, {{kLat, kLng, 0, 2000}, {kLat + 0.05, kLng + 0.05, 1, 500}});
    d->colors = {veldkit::RGBColor(1, 0, 0, 1), veldkit::RGBColor(0, 0, 1, 1)};
    d->bitmaps = {vztest::solidBitmap(16, 16, 255, 0, 0), vztest::solidBitmap(8, 8, 0, 255, 0)};
    d->bitmapWidth = d->bitmapHeight = 24;
    d->draw3D = draw3D;
    d->animate = animate;
    m.context->getScatterController()->addScatter(d.get(), nullptr);
}
void addPulsingDots(StateMap& m) { addScatter(m, veldkit::kScatterPlotType_Dot, false, true); }
void addRaisedBitmaps(StateMap& m) { addScatter(m, veldkit::kScatterPlotType_Bitmap, true, false); }
void addCircles(StateMap& m) { addScatter(m, veldkit::kScatterPlotType_Circle, false, true); }
void addScatterHeat(StateMap& m) { addScatter(m, veldkit::kScatterPlotType_Heat, false, false); }

// The name also becomes part of the gtest name, so it must be unique and hold only letters, digits
// and underscores. The leaves bits are the only departures from the found state that the draw test
// accepts.
struct LayerRow {
    const char* name;
    void (*add)(StateMap&);
    unsigned leaves;
};

// gtest finds this overload by argument lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const LayerRow& row, std::ostream* os) { *os << row.name; }

// One row per layer type (see docs/architecture.md).
const LayerRow kLayerRows[] = {
    {"heatFlat", addFlatHeat, kLeavesNothing},
    {"heatRaised", addRaisedHeat, kLeavesNothing},
    {"groundImage", addGroundImage, kLeavesDepthTestOff | kLeavesCullFaceOff},
    {"arcFlat", addFlatArcs, kLeavesNothing},
    {"arcStandingAnimated", addStandingAnimatedArcs, kLeavesNothing},
    {"aggregationFlatSquares", addFlatSquares, kLeavesNothing},
    {"aggregationGrowingColumns", addGrowingHexagonColumns, kLeavesNothing},
    {"trailSingle", addTrailSingle, kLeavesNothing},
    {"trailPulses", addTrailPulses, kLeavesNothing},
    {"scatterDotsPulsing", addPulsingDots, kLeavesNothing},
    {"scatterBitmapsRaised", addRaisedBitmaps, kLeavesNothing},
    {"scatterCircles", addCircles, kLeavesNothing},
    {"scatterHeat", addScatterHeat, kLeavesNothing},
};

// Texture units whose 2-D bindings are checked: the usual first few and one far up.
constexpr GLenum kUnits[] = {GL_TEXTURE0, GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE3, GL_TEXTURE10};

// A plain copy of the state, taken by read() and independent of GL afterwards, so that a test can
// edit the expected values before comparing.
struct GLState {
    GLint framebuffer = 0, viewport[4] = {}, vertexArray = 0, elementBuffer = 0, program = 0;
    GLint activeTexture = 0, textures[std::size(kUnits)] = {}, textureArray = 0;
    GLint arrayBuffer = 0, pixelUnpackBuffer = 0;
    GLboolean blend = 0;
    GLint blendFunc[4] = {}, blendEquation[2] = {};
    GLboolean depthTest = 0, depthMask = 0;
    GLint depthFunc = 0;
    GLboolean cullFace = 0, scissorTest = 0;
    GLint scissorBox[4] = {};
    GLboolean colorMask[4] = {};
    GLint unpack[4] = {};  // alignment, row length, skip pixels, skip rows

    static GLState read() {
        GLState s;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &s.framebuffer);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
        // This binding belongs to the bound vertex array, so the value read is the one stored in
        // that array. A layer that rebinds the right array but has changed its element buffer is
        // still noticed.
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementBuffer);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
        // Read before the loop moves the active unit, so it is the array texture of the unit that
        // was active on entry; array textures on other units are not recorded.
        glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &s.textureArray);
        // GL reports a texture binding for the active unit only, so each unit has to be made
        // active in turn. The active unit itself was saved above.
        for (size_t i = 0; i < std::size(kUnits); ++i) {
            glActiveTexture(kUnits[i]);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.textures[i]);
        }
        // Without this, taking a snapshot would itself change the state being checked, and the
        // next snapshot would report GL_TEXTURE10 as active.
        glActiveTexture(GLenum(s.activeTexture));
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.pixelUnpackBuffer);
        s.blend = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendFunc[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &s.blendFunc[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendFunc[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendFunc[3]);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEquation[0]);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEquation[1]);
        s.depthTest = glIsEnabled(GL_DEPTH_TEST);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
        glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
        s.cullFace = glIsEnabled(GL_CULL_FACE);
        s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
        glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
        glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpack[0]);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.unpack[1]);
        glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &s.unpack[2]);
        glGetIntegerv(GL_UNPACK_SKIP_ROWS, &s.unpack[3]);
        return s;
    }
};

// Reports every value that differs, by name.
void expectSame(const GLState& want, const GLState& got, const std::string& where) {
    // Takes pointers and a count so that single values and arrays share one path. The checks are
    // EXPECT, not ASSERT, so one run reports each difference; an array element is named with its
    // index, as in "viewport[2]".
    auto same = [&](const char* what, const auto* a, const auto* b, size_t n) {
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(a[i], b[i]) << where << ": " << what << (n > 1 ? "[" + std::to_string(i) + "]" : "");
    };
    same("framebuffer", &want.framebuffer, &got.framebuffer, 1);
    same("viewport", want.viewport, got.viewport, 4);
    same("vertex array", &want.vertexArray, &got.vertexArray, 1);
    same("element buffer", &want.elementBuffer, &got.elementBuffer, 1);
    same("program", &want.program, &got.program, 1);
    same("active texture", &want.activeTexture, &got.activeTexture, 1);
    same("2-D texture per unit", want.textures, got.textures, std::size(kUnits));
    same("2-D array texture", &want.textureArray, &got.textureArray, 1);
    same("array buffer", &want.arrayBuffer, &got.arrayBuffer, 1);
    same("pixel unpack buffer", &want.pixelUnpackBuffer, &got.pixelUnpackBuffer, 1);
    same("blend", &want.blend, &got.blend, 1);
    same("blend function", want.blendFunc, got.blendFunc, 4);
    same("blend equation", want.blendEquation, got.blendEquation, 2);
    same("depth test", &want.depthTest, &got.depthTest, 1);
    same("depth mask", &want.depthMask, &got.depthMask, 1);
    same("depth function", &want.depthFunc, &got.depthFunc, 1);
    same("cull face", &want.cullFace, &got.cullFace, 1);
    same("scissor test", &want.scissorTest, &got.scissorTest, 1);
    same("scissor box", want.scissorBox, got.scissorBox, 4);
    same("colour mask", want.colorMask, got.colorMask, 4);
    same("unpack alignment, row length, skip pixels, skip rows", want.unpack, got.unpack, 4);
}

// GL objects of the test's own, standing for what an engine has bound when it calls a layer.
struct EngineObjects {
    EngineObjects() {
        // glUseProgram accepts only a program that has linked, so the smallest valid pair of
        // shaders is built here.
        program.build(
            "#version 300 es\nin vec4 p;\nvoid main() { gl_Position = p; }\n",
            "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
        glGenVertexArrays(1, &vertexArray);
        glGenBuffers(std::size(buffers), buffers);
        glGenTextures(std::size(textures), textures);
        glGenTextures(1, &textureArray);
        // A generated texture name becomes a texture of a fixed kind when it is first bound, so
        // each one is bound here to its own target. The buffers and the vertex array get their
        // first bind in bindOddState.
        for (size_t i = 0; i < std::size(kUnits); ++i) {
            glActiveTexture(kUnits[i]);
            glBindTexture(GL_TEXTURE_2D, textures[i]);
        }
        glBindTexture(GL_TEXTURE_2D_ARRAY, textureArray);
        glActiveTexture(GL_TEXTURE0);
    }
    ~EngineObjects() {
        // Names deleted while bound would outlive the test as the context's current ones.
        glUseProgram(0);
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(std::size(buffers), buffers);
        glDeleteTextures(std::size(textures), textures);
        glDeleteTextures(1, &textureArray);
    }

    // Sets state no layer would choose: an odd viewport, the engine's own bindings on every
    // unit and an active unit that no layer uses, depth and culling on, a blend function
    // nobody draws with, a scissor box, unusual unpack settings with an unpack buffer bound.
    void bindOddState(const vztest::TestMap& map) const {
        // Sets the map's framebuffer first, so the snapshot's framebuffer is the map's own and the
        // layer draws into it.
        map.bind();
        glViewport(3, 5, kWidth - 7, kHeight - 11);
        glBindVertexArray(vertexArray);
        // Must follow the vertex array bind, because the element buffer is stored in whichever
        // array is bound at this moment.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
        // This buffer never gets any storage. While it is bound, a texture upload takes its data
        // pointer as an offset into the buffer, so a layer that uploads without unbinding it
        // raises a GL error, which the draw test checks for.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[2]);
        program.use();
        for (size_t i = 0; i < std::size(kUnits); ++i) {
            glActiveTexture(kUnits[i]);
            glBindTexture(GL_TEXTURE_2D, textures[i]);
        }
        // The array texture goes on unit 3 and that unit stays active, so GLState::read finds it
        // there.
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D_ARRAY, textureArray);
        glEnable(GL_BLEND);
        // (GL ES takes GL_SRC_ALPHA_SATURATE as a source factor only.)
        glBlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_CONSTANT_ALPHA);
        glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_GEQUAL);
        // With depth writes off, glClear leaves the depth buffer alone, so a layer that clears or
        // writes depth has to turn the mask on and then put it back.
        glDepthMask(GL_FALSE);
        glEnable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glScissor(1, 2, 30, 40);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Rows 300 pixels long with skipped pixels and rows make an upload that relies on GL's
        // default unpack settings read from the wrong places.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 300);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 2);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
    }

    veldkit::Program program;
    GLuint vertexArray = 0;
    GLuint buffers[3] = {};
    GLuint textures[std::size(kUnits)] = {};
    GLuint textureArray = 0;
};

// Changes everything a scope records, so that each restore is seen on its own (a layer's
// last pass may happen to set some value back by itself, as the heat layer does the viewport).
void changeEverything(GLuint framebuffer, GLuint vertexArray, GLuint buffer) {
    // Each value set in this function differs from the one bindOddState sets, such as unpack
    // alignment 8 against 1. A state that is the same in both would pass without being restored,
    // so a new state has to be added to both functions and to GLState.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, 10, 10);
    // Into the vertex array found bound, then another array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    // The buffer has just been written into the engine's vertex array, so rebinding that array is
    // not enough: its element buffer has to be put back as well.
    glBindVertexArray(vertexArray);
    glUseProgram(0);
    for (GLenum unit : kUnits) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    }
    // Unit 5 is neither the unit bindOddState leaves active nor one of kUnits.
    glActiveTexture(GL_TEXTURE5);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(4, 4, 8, 8);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

// The unpack settings and depth mask that other tests' uploads and clears expect.
void backToDefaults() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // glClear ignores the depth buffer while the mask is off, so leaving it off would let one
    // test's depth values show up in the next.
    glDepthMask(GL_TRUE);
}

TEST(KitGLStateScope, PutsBackEveryStateItRecords) {
    vztest::TestMap map(kWidth, kHeight);
    EngineObjects engine;
    GLuint framebuffer = 0, vertexArray = 0, buffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    struct Case {
        const char* name;
        // Lambdas that capture nothing convert to this plain function pointer, so each row can
        // carry its own call on the scope.
        void (*keep)(veldkit::GLStateScope&);
    };
    const Case cases[] = {
        {"everything", [](veldkit::GLStateScope&) {}},
        {"depth test kept", [](veldkit::GLStateScope& s) { s.keepDepthTest(); }},
        {"depth mask kept", [](veldkit::GLStateScope& s) { s.keepDepthMask(); }},
        {"cull face kept", [](veldkit::GLStateScope& s) { s.keepCullFace(); }},
    };
    for (const Case& c : cases) {
        // Set afresh for each case, since a case that keeps a state ends with that state changed.
        engine.bindOddState(map);
        GLState want = GLState::read();
        {
            // Unit 3 is not in this list, yet changeEverything clears its textures too. It is the
            // unit active when the scope opens, and the comparison below expects its bindings back
            // as well.
            veldkit::GLStateScope scope({GL_TEXTURE0, GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE10});
            EXPECT_EQ(GLuint(scope.framebuffer()), mapengine::getMapFramebuffer(map.id())) << c.name;
            // These are the numbers bindOddState gave glViewport, so the scope has to report the
            // viewport it found and not the whole map.
            EXPECT_EQ(scope.viewport()[0], 3) << c.name;
            EXPECT_EQ(scope.viewport()[3], kHeight - 11) << c.name;
            c.keep(scope);
            // The changes come while the scope is alive; its destructor at the closing brace does
            // the restoring, before the second snapshot is taken.
            changeEverything(framebuffer, vertexArray, buffer);
        }
        // What is kept stays as changeEverything left it.
        const std::string name = c.name;
        // The expected snapshot is edited to the value changeEverything set. This checks both
        // ways: the kept state must stay changed, and the others must still come back.
        if (name == "depth test kept") want.depthTest = GL_FALSE;
        if (name == "depth mask kept") want.depthMask = GL_TRUE;
        if (name == "cull face kept") want.cullFace = GL_FALSE;
        expectSame(want, GLState::read(), name);
    }
    // plainUnpack sets tight rows for the scope's lifetime only.
    engine.bindOddState(map);
    const GLState want = GLState::read();
    {
        veldkit::GLStateScope scope;
        scope.plainUnpack();
        // Read inside the scope, where the plain settings must hold; the comparison after the
        // brace then expects the odd ones again, 300 for the row length and 1 for the alignment.
        GLint v[5] = {};
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &v[0]);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &v[1]);
        glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &v[2]);
        glGetIntegerv(GL_UNPACK_SKIP_ROWS, &v[3]);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &v[4]);
        EXPECT_EQ(v[0], 4);
        EXPECT_EQ(v[1], 0);
        EXPECT_EQ(v[2], 0);
        EXPECT_EQ(v[3], 0);
        EXPECT_EQ(v[4], 0);
    }
    expectSame(want, GLState::read(), "plainUnpack");
    backToDefaults();
    // The engine's vertex array and the map's framebuffer are still bound from the last
    // comparison, so both are let go before the cleanup.
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The phases a frame is made of here. drawFrame is called once for each, and a layer is expected
// to draw in exactly one of them.
constexpr MapDrawCallBackType kPhases[] = {MAP_DRAW_AFTER_LAND, MAP_DRAW_AFTER_COASTLINE,
                                           MAP_DRAW_AFTER_GRATICULE, MAP_DRAW_TOP};

// Each TEST_P below runs once for each row of kLayerRows: 13 rows and 4 tests make 52 cases.
class LayerGLState : public ::testing::TestWithParam<LayerRow> {};

TEST_P(LayerGLState, PutsBackWhatItFindsExceptWhatItLeavesOnPurpose) {
    const LayerRow& row = GetParam();
    StateMap m;
    // The layer is added before the engine's objects exist, and the odd state is bound later
    // still, so this test covers what drawing changes and not what adding changes.
    row.add(m);
    EngineObjects engine;
    mapengine::Matrices mats;
    ASSERT_TRUE(mapengine::getMatrices(m.map.id(), &mats));
    int drawn = 0;
    // The first frame makes the layer's objects and uploads; the second draws with them.
    for (int frame = 0; frame < 2; ++frame) {
        for (MapDrawCallBackType phase : kPhases) {
            // Bound again for each phase, because a ground image that has drawn leaves depth test
            // and culling off, and the next phase must not start from that.
            engine.bindOddState(m.map);
            // GL can hold several error flags and returns one per call, so they are drained until
            // none is left. The check after drawFrame then sees only errors raised by the layer.
            while (glGetError() != GL_NO_ERROR) {
            }
            GLState want = GLState::read();
            const bool drew =
                m.context->drawFrame(phase, mats.projection, mats.view, kWidth, kHeight, mats.unitsPerPixel);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << row.name << " phase " << int(phase);
            // The allowances count only when the layer did draw. In a phase where it draws
            // nothing, depth test and culling must come back like the rest.
            if (drew) {
                ++drawn;
                if (row.leaves & kLeavesDepthTestOff) want.depthTest = GL_FALSE;
                if (row.leaves & kLeavesCullFaceOff) want.cullFace = GL_FALSE;
            }
            expectSame(want, GLState::read(),
                       std::string(row.name) + " frame " + std::to_string(frame) + " phase " +
                           std::to_string(int(phase)));
        }
    }
    EXPECT_EQ(drawn, 2) << row.name << " must draw once a frame, or the state check shows nothing";
    backToDefaults();
}

// The engine may leave any blend equation behind: every layer draws as it would after the
// default one (each sets the equation its passes blend with).
TEST_P(LayerGLState, DrawsTheSameWhateverBlendEquationItFinds) {
    const LayerRow& row = GetParam();
    std::vector<uint8_t> pictures[2];
    const GLenum equations[2] = {GL_FUNC_ADD, GL_FUNC_REVERSE_SUBTRACT};
    for (int k = 0; k < 2; ++k) {
        // A new map and layer for each equation, so that the second picture does not build on
        // objects or state left by the first.
        StateMap m;
        row.add(m);
        mapengine::Matrices mats;
        ASSERT_TRUE(mapengine::getMatrices(m.map.id(), &mats));
        // Each frame starts from a cleared picture, so what is read back is the second frame
        // alone, drawn after the first has made the layer's objects.
        for (int frame = 0; frame < 2; ++frame) {
            m.map.bind();
            glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            for (MapDrawCallBackType phase : kPhases) {
                m.map.bind();
                glViewport(0, 0, kWidth, kHeight);
                // Set before each phase and not once a frame, since a layer drawing in one phase
                // may leave its own equation for the next.
                glBlendEquation(equations[k]);
                m.context->drawFrame(phase, mats.projection, mats.view, kWidth, kHeight, mats.unitsPerPixel);
            }
        }
        m.map.bind();
        pictures[k].resize(size_t(kWidth) * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pictures[k].data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBlendEquation(GL_FUNC_ADD);
    }
    size_t differ = 0, drawn = 0;
    for (size_t i = 0; i < pictures[0].size(); i += 4) {
        // The background is the clear colour in bytes: 0.2 * 255 = 51, 0.3 * 255 = 76.5, which
        // becomes 77, and 0.4 * 255 = 102. A pixel with other values was drawn on. Without this
        // count, two empty pictures would pass as equal.
        if (pictures[0][i] != 51 || pictures[0][i + 1] != 77 || pictures[0][i + 2] != 102) ++drawn;
        // Compares all four channels at once, so a difference in alpha alone counts too.
        if (std::memcmp(&pictures[0][i], &pictures[1][i], 4) != 0) ++differ;
    }
    EXPECT_GT(drawn, 0u) << row.name << " drew nothing";
    EXPECT_EQ(differ, 0u) << row.name;
    backToDefaults();
}

// A pick reads the last frame (the heat surface reads its target back) and leaves every state
// as it found it, pack state included.
TEST_P(LayerGLState, PickingPutsBackWhatItFinds) {
    const LayerRow& row = GetParam();
    StateMap m;
    row.add(m);
    EngineObjects engine;
    mapengine::Matrices mats;
    ASSERT_TRUE(mapengine::getMatrices(m.map.id(), &mats));
    // The frame is drawn from the state an engine usually leaves (the odd blend equation of the
    // tests before would empty a heat picture); the picks then see the odd state.
    glBlendEquation(GL_FUNC_ADD);
    // One pass over the phases gives the picks a finished frame to read.
    for (MapDrawCallBackType phase : kPhases)
        m.context->drawFrame(phase, mats.projection, mats.view, kWidth, kHeight, mats.unitsPerPixel);
    engine.bindOddState(m.map);
    GLuint packBuffer = 0;
    glGenBuffers(1, &packBuffer);
    // The pack buffer has no storage either, so a read-back that leaves it bound would raise a GL
    // error instead of filling the caller's memory.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    // Alignment 2 and row length 7 differ from the defaults of 4 and 0, so a pick that resets them
    // without putting them back is noticed.
    glPixelStorei(GL_PACK_ALIGNMENT, 2);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    while (glGetError() != GL_NO_ERROR) {
    }
    const GLState want = GLState::read();
    int hits = 0;
    // Both ways of picking go over the same grid of pixel centres, 8 apart: 20 columns by 15 rows,
    // so 300 picks for each radius.
    for (double radius : {0.0, 20.0})
        for (int y = 4; y < kHeight; y += 8)
            for (int x = 4; x < kWidth; x += 8) {
                // A fresh collector for each pick, so hits do not pile up from pixel to pixel. Its
                // argument tells it whether there is a radius to search within.
                veldkit::PickCollector out(radius > 0);
                ASSERT_TRUE(m.context->getLayerContainer()->pick(x + 0.5, y + 0.5, radius, out));
                hits += int(out.hits().size());
            }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << row.name;
    expectSame(want, GLState::read(), std::string(row.name) + " after picking");
    // GLState does not hold the pack settings, so they are read and compared separately here.
    GLint bound = 0, alignment = 0, rowLength = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(GLuint(bound), packBuffer) << row.name;
    EXPECT_EQ(alignment, 2) << row.name;
    EXPECT_EQ(rowLength, 7) << row.name;
    // A pick that finds nothing may never reach the code that touches GL, so at least one hit is
    // needed for the comparison to mean anything.
    EXPECT_GT(hits, 0) << row.name << " drew nothing a pick finds";
    // backToDefaults does not cover pack state, and a later glReadPixels in the same context would
    // inherit it.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(1, &packBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    backToDefaults();
}

TEST_P(LayerGLState, BuildDrawDestroyLeavesNoLiveGLNames) {
    const LayerRow& row = GetParam();
    const char* kinds[] = {"texture", "buffer", "framebuffer", "vertexArray", "shader", "program"};
    vztest::GLCounter& gl = vztest::glCounter();
    std::vector<size_t> before;
    {
        StateMap m;
        // Counted once the map exists and before the layer is added, so what making the map
        // creates is not taken for the layer's.
        for (const char* k : kinds) before.push_back(gl.liveCount(k));
        row.add(m);
        // These frames go through mapengine::renderFrame and not through a direct drawFrame call
        // as in the tests above.
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_TRUE(mapengine::renderFrame(m.map.id()).drawn) << row.name;
        size_t made = 0;
        // The differences are unsigned, but the sum still comes out right if one kind drops: one
        // fewer of one and three more of another add up to 2.
        for (size_t i = 0; i < std::size(kinds); ++i) made += gl.liveCount(kinds[i]) - before[i];
        EXPECT_GT(made, 0u) << row.name << " made no GL objects, so the count below shows nothing";
    }
    // Checked after the block, when StateMap's destructor has run. Each kind is compared by
    // itself, so a leak of one cannot hide behind another.
    for (size_t i = 0; i < std::size(kinds); ++i)
        EXPECT_EQ(gl.liveCount(kinds[i]), before[i]) << row.name << " " << kinds[i];
}

INSTANTIATE_TEST_SUITE_P(EveryLayerType, LayerGLState, ::testing::ValuesIn(kLayerRows),
                         [](const ::testing::TestParamInfo<LayerRow>& info) {
                             // Gives names such as
                             // EveryLayerType/LayerGLState.PickingPutsBackWhatItFinds/heatFlat, so
                             // one layer can be run with a filter.
                             return std::string(info.param.name);
                         });

}  // namespace
