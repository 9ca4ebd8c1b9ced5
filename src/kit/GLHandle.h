// Move-only owners of single GL object names. A name of 0 means "not made yet"; reset()
// deletes the object and returns the name to 0, so a layer's destructor needs no list.
#pragma once

#include <GLES3/gl3.h>

#include <utility>

namespace veldkit {

template <void (*Gen)(GLsizei, GLuint*), void (*Del)(GLsizei, const GLuint*)>
class GLName {
  public:
    GLName() = default;
    ~GLName() { reset(); }
    GLName(const GLName&) = delete;
    GLName& operator=(const GLName&) = delete;
    GLName(GLName&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    GLName& operator=(GLName&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }

    // Makes the object when there is none yet; returns its name (0 if GL refused).
    GLuint create() {
        if (id_ == 0) Gen(1, &id_);
        return id_;
    }
    void reset() {
        if (id_ != 0) Del(1, &id_);
        id_ = 0;
    }
    // Takes over a name made elsewhere (deleting the one held before).
    void adopt(GLuint id) {
        if (id == id_) return;
        reset();
        id_ = id;
    }
    GLuint release() { return std::exchange(id_, 0); }

    GLuint get() const { return id_; }
    explicit operator bool() const { return id_ != 0; }

  private:
    GLuint id_ = 0;
};

// GL entry points may be macros or have vendor calling conventions; these give them one shape.
namespace gldetail {
inline void genBuffers(GLsizei n, GLuint* ids) { glGenBuffers(n, ids); }
inline void delBuffers(GLsizei n, const GLuint* ids) { glDeleteBuffers(n, ids); }
inline void genVertexArrays(GLsizei n, GLuint* ids) { glGenVertexArrays(n, ids); }
inline void delVertexArrays(GLsizei n, const GLuint* ids) { glDeleteVertexArrays(n, ids); }
inline void genTextures(GLsizei n, GLuint* ids) { glGenTextures(n, ids); }
inline void delTextures(GLsizei n, const GLuint* ids) { glDeleteTextures(n, ids); }
inline void genFramebuffers(GLsizei n, GLuint* ids) { glGenFramebuffers(n, ids); }
inline void delFramebuffers(GLsizei n, const GLuint* ids) { glDeleteFramebuffers(n, ids); }
inline void genRenderbuffers(GLsizei n, GLuint* ids) { glGenRenderbuffers(n, ids); }
inline void delRenderbuffers(GLsizei n, const GLuint* ids) { glDeleteRenderbuffers(n, ids); }
}  // namespace gldetail

using GLBufferName = GLName<gldetail::genBuffers, gldetail::delBuffers>;
using GLVertexArrayName = GLName<gldetail::genVertexArrays, gldetail::delVertexArrays>;
using GLTextureName = GLName<gldetail::genTextures, gldetail::delTextures>;
using GLFramebufferName = GLName<gldetail::genFramebuffers, gldetail::delFramebuffers>;
using GLRenderbufferName = GLName<gldetail::genRenderbuffers, gldetail::delRenderbuffers>;

}  // namespace veldkit
