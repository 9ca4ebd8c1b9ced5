// Counts of the library's calls to wrapped GL entry points (see gl_wraps.def), and the
// live GL objects it created through them.
#pragma once

#include <GLES3/gl3.h>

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
