/*
 * Uploads an image as a grid of textures and draws each tile as a blended quad placed relative to
 * the map centre. The setters only store state and raise bitmapDirty; the GL work waits for
 * drawImp(), which needs a current context. A dirty draw takes one of two paths: while the layer's
 * copy still has pixels, uploadTiles() cuts and uploads them and then frees them; afterwards only
 * the tile rectangles are recomputed and the textures stay. The tiles, textures and regions
 * vectors run in parallel, so one index must mean the same tile in each.
 */
#include "groundoverlay/BitmapLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/LogUtil.h"
#include "groundoverlay/BitmapShader.h"
#include "kit/Projection.h"

namespace veldkit {

namespace {

const char* kTag = "BitmapLayer";

// The texture unit the tiles are sampled from.
constexpr int kImageUnit = 0;

// One corner of a quad: position at byte 0, texture coordinates at byte 12, alpha at byte 20.
// drawImp() passes these offsets as literals, so a change of field order must be made there too.
struct BitmapVertex {
    float x, y, z;
    float u, v;
    float alpha;
    float unused;
};
static_assert(sizeof(BitmapVertex) == 28, "vertex record is 7 floats");

// The comparisons are strict, so rectangles that merely share an edge still count as touching and
// are drawn.
bool outside(const MapBounds& view, const MapBounds& b) {
    return view.minX > b.maxX || view.minY > b.maxY || b.minX > view.maxX || b.minY > view.maxY;
}

// Bounds the tiling can use; anything else would give no tiles, so nothing is drawn and
// the pixels are kept for better bounds.
bool drawable(const MapBounds& b) {
    const double spanX = std::fabs(b.maxX - b.minX), spanY = std::fabs(b.maxY - b.minY);
    return std::isfinite(b.minX) && std::isfinite(b.minY) && GroundBitmap::usableSpan(spanX) &&
           GroundBitmap::usableSpan(spanY);
}

// GL_MAX_TEXTURE_SIZE, or the least that GL ES 3 promises if the query gives less.
GLint textureLimit() {
    // Starting at 0 means a query that writes nothing falls back to 2048 below.
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    return std::max<GLint>(max, 2048);
}

// The offsets, in world units, at which an image is drawn: where it lies, and one world east or
// west for the part of it that runs past the antimeridian (the plane does not repeat itself).
int worldCopies(const MapBounds& b, double (&offsets)[3]) {
    // An image from kWorldSize - 10 to kWorldSize + 30 gets the offsets 0 and -kWorldSize, and the
    // second copy covers -10 to 30. Bounds that pass both ends give three offsets, which is the
    // size of the array.
    int n = 0;
    offsets[n++] = 0;
    if (b.maxX > kWorldSize) offsets[n++] = -kWorldSize;
    if (b.minX < 0) offsets[n++] = kWorldSize;
    return n;
}

MapBounds shifted(const MapBounds& b, double dx) { return {b.minX + dx, b.minY, b.maxX + dx, b.maxY}; }

// Rows are packed without padding, so the tile's own width is the row stride. The tile must still
// hold its pixels.
const uint8_t* texel(const GroundBitmap* tile, uint64_t x, uint64_t y) {
    return tile->getData() + (size_t(y) * size_t(tile->getWidth()) + size_t(x)) * 4;
}

}  // namespace

BitmapLayer::BitmapLayer() : Layer(MAP_DRAW_AFTER_COASTLINE) { id = IDGenerator::generateID(); }

BitmapLayer::~BitmapLayer() {
    for (GroundBitmap* tile : tiles) delete tile;
    delete bitmap;
}

std::vector<uint32_t> BitmapLayer::getTextures() const {
    std::vector<uint32_t> names;
    names.reserve(textures.size());
    for (const GLTextureName& t : textures) names.push_back(t.get());
    return names;
}

// Needs a built program. A name the program does not use gives -1: drawImp() tests the attributes
// for that, and GL ignores uniform calls at location -1.
void BitmapLayer::TilePass::lookUpLocations() {
    const GLuint p = program.getId();
    vertexLoc = glGetAttribLocation(p, "aVertex");
    alphaLoc = glGetAttribLocation(p, "aAlpha");
    viewMatrixLoc = glGetUniformLocation(p, "aViewMatrix");
    projectionMatrixLoc = glGetUniformLocation(p, "aProjectionMatrix");
    texCoordLoc = glGetAttribLocation(p, "aTexCoord");
    textureLoc = glGetUniformLocation(p, "sTexture");
}

// The bounds take effect even when the image is then ignored.
void BitmapLayer::setBitmap(BitmapContext* image, const MapBounds& b) {
    setBounds(b);
    setBitmap(image);
}

void BitmapLayer::setBitmap(BitmapContext* image) {
    // The test against the held image also protects the clone below, which would otherwise read
    // from the object just deleted.
    if (!image || !image->dataValid() || !image->configValid() || image == bitmap) return;
    delete bitmap;
    bitmap = image->clone();
    bitmapDirty = true;
}

// Only a real change raises the flag, so setting equal bounds on every frame costs no tile update.
void BitmapLayer::setBounds(const MapBounds& b) {
    if (b.minX == bounds.minX && b.minY == bounds.minY && b.maxX == bounds.maxX && b.maxY == bounds.maxY)
        return;
    bounds = b;
    bitmapDirty = true;
}

void BitmapLayer::setAlpha(float a) { alpha = a; }

void BitmapLayer::uploadTiles(GLStateScope& scope) {
    const GLint glLimit = textureLimit();
    // The value is static and so shared by all layers; a positive value set earlier is kept. With
    // a limit of 4096 it becomes 4094, and 4094 + 1 + 1 still fits.
    if (GroundBitmap::sMaxTextureSize <= 0) {
        // Two texels below the limit, so that a tile can carry a border from each neighbour.
        GroundBitmap::sMaxTextureSize = int32_t(glLimit) - 2;
    }
    for (GroundBitmap* tile : tiles) delete tile;
    tiles.clear();
    textures.clear();
    regions.clear();

    tiles = GroundBitmap::newFromBitmapContext(bitmap, bounds);
    if (tiles.empty()) {
        orbmap::LogUtil::d(kTag, "upload no tiles, pixels kept");
        return;
    }
    int32_t columns = 0, rows = 0;
    for (const GroundBitmap* tile : tiles) {
        columns = std::max(columns, tile->getColumn() + 1);
        rows = std::max(rows, tile->getRow() + 1);
    }
    // Maps a grid place to an index in tiles, column by column, with -1 for an empty place. With 2
    // rows, the tile at column 1, row 0 is in slot 1 * 2 + 0 = 2.
    std::vector<int> grid(size_t(columns) * size_t(rows), -1);
    for (size_t i = 0; i < tiles.size(); ++i)
        grid[size_t(tiles[i]->getColumn()) * size_t(rows) + size_t(tiles[i]->getRow())] = int(i);

    textures.resize(tiles.size());
    regions.assign(tiles.size(), TexRegion());
    for (GLTextureName& t : textures) t.create();
    // The uploads below hand GL tightly packed rows in client memory, so a leftover row length,
    // skip or unpack buffer would make it read the wrong bytes.
    scope.plainUnpack();
    for (size_t i = 0; i < tiles.size(); ++i) uploadTile(i, grid, columns, rows, glLimit);
    orbmap::LogUtil::d(kTag, "upload tiles:%d columns:%d rows:%d maxTextureSize:%d width:%llu height:%llu",
                       int(tiles.size()), int(columns), int(rows), int(GroundBitmap::sMaxTextureSize),
                       (unsigned long long)bitmap->getWidth(), (unsigned long long)bitmap->getHeight());
    // Pixels may go only after the whole loop, because uploadTile() also reads those of the
    // neighbours. The freed image keeps its size, which picking and
    // GroundBitmap::updateFromBounds() still use, and its missing data steers later dirty draws to
    // the cheaper path.
    for (GroundBitmap* tile : tiles) tile->releaseBitmap();
    bitmap->resetData();
}

// Linear filtering needs the texel across a tile edge; clamping at the edge instead would
// show a seam of half a texel. So each tile's texture carries a one-texel border taken
// from its neighbours, and the tile's quad samples only its own part.
void BitmapLayer::uploadTile(size_t index, const std::vector<int>& grid, int32_t columns, int32_t rows,
                             GLint glLimit) {
    GroundBitmap* tile = tiles[index];
    const int32_t c = tile->getColumn(), r = tile->getRow();
    // Gives null beyond the grid, for an empty place and for a tile without pixels, so a non-null
    // result can be read by texel().
    auto at = [&](int32_t cc, int32_t rr) -> const GroundBitmap* {
        if (cc < 0 || rr < 0 || cc >= columns || rr >= rows) return nullptr;
        const int k = grid[size_t(cc) * size_t(rows) + size_t(rr)];
        return k < 0 || !tiles[size_t(k)]->getData() ? nullptr : tiles[size_t(k)];
    };
    const GroundBitmap* left = at(c - 1, r);
    const GroundBitmap* right = at(c + 1, r);
    const GroundBitmap* top = at(c, r - 1);
    const GroundBitmap* bottom = at(c, r + 1);
    const uint64_t tw = tile->getWidth(), th = tile->getHeight();
    uint64_t aL = left ? 1 : 0, aR = right ? 1 : 0, aT = top ? 1 : 0, aB = bottom ? 1 : 0;
    // A border that would exceed the GL limit is dropped on both sides of that axis. This happens
    // when sMaxTextureSize was set above the limit minus 2: a 4096 tile with one neighbour would
    // need 4097.
    if (tw + aL + aR > uint64_t(glLimit)) aL = aR = 0;
    if (th + aT + aB > uint64_t(glLimit)) aT = aB = 0;
    const uint64_t W = tw + aL + aR, H = th + aT + aB;

    glBindTexture(GL_TEXTURE_2D, textures[index].get());
    if ((W == tw && H == th) || !tile->getData()) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(tw), GLsizei(th), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     tile->getData());
        aL = aR = aT = aB = 0;
    } else {
        // Storage is allocated empty at the bordered size and then filled in pieces: the tile's
        // own texels first, shifted by the left and top border, then edges and corners.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(W), GLsizei(H), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(aL), GLint(aT), GLsizei(tw), GLsizei(th), GL_RGBA,
                        GL_UNSIGNED_BYTE, tile->getData());
        // A column's texels lie a full row apart in the neighbour, so they are gathered here into
        // a packed strip. A row is already contiguous and is passed directly. Tiles in one grid
        // row share their height and tiles in one column their width, so th and tw are valid for
        // the neighbours too.
        std::vector<uint8_t> column(size_t(th) * 4);
        auto putColumn = [&](const GroundBitmap* from, uint64_t fromX, uint64_t toX) {
            for (uint64_t y = 0; y < th; ++y)
                std::copy_n(texel(from, fromX, y), 4, column.data() + size_t(y) * 4);
            glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(toX), GLint(aT), 1, GLsizei(th), GL_RGBA,
                            GL_UNSIGNED_BYTE, column.data());
        };
        auto putRow = [&](const GroundBitmap* from, uint64_t fromY, uint64_t toY) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(aL), GLint(toY), GLsizei(tw), 1, GL_RGBA,
                            GL_UNSIGNED_BYTE, texel(from, 0, fromY));
        };
        // A corner takes the diagonal neighbour's texel, or this tile's own corner texel.
        auto putCorner = [&](const GroundBitmap* from, uint64_t fromX, uint64_t fromY, uint64_t ownX,
                             uint64_t ownY, uint64_t toX, uint64_t toY) {
            const uint8_t* p = from ? texel(from, fromX, fromY) : texel(tile, ownX, ownY);
            glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(toX), GLint(toY), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        };
        // Each border takes the neighbour's nearest line: the last column of the left tile goes to
        // column 0, the first column of the right tile to the column just after this tile's own.
        if (aL) putColumn(left, left->getWidth() - 1, 0);
        if (aR) putColumn(right, 0, aL + tw);
        if (aT) putRow(top, top->getHeight() - 1, 0);
        if (aB) putRow(bottom, 0, aT + th);
        // Filtering at a tile corner mixes four texels, so wherever two borders meet the corner
        // texel must be filled as well.
        if (aL && aT) {
            const GroundBitmap* d = at(c - 1, r - 1);
            putCorner(d, d ? d->getWidth() - 1 : 0, d ? d->getHeight() - 1 : 0, 0, 0, 0, 0);
        }
        if (aR && aT) {
            const GroundBitmap* d = at(c + 1, r - 1);
            putCorner(d, 0, d ? d->getHeight() - 1 : 0, tw - 1, 0, W - 1, 0);
        }
        if (aL && aB) {
            const GroundBitmap* d = at(c - 1, r + 1);
            putCorner(d, d ? d->getWidth() - 1 : 0, 0, 0, th - 1, 0, H - 1);
        }
        if (aR && aB) putCorner(at(c + 1, r + 1), 0, 0, tw - 1, th - 1, W - 1, H - 1);
    }
    // No mipmaps are uploaded, and the default minifying filter expects them; without this line
    // the texture would be incomplete. Clamping serves the sides that have no border.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    TexRegion& region = regions[index];
    // For a tile 4094 wide with both side borders, W is 4096, u0 is 1/4096 and u1 is 4095/4096.
    // Without a left border u0 is 0.
    region.u0 = float(double(aL) / double(W));
    region.v0 = float(double(aT) / double(H));
    region.u1 = float(double(aL + tw) / double(W));
    region.v1 = float(double(aT + th) / double(H));
}

// The early rejections come before the state scope and leave bitmapDirty raised, so an image off
// screen is not uploaded until a copy of it comes into view. True means that the pass ran, even if
// each single tile was culled.
bool BitmapLayer::drawImp(const MapStatus* s) {
    if (!s) return false;
    // A negative (or NaN) multiplier would subtract the image from the map: drawn as none.
    if (!visible || !(alpha > 0) || !isLevelAvailable(s->intScaleLevel)) return false;
    if (!drawable(bounds)) return false;
    // Before the first upload there must be pixels to upload; once textures exist, the freed copy
    // is no longer needed.
    if (textures.empty() && (!bitmap || !bitmap->dataValid() || bitmap->getDataLength() == 0)) return false;
    double copies[3];
    const int copyCount = worldCopies(bounds, copies);
    bool seen = false;
    for (int k = 0; k < copyCount; ++k) seen |= !outside(s->bounds, shifted(bounds, copies[k]));
    if (!seen) return false;

    // Built on the first draw that gets this far. After a failure the next draw tries again.
    if (!pass.program.available()) {
        pass.program.build(bitmapVertexShader(), bitmapFragmentShader());
        if (!pass.program.available()) {
            orbmap::LogUtil::d(kTag, "drawImp program not available");
            return false;
        }
        pass.lookUpLocations();
    }

    GLStateScope scope({GL_TEXTURE0 + kImageUnit});
    // The ground image leaves culling and the depth test off behind it, as its callers expect.
    scope.keepCullFace();
    scope.keepDepthTest();

    // The uniform calls below act on the program in use, and the texture binds during an upload
    // act on the active unit, so both are chosen first.
    pass.program.use();
    glActiveTexture(GL_TEXTURE0 + kImageUnit);
    if (bitmapDirty && bitmap) {
        if (bitmap->dataValid())
            uploadTiles(scope);
        else if (bitmap->configValid())
            GroundBitmap::updateFromBounds(bitmap, bounds, tiles);
        // Cleared even if the upload gave no tiles, which avoids a retry on each frame; new bounds
        // or a new image raise it again.
        bitmapDirty = false;
    }

    // Attribute pointers go into the layer's own vertex array, not into whatever the engine left bound.
    glBindVertexArray(pass.vertexArray.create());
    pass.vertexBuffer.create();
    pass.indexBuffer.create();

    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // The engine may leave another equation behind; these passes add.
    glBlendEquation(GL_FUNC_ADD);
    // The source is premultiplied, so it is added as it is. Half-transparent red (0.5, 0, 0, 0.5)
    // with alpha 0.5 leaves the shader as (0.25, 0, 0, 0.25), and 75% of the map shows through.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUniformMatrix4fv(pass.viewMatrixLoc, 1, GL_FALSE, s->viewMatrix);
    glUniformMatrix4fv(pass.projectionMatrixLoc, 1, GL_FALSE, s->projectionMatrix);

    // Two triangles sharing the diagonal between corners 1 and 2; the order of the vertices below
    // must match.
    static const GLushort kIndices[6] = {0, 1, 2, 2, 1, 3};
    // Above 1 the premultiplied colours saturate and the blend darkens the map: opaque is the most.
    const float a = std::min(alpha, 1.0f);
    // The centre is subtracted in double before narrowing to float. Near 20,000,000 a float moves
    // in steps of 2, which would make the corners jump.
    const double cx = s->center.x, cy = s->center.y;
    // One counter covers tiles and world copies: with 2 copies, n = 5 is tile 2 at offset 1.
    for (size_t n = 0; n < tiles.size() * size_t(copyCount); ++n) {
        const size_t i = n / size_t(copyCount);
        if (i >= textures.size()) break;
        const MapBounds b = shifted(tiles[i]->getBounds(), copies[n % size_t(copyCount)]);
        if (outside(s->bounds, b)) continue;
        glActiveTexture(GL_TEXTURE0 + kImageUnit);
        glBindTexture(GL_TEXTURE_2D, textures[i].get());
        glUniform1i(pass.textureLoc, kImageUnit);
        const TexRegion& t = regions[i];
        // World y is negated relative to the centre, and minY is paired with v0, so the first
        // pixel row lies at minY.
        const BitmapVertex vertices[4] = {
            {float(b.minX - cx), float(cy - b.minY), 0, t.u0, t.v0, a, 0},
            {float(b.minX - cx), float(cy - b.maxY), 0, t.u0, t.v1, a, 0},
            {float(b.maxX - cx), float(cy - b.minY), 0, t.u1, t.v0, a, 0},
            {float(b.maxX - cx), float(cy - b.maxY), 0, t.u1, t.v1, a, 0},
        };
        glBindBuffer(GL_ARRAY_BUFFER, pass.vertexBuffer.get());
        glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pass.indexBuffer.get());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kIndices, kIndices, GL_STATIC_DRAW);
        const GLsizei stride = sizeof(BitmapVertex);
        if (pass.vertexLoc >= 0) {
            // The attribute records the array buffer bound at this moment, so the bind above must
            // come first. The last argument is a byte offset into that buffer.
            glVertexAttribPointer(GLuint(pass.vertexLoc), 3, GL_FLOAT, GL_FALSE, stride, (const void*)0);
            glEnableVertexAttribArray(GLuint(pass.vertexLoc));
        }
        if (pass.texCoordLoc >= 0) {
            glVertexAttribPointer(GLuint(pass.texCoordLoc), 2, GL_FLOAT, GL_FALSE, stride, (const void*)12);
            glEnableVertexAttribArray(GLuint(pass.texCoordLoc));
        }
        if (pass.alphaLoc >= 0) {
            glVertexAttribPointer(GLuint(pass.alphaLoc), 1, GL_FLOAT, GL_FALSE, stride, (const void*)20);
            glEnableVertexAttribArray(GLuint(pass.alphaLoc));
        }
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    return true;
}

}  // namespace veldkit
