// Dots and circles as point sprites against the quads they replace, at phone size: the same
// pixels except where a pixel centre lies on a rim within float rounding, flat, tilted and
// raised; the quads drawn instead when a sprite would be larger than the GL's largest point.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kit/Projection.h"
#include "scatter/ScatterPass.h"
#include "scatter/ScatterPlotLayer.h"
#include "scatter_fixture.h"
#include "support/gl_counter.h"

using vztest::ScatterFixture;

namespace {

veldkit::ScatterPlotLayer* layerOf(ScatterFixture& f, int64_t id) {
    auto info = f.controller().findOverlay(id);
    return info ? info->layer : nullptr;
}

// Screen position (origin top-left) of the world point (x, y) raised by z world units, in double.
struct Projector {
    double m[16];
    int width, height;
    Projector(int64_t map, int w, int h) : width(w), height(h) {
        mapengine::Matrices mx{};
        mapengine::getMatrices(map, &mx);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += double(mx.projection[k * 4 + r]) * mx.view[c * 4 + k];
                m[c * 4 + r] = s;
            }
    }
    // The ground point (z = 0) under a screen position, as screenToWorld finds it.
    void ground(double sx, double sy, double out[2]) const {
        const double h[9] = {m[0], m[4], m[12], m[1], m[5], m[13], m[3], m[7], m[15]};  // rows
        const double a = h[4] * h[8] - h[5] * h[7], b = h[5] * h[6] - h[3] * h[8], c = h[3] * h[7] - h[4] * h[6];
        const double det = h[0] * a + h[1] * b + h[2] * c;
        const double inv[9] = {a, h[2] * h[7] - h[1] * h[8], h[1] * h[5] - h[2] * h[4],
                               b, h[0] * h[8] - h[2] * h[6], h[2] * h[3] - h[0] * h[5],
                               c, h[1] * h[6] - h[0] * h[7], h[0] * h[4] - h[1] * h[3]};
        const double nx = 2 * sx / width - 1, ny = 1 - 2 * sy / height;
        const double px = (inv[0] * nx + inv[1] * ny + inv[2]) / det, py = (inv[3] * nx + inv[4] * ny + inv[5]) / det;
        const double pw = (inv[6] * nx + inv[7] * ny + inv[8]) / det;
        out[0] = px / pw;
        out[1] = -py / pw;
    }
    void screen(double x, double y, double z, double out[2]) const {
        const double px = x, py = -y;
        const double cx = m[0] * px + m[4] * py + m[8] * z + m[12];
        const double cy = m[1] * px + m[5] * py + m[9] * z + m[13];
        const double cw = m[3] * px + m[7] * py + m[11] * z + m[15];
        out[0] = (cx / cw + 1) * 0.5 * width;
        out[1] = (1 - cy / cw) * 0.5 * height;
    }
};

struct Comparison {
    int differing = 0;
    double largestRimDistance = 0;  // pixels, over the differing pixels, to the nearest rim
    int drawn = 0;                  // pixels the marks changed from the background
    // Sparse scenes: pixels whose coverage disagrees with the exact discs, and the largest
    // distance of such a pixel centre from an edge, for each way of drawing.
    int quadMisses = 0, spriteMisses = 0;
    double quadMissDistance = 0, spriteMissDistance = 0;
};

struct Scene {
    const char* name;
    veldkit::ScatterPlotType type;
    double tilt;
    bool raised;
    bool sparse = false;  // marks apart from each other, to hold each frame against exact discs
};

bool drewSprites(veldkit::ScatterPlotLayer* layer, veldkit::ScatterPlotType type) {
    if (type == veldkit::kScatterPlotType_Dot) return layer->drewDotSprites();
    return type == veldkit::kScatterPlotType_Circle ? layer->drewCircleSprites() : layer->drewBitmapSprites();
}

constexpr int kBitmapSide = 16;

constexpr int kW = 1080, kH = 1920;
constexpr int kRadius = 4;

Comparison compareSpritesWithQuads(const Scene& sc, bool* spritesTaken) {
    ScatterFixture f(kW, kH, 50, 10, 4.5);
    mapengine::CameraUpdate cam;
    cam.hasTilt = true;
    cam.tilt = sc.tilt;
    mapengine::setCamera(f.map.id(), cam);
    const mapengine::CameraState state = mapengine::getCamera(f.map.id());

    // 100,000 distinct points over the ground the screen shows; dots in two translucent colours,
    // circles with intensities over the style's default range, 0 to 2,000 (radii 0 to 30 px).
    const bool circles = sc.type == veldkit::kScatterPlotType_Circle;
    const bool bitmaps = sc.type == veldkit::kScatterPlotType_Bitmap;
    std::vector<vztest::ScatterPoint> pts;
    uint32_t seed = 41;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    const MapVector2d a = mapengine::screenToWorld(f.map.id(), 0, 0);
    const MapVector2d b = mapengine::screenToWorld(f.map.id(), kW, kH);
    const MapVector2d c0 = mapengine::screenToWorld(f.map.id(), 0, kH);
    const MapVector2d c1 = mapengine::screenToWorld(f.map.id(), kW, 0);
    const double x0 = std::min({a.x, b.x, c0.x, c1.x}), x1 = std::max({a.x, b.x, c0.x, c1.x});
    const double y0 = std::min({a.y, b.y, c0.y, c1.y}), y1 = std::max({a.y, b.y, c0.y, c1.y});
    std::vector<veldkit::vec2> world;
    std::vector<MapVector2f> placed;
    const size_t count = sc.sparse ? 200 : 100000;
    while (pts.size() < count) {
        const double x = x0 + (x1 - x0) * next(), y = y0 + (y1 - y0) * next();
        const MapVector2f s = mapengine::worldToScreen(f.map.id(), x, y);
        if (!(s.x >= -8 && s.y >= -8 && s.x <= kW + 8 && s.y <= kH + 8)) continue;
        if (sc.sparse) {
            auto near = [&](const MapVector2f& q) { return std::hypot(q.x - s.x, q.y - s.y) < 70; };
            if (std::any_of(placed.begin(), placed.end(), near)) continue;
            placed.push_back(s);
        }
        const veldkit::LatLng ll = veldkit::CoordinateForMapPoint(veldkit::vec2{x, y});
        pts.push_back({ll.latitude, ll.longitude, int(pts.size() % 2), circles ? 2000 * next() : 1});
        world.push_back(veldkit::latLngToWorld(ll.latitude, ll.longitude));
    }
    auto d = vztest::scatterData(sc.type, pts);
    if (bitmaps) {
        // Solid images: what may differ is where a rectangle's edge falls.
        d->bitmaps = {vztest::solidBitmap(kBitmapSide, kBitmapSide, 255, 0, 0),
                      vztest::solidBitmap(kBitmapSide, kBitmapSide, 0, 255, 0)};
        d->bitmapWidth = kBitmapSide;
        d->bitmapHeight = kBitmapSide;
    } else if (!circles) {
        d->colors = {veldkit::RGBColor(1, 0.2f, 0, 0.7f), veldkit::RGBColor(0, 0.6f, 1, 0.8f)};
        d->radius = kRadius;
    }
    d->draw3D = sc.raised;
    const int64_t id = f.controller().addScatter(d.get(), nullptr);

    veldkit::setScatterSpritesAllowed(false);
    f.render();
    EXPECT_FALSE(drewSprites(layerOf(f, id), sc.type));
    const std::vector<uint8_t> quads = f.map.pixels();
    veldkit::setScatterSpritesAllowed(true);
    f.render();
    *spritesTaken = drewSprites(layerOf(f, id), sc.type);
    const std::vector<uint8_t> sprites = f.map.pixels();

    // Each dot's centre on screen, in a grid of 16-pixel cells, to find the dots near a pixel.
    const Projector proj(f.map.id(), kW, kH);
    const double upp = double(float(state.unitsPerPixel));
    // Each mark's edges in pixels, the outer one first: a dot's rim; a circle's outline's outer
    // edge, its rim and the outline's inner edge.
    struct Edges {
        double at[3];
        int count;
    };
    std::vector<Edges> edges(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        const double r = double(float(pts[i].intensity) / 2000.0f * 30.0f);
        edges[i] = circles ? Edges{{r + 2, r, r - 2}, r > 2 ? 3 : 2} : Edges{{double(kRadius), 0, 0}, 1};
    }
    auto liftOf = [&](size_t i) {
        if (!sc.raised) return 0.0;
        return (bitmaps ? kBitmapSide / 2.0 : circles ? edges[i].at[1] : kRadius) * upp;
    };
    // A bitmap's rectangle: the nearest point of its edge to an offset from its centre (either space).
    auto rectangleEdge = [](double dx, double dy, double half, double out[2]) {
        const double cx = std::clamp(dx, -half, half), cy = std::clamp(dy, -half, half);
        const double toX = half - std::abs(cx), toY = half - std::abs(cy);
        const bool inside = std::abs(dx) <= half && std::abs(dy) <= half;
        out[0] = inside && toX <= toY ? std::copysign(half, dx) : cx;
        out[1] = inside && toY < toX ? std::copysign(half, dy) : cy;
    };
    constexpr int kCell = 16;
    const int gw = kW / kCell + 1, gh = kH / kCell + 1;
    std::vector<std::vector<int>> grid(size_t(gw * gh));
    std::vector<std::array<double, 2>> centres(world.size());
    for (size_t i = 0; i < world.size(); ++i) {
        proj.screen(world[i].x, world[i].y, liftOf(i), centres[i].data());
        const int gx = int(std::floor(centres[i][0] / kCell)), gy = int(std::floor(centres[i][1] / kCell));
        if (gx >= -1 && gy >= -1 && gx <= gw && gy <= gh)
            grid[size_t(std::clamp(gy, 0, gh - 1) * gw + std::clamp(gx, 0, gw - 1))].push_back(int(i));
    }
    // Pixels from the pixel centre to the nearest dot's rim, measured where the quads measure:
    // on the map plane (flat) or on screen (raised).
    auto rimDistance = [&](int x, int y) {
        const double sx = x + 0.5, sy = y + 0.5;
        double best = 1e9;
        const MapVector2d p = mapengine::screenToWorld(f.map.id(), sx, sy);
        const int gx = int(sx) / kCell, gy = int(sy) / kCell;
        const int reach = circles ? 4 : 2;
        for (int cy = std::max(gy - reach, 0); cy <= std::min(gy + reach, gh - 1); ++cy)
            for (int cx = std::max(gx - reach, 0); cx <= std::min(gx + reach, gw - 1); ++cx)
                for (int i : grid[size_t(cy * gw + cx)]) {
                    if (bitmaps) {
                        double e[2];
                        if (sc.raised) {
                            rectangleEdge(sx - centres[size_t(i)][0], sy - centres[size_t(i)][1], kBitmapSide / 2.0, e);
                            best = std::min(best, std::hypot(sx - centres[size_t(i)][0] - e[0],
                                                             sy - centres[size_t(i)][1] - e[1]));
                            continue;
                        }
                        rectangleEdge(p.x - world[size_t(i)].x, p.y - world[size_t(i)].y, kBitmapSide / 2.0 * upp, e);
                        double at[2];
                        proj.screen(world[size_t(i)].x + e[0], world[size_t(i)].y + e[1], 0.0, at);
                        best = std::min(best, std::hypot(at[0] - sx, at[1] - sy));
                        continue;
                    }
                    for (int e = 0; e < edges[size_t(i)].count; ++e) {
                        const double edge = edges[size_t(i)].at[e];
                        if (sc.raised) {
                            best = std::min(best, std::abs(std::hypot(sx - centres[size_t(i)][0],
                                                                      sy - centres[size_t(i)][1]) - edge));
                            continue;
                        }
                        const double dx = p.x - world[size_t(i)].x, dy = p.y - world[size_t(i)].y;
                        const double len = std::hypot(dx, dy);
                        if (!(len > 0)) continue;
                        const double k = edge * upp / len;
                        double rim[2];
                        proj.screen(world[size_t(i)].x + dx * k, world[size_t(i)].y + dy * k, 0.0, rim);
                        best = std::min(best, std::hypot(rim[0] - sx, rim[1] - sy));
                    }
                }
        return best;
    };

    // Whether the pixel centre lies within some mark's outer edge, in double precision.
    // Cells with a mark within reach, so that most pixels need no look-up.
    std::vector<char> nearMark(size_t(gw * gh), 0);
    for (int gy = 0; gy < gh; ++gy)
        for (int gx = 0; gx < gw; ++gx) {
            if (grid[size_t(gy * gw + gx)].empty()) continue;
            for (int cy = std::max(gy - 4, 0); cy <= std::min(gy + 4, gh - 1); ++cy)
                for (int cx = std::max(gx - 4, 0); cx <= std::min(gx + 4, gw - 1); ++cx) nearMark[size_t(cy * gw + cx)] = 1;
        }
    auto insideExactly = [&](int x, int y) {
        const double sx = x + 0.5, sy = y + 0.5;
        const int gx = int(sx) / kCell, gy = int(sy) / kCell;
        if (!nearMark[size_t(std::min(gy, gh - 1) * gw + std::min(gx, gw - 1))]) return false;
        double g[2];
        proj.ground(sx, sy, g);
        const MapVector2d p{g[0], g[1]};
        for (int cy = std::max(gy - 4, 0); cy <= std::min(gy + 4, gh - 1); ++cy)
            for (int cx = std::max(gx - 4, 0); cx <= std::min(gx + 4, gw - 1); ++cx)
                for (int i : grid[size_t(cy * gw + cx)]) {
                    const double outer = edges[size_t(i)].at[0];
                    const double d = sc.raised ? std::hypot(sx - centres[size_t(i)][0], sy - centres[size_t(i)][1])
                                               : std::hypot(p.x - world[size_t(i)].x, p.y - world[size_t(i)].y) / upp;
                    if (d <= outer) return true;
                }
        return false;
    };

    Comparison out;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t o = (size_t(y) * kW + size_t(x)) * 4;
            const bool quadDrawn = quads[o] != 0x30 || quads[o + 1] != 0x30 || quads[o + 2] != 0x30;
            if (quadDrawn) ++out.drawn;
            if (sc.sparse) {
                const bool spriteDrawn = sprites[o] != 0x30 || sprites[o + 1] != 0x30 || sprites[o + 2] != 0x30;
                const bool exact = insideExactly(x, y);
                if (quadDrawn != exact) {
                    ++out.quadMisses;
                    out.quadMissDistance = std::max(out.quadMissDistance, rimDistance(x, y));
                }
                if (spriteDrawn != exact) {
                    ++out.spriteMisses;
                    out.spriteMissDistance = std::max(out.spriteMissDistance, rimDistance(x, y));
                }
            }
            if (std::equal(&quads[o], &quads[o] + 4, &sprites[o])) continue;
            ++out.differing;
            out.largestRimDistance = std::max(out.largestRimDistance, rimDistance(x, y));
        }
    return out;
}

}  // namespace

TEST(ScatterSprites, SpritesShowWhatTheQuadsShowButOnRims) {
    const veldkit::ScatterPlotType dot = veldkit::kScatterPlotType_Dot, circle = veldkit::kScatterPlotType_Circle,
                                   bitmap = veldkit::kScatterPlotType_Bitmap;
    const Scene scenes[] = {
        {"dots, flat, straight down", dot, 0, false},
        {"dots, flat, tilted 40 degrees", dot, 40, false},
        {"dots, raised, straight down", dot, 0, true},
        {"dots, raised, tilted 40 degrees", dot, 40, true},
        {"circles, flat, straight down", circle, 0, false},
        {"circles, flat, tilted 40 degrees", circle, 40, false},
        {"circles, raised, straight down", circle, 0, true},
        {"circles, raised, tilted 40 degrees", circle, 40, true},
        {"bitmaps, flat, straight down", bitmap, 0, false},
        {"bitmaps, flat, tilted 40 degrees", bitmap, 40, false},
        {"bitmaps, raised, tilted 40 degrees", bitmap, 40, true},
    };
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.name);
        bool sprites = false;
        const Comparison c = compareSpritesWithQuads(sc, &sprites);
        std::printf("[ sprites ] %s: %d of %d drawn pixels differ, each within %.2e px of a rim\n", sc.name,
                    c.differing, c.drawn, c.largestRimDistance);
        EXPECT_TRUE(sprites) << "the marks fit a point sprite";
        EXPECT_GT(c.drawn, kW * kH / 4) << "the dots cover the screen";
        EXPECT_LT(c.differing, c.drawn / 50);
        // Where the quads' edges are off (see SpriteEdgesAreWhereTheExactDiscsAre): the rasteriser
        // snaps their corners to 1/256 px and interpolates across up to 64 px of quad.
        const bool circles = sc.type == veldkit::kScatterPlotType_Circle;
        EXPECT_LE(c.largestRimDistance, circles ? 3e-2 : 4e-3) << "a pixel changed away from any edge";
    }
}

// Apart from each other the marks can be held against exact discs: the quads' edges move with
// the rasteriser's snapped corners and its interpolation, the sprites' only by float rounding.
TEST(ScatterSprites, SpriteEdgesAreWhereTheExactDiscsAre) {
    const veldkit::ScatterPlotType dot = veldkit::kScatterPlotType_Dot, circle = veldkit::kScatterPlotType_Circle;
    const Scene scenes[] = {
        {"dots apart, flat, straight down", dot, 0, false, true},
        {"dots apart, flat, tilted 40 degrees", dot, 40, false, true},
        {"circles apart, flat, straight down", circle, 0, false, true},
        {"circles apart, flat, tilted 40 degrees", circle, 40, false, true},
        {"circles apart, raised, tilted 40 degrees", circle, 40, true, true},
    };
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.name);
        bool sprites = false;
        const Comparison c = compareSpritesWithQuads(sc, &sprites);
        std::printf("[ exact   ] %s: quads %d pixels off the exact edges (within %.2e px), sprites %d (within %.2e px)\n",
                    sc.name, c.quadMisses, c.quadMissDistance, c.spriteMisses, c.spriteMissDistance);
        EXPECT_TRUE(sprites);
        EXPECT_LE(c.spriteMissDistance, 1e-3);
    }
}

TEST(ScatterSprites, DotsTooLargeForASpriteAreQuads) {
    GLfloat range[2] = {0, 0};
    ScatterFixture f(400, 400, 30, 20, 6);
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    ASSERT_GT(range[1], 1.0f);
    struct Case {
        int radius;
        bool sprites;
    };
    // Flat sprites are sized with a quarter to spare for the tilt of the screen's edges.
    const int fits = int((range[1] - 2) / 1.25f / 2) - 1;
    const Case cases[] = {{fits, true}, {int(range[1] / 2) + 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        auto d = vztest::scatterData(veldkit::kScatterPlotType_Dot, {{30, 20, 0, 1}});
        d->colors = {veldkit::RGBColor(1, 0, 0, 1)};
        d->radius = c.radius;
        const int64_t id = f.controller().addScatter(d.get(), nullptr);
        f.render();
        EXPECT_EQ(layerOf(f, id)->drewDotSprites(), c.sprites);
        const MapVector2f s = f.screenOf(30, 20);
        // The whole disc, in view or not: its rim just inside and just outside, four ways.
        for (const auto& dir : {std::array<int, 2>{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            for (const int k : {c.radius - 2, c.radius + 2}) {
                const int x = int(std::lround(s.x)) + dir[0] * k, y = int(std::lround(s.y)) + dir[1] * k;
                if (x < 0 || y < 0 || x >= 400 || y >= 400) continue;
                const bool inside = k < c.radius;
                EXPECT_EQ(f.map.pixel(x, y)[0] != 0x30, inside) << x << ", " << y;
            }
        }
        f.controller().removeScatter(id);
    }
}

// One overlay updated to dots too large for a sprite and back: each frame uploads its marks in
// the form it draws and shows both dots.
TEST(ScatterSprites, TheSameOverlaySwitchesBetweenSpritesAndQuads) {
    ScatterFixture f(400, 400, 30, 20, 6);
    GLfloat range[2] = {0, 0};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    const int tooLarge = int(range[1] / 2) + 2;
    auto dots = [](int radius) {
        auto d = vztest::scatterData(veldkit::kScatterPlotType_Dot, {{30, 20, 0, 1}, {30.2, 20.2, 1, 1}});
        d->colors = {veldkit::RGBColor(1, 0, 0, 1), veldkit::RGBColor(0, 1, 0, 1)};
        d->radius = radius;
        return d;
    };
    auto first = dots(6);
    const int64_t id = f.controller().addScatter(first.get(), nullptr);
    const int radii[] = {6, tooLarge, 6};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(radii[k]);
        if (k > 0) {
            auto d = dots(radii[k]);
            f.controller().updateScatter(id, d.get());
        }
        vztest::glWork().reset(400, 400);
        f.render();
        const bool sprites = radii[k] == 6;
        EXPECT_EQ(layerOf(f, id)->drewDotSprites(), sprites);
        EXPECT_EQ(vztest::glWork().triangles, sprites ? 0u : 4u);
        EXPECT_EQ(vztest::glWork().bytesUploaded, sprites ? 2 * 16u : 2 * 64u + 2 * 24u) << "corners and indices";
        EXPECT_GT(f.changedAround(30, 20, 3), 30) << "the first dot";
        EXPECT_GT(f.changedAround(30.2, 20.2, 3), 30) << "the second";
    }
}

namespace {

struct DiamondCheck {
    int misses = 0, covered = 0;
    double farthest = 0;  // pixels from a missed texel's centre to the nearest diamond edge
    int wrongSums = 0;    // covered texels whose sum is not the diamond's intensity
};

// The heat style's summed diamonds, texel by texel, against diamonds computed in double:
// `count` diamonds of `radius` px at least 3 radii apart, straight down.
DiamondCheck checkDiamonds(size_t count, int radius) {
    constexpr int W = 540, H = 960;
    ScatterFixture f(W, H, 50, 10, 4.5);
    const MapVector2d a = mapengine::screenToWorld(f.map.id(), 0, 0), b = mapengine::screenToWorld(f.map.id(), W, H);
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    std::vector<vztest::ScatterPoint> pts;
    std::vector<veldkit::vec2> world;
    std::vector<MapVector2f> placed;
    while (pts.size() < count) {
        const double x = a.x + (b.x - a.x) * next(), y = a.y + (b.y - a.y) * next();
        const MapVector2f s = mapengine::worldToScreen(f.map.id(), x, y);
        if (!(s.x >= 0 && s.y >= 0 && s.x <= W && s.y <= H)) continue;
        if (std::any_of(placed.begin(), placed.end(),
                        [&](const MapVector2f& q) { return std::hypot(q.x - s.x, q.y - s.y) < 3.0 * radius; }))
            continue;
        placed.push_back(s);
        const veldkit::LatLng ll = veldkit::CoordinateForMapPoint(veldkit::vec2{x, y});
        pts.push_back({ll.latitude, ll.longitude, 0, 100 + 1900 * next()});
        world.push_back(veldkit::latLngToWorld(ll.latitude, ll.longitude));
    }
    auto d = vztest::scatterData(veldkit::kScatterPlotType_Heat, pts);
    d->radius = radius;
    d->intensityFlag = true;  // the range stays 0..2000
    const int64_t id = f.controller().addScatter(d.get(), nullptr);
    f.render();
    std::vector<uint8_t> sums(size_t(W) * H * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, layerOf(f, id)->heatIntensityFramebuffer());
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, sums.data());
    const double upp = mapengine::getCamera(f.map.id()).unitsPerPixel;
    DiamondCheck out;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t red = sums[(size_t(y) * W + size_t(x)) * 4];
            // The rows are read bottom first; straight down the plane is the screen scaled.
            const MapVector2d p = mapengine::screenToWorld(f.map.id(), x + 0.5, H - y - 0.5);
            double edge = 1e9;
            int inside = -1;
            for (size_t i = 0; i < world.size(); ++i) {
                const double l1 = std::abs(p.x - world[i].x) + std::abs(p.y - world[i].y);
                edge = std::min(edge, std::abs(l1 - radius * upp) / std::sqrt(2.0) / upp);
                if (l1 <= radius * upp) inside = int(i);
            }
            if (red != 0) ++out.covered;
            if ((red != 0) != (inside >= 0)) {
                ++out.misses;
                out.farthest = std::max(out.farthest, edge);
            } else if (inside >= 0) {
                const int want = int(std::lround(pts[size_t(inside)].intensity / 2000.0 * 255.0));
                if (std::abs(int(red) - want) > 1) ++out.wrongSums;
            }
        }
    return out;
}

}  // namespace

// The heat style's diamonds cover the texels the exact diamonds cover, but where a texel's
// centre lies on an edge within float rounding, and each texel holds its diamond's intensity.
TEST(ScatterSprites, HeatDiamondsCoverWhatTheExactDiamondsCover) {
    for (const int radius : {5, 12}) {
        SCOPED_TRACE(radius);
        const DiamondCheck r = checkDiamonds(120, radius);
        std::printf("[ diamonds ] radius %d: %d of %d covered texels off the exact diamonds (within %.2e px of an "
                    "edge), %d sums off\n",
                    radius, r.misses, r.covered, r.farthest, r.wrongSums);
        EXPECT_GT(r.covered, 120 * 2 * radius * radius * 9 / 10);
        EXPECT_LE(r.farthest, 1e-2) << "a texel off the exact diamond away from its edge";
        EXPECT_EQ(r.wrongSums, 0);
    }
}
