/*
 * Allocates, copies and frees a pixel buffer whose width and height outlive its pixels. The
 * constructor and getDataLength() share one overflow-checked size calculation, so a size that
 * cannot be held gives a context without data instead of a short buffer.
 */
#include "groundoverlay/BitmapContext.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "engine/LogUtil.h"

namespace veldkit {

namespace {
// width x height x bpp, or false when it does not fit a size_t.
bool byteCount(uint64_t width, uint64_t height, uint64_t bpp, uint64_t* out) {
    const uint64_t limit = std::numeric_limits<size_t>::max();
    // Dividing the limit tests the product without forming it; a zero width skips the division and
    // ends as 0 bytes.
    if (width != 0 && height > limit / width) return false;
    const uint64_t pixels = width * height;
    if (pixels != 0 && bpp > limit / pixels) return false;
    *out = pixels * bpp;
    return true;
}
}  // namespace

BitmapContext::BitmapContext(uint64_t width, uint64_t height) : width(width), height(height) {
    uint64_t bytes = 0;
    if (!byteCount(width, height, bytesPerPixel, &bytes)) {
        orbmap::LogUtil::d("BitmapContext", "size %llux%llu is too large, no pixels",
                           (unsigned long long)width, (unsigned long long)height);
        return;
    }
    if (bytes == 0) return;
    // The trailing parentheses zero the pixels, and nothrow turns a failed allocation into a null
    // that dataValid() reports.
    data = new (std::nothrow) uint8_t[size_t(bytes)]();
    if (!data)
        orbmap::LogUtil::d("BitmapContext", "no memory for %llux%llu pixels", (unsigned long long)width,
                           (unsigned long long)height);
}

BitmapContext::~BitmapContext() { resetData(); }

void BitmapContext::resetData() {
    delete[] data;
    data = nullptr;
}

BitmapContext* BitmapContext::clone() const {
    // The tagged constructor skips the allocation, so a freed image is not cloned as a buffer of
    // zeroed pixels.
    if (!data) return new BitmapContext(width, height, NoPixels{});
    auto* copy = new BitmapContext(width, height);
    if (copy->data) std::memcpy(copy->data, data, size_t(getDataLength()));
    return copy;
}

uint64_t BitmapContext::getDataLength() const {
    uint64_t bytes = 0;
    return byteCount(width, height, bytesPerPixel, &bytes) ? bytes : std::numeric_limits<uint64_t>::max();
}

}  // namespace veldkit
