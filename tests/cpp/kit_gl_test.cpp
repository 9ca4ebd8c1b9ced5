// GL object owners and the colour-table upload, against the real GL context.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <vector>

#include "kit/ColorTable.h"
#include "kit/GLTexture.h"
#include "kit/Program.h"
#include "kit/VBOBuffer.h"
#include "support/gl_counter.h"
#include "support/gl_env.h"

using veldkit::bindColorTable;
using veldkit::GLTexture;
using veldkit::Program;
using veldkit::VBOBuffer;
using vztest::glCounter;

namespace {

// Exercises the owners of GL programs, buffers and textures, and the colour-table upload, by
// reading state back from a live context. One fixture, aliased under several names, drains old GL
// errors and resets a call counter before a test, then requires that no error is left afterwards.
// The counter supplies what GL cannot report: how often an upload ran and how many objects are
// still alive. Object lifetimes are checked by closing an inner scope and then querying the id or
// the live count. Bindings and pixel-store settings outlive a test, so many tests put them back at
// the end.
const char* kVertex = R"(#version 300 es
in vec2 aPos;
out vec2 vUv;
void main() { vUv = aPos; gl_Position = vec4(aPos, 0.0, 1.0); })";

// The raw string opens directly with #version because GLSL ES 3.00 requires that directive at the
// very start of the source. The sampler name is looked up later by the texture binding test.
const char* kFragment = R"(#version 300 es
precision mediump float;
uniform sampler2D colorTable;
in vec2 vUv;
out vec4 fragColor;
void main() { fragColor = texture(colorTable, vUv); })";

// Compiles, but its input vUv is a vec3 where the vertex shader writes a vec2.
const char* kFragmentMismatch = R"(#version 300 es
precision mediump float;
in vec3 vUv;
out vec4 fragColor;
void main() { fragColor = vec4(vUv, 1.0); })";

// The version line is valid but the body does not parse, so this fails to compile as either shader
// stage.
const char* kBroken = "#version 300 es\nvoid main() { this is not glsl; }";

// An invalid name leaves v at -1 and raises a GL error, which the fixture then reports in
// TearDown.
GLint getInt(GLenum name) {
    GLint v = -1;
    glGetIntegerv(name, &v);
    return v;
}

// The 2-D binding is kept per texture unit, so the unit has to be made active for the query. It
// stays active afterwards, and callers must not count on the earlier one.
GLint boundTexture(GLenum unit) {
    glActiveTexture(unit);
    return getInt(GL_TEXTURE_BINDING_2D);
}

// Reads from whatever texture is bound on the active unit, so the caller has to bind the right one
// first.
GLint texParam(GLenum name) {
    GLint v = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
}

// Reads the RGBA contents of a 2-D texture through a framebuffer of the test's own.
std::vector<unsigned char> readTexture(GLuint texture, int width, int height) {
    // The current framebuffer is remembered and bound again before the temporary one is deleted,
    // so reading a texture does not disturb the caller's framebuffer binding.
    const GLint previous = getInt(GL_FRAMEBUFFER_BINDING);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The filler byte keeps a failed read from looking like a texture full of zeros.
    std::vector<unsigned char> px(size_t(width) * height * 4, 0xAB);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, previous);
    glDeleteFramebuffers(1, &fbo);
    return px;
}

class KitGL : public ::testing::Test {
  protected:
    void SetUp() override {
        // glGetError may hand out one recorded error at a time, so it is called until none
        // remains. Otherwise an earlier error would be blamed on this test.
        while (glGetError() != GL_NO_ERROR) {
        }
        // Resetting last drops anything counted before the test body starts, so the counts belong
        // to the test alone.
        glCounter().resetAll();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
    // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it
    // exists throughout the test body.
    vztest::TestMap map{16, 16};
};

using KitProgram = KitGL;

struct BuildCase {
    const char* name;
    const char* vertex;
    const char* fragment;
    // Expected outcome of the build. A program that is not available must also have id 0.
    bool available;
};

// Each failure stops the build at a different stage. In the last case both shaders compile on
// their own, and the vec2 to vec3 mismatch is found just at link time.
const BuildCase kBuildCases[] = {
    {"valid", kVertex, kFragment, true},
    {"vertex does not compile", kBroken, kFragment, false},
    {"fragment does not compile", kVertex, kBroken, false},
    {"does not link", kVertex, kFragmentMismatch, false},
};

TEST_F(KitProgram, BuildOutcomesAndNoLeftoverShaders) {
    for (const BuildCase& c : kBuildCases) {
        SCOPED_TRACE(c.name);
        // Counts start afresh for each case, so the live and delete totals below refer to one
        // build.
        glCounter().resetAll();
        {
            Program p(c.vertex, c.fragment);
            EXPECT_EQ(p.available(), c.available);
            EXPECT_EQ(p.getId() != 0, c.available);
            if (c.available) {
                EXPECT_TRUE(glIsProgram(p.getId()));
                GLint linked = 0;
                glGetProgramiv(p.getId(), GL_LINK_STATUS, &linked);
                EXPECT_EQ(linked, GL_TRUE);
                GLint attached = -1;
                glGetProgramiv(p.getId(), GL_ATTACHED_SHADERS, &attached);
                // A deleted shader lives on while it is attached to a program. No attachments,
                // together with no live shaders, shows that they were really released after
                // linking.
                EXPECT_EQ(attached, 0);
            }
            EXPECT_EQ(glCounter().liveCount("shader"), 0u);
            EXPECT_EQ(glCounter().liveCount("program"), c.available ? 1u : 0u);
        }
        EXPECT_EQ(glCounter().liveCount("program"), 0u);
        // The totals must match on the failing paths too, where the build ends early with a shader
        // already created.
        EXPECT_EQ(glCounter().count("glDeleteShader"), glCounter().count("glCreateShader"));
    }
}

TEST_F(KitProgram, UseSelectsTheProgramOrZero) {
    Program good(kVertex, kFragment);
    Program bad(kBroken, kFragment);
    ASSERT_TRUE(good.available());
    good.use();
    EXPECT_EQ(getInt(GL_CURRENT_PROGRAM), GLint(good.getId()));
    // The good program is current at this point, so reading 0 afterwards shows that using an
    // unavailable program clears the selection and does not leave the old one in place.
    bad.use();
    EXPECT_EQ(getInt(GL_CURRENT_PROGRAM), 0);
    Program::useProgram(good);
    EXPECT_EQ(getInt(GL_CURRENT_PROGRAM), GLint(good.getId()));
    // useProgram accepts a reference or a pointer, and the cast gives the null a definite pointer
    // type.
    Program::useProgram(static_cast<const Program*>(nullptr));
    EXPECT_EQ(getInt(GL_CURRENT_PROGRAM), 0);
    Program::useProgram(&good);
    EXPECT_EQ(getInt(GL_CURRENT_PROGRAM), GLint(good.getId()));
    // Deleting a program that is current merely marks it, so it is deselected before good goes out
    // of scope.
    glUseProgram(0);
}

TEST_F(KitProgram, NeverBuiltMakesNoGLCall) {
    { Program p; }
    // Covers both constructor and destructor, since the object is already gone here. An unbuilt
    // Program can therefore be created and dropped with no effect on GL.
    EXPECT_TRUE(glCounter().calls.empty());
}

TEST_F(KitProgram, LazyBuildRetriesAndRebuildReplaces) {
    Program p;
    EXPECT_FALSE(p.available());
    // A failed first build must leave the object ready for another attempt, as the next build with
    // valid sources shows.
    p.build(kBroken, kFragment);
    EXPECT_FALSE(p.available());
    p.build(kVertex, kFragment);
    ASSERT_TRUE(p.available());
    const GLuint first = p.getId();

    p.build(kVertex, kBroken);  // a failed rebuild keeps the working program
    EXPECT_EQ(p.getId(), first);
    p.build(kVertex, kFragment);  // a successful one replaces it without leaking it
    EXPECT_NE(p.getId(), first);
    // One live program after two successful builds means the first was deleted when the second
    // took over.
    EXPECT_EQ(glCounter().liveCount("program"), 1u);
    EXPECT_EQ(glCounter().liveCount("shader"), 0u);
}

TEST_F(KitProgram, CreateShaderAndCreateProgram) {
    Program p;
    // The ids returned by createShader and createProgram belong to the caller, and p does not
    // become available through them. The test deletes them itself at the end.
    const GLuint vs = p.createShader(Program::VERTEX, kVertex);
    const GLuint fs = p.createShader(Program::FRAGMENT, kFragment);
    ASSERT_NE(vs, 0u);
    ASSERT_NE(fs, 0u);
    GLint type = 0;
    glGetShaderiv(vs, GL_SHADER_TYPE, &type);
    EXPECT_EQ(type, GL_VERTEX_SHADER);
    glGetShaderiv(fs, GL_SHADER_TYPE, &type);
    EXPECT_EQ(type, GL_FRAGMENT_SHADER);
    // A compile failure is reported as id 0, so callers have to test for it before attaching.
    EXPECT_EQ(p.createShader(Program::FRAGMENT, kBroken), 0u);

    const GLuint program = p.createProgram(vs, fs);
    ASSERT_NE(program, 0u);
    // linked starts as GL_TRUE because GL_FALSE is expected: a query that wrote nothing would then
    // fail the check.
    GLint attached = 0, linked = GL_TRUE;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // createProgram attaches both shaders and stops there. Linking is left as a separate step.
    EXPECT_EQ(attached, 2);
    EXPECT_EQ(linked, GL_FALSE);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
}

using KitVBOBuffer = KitGL;

TEST_F(KitVBOBuffer, UploadsAndUnbinds) {
    struct Case {
        VBOBuffer::BufferType type;
        // The query name that reports what is bound to the target given by type.
        GLenum binding;
        VBOBuffer::BufferUsageType usage;
    };
    const Case cases[] = {
        {VBOBuffer::ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING, VBOBuffer::STATIC_DRAW},
        {VBOBuffer::ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING, VBOBuffer::DYNAMIC_DRAW},
        {VBOBuffer::ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING, VBOBuffer::STREAM_DRAW},
    };
    const float data[6] = {1, 2, 3, 4, 5, 6};
    for (const Case& c : cases) {
        glCounter().resetAll();
        // Declared outside the inner scope so that the id can still be queried after the buffer's
        // destructor has run.
        GLuint id = 0;
        {
            VBOBuffer buffer(c.type, data, sizeof(data), c.usage);
            id = buffer.id;
            ASSERT_NE(id, 0u);
            EXPECT_EQ(buffer.type, c.type);
            EXPECT_EQ(buffer.usage, c.usage);
            // The constructor must leave the target unbound, so later calls on that target cannot
            // touch this buffer by accident.
            EXPECT_EQ(getInt(c.binding), 0);
            EXPECT_EQ(glCounter().count("glBufferData"), 1);

            // The enum values are passed straight to GL as target and usage, so they have to equal
            // the GL constants.
            glBindBuffer(c.type, id);
            GLint size = 0, usage = 0;
            glGetBufferParameteriv(c.type, GL_BUFFER_SIZE, &size);
            glGetBufferParameteriv(c.type, GL_BUFFER_USAGE, &usage);
            EXPECT_EQ(size, GLint(sizeof(data)));
            EXPECT_EQ(GLenum(usage), GLenum(c.usage));
            // OpenGL ES 3.0 has no call to copy buffer data back, so the contents are read through
            // a mapping, which is released before the buffer is destroyed.
            const void* mapped = glMapBufferRange(c.type, 0, sizeof(data), GL_MAP_READ_BIT);
            ASSERT_NE(mapped, nullptr);
            EXPECT_EQ(
                std::vector<float>(static_cast<const float*>(mapped), static_cast<const float*>(mapped) + 6),
                std::vector<float>(data, data + 6));
            glUnmapBuffer(c.type);
            glBindBuffer(c.type, 0);
        }
        EXPECT_FALSE(glIsBuffer(id));
        EXPECT_EQ(glCounter().liveCount("buffer"), 0u);
    }
}

using KitGLTexture = KitGL;

TEST_F(KitGLTexture, UploadsWithByteAlignmentAndUnbinds) {
    // Three RGB pixels a row: 9-byte rows that a 4-byte alignment would misread.
    const unsigned char rgb[2 * 9] = {255, 0,  0,  0,  255, 0,  0,  0,  255,  //
                                      10,  20, 30, 40, 50,  60, 70, 80, 90};
    glActiveTexture(GL_TEXTURE0);
    GLuint id = 0;
    {
        GLTexture texture(GL_TEXTURE_2D, GL_RGB, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        id = texture.id;
        ASSERT_NE(id, 0u);
        // With an alignment of 4 GL would look for the second row at byte 12 and begin it with 40,
        // not with 10 from byte 9. The constructor leaves the setting at 1, so the test returns it
        // to the default of 4 at the end.
        EXPECT_EQ(getInt(GL_UNPACK_ALIGNMENT), 1);
        EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0);
        EXPECT_EQ(glCounter().count("glTexImage2D"), 1);
        const std::vector<unsigned char> px = readTexture(id, 3, 2);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(px[i * 4 + 0], rgb[i * 3 + 0]);
            EXPECT_EQ(px[i * 4 + 1], rgb[i * 3 + 1]);
            EXPECT_EQ(px[i * 4 + 2], rgb[i * 3 + 2]);
            // The texture stores no alpha, and GL reads a missing alpha as 1.0, which is byte 255.
            EXPECT_EQ(px[i * 4 + 3], 255);
        }
    }
    EXPECT_FALSE(glIsTexture(id));
    EXPECT_EQ(glCounter().liveCount("texture"), 0u);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST_F(KitGLTexture, ParametersActOnTheBoundTexture) {
    const unsigned char px[4] = {1, 2, 3, 4};
    GLTexture texture(GL_TEXTURE_2D, GL_RGBA, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glActiveTexture(GL_TEXTURE0);
    // The update methods set parameters on the bound target, not by texture id, so the texture
    // must be bound first.
    glBindTexture(GL_TEXTURE_2D, texture.id);
    // Magnification comes first and minification second, then S before T for wrapping. Each pair
    // uses two different values, so swapped arguments would show.
    texture.updateParamMagMinFilter(GL_NEAREST, GL_LINEAR_MIPMAP_NEAREST);
    texture.updateParamWrap(GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texParam(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texParam(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(texParam(GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
    EXPECT_EQ(texParam(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST_F(KitGLTexture, BindLeavesTextureOnUnitAndSetsSampler) {
    Program program(kVertex, kFragment);
    ASSERT_TRUE(program.available());
    // Setting a sampler uniform affects the current program, so the program must be in use before
    // bind is called.
    program.use();
    const GLint location = glGetUniformLocation(program.getId(), "colorTable");
    // Location -1 would be ignored silently by GL, and the sampler checks below would then fail
    // for a misleading reason.
    ASSERT_GE(location, 0);
    const unsigned char px[4] = {1, 2, 3, 4};
    GLTexture texture(GL_TEXTURE_2D, GL_RGBA, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // Unit 0 comes last, so the sampler has to be written back to 0 after 5, and unit 2 can be
    // checked afterwards for a binding that survived the later calls.
    for (int unit : {2, 5, 0}) {
        SCOPED_TRACE(unit);
        texture.bind(location, unit);
        EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + unit);
        EXPECT_EQ(boundTexture(GL_TEXTURE0 + unit), GLint(texture.id));
        GLint sampler = -1;
        glGetUniformiv(program.getId(), location, &sampler);
        EXPECT_EQ(sampler, unit);
    }
    EXPECT_EQ(boundTexture(GL_TEXTURE2), GLint(texture.id));  // still there after unit 0
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

using KitColorTable = KitGL;

TEST_F(KitColorTable, UploadsOnceUnlessChanged) {
    struct Case {
        const char* name;
        GLenum unit;
        int width, height;
    };
    // The range tables (400 x 1), a gradient colour map (N x N) and a trail's first row.
    const Case cases[] = {{"range table", GL_TEXTURE0, 400, 1},
                          {"colour map", GL_TEXTURE2, 8, 8},
                          {"first row", GL_TEXTURE2, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glCounter().resetAll();
        std::vector<unsigned char> pixels(size_t(c.width) * c.height * 4);
        // Multiplying by 7 modulo 256 gives each of 256 consecutive bytes a different value, so
        // shifted rows or swapped channels in the 8 x 8 map cannot go unnoticed.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);

        GLuint texture = 0;
        // An id of 0 means there is no texture yet. The function creates one, stores its id in the
        // variable and uploads, even though the last argument says nothing has changed.
        bindColorTable(texture, c.unit, pixels.data(), c.width, c.height, false);
        ASSERT_NE(texture, 0u);
        EXPECT_EQ(glCounter().count("glTexImage2D"), 1);
        EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GLint(c.unit));
        EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), GLint(texture));
        // Nearest filtering returns table entries unblended, and it lets the texture be sampled
        // without mipmaps, which the default minifying filter would require.
        EXPECT_EQ(texParam(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
        EXPECT_EQ(texParam(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        EXPECT_EQ(texParam(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(texParam(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(texParam(GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(readTexture(texture, c.width, c.height), pixels);

        // Something else takes the unit; an unchanged table is only bound again.
        const GLuint first = texture;
        glActiveTexture(c.unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Unit 7 is made active so that the next call has to select the right unit as well as bind
        // the texture.
        glActiveTexture(GL_TEXTURE7);
        bindColorTable(texture, c.unit, pixels.data(), c.width, c.height, false);
        EXPECT_EQ(texture, first);
        EXPECT_EQ(glCounter().count("glTexImage2D"), 1);
        EXPECT_EQ(boundTexture(c.unit), GLint(texture));

        // 255 - b differs from b for every byte, so old contents cannot match at any position if
        // the upload is skipped.
        for (unsigned char& b : pixels) b = static_cast<unsigned char>(255 - b);
        bindColorTable(texture, c.unit, pixels.data(), c.width, c.height, true);
        EXPECT_EQ(texture, first);
        EXPECT_EQ(glCounter().count("glTexImage2D"), 2);
        // New contents go into the existing texture: a second upload, but still a single generated
        // id.
        EXPECT_EQ(glCounter().count("glGenTextures"), 1);
        EXPECT_EQ(boundTexture(c.unit), GLint(texture));
        EXPECT_EQ(readTexture(texture, c.width, c.height), pixels);

        // The id is held by the caller, who has to delete it. bindColorTable keeps no owner object
        // for it.
        glDeleteTextures(1, &texture);
        EXPECT_EQ(glCounter().liveCount("texture"), 0u);
    }
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(KitColorTable, NothingToUploadStillBinds) {
    struct Case {
        const unsigned char* pixels;
        int width, height;
    };
    const unsigned char one[4] = {1, 2, 3, 4};
    // Missing pixels, a zero width and a negative height, each passed as changed. The upload must
    // be skipped, yet a texture is still created and bound, so the unit does not keep an earlier
    // texture.
    const Case cases[] = {{nullptr, 4, 1}, {one, 0, 1}, {one, 1, -3}};
    for (const Case& c : cases) {
        glCounter().resetAll();
        GLuint texture = 0;
        bindColorTable(texture, GL_TEXTURE3, c.pixels, c.width, c.height, true);
        EXPECT_NE(texture, 0u);
        EXPECT_EQ(glCounter().count("glTexImage2D"), 0);
        EXPECT_EQ(boundTexture(GL_TEXTURE3), GLint(texture));
        glDeleteTextures(1, &texture);
    }
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace
