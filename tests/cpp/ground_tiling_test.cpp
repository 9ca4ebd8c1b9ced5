// Bitmap buffers and the cutting of images into texture-sized tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "ground_fixture.h"
#include "groundoverlay/BitmapContext.h"
#include "groundoverlay/GroundBitmap.h"

using veldkit::BitmapContext;
using veldkit::GroundBitmap;
using veldkit::MapBounds;

namespace {

// Checks how images are held and cut up in memory, with no map or frame involved. A BitmapContext
// holds the pixels, four bytes each, and GroundBitmap cuts it into tiles that carry their own
// pixels, grid index and world bounds. The tile size comes from the static sMaxTextureSize, so
// each tiling test sets it before cutting and the fixture puts it back. The tiles come as raw
// pointers owned by the caller, which is why the lists end in freeTiles. They are listed column by
// column, each column from north to south.
struct TileSize {
    int32_t column, row;
    uint64_t width, height;
};

class GroundTiling : public ::testing::Test {
  protected:
    void TearDown() override { GroundBitmap::sMaxTextureSize = saved; }
    // Read when the fixture is built, before the test body can change it; gtest builds a new
    // fixture for every test.
    int32_t saved = GroundBitmap::sMaxTextureSize;
};

void freeTiles(std::vector<GroundBitmap*>& tiles) {
    for (GroundBitmap* t : tiles) delete t;
    // The list is the caller's own, so clearing it leaves no pointers to deleted tiles behind.
    tiles.clear();
}

TEST(GroundBitmapContext, SizeDataAndCopies) {
    BitmapContext b(3, 2);
    EXPECT_TRUE(b.dataValid());
    EXPECT_TRUE(b.configValid());
    // 3 x 2 pixels of 4 bytes each.
    EXPECT_EQ(b.getDataLength(), 24u);
    for (uint64_t i = 0; i < b.getDataLength(); ++i) ASSERT_EQ(b.getData()[i], 0) << i;
    // Values 1 to 24, none of them zero, so a copy that was allocated but never filled would be
    // noticed.
    for (uint64_t i = 0; i < b.getDataLength(); ++i) b.getData()[i] = uint8_t(i + 1);

    // The clone belongs to the caller and has a buffer of its own with the same bytes.
    std::unique_ptr<BitmapContext> copy(b.clone());
    ASSERT_NE(copy->getData(), b.getData());
    EXPECT_EQ(copy->getWidth(), 3u);
    EXPECT_EQ(copy->getHeight(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(copy->getData(), copy->getData() + 24),
              std::vector<uint8_t>(b.getData(), b.getData() + 24));

    // Pixels handed on: the context still describes the image.
    b.resetData();
    EXPECT_FALSE(b.dataValid());
    EXPECT_EQ(b.getWidth(), 3u);
    // The length follows from the size, so it stays 24 with no buffer behind it.
    EXPECT_EQ(b.getDataLength(), 24u);
    std::unique_ptr<BitmapContext> empty(b.clone());
    EXPECT_FALSE(empty->dataValid());
    EXPECT_EQ(empty->getWidth(), 3u);

    // configValid() speaks for the size and dataValid() for the pixels: a zero side fails both,
    // while a context whose pixels were handed on fails only the second.
    BitmapContext none(0, 5);
    EXPECT_FALSE(none.configValid());
    EXPECT_FALSE(none.dataValid());
}

TEST(GroundBitmapContext, SizeBeyondMemoryHoldsNoPixels) {
    const uint64_t huge = uint64_t(1) << 40;
    BitmapContext b(huge, huge);  // 2^82 bytes: no size_t can hold it
    EXPECT_FALSE(b.dataValid());
    EXPECT_TRUE(b.configValid());
    // The length stops at the largest value instead of wrapping. 2^82 cut to 64 bits would be 0,
    // which would pass for an empty image.
    EXPECT_EQ(b.getDataLength(), std::numeric_limits<uint64_t>::max());
}

TEST(GroundBitmapTile, TakesContextAndKeepsSizeAfterRelease) {
    GroundBitmap tile;
    EXPECT_EQ(tile.getData(), nullptr);
    EXPECT_EQ(tile.getWidth(), 0u);
    auto* first = new BitmapContext(4, 3);
    tile.setBitmap(first);
    // The same address: the tile takes over the context it is given and does not copy it, so the
    // test must not delete it.
    EXPECT_EQ(tile.getData(), first->getData());
    tile.setBitmap(new BitmapContext(5, 6));  // the first is deleted (leak checkers see it)
    EXPECT_EQ(tile.getWidth(), 5u);
    EXPECT_EQ(tile.getHeight(), 6u);
    tile.setIndex(2, 7);
    // Drops only the pixels. Size and index must outlast them, because a tile is still placed and
    // measured once its pixels are in a texture.
    tile.releaseBitmap();
    EXPECT_EQ(tile.getData(), nullptr);
    EXPECT_EQ(tile.getWidth(), 5u);
    EXPECT_EQ(tile.getHeight(), 6u);
    EXPECT_EQ(tile.getColumn(), 2);
    EXPECT_EQ(tile.getRow(), 7);
}

struct TilingCase {
    const char* name;
    int32_t maxTexture;
    uint64_t width, height;
    std::vector<TileSize> tiles;  // in list order
};

TEST_F(GroundTiling, SplitsIntoTilesColumnByColumn) {
    const std::vector<TilingCase> cases = {
        {"5000x3000", 4096, 5000, 3000, {{0, 0, 4096, 3000}, {1, 0, 904, 3000}}},
        {"5000x5000",
         4096,
         5000,
         5000,
         {{0, 0, 4096, 4096}, {0, 1, 4096, 904}, {1, 0, 904, 4096}, {1, 1, 904, 904}}},
        {"exactly M wide", 64, 64, 10, {{0, 0, 64, 10}}},
        {"M + 1 wide", 64, 65, 10, {{0, 0, 64, 10}, {1, 0, 1, 10}}},
        {"M + 1 high", 64, 10, 65, {{0, 0, 10, 64}, {0, 1, 10, 1}}},
        {"one pixel", 64, 1, 1, {{0, 0, 1, 1}}},
    };
    // 2500 x 750 world units for every case, so the size of a pixel changes with the image. In the
    // first case it is 0.5 x 0.25: the second tile starts at 1000 + 4096 * 0.5 = 3048 and ends at
    // 3048 + 904 * 0.5 = 3500.
    const MapBounds bounds{1000, 2000, 1000 + 5000 * 0.5, 2000 + 3000 * 0.25};
    for (const TilingCase& c : cases) {
        SCOPED_TRACE(c.name);
        GroundBitmap::sMaxTextureSize = c.maxTexture;
        BitmapContext image(c.width, c.height);
        std::vector<GroundBitmap*> tiles = GroundBitmap::newFromBitmapContext(&image, bounds);
        // Fatal on a mismatch, since the loop below uses the same index for both lists.
        ASSERT_EQ(tiles.size(), c.tiles.size());
        const double unitX = (bounds.maxX - bounds.minX) / double(c.width);
        const double unitY = (bounds.maxY - bounds.minY) / double(c.height);
        for (size_t i = 0; i < tiles.size(); ++i) {
            const TileSize& e = c.tiles[i];
            EXPECT_EQ(tiles[i]->getColumn(), e.column) << i;
            EXPECT_EQ(tiles[i]->getRow(), e.row) << i;
            EXPECT_EQ(tiles[i]->getWidth(), e.width) << i;
            EXPECT_EQ(tiles[i]->getHeight(), e.height) << i;
            ASSERT_NE(tiles[i]->getData(), nullptr);
            const MapBounds& b = tiles[i]->getBounds();
            // Only the last column and row can be smaller than the maximum, so a tile's first
            // pixel is its index times the maximum.
            const double x0 = double(c.maxTexture) * e.column, y0 = double(c.maxTexture) * e.row;
            EXPECT_DOUBLE_EQ(b.minX, bounds.minX + x0 * unitX) << i;
            EXPECT_DOUBLE_EQ(b.minY, bounds.minY + y0 * unitY) << i;
            EXPECT_DOUBLE_EQ(b.maxX, b.minX + double(e.width) * unitX) << i;
            EXPECT_DOUBLE_EQ(b.maxY, b.minY + double(e.height) * unitY) << i;
        }
        // Neighbours share their edge exactly, and the last ones end on the image's edges.
        for (size_t i = 0; i < tiles.size(); ++i)
            for (size_t j = 0; j < tiles.size(); ++j) {
                const GroundBitmap *a = tiles[i], *b = tiles[j];
                if (b->getColumn() == a->getColumn() + 1 && b->getRow() == a->getRow()) {
                    // Compared exactly, unlike the bounds above, which may differ by rounding: the
                    // smallest gap or overlap between neighbours could show as a seam.
                    EXPECT_EQ(a->getBounds().maxX, b->getBounds().minX);
                }
                if (b->getRow() == a->getRow() + 1 && b->getColumn() == a->getColumn()) {
                    EXPECT_EQ(a->getBounds().maxY, b->getBounds().minY);
                }
            }
        // The last tile in the list is the south-east one, so its far corner is the image's.
        EXPECT_DOUBLE_EQ(tiles.back()->getBounds().maxX, bounds.maxX);
        EXPECT_DOUBLE_EQ(tiles.back()->getBounds().maxY, bounds.maxY);
        freeTiles(tiles);
    }
}

TEST_F(GroundTiling, TilesHoldTheirOwnPixels) {
    GroundBitmap::sMaxTextureSize = 3;
    // Every pixel states its own position. The largest third value is 6 * 16 + 4 = 100, so nothing
    // wraps in a byte.
    auto img = groundtest::image(7, 5, [](uint64_t x, uint64_t y) {
        return groundtest::Rgba{uint8_t(x), uint8_t(y), uint8_t(x * 16 + y), 200};
    });
    std::vector<GroundBitmap*> tiles = GroundBitmap::newFromBitmapContext(img.get(), {0, 0, 70, 50});
    ASSERT_EQ(tiles.size(), 6u);  // 3 columns (3, 3, 1) by 2 rows (3, 2)
    for (const GroundBitmap* t : tiles) {
        const uint64_t x0 = uint64_t(t->getColumn()) * 3, y0 = uint64_t(t->getRow()) * 3;
        for (uint64_t y = 0; y < t->getHeight(); ++y)
            for (uint64_t x = 0; x < t->getWidth(); ++x) {
                // Rows inside a tile are packed to the tile's width, not the image's. The tile at
                // column 2, row 1 is one pixel wide and starts at image pixel (6, 3), so its first
                // bytes are 6, 3, 99, 200.
                const uint8_t* p = t->getData() + (y * t->getWidth() + x) * 4;
                ASSERT_EQ(p[0], x0 + x);
                ASSERT_EQ(p[1], y0 + y);
                ASSERT_EQ(p[2], (x0 + x) * 16 + y0 + y);
                ASSERT_EQ(p[3], 200);
            }
    }
    freeTiles(tiles);
}

TEST_F(GroundTiling, NoTilesWithoutAUsableAreaOrSize) {
    GroundBitmap::sMaxTextureSize = 64;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        uint64_t w, h;
        MapBounds bounds;
    };
    const std::vector<Case> cases = {
        {"narrower than 0.0001", 10, 10, {100, 100, 100.00009, 200}},
        {"lower than 0.0001", 10, 10, {100, 100, 200, 100.00009}},
        {"a point", 10, 10, {5, 5, 5, 5}},
        {"NaN edge", 10, 10, {nan, 0, 10, 10}},
        {"infinite edge", 10, 10, {0, 0, inf, 10}},
        {"zero width", 0, 10, {0, 0, 10, 10}},
        {"zero height", 10, 0, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapContext image(c.w, c.h);
        std::vector<GroundBitmap*> tiles = GroundBitmap::newFromBitmapContext(&image, c.bounds);
        EXPECT_TRUE(tiles.empty());
        // Does nothing on an empty list; it frees the tiles if the check above failed.
        freeTiles(tiles);
    }
    BitmapContext image(10, 10);
    // Starts at 0 so that the spans are exactly 0.0001. From 100 to 100.0001 the subtraction would
    // bring a rounding error that could fall on either side of the limit.
    std::vector<GroundBitmap*> small = GroundBitmap::newFromBitmapContext(&image, {0, 0, 0.0001, 0.0001});
    EXPECT_EQ(small.size(), 1u) << "0.0001 is enough";
    freeTiles(small);
    EXPECT_TRUE(GroundBitmap::newFromBitmapContext(nullptr, {0, 0, 10, 10}).empty());

    // Zero is also the value that stands for "not read from GL yet"; cutting an image in that
    // state gives no tiles.
    for (int32_t m : {0, -5}) {
        GroundBitmap::sMaxTextureSize = m;
        EXPECT_TRUE(GroundBitmap::newFromBitmapContext(&image, {0, 0, 10, 10}).empty()) << m;
    }
}

TEST_F(GroundTiling, SizesWhoseProductWrapsIn32BitsStillTile) {
    GroundBitmap::sMaxTextureSize = 4096;
    // 65536 x 65536 is 2^32: a 32-bit product would be 0 and give no tiles.
    const MapBounds bounds{0, 0, 65536, 65536};
    // layout() only plans the tiles. Cutting a real image of this size would need 16 GiB of
    // pixels.
    std::vector<GroundBitmap::Placement> plan = GroundBitmap::layout(65536, 65536, bounds);
    // 65536 / 4096 = 16 columns by 16 rows, so the last index is 15 each way.
    ASSERT_EQ(plan.size(), 256u);
    EXPECT_EQ(plan.back().column, 15);
    EXPECT_EQ(plan.back().row, 15);
    EXPECT_EQ(plan.back().bounds.maxX, 65536.0);
    EXPECT_EQ(plan.back().bounds.maxY, 65536.0);
    // 2^17 by 2^15 also multiplies to 2^32, this time with unequal sides: 32 columns by 8 rows.
    EXPECT_EQ(GroundBitmap::layout(uint64_t(1) << 17, uint64_t(1) << 15, bounds).size(), 32u * 8u);
}

TEST_F(GroundTiling, SpansAreMeasuredWhicheverWayTheBoundsRun) {
    GroundBitmap::sMaxTextureSize = 64;
    BitmapContext image(10, 10);
    // maxX below minX: the tile still starts at minX and extends east by the span.
    std::vector<GroundBitmap*> tiles = GroundBitmap::newFromBitmapContext(&image, {100, 100, 50, 150});
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0]->getBounds().minX, 100.0);
    // The span is |50 - 100| = 50, and 100 + 50 = 150.
    EXPECT_EQ(tiles[0]->getBounds().maxX, 150.0);
    freeTiles(tiles);
}

TEST_F(GroundTiling, UpdateFromBoundsReplacesTilesInPlace) {
    GroundBitmap::sMaxTextureSize = 4;
    BitmapContext image(10, 6);
    std::vector<GroundBitmap*> tiles = GroundBitmap::newFromBitmapContext(&image, {0, 0, 10, 6});
    // Columns of 4, 4 and 2 pixels by rows of 4 and 2.
    ASSERT_EQ(tiles.size(), 6u);
    std::vector<const uint8_t*> pixels;
    // Buffer addresses, kept to show later that a move neither copies nor reallocates the pixels.
    for (GroundBitmap* t : tiles) pixels.push_back(t->getData());

    const MapBounds moved{1000, 500, 1040, 512};
    GroundBitmap::updateFromBounds(&image, moved, tiles);
    // Tiles cut anew at the target serve as the reference. The bounds must match exactly, so
    // moving tiles has to give the same results as cutting them there.
    std::vector<GroundBitmap*> fresh = GroundBitmap::newFromBitmapContext(&image, moved);
    ASSERT_EQ(fresh.size(), tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i]->getData(), pixels[i]) << "pixels untouched";
        EXPECT_EQ(tiles[i]->getBounds().minX, fresh[i]->getBounds().minX) << i;
        EXPECT_EQ(tiles[i]->getBounds().minY, fresh[i]->getBounds().minY) << i;
        EXPECT_EQ(tiles[i]->getBounds().maxX, fresh[i]->getBounds().maxX) << i;
        EXPECT_EQ(tiles[i]->getBounds().maxY, fresh[i]->getBounds().maxY) << i;
    }
    // Unusable bounds leave the tiles where they were.
    GroundBitmap::updateFromBounds(&image, {0, 0, 0, 0}, tiles);
    // Still the west edge from the move before, since a zero span is refused.
    EXPECT_EQ(tiles[0]->getBounds().minX, 1000.0);
    // A tile keeps the pixel rectangle it was cut from when the tile size changes later.
    GroundBitmap::sMaxTextureSize = 0;
    GroundBitmap::updateFromBounds(&image, {0, 0, 10, 6}, tiles);
    // The last tile was cut from pixel 8 on and is 2 wide, and a pixel is now one unit, so it
    // covers 8 to 10. Working from its column times the current tile size of 0 would put it at 0.
    EXPECT_EQ(tiles.back()->getBounds().minX, 8.0);
    EXPECT_EQ(tiles.back()->getBounds().maxX, 10.0);
    freeTiles(tiles);
    freeTiles(fresh);
}

}  // namespace
