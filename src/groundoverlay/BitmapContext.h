// A plain RGBA pixel buffer: 4 bytes a pixel (R, G, B, A), rows top to bottom, no padding.
// The colours are taken as premultiplied by alpha when drawn.
#pragma once

#include <cstdint>

namespace veldkit {

class BitmapContext {
  public:
    // All pixels zero. When the buffer cannot be had (too large for memory or for size_t),
    // the context describes the size but holds no data; callers test dataValid().
    BitmapContext(uint64_t width, uint64_t height);
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    // Frees the pixels; width and height stay, so the context still describes the image.
    void resetData();
    // A new context of the same size holding a copy of the pixels (without pixels when this
    // one has none).
    BitmapContext* clone() const;

    uint8_t* getData() const { return data; }
    uint64_t getWidth() const { return width; }
    uint64_t getHeight() const { return height; }
    uint64_t getBytesPerPixel() const { return bytesPerPixel; }
    // width x height x bytesPerPixel, whether or not the pixels are present (saturates).
    uint64_t getDataLength() const;
    bool dataValid() const { return data != nullptr; }
    bool configValid() const { return width != 0 && height != 0; }

  private:
    struct NoPixels {};
    BitmapContext(uint64_t width, uint64_t height, NoPixels) : width(width), height(height) {}

    uint8_t* data = nullptr;
    uint64_t width;
    uint64_t height;
    uint64_t bytesPerPixel = 4;
};

}  // namespace veldkit
