// Every test leaves no GL error behind: an error still pending after a test is a fault of the
// code it ran, and would otherwise fail whichever later test in the process asks glGetError.
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

std::vector<std::string>& leftErrors() {
    static std::vector<std::string> names;
    return names;
}

class GLErrorGuard : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& info) override {
        if (eglGetCurrentContext() == EGL_NO_CONTEXT) return;
        const GLenum first = glGetError();
        if (first == GL_NO_ERROR) return;
        // glGetError hands out one flag a call; clear them all so the next test starts clean.
        for (int k = 0; k < 16 && glGetError() != GL_NO_ERROR; ++k) {
        }
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", unsigned(first));
        leftErrors().push_back(std::string(info.test_suite_name()) + "." + info.name() + " (" + code + ")");
    }
};

class GLErrorReport : public testing::Environment {
    void TearDown() override {
        for (const std::string& name : leftErrors()) ADD_FAILURE() << "a GL error was left pending by " << name;
    }
};

[[maybe_unused]] const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new GLErrorGuard);
    testing::AddGlobalTestEnvironment(new GLErrorReport);
    return true;
}();

}  // namespace
