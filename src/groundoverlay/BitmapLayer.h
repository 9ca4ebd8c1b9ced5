// Draws one ground image as textured rectangles in world space, cut into tiles when it is
// larger than a texture may be.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

#include "groundoverlay/BitmapContext.h"
#include "groundoverlay/GroundBitmap.h"
#include "kit/GLHandle.h"
#include "kit/GLStateScope.h"
#include "kit/Program.h"
#include "layer/Layer.h"

namespace veldkit {

class BitmapLayer : public Layer {
  public:
    BitmapLayer();
    ~BitmapLayer() override;

    bool drawImp(const MapStatus* status) override;
    // In BitmapPick.cpp.
    bool pick(const PickQuery& query, PickCollector& out) override;

    virtual void setBitmap(BitmapContext* image, const MapBounds& b);
    // Keeps a copy of the pixels; null, empty or already held images are ignored. The caller
    // keeps ownership of what it passes.
    virtual void setBitmap(BitmapContext* image);
    virtual void setBounds(const MapBounds& b);
    virtual void setAlpha(float a);
    // A ground overlay's opacity is its alpha.
    void setOpacity(float o) override {
        Layer::setOpacity(o);
        setAlpha(o);
    }

    const MapBounds& getBounds() const { return bounds; }
    float getAlpha() const { return alpha; }
    const BitmapContext* getBitmap() const { return bitmap; }
    const std::vector<GroundBitmap*>& getTiles() const { return tiles; }
    // Texture names, one per tile, in tile order (empty before the first upload).
    std::vector<uint32_t> getTextures() const;

  private:
    // The part of a tile's texture that is the tile's own; the rest is a one-texel border
    // copied from the neighbouring tiles.
    struct TexRegion {
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    };

    // The layer's only GL pass: textured quads, one tile at a time.
    struct TilePass {
        Program program;
        GLint vertexLoc = -1, alphaLoc = -1, texCoordLoc = -1;
        GLint viewMatrixLoc = -1, projectionMatrixLoc = -1, textureLoc = -1;
        GLVertexArrayName vertexArray;
        GLBufferName vertexBuffer, indexBuffer;
        void lookUpLocations();
    };

    void uploadTiles(GLStateScope& scope);
    void uploadTile(size_t index, const std::vector<int>& grid, int32_t columns, int32_t rows, GLint glLimit);

    bool bitmapDirty = true;
    MapBounds bounds;
    BitmapContext* bitmap = nullptr;
    float alpha = 1.0f;
    std::vector<GroundBitmap*> tiles;
    std::vector<GLTextureName> textures;  // one per tile
    TilePass pass;
    std::vector<TexRegion> regions;  // one per texture
};

}  // namespace veldkit
