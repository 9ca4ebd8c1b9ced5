/*
 * Uploads the data during construction and deletes the GL name on destruction, so a context must
 * be current both times.
 */
#include "kit/VBOBuffer.h"

namespace veldkit {

VBOBuffer::VBOBuffer(BufferType type, const void* data, GLsizeiptr size, BufferUsageType usage)
    : type(type), usage(usage) {
    glGenBuffers(1, &id);
    glBindBuffer(type, id);
    glBufferData(type, size, data, usage);
    glBindBuffer(type, 0);
}

VBOBuffer::~VBOBuffer() {
    if (id != 0) glDeleteBuffers(1, &id);
    id = 0;
}

}  // namespace veldkit
