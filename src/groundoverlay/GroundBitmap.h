// One tile of a ground image: its pixels (until they are in a texture), its place in the
// grid of tiles and the world rectangle it covers.
#pragma once

#include <cstdint>
#include <vector>

#include "groundoverlay/BitmapContext.h"
#include "kit/VisTypes.h"

namespace veldkit {

class GroundBitmap {
  public:
    // The narrowest span of bounds, in world units, that is tiled and drawn; narrower bounds
    // give no tiles, and the pixels are kept for better bounds.
    static constexpr double kMinSpan = 0.0001;
    static bool usableSpan(double span);

    GroundBitmap() = default;
    ~GroundBitmap();
    GroundBitmap(const GroundBitmap&) = delete;
    GroundBitmap& operator=(const GroundBitmap&) = delete;

    // Frees the pixels; size, bounds and index stay.
    void releaseBitmap();
    // Takes ownership (no copy) and the context's size; a previous context is deleted.
    void setBitmap(BitmapContext* context);
    BitmapContext* getBitmap() const { return bitmap; }
    uint8_t* getData() const { return bitmap ? bitmap->getData() : nullptr; }

    void setBounds(const MapBounds& b) { bounds = b; }
    const MapBounds& getBounds() const { return bounds; }
    void setIndex(int32_t c, int32_t r) {
        column = c;
        row = r;
    }
    int32_t getColumn() const { return column; }
    int32_t getRow() const { return row; }
    uint64_t getWidth() const { return width; }
    uint64_t getHeight() const { return height; }
    // Pixel position of the tile's top-left corner in the whole image.
    void setOrigin(uint64_t x, uint64_t y) {
        originX = x;
        originY = y;
    }
    uint64_t getOriginX() const { return originX; }
    uint64_t getOriginY() const { return originY; }

    // Cuts the image into tiles of at most sMaxTextureSize a side, column by column, each
    // holding a copy of its pixels when the image has pixels. The caller owns the tiles.
    // No tiles for an empty image, bounds narrower than 0.0001 (or not finite) in either
    // direction, or a tile size below 1.
    static std::vector<GroundBitmap*> newFromBitmapContext(BitmapContext* image, const MapBounds& bounds);
    // Re-places existing tiles of the image for new bounds, keeping their pixels and textures.
    static void updateFromBounds(BitmapContext* image, const MapBounds& bounds,
                                 std::vector<GroundBitmap*> tiles);

    // One tile of a tiling, before any pixels are copied.
    struct Placement {
        int32_t column = 0, row = 0;
        uint64_t x = 0, y = 0, width = 0, height = 0;
        MapBounds bounds;
    };
    // The tiling of a width x height image over bounds with the current sMaxTextureSize.
    static std::vector<Placement> layout(uint64_t width, uint64_t height, const MapBounds& bounds);

    // Largest tile side; 0 until the bitmap layer first reads it from GL. Tests may set it.
    static int32_t sMaxTextureSize;

  private:
    MapBounds bounds;
    BitmapContext* bitmap = nullptr;
    uint64_t width = 0;
    uint64_t height = 0;
    int32_t column = 0;
    int32_t row = 0;
    uint64_t originX = 0;
    uint64_t originY = 0;
};

}  // namespace veldkit
