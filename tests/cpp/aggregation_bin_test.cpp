// Aggregation bins without GL: points to cells, cell geometry, intensities and ratios, colour
// classes, growth, vertex templates, side normals, and grids that cannot be built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "aggregation/AggregationBin.h"

using veldkit::AggregationBin;
using veldkit::AggregationUnit;
using veldkit::AggregationVertex;
using veldkit::IAggregatable;
using veldkit::UnitID;
using veldkit::vec2;
using veldkit::vec4f;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A point that counts how many of its kind are alive, so ownership can be checked.
struct CountedPoint : IAggregatable {
    CountedPoint(double x, double y, double w) : c{x, y}, w(w) { ++alive; }
    ~CountedPoint() override { --alive; }
    vec2 getCoordinate() const override { return c; }
    double getWeight() const override { return w; }
    vec2 c;
    double w;
    static int alive;
};
int CountedPoint::alive = 0;

struct P {
    double x, y, w;
};

std::vector<IAggregatable*> points(const std::vector<P>& ps) {
    std::vector<IAggregatable*> out;
    for (const P& p : ps) out.push_back(new CountedPoint(p.x, p.y, p.w));
    return out;
}

std::unique_ptr<AggregationBin> bin(veldkit::AggregationType type, double r, double g = 0) {
    std::unique_ptr<AggregationBin> b(AggregationBin::createBin(type));
    b->setRadius(r, g);
    return b;
}

std::vector<AggregationUnit*> allCells(const AggregationBin& b) {
    std::vector<AggregationUnit*> out;
    for (const auto& e : b.getUnits()) out.push_back(e.second);
    return out;
}

// Ratios (instance z) of the cells in the order of the map, growth off.
std::vector<double> ratios(AggregationBin& b) {
    std::vector<double> out;
    for (const vec4f& i : b.generateVertex(allCells(b), nullptr).first.first) out.push_back(i.z);
    return out;
}

std::vector<P> pointsBesideTheOrigin(std::mt19937& rng, bool alsoFar) {
    std::uniform_real_distribution<double> u(-60, 20), w(0.5, 2);
    std::vector<P> ps;
    for (int i = 0; i < 4000; ++i) ps.push_back({u(rng), u(rng), w(rng)});
    if (alsoFar)
        for (int i = 0; i < 50; ++i) ps.push_back({3e8 + 97.0 * i, -2e8 - 31.0 * i, 1});
    return ps;
}

bool sameId(UnitID a, int column, int row) { return a.column == column && a.row == row; }

}  // namespace

TEST(AggregationBin, CreateBinByType) {
    for (int t : {0, 1, 2, -1}) {
        std::unique_ptr<AggregationBin> b(AggregationBin::createBin(veldkit::AggregationType(t)));
        if (t == 0 || t == 1) {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(int(b->getType()), t);
        } else {
            EXPECT_EQ(b, nullptr);
        }
    }
}

TEST(AggregationBin, SquareAndHexagonExamples) {
    auto sq = bin(veldkit::AGGREGATION_SQUARE, 10);
    EXPECT_DOUBLE_EQ(sq->getCellSpacingX(), 20);
    EXPECT_DOUBLE_EQ(sq->getCellSpacingY(), 20);
    const struct {
        vec2 p;
        int column, row;
    } squares[] = {{{0, 0}, 0, 0},       {{9.9, 0}, 0, 0}, {{10, 0}, 1, 0},  {{0, 10}, 0, 1},
                   {{29.9, 9.99}, 1, 0}, {{30, 30}, 2, 2}, {{-10, 0}, 0, 0}, {{-10.01, 0}, -1, 0}};
    for (const auto& c : squares)
        EXPECT_TRUE(sameId(sq->index(c.p), c.column, c.row)) << c.p.x << "," << c.p.y;

    auto hex = bin(veldkit::AGGREGATION_HEXAGON, 10);
    EXPECT_DOUBLE_EQ(hex->getCellSpacingX(), 20);
    EXPECT_NEAR(hex->getCellSpacingY(), 17.32050807568877, 1e-12);
    const struct {
        vec2 p;
        int column, row;
    } hexes[] = {{{0, 0}, 0, 0},      {{10, 0}, 1, 0},  // the half rounds away from zero
                 {{0, 9}, 0, 0},                        // the distance test keeps (0, 0)
                 {{5, 9}, 0, 1},                        // and moves this one to the shifted row's (10, 17.32)
                 {{12, 17.32}, 0, 1}, {{28, 17.32}, 1, 1}};
    for (const auto& c : hexes)
        EXPECT_TRUE(sameId(hex->index(c.p), c.column, c.row)) << c.p.x << "," << c.p.y;
}

TEST(AggregationBin, CellsAndTheirGeometry) {
    auto hex = bin(veldkit::AGGREGATION_HEXAGON, 10, 2);
    std::unique_ptr<AggregationUnit> h(hex->createUnit({3, 1}));
    const double dx = hex->getCellSpacingX(), dy = hex->getCellSpacingY();
    EXPECT_DOUBLE_EQ(dx, 24);
    EXPECT_DOUBLE_EQ(h->getCenter().x, 3.5 * dx);
    EXPECT_DOUBLE_EQ(h->getCenter().y, dy);
    EXPECT_EQ(h->getUnitID(), (std::vector<int>{3, 1}));
    EXPECT_DOUBLE_EQ(h->getBounds().minX, 3.5 * dx - dx / 2);
    EXPECT_DOUBLE_EQ(h->getBounds().maxY, dy + 2 * dy / 3);
    // Corners at 30, 90, ... degrees; edges at the drawn radius (not the grid's 12).
    const std::vector<vec2> o = h->getUnitOffset();
    ASSERT_EQ(o.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        const vec2 a = o[k], b = o[(k + 1) % 6];
        EXPECT_NEAR(std::hypot((a.x + b.x) / 2, (a.y + b.y) / 2), 10, 1e-5);
    }
    EXPECT_NEAR(o[1].x, 0, 1e-5);
    EXPECT_NEAR(o[1].y, 10 / std::cos(M_PI / 6), 1e-5);

    auto sq = bin(veldkit::AGGREGATION_SQUARE, 10, 5);
    std::unique_ptr<AggregationUnit> s(sq->createUnit({-2, 4}));
    EXPECT_DOUBLE_EQ(s->getCenter().x, -60);
    EXPECT_DOUBLE_EQ(s->getCenter().y, 120);
    EXPECT_DOUBLE_EQ(s->getBounds().minX, -75);
    EXPECT_DOUBLE_EQ(s->getBounds().maxY, 135);
    const std::vector<vec2> so = s->getUnitOffset();
    ASSERT_EQ(so.size(), 4u);
    EXPECT_NEAR(so[0].x, 10, 1e-5);
    EXPECT_NEAR(so[0].y, 10, 1e-5);
    EXPECT_NEAR(so[2].x, -10, 1e-5);
}

// Every point lands in the hexagon whose centre is nearest in true distance, and in the square
// that contains it, with and without a gap, in the middle of the world and near its corner.
TEST(AggregationBin, RandomPointsLandInTheNearestHexagonAndTheContainingSquare) {
    std::mt19937 rng(11);
    for (const double gap : {0.0, 3.5}) {
        for (const double base : {0.0, 1.3e8}) {
            auto hex = bin(veldkit::AGGREGATION_HEXAGON, 10, gap);
            auto sq = bin(veldkit::AGGREGATION_SQUARE, 10, gap);
            const double dx = hex->getCellSpacingX(), dy = hex->getCellSpacingY();
            std::uniform_real_distribution<double> u(base, base + 2000);
            int wrongHex = 0, wrongSquare = 0;
            for (int i = 0; i < 100000; ++i) {
                const vec2 p{u(rng), u(rng)};
                const UnitID h = hex->index(p);
                std::unique_ptr<AggregationUnit> cell(hex->createUnit(h));
                const double mine = std::hypot(p.x - cell->getCenter().x, p.y - cell->getCenter().y);
                // The nearest centre lies in the rows and columns around the point.
                double best = 1e300;
                const int row0 = int(std::floor(p.y / dy)), col0 = int(std::floor(p.x / dx));
                for (int r = row0 - 1; r <= row0 + 2; ++r)
                    for (int c = col0 - 1; c <= col0 + 2; ++c) {
                        const double cx = (c + 0.5 * (r & 1)) * dx, cy = r * dy;
                        best = std::min(best, std::hypot(p.x - cx, p.y - cy));
                    }
                if (mine > best + 1e-6) ++wrongHex;

                const UnitID s = sq->index(p);
                std::unique_ptr<AggregationUnit> sc(sq->createUnit(s));
                const veldkit::MapBounds b = sc->getBounds();
                if (!(p.x >= b.minX && p.x < b.maxX && p.y >= b.minY && p.y < b.maxY)) ++wrongSquare;
            }
            EXPECT_EQ(wrongHex, 0) << "gap " << gap << " base " << base;
            EXPECT_EQ(wrongSquare, 0) << "gap " << gap << " base " << base;
        }
    }
}

TEST(AggregationBin, BuildSumsWeightsAndOwnsThePoints) {
    ASSERT_EQ(CountedPoint::alive, 0);
    auto b = bin(veldkit::AGGREGATION_SQUARE, 10);
    EXPECT_DOUBLE_EQ(b->getBaseIntensity(), 1.0) << "empty bin";
    b->build(points({{1, 1, 2}, {2, 2, 3}, {50, 50, 4}}));
    EXPECT_EQ(b->getUnitCount(), 2u);
    EXPECT_DOUBLE_EQ(b->getMaxUnitIntensity(), 5);
    EXPECT_DOUBLE_EQ(b->getBaseIntensity(), 5);
    ASSERT_NE(b->getUnit({3, 3}), nullptr);
    EXPECT_DOUBLE_EQ(b->getUnit({3, 3})->getIntensity(), 5);
    EXPECT_EQ(b->getUnit({3, 3})->pointCount(), 2u);
    EXPECT_EQ(b->getUnit({200, 200}), nullptr);
    EXPECT_EQ(b->getUnitTree().count(), 2u);
    EXPECT_EQ(CountedPoint::alive, 3);

    // A second build deletes the first cells together with their points.
    b->build(points({{100, 100, 1}}));
    EXPECT_EQ(CountedPoint::alive, 1);
    EXPECT_EQ(b->getUnitCount(), 1u);
    EXPECT_DOUBLE_EQ(b->getMaxUnitIntensity(), 1);
    b.reset();
    EXPECT_EQ(CountedPoint::alive, 0);
}

// The bulk build against the plain one (each point in turn into a map of cells): the same
// cells in the same order, each with the same points in their given order and a bit-identical
// sum; the tree finds every cell. Dense grids and scattered ones take different paths.
TEST(AggregationBin, BuildMatchesAddingEachPointInTurn) {
    struct Case {
        const char* name;
        veldkit::AggregationType type;
        double radius;
        std::vector<P> (*make)(std::mt19937&);
    };
    auto uniform = [](std::mt19937& rng) {
        std::uniform_real_distribution<double> u(1e6, 1.2e6), w(0, 10);
        std::vector<P> ps;
        for (int i = 0; i < 20000; ++i) ps.push_back({u(rng), u(rng), w(rng)});
        return ps;
    };
    // Enough points for the passes to run over several threads, some of them not placeable.
    auto many = [](std::mt19937& rng) {
        std::uniform_real_distribution<double> u(1e6, 1.5e6), w(-1, 10);
        std::vector<P> ps;
        for (int i = 0; i < 300000; ++i) ps.push_back({u(rng), i % 1000 == 7 ? 6e8 : u(rng), w(rng)});
        return ps;
    };
    auto twoFarClusters = [](std::mt19937& rng) {
        std::uniform_real_distribution<double> u(0, 5000), w(0.1, 3);
        std::vector<P> ps;
        for (int i = 0; i < 5000; ++i) {
            const double base = i % 2 ? 2.5e8 : 1e3;
            ps.push_back({base + u(rng), base + u(rng), w(rng)});
        }
        return ps;
    };
    auto awkward = [](std::mt19937& rng) {
        // Bad weights, points beyond the world, and many in one cell, in a random order.
        std::vector<P> ps{{5, 5, kNaN}, {6, 6, -1}, {7, 7, kInf}, {4e9, 5, 1}, {5, -4e9, 1}, {8, 8, 1e308}};
        for (int i = 0; i < 3000; ++i) ps.push_back({double(i % 7), double(i % 5), 0.1 * (i % 13)});
        std::shuffle(ps.begin(), ps.end(), rng);
        return ps;
    };
    // Cells (-1, -1) and (-1, -2) and their neighbours, on a dense grid and (with far points)
    // a scattered one: their packed ids are the top two 64-bit values.
    auto besideTheOrigin = [](std::mt19937& rng) { return pointsBesideTheOrigin(rng, false); };
    auto besideTheOriginAndFar = [](std::mt19937& rng) { return pointsBesideTheOrigin(rng, true); };
    const Case cases[] = {
        {"squares beside the origin", veldkit::AGGREGATION_SQUARE, 4, besideTheOrigin},
        {"hexagons beside the origin", veldkit::AGGREGATION_HEXAGON, 4, besideTheOrigin},
        {"squares beside the origin and far away", veldkit::AGGREGATION_SQUARE, 4, besideTheOriginAndFar},
        {"hexagons beside the origin and far away", veldkit::AGGREGATION_HEXAGON, 4, besideTheOriginAndFar},
        {"hexagons, uniform", veldkit::AGGREGATION_HEXAGON, 700, uniform},
        {"squares, uniform", veldkit::AGGREGATION_SQUARE, 700, uniform},
        {"hexagons, 300,000 points over the threads", veldkit::AGGREGATION_HEXAGON, 300, many},
        {"squares, 300,000 points over the threads", veldkit::AGGREGATION_SQUARE, 300, many},
        {"hexagons, two far clusters", veldkit::AGGREGATION_HEXAGON, 40, twoFarClusters},
        {"squares, two far clusters", veldkit::AGGREGATION_SQUARE, 40, twoFarClusters},
        {"hexagons, awkward points", veldkit::AGGREGATION_HEXAGON, 3, awkward},
        {"squares, awkward points", veldkit::AGGREGATION_SQUARE, 3, awkward},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(17);
        const std::vector<P> ps = c.make(rng);
        auto b = bin(c.type, c.radius);
        std::vector<IAggregatable*> pts = points(ps);
        pts.insert(pts.begin() + 3, nullptr);  // skipped
        // The plain build: cells in a map, each point in turn.
        struct Expected {
            std::vector<IAggregatable*> points;
            double sum = 0;
        };
        std::map<UnitID, Expected> expected;
        double largest = 0;
        for (IAggregatable* p : pts) {
            if (!p) continue;
            const vec2 xy = p->getCoordinate();
            if (std::fabs(xy.x) > AggregationBin::kCoordinateLimit ||
                std::fabs(xy.y) > AggregationBin::kCoordinateLimit)
                continue;
            Expected& e = expected[b->index(xy)];
            e.points.push_back(p);
            e.sum = AggregationUnit::accumulate(e.sum, p->getWeight());
            largest = std::max(largest, e.sum);
        }
        if (std::strstr(c.name, "beside the origin")) {
            ASSERT_EQ(expected.count(UnitID{-1, -1}), 1u);
            ASSERT_EQ(expected.count(UnitID{-1, -2}), 1u);
        }
        b->build(pts);

        ASSERT_EQ(b->getUnitCount(), expected.size());
        EXPECT_EQ(b->getMaxUnitIntensity(), largest);
        auto want = expected.begin();
        for (const auto& [id, cell] : b->getUnits()) {
            ASSERT_TRUE(id == want->first) << id.column << "," << id.row;
            EXPECT_TRUE(cell->getID() == id);
            EXPECT_EQ(cell->getIntensity(), want->second.sum) << "bit for bit";
            IAggregatable** got = nullptr;
            size_t count = 0;
            cell->getPoints(got, count);
            ASSERT_EQ(std::vector<IAggregatable*>(got, got + count), want->second.points);
            EXPECT_EQ(b->findUnit(id), cell);
            ++want;
        }
        std::vector<AggregationUnit*> inTree;
        const double lo[2] = {-1e10, -1e10}, hi[2] = {1e10, 1e10};
        b->getUnitTree().search(lo, hi, [&inTree](AggregationUnit* u) {
            inTree.push_back(u);
            return true;
        });
        std::vector<AggregationUnit*> all = allCells(*b);
        std::sort(inTree.begin(), inTree.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(inTree, all);
        b.reset();
        EXPECT_EQ(CountedPoint::alive, 0) << "every point freed, placed or not";
    }
}

// Weights that are no finite positive number add nothing: the other cells keep their scale.
TEST(AggregationBin, BadWeightsDoNotPoisonOtherCells) {
    auto b = bin(veldkit::AGGREGATION_SQUARE, 10);
    b->build(points({{1, 1, 2},
                     {2, 2, kNaN},
                     {3, 3, -50},
                     {4, 4, kInf},
                     {45, 5, 4},
                     {85, 5, kNaN},
                     {125, 5, 1e308},
                     {126, 5, 1e308}}));
    EXPECT_DOUBLE_EQ(b->getUnit({1, 1})->getIntensity(), 2);
    EXPECT_EQ(b->getUnit({1, 1})->pointCount(), 4u) << "the points stay in their cell";
    EXPECT_DOUBLE_EQ(b->getUnit({85, 5})->getIntensity(), 0);
    // Sums stop at the largest double instead of becoming infinite.
    EXPECT_DOUBLE_EQ(b->getUnit({125, 5})->getIntensity(), std::numeric_limits<double>::max());
    for (double r : ratios(*b)) EXPECT_TRUE(std::isfinite(r) && r >= 0 && r <= 1) << r;

    auto c = bin(veldkit::AGGREGATION_HEXAGON, 10);
    c->build(points({{1, 1, 2}, {2, 2, kNaN}, {45, 5, 4}, {85, 5, -1}}));
    EXPECT_DOUBLE_EQ(c->getMaxUnitIntensity(), 4);
    const std::vector<double> r = ratios(*c);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NEAR(r[0], 0.5, 1e-7);
    EXPECT_NEAR(r[1], 1.0, 1e-7);
    EXPECT_NEAR(r[2], 0.0, 1e-7);
}

TEST(AggregationBin, HeightRatiosWithAndWithoutTheRangeFlag) {
    auto b = bin(veldkit::AGGREGATION_SQUARE, 10);
    b->build(points({{0, 0, 1}, {100, 0, 2}, {200, 0, 4}}));
    EXPECT_EQ(ratios(*b), (std::vector<double>{0.25, 0.5, 1}));

    b->build(points({{0, 0, 5}, {100, 0, 15}, {200, 0, 25}}));
    b->setRangeFlag(true);
    b->setIntensityRange(10, 20);
    EXPECT_EQ(ratios(*b), (std::vector<double>{0, 0.5, 1}));

    // Ranges that are no interval: a step at the upper end, the lower one when the upper is NaN.
    const struct {
        double lo, hi;
        std::vector<double> expected;
    } cases[] = {
        {15, 15, {0, 1, 1}},     {20, 10, {0, 1, 1}},    {20, kNaN, {0, 0, 1}}, {kNaN, 15, {0, 1, 1}},
        {kNaN, kNaN, {0, 0, 0}}, {-kInf, 10, {0, 1, 1}}, {0, kInf, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        b->setIntensityRange(c.lo, c.hi);
        EXPECT_EQ(ratios(*b), c.expected) << c.lo << " .. " << c.hi;
    }
    // Ends near the largest doubles do not overflow the range.
    b->setIntensityRange(-1.7e308, 1.7e308);
    for (double r : ratios(*b)) EXPECT_NEAR(r, 0.5, 1e-9);
}

TEST(AggregationBin, ColourCoordinatesTakeTheMiddleOfTheirClass) {
    auto b = bin(veldkit::AGGREGATION_SQUARE, 10);
    // Ratios 0.3, 0.7, 1.0 and 0.
    b->build(points({{0, 0, 3}, {100, 0, 7}, {200, 0, 10}, {300, 0, 0}}));
    b->setColorRange({0, 0.5, 1}, {int(0xFFFF0000), int(0xFF0000FF)});
    std::vector<float> c;
    for (const vec4f& i : b->generateVertex(allCells(*b), nullptr).first.first) c.push_back(i.w);
    EXPECT_EQ(c, (std::vector<float>{0.25f, 0.75f, 1.0f, 0.25f}));
    EXPECT_TRUE(b->isColorTableDirty());

    // Upper ends: classes [0, 0.2), [0.2, 0.6), [0.6, 1).
    b->setColorRange({0.2, 0.6}, {1, 2, 3});
    c.clear();
    for (const vec4f& i : b->generateVertex(allCells(*b), nullptr).first.first) c.push_back(i.w);
    EXPECT_EQ(c, (std::vector<float>{0.4f, 0.8f, 1.0f, 0.1f}));
}

TEST(AggregationBin, GrowthFactorsAndTheCounterStopsAtTheDuration) {
    auto b = bin(veldkit::AGGREGATION_SQUARE, 10);
    b->build(points({{0, 0, 2}, {100, 0, 4}}));
    b->setAnimate(true);
    b->setAnimateTime(100);
    const std::vector<AggregationUnit*> cells = allCells(*b);
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    for (int f = 0; f < 6; ++f) {
        const AggregationVertex v = b->generateVertex(cells, nullptr);
        EXPECT_FLOAT_EQ(v.first.first[1].z, expected[f]) << "frame " << f;
        EXPECT_FLOAT_EQ(v.first.first[0].z, expected[f] * 0.5f);
        EXPECT_EQ(b->isAnimating(), f < 4) << "frame " << f;
    }
    // No cell in view: the animation does not advance.
    b->setAnimateTime(100);
    EXPECT_TRUE(b->generateVertex({}, nullptr).first.first.empty());
    EXPECT_EQ(b->getAnimateElapsed(), 0);

    // However many frames, the counter ends at the duration.
    b->setAnimateTime(std::numeric_limits<int32_t>::max() - 5);
    for (int f = 0; f < 3; ++f) b->generateVertex(cells, nullptr);
    EXPECT_EQ(b->getAnimateElapsed(), 60);
    b->setAnimateTime(50);
    for (int f = 0; f < 100000; ++f) b->generateVertex(cells, nullptr);
    EXPECT_EQ(b->getAnimateElapsed(), 50);
    for (const int duration : {0, -20}) {
        b->setAnimateTime(duration);
        EXPECT_FLOAT_EQ(b->generateVertex(cells, nullptr).first.first[1].z, 1.0f) << duration;
        EXPECT_FALSE(b->isAnimating());
    }
    b->setAnimate(false);
    EXPECT_FLOAT_EQ(b->generateVertex(cells, nullptr).first.first[1].z, 1.0f);
    EXPECT_EQ(b->getAnimateElapsed(), 0);
}

TEST(AggregationBin, TemplateSizesAndIndices) {
    const struct {
        veldkit::AggregationType type;
        bool draw3D;
        size_t vertices, indices;
    } cases[] = {{veldkit::AGGREGATION_HEXAGON, false, 6, 12},
                 {veldkit::AGGREGATION_SQUARE, false, 4, 6},
                 {veldkit::AGGREGATION_HEXAGON, true, 36, 60},
                 {veldkit::AGGREGATION_SQUARE, true, 24, 36}};
    for (const auto& c : cases) {
        auto b = bin(c.type, 10);
        b->setDraw3D(c.draw3D);
        b->build(points({{0, 0, 1}}));
        const AggregationVertex v = b->generateVertex(allCells(*b), nullptr);
        EXPECT_EQ(v.first.second.size(), c.vertices) << int(c.type) << c.draw3D;
        EXPECT_EQ(v.second.size(), c.indices) << int(c.type) << c.draw3D;
        for (uint32_t i : v.second) EXPECT_LT(i, c.vertices);
        if (!c.draw3D) {
            for (const vec4f& t : v.first.second) {
                EXPECT_EQ(t.z, 0.0f);
                EXPECT_EQ(t.w, 6.0f);
            }
        }
    }
    auto b = bin(veldkit::AGGREGATION_HEXAGON, 10);
    b->setDraw3D(false);
    b->build(points({{0, 0, 1}}));
    EXPECT_EQ(b->generateVertex(allCells(*b), nullptr).second,
              (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}));
}

// Each side vertex carries the normal of its own side, pointing outward in the shader's frame
// (y negated): the vertex lies exactly one drawn radius along it.
TEST(AggregationBin, SideNormalsPointOutOfTheirSides) {
    for (auto type : {veldkit::AGGREGATION_HEXAGON, veldkit::AGGREGATION_SQUARE}) {
        auto b = bin(type, 10, 4);
        b->build(points({{0, 0, 1}}));
        const AggregationVertex v = b->generateVertex(allCells(*b), nullptr);
        const veldkit::vec3f* n = b->getUnitNormals();
        const int sides = type == veldkit::AGGREGATION_HEXAGON ? 6 : 4;
        int sideVertices = 0;
        for (const vec4f& t : v.first.second) {
            const int k = int(t.w);
            if (k == 6) continue;
            ++sideVertices;
            ASSERT_LT(k, sides);
            EXPECT_NEAR(t.x * n[k].x + (-t.y) * n[k].y, 10, 1e-4) << "side " << k;
        }
        EXPECT_EQ(sideVertices, sides * 4);
        for (int k = 0; k < sides; ++k) EXPECT_NEAR(std::hypot(n[k].x, n[k].y), 1, 1e-6);
        EXPECT_EQ(n[6].z, 1.0f);
        if (type == veldkit::AGGREGATION_SQUARE) {
            // Side 0 joins the corners at 45 and 135 degrees, the south side (y grows south).
            EXPECT_NEAR(n[0].x, 0, 1e-6);
            EXPECT_NEAR(n[0].y, -1, 1e-6);
        }
    }
}

TEST(AggregationBin, InstancesAreRelativeToTheFrameCentreAndOnlyCellsInViewAreSent) {
    auto b = bin(veldkit::AGGREGATION_SQUARE, 10);
    b->build(points({{1.0e8, 1.0e8, 1}, {1.0e8 + 100, 1.0e8, 2}, {1.0e8 + 1000, 1.0e8 + 1000, 3}}));
    veldkit::MapStatus s;
    s.center = {1.0e8 + 3, 1.0e8 - 7};
    // The view holds the first two cells; the second only by its touching edge.
    const veldkit::MapBounds view{1.0e8 - 50, 1.0e8 - 50, 1.0e8 + 90, 1.0e8 + 50};
    const AggregationVertex v = b->getVertex(view, &s);
    ASSERT_EQ(v.first.first.size(), 2u);
    EXPECT_FLOAT_EQ(v.first.first[0].x, -3);
    EXPECT_FLOAT_EQ(v.first.first[0].y, 7);
    EXPECT_FLOAT_EQ(v.first.first[1].x, 97);
    EXPECT_TRUE(b->getVertex({0, 0, 10, 10}, &s).first.first.empty());
    EXPECT_EQ(b->getVertex({0, 0, 3e8, 3e8}, &s).first.first.size(), 3u);
}

// Cell sizes that give no usable spacing build nothing and free the points; index and lookup stay
// defined whatever the grid.
TEST(AggregationBin, UnusableCellSizesBuildNoCells) {
    const struct {
        double radius, gap;
        const char* what;
    } cases[] = {{0, 0, "zero size"},
                 {10, -10, "gap of minus the size"},
                 {kNaN, 0, "NaN size"},
                 {10, kNaN, "NaN gap"},
                 {kInf, 0, "infinite size"},
                 {-10, 0, "negative size"},
                 {-10, 30, "negative size, positive spacing"},
                 {1e-300, 0, "tiny size"},
                 {0.1, 0, "size below the smallest spacing"},
                 {1e300, 0, "huge size"}};
    for (auto type : {veldkit::AGGREGATION_HEXAGON, veldkit::AGGREGATION_SQUARE}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            auto b = bin(type, c.radius, c.gap);
            EXPECT_FALSE(b->isGridUsable());
            b->build(points({{1e8, 1e8, 1}, {2.6e8, 1, 2}}));
            EXPECT_EQ(b->getUnitCount(), 0u);
            EXPECT_EQ(CountedPoint::alive, 0);
            EXPECT_EQ(b->getUnit({1e8, 1e8}), nullptr);
            b->index({2.6e8, 2.6e8});
            EXPECT_TRUE(b->generateVertex({}, nullptr).first.first.empty());
        }
        // The smallest usable spacing still indexes every point of the world within int32.
        auto b = bin(type, 0.3, 0);
        EXPECT_TRUE(b->isGridUsable());
        b->build(points({{0, 0, 1}, {268435456.0, 268435456.0, 1}, {kNaN, 5, 1}, {1e12, 5, 1}}));
        EXPECT_EQ(b->getUnitCount(), 2u) << "points beyond the world's neighbourhood are not placed";
        EXPECT_EQ(CountedPoint::alive, 2);
        const UnitID far = b->index({268435456.0, 268435456.0});
        EXPECT_GT(far.column, 400000000);
        EXPECT_GT(far.row, 400000000);
        // Lookups of any point are defined.
        EXPECT_EQ(b->getUnit({kNaN, kNaN}), nullptr);
        EXPECT_EQ(b->getUnit({1e300, -1e300}), nullptr);
        b->index({kNaN, 1e300});
    }
    EXPECT_EQ(CountedPoint::alive, 0);
}

// Under a tilt or rotation the visible plane is a quadrilateral well inside its bounding box:
// cells in the box's empty corners (beyond the far edge, where they would stand in the sky) are
// not sent.
TEST(AggregationBin, CellsOutsideTheVisibleQuadrilateralAreNotSent) {
    auto b = bin(veldkit::AGGREGATION_SQUARE, 10);
    // Cells at (0, 0), (200, 0), (0, 200) and (200, 200).
    b->build(points({{0, 0, 1}, {200, 0, 1}, {0, 200, 1}, {200, 200, 1}}));
    veldkit::MapStatus s;
    // A diamond round (100, 100) reaching the middles of the box's edges, in either winding.
    for (const bool reversed : {false, true}) {
        s.topLeft = {100, -20};
        s.topRight = {220, 100};
        s.bottomRight = {100, 220};
        s.bottomLeft = {-20, 100};
        if (reversed) std::swap(s.topRight, s.bottomLeft);
        const veldkit::MapBounds box{-20, -20, 220, 220};
        EXPECT_TRUE(b->getVertex(box, &s).first.first.empty()) << "every cell lies in a corner of the box";
        // A larger diamond meets all four.
        s.topLeft = {100, -100};
        s.topRight = {300, 100};
        s.bottomRight = {100, 300};
        s.bottomLeft = {-100, 100};
        if (reversed) std::swap(s.topRight, s.bottomLeft);
        EXPECT_EQ(b->getVertex(box, &s).first.first.size(), 4u);
    }
    // Corners that are no numbers leave the box alone in charge.
    s.topLeft = {kNaN, 0};
    EXPECT_EQ(b->getVertex({-20, -20, 220, 220}, &s).first.first.size(), 4u);
}

// Heights go to the shader as floats: ends beyond a float's range are kept inside it, and ends
// that are no finite number count as 0.
TEST(AggregationBin, HeightRangeStaysWithinFloats) {
    auto b = bin(veldkit::AGGREGATION_SQUARE, 10);
    const struct {
        double min, max, expectMin, expectMax;
    } cases[] = {{10, 300, 10, 300},
                 {-1e300, 1e300, -double(std::numeric_limits<float>::max()),
                  double(std::numeric_limits<float>::max())},
                 {kNaN, kInf, 0, 0},
                 {-kInf, 5, 0, 5}};
    for (const auto& c : cases) {
        b->setHeightRange(c.min, c.max);
        EXPECT_EQ(b->getMinHeight(), c.expectMin) << c.min;
        EXPECT_EQ(b->getMaxHeight(), c.expectMax) << c.max;
    }
}
