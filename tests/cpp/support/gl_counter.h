// Counts of the library's calls to wrapped GL entry points (see gl_wraps.def), and the
// live GL objects it created through them.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace vztest {

struct GLCounter {
    std::map<std::string, int> calls;  // entry point name -> calls since reset
    // Names created and not yet deleted, per kind ("texture", "buffer", "framebuffer",
    // "vertexArray", "shader", "program").
    std::map<std::string, std::set<GLuint>> live;
    // Last glUniformMatrix4fv value per location of the program in use.
    int count(const std::string& name) const {
        auto it = calls.find(name);
        return it == calls.end() ? 0 : it->second;
    }
    size_t liveCount(const std::string& kind) const {
        auto it = live.find(kind);
        return it == live.end() ? 0 : it->second.size();
    }
    void reset() { calls.clear(); }
    void resetAll() {
        calls.clear();
        live.clear();
    }
};

GLCounter& glCounter();

// What the wrapped calls asked of the GPU since the last reset; these figures do not depend on
// the machine. A full-screen quad is a draw of at most 6 vertices, one instance, into a
// framebuffer the library made, over a viewport of the frame size (set by reset); a frame target
// is a frame-size texture allocated without data.
struct GLWork {
    int frameWidth = 0, frameHeight = 0;
    uint64_t drawCalls = 0;
    uint64_t vertices = 0;       // submitted, instances included
    uint64_t triangles = 0;      // from triangle lists, strips and fans
    uint64_t bytesUploaded = 0;  // buffer and texture data handed over
    uint64_t fullScreenQuads = 0;
    uint64_t clears = 0;
    uint64_t objectsCreated = 0;  // names made by glGen* and glCreate*
    uint64_t frameTargetsAllocated = 0;
    void reset(int width, int height) { *this = GLWork{}, frameWidth = width, frameHeight = height; }
};

GLWork& glWork();

// The most recent glReadPixels arguments (x, y).
struct ReadPixelsCall {
    int x = -1, y = -1;
};
ReadPixelsCall lastReadPixels();

// The most recent glDrawElementsInstanced arguments (index count, instance count).
struct DrawInstancedCall {
    int count = -1, instances = -1;
};
DrawInstancedCall lastDrawInstanced();

}  // namespace vztest
