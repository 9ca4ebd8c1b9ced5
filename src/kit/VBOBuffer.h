// Owner of one GL buffer object filled once at construction.
#pragma once

#include <GLES3/gl3.h>

namespace veldkit {

class VBOBuffer {
  public:
    enum BufferType : GLenum {
        ARRAY_BUFFER = GL_ARRAY_BUFFER,
        ELEMENT_ARRAY_BUFFER = GL_ELEMENT_ARRAY_BUFFER,
        UNIFORM_BUFFER = GL_UNIFORM_BUFFER,
        COPY_READ_BUFFER = GL_COPY_READ_BUFFER,
        COPY_WRITE_BUFFER = GL_COPY_WRITE_BUFFER,
        PIXEL_PACK_BUFFER = GL_PIXEL_PACK_BUFFER,
        PIXEL_UNPACK_BUFFER = GL_PIXEL_UNPACK_BUFFER,
        TRANSFORM_FEEDBACK_BUFFER = GL_TRANSFORM_FEEDBACK_BUFFER,
    };
    enum BufferUsageType : GLenum {
        STREAM_DRAW = GL_STREAM_DRAW,
        STREAM_READ = GL_STREAM_READ,
        STREAM_COPY = GL_STREAM_COPY,
        STATIC_DRAW = GL_STATIC_DRAW,
        STATIC_READ = GL_STATIC_READ,
        STATIC_COPY = GL_STATIC_COPY,
        DYNAMIC_DRAW = GL_DYNAMIC_DRAW,
        DYNAMIC_READ = GL_DYNAMIC_READ,
        DYNAMIC_COPY = GL_DYNAMIC_COPY,
    };

    // Leaves the target unbound afterwards. An element buffer made while a vertex array is
    // bound is therefore detached from that vertex array again.
    VBOBuffer(BufferType type, const void* data, GLsizeiptr size, BufferUsageType usage);
    ~VBOBuffer();
    VBOBuffer(const VBOBuffer&) = delete;
    VBOBuffer& operator=(const VBOBuffer&) = delete;

    BufferType type;
    BufferUsageType usage;
    GLuint id = 0;
};

}  // namespace veldkit
