// A real map of the engine stand-in (GL ES 3 context and framebuffer) for tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host_api.h"

namespace vztest {

using Pixel = std::array<uint8_t, 4>;

// RAII map; the GL context is current while it lives.
class TestMap {
  public:
    explicit TestMap(int width = 256, int height = 256, double lat = 0, double lng = 0, double zoom = 3);
    ~TestMap();
    TestMap(const TestMap&) = delete;
    TestMap& operator=(const TestMap&) = delete;

    int64_t id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Binds the map's framebuffer and viewport, as the engine does before each phase.
    void bind() const;
    // Clears the map's framebuffer to a colour.
    void clear(float r, float g, float b, float a) const;
    // Pixel at screen (x, y), origin top-left.
    Pixel pixel(int x, int y) const;
    std::vector<uint8_t> pixels() const;  // RGBA, top row first

  private:
    int64_t id_ = 0;
    int width_, height_;
};

}  // namespace vztest
