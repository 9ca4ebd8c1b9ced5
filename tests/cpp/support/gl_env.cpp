/*
 * Wraps one engine map by its id: construction creates it and binds its framebuffer, so a test can
 * draw at once, and destruction destroys it.
 */
#include "support/gl_env.h"

#include <GLES3/gl3.h>

namespace vztest {

TestMap::TestMap(int width, int height, double lat, double lng, double zoom)
    : width_(width), height_(height) {
    mapengine::MapOptions o;
    o.width = width;
    o.height = height;
    o.lat = lat;
    o.lng = lng;
    o.zoom = zoom;
    id_ = mapengine::createMap(o);
    EXPECT_NE(id_, 0) << "no GL context";
    bind();
}

TestMap::~TestMap() { mapengine::destroyMap(id_); }

void TestMap::bind() const { mapengine::bindMapFramebuffer(id_); }

void TestMap::clear(float r, float g, float b, float a) const {
    bind();
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Pixel TestMap::pixel(int x, int y) const {
    // Each call reads back the whole frame, so a loop over many pixels is cheaper on one pixels()
    // result.
    std::vector<uint8_t> px = pixels();
    Pixel p{0, 0, 0, 0};
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return p;
    // Four bytes a pixel, row by row: (2, 1) on a 256 wide map starts at byte 1032.
    const size_t o = (size_t(y) * width_ + x) * 4;
    for (int i = 0; i < 4; ++i) p[i] = px[o + i];
    return p;
}

std::vector<uint8_t> TestMap::pixels() const {
    int w, h;
    std::vector<uint8_t> px;
    mapengine::readPixels(id_, &w, &h, &px);
    return px;
}

}  // namespace vztest
