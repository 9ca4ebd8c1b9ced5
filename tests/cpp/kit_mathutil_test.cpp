// Arc geometry: circle from a tangent angle, arc sampling, side test, lifting points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "kit/MathUtil.h"

using veldkit::MathUtil;
using veldkit::vec2;
using veldkit::vec3;

namespace {

// Checks circle construction, arc sampling, the side test, the lift and 4x4 inversion against
// values worked out by other means. The arc tests chain two calls: the centre and radius from the
// tangent-angle function go straight into the sampler, and expectArc compares the samples with S
// rotated about that centre. World-sized coordinates are repeated throughout, because rounding
// that is invisible near the origin shows there. Output variables are often filled with odd values
// first, so that a skipped or partial write can be told apart.
constexpr double kPi = 3.14159265358979323846;

// S - O turned about O by deg degrees (positive: counter-clockwise with y up).
vec2 rotated(vec2 o, vec2 s, double deg) {
    // The offset from O is formed before any trigonometry. With O at (0, 0), S at (-1, 0) and 2
    // degrees, dx is -1 and dy is 0, giving (-cos 2, -sin 2), about (-0.99939, -0.03490).
    const double a = deg * kPi / 180, dx = s.x - o.x, dy = s.y - o.y;
    return {o.x + dx * std::cos(a) - dy * std::sin(a), o.y + dx * std::sin(a) + dy * std::cos(a)};
}

// The kept points are samples 1, 2, ... of the sweep from S, every one strictly on the asked
// side of the chord; checks them against the rotation of S they should be.
void expectArc(const std::vector<vec2>& pts, vec2 o, vec2 s, vec2 e, double r, bool reverse, size_t count,
               double tolerance) {
    // Fatal, because with a wrong count the index k no longer says which rotation a point belongs
    // to. It ends only this helper, not the calling test.
    ASSERT_EQ(pts.size(), count);
    for (size_t k = 0; k < pts.size(); ++k) {
        SCOPED_TRACE(k);
        // Samples lie 2 degrees apart and sample 0 would be S itself, hence k + 1. Each angle is
        // computed afresh from S, so no error builds up along the arc.
        const vec2 want = rotated(o, s, (reverse ? -2.0 : 2.0) * double(k + 1));
        EXPECT_NEAR(pts[k].x, want.x, tolerance);
        EXPECT_NEAR(pts[k].y, want.y, tolerance);
        // The expected position depends on o and s alone, so this is the check that ties the
        // returned radius to the centre.
        EXPECT_NEAR(std::hypot(pts[k].x - o.x, pts[k].y - o.y), r, tolerance);
        // The comparison is strict: a sample on the chord's line, such as S or E, gives zero and
        // fails in either direction.
        const double side = MathUtil::isPointInLineSide(s, e, pts[k]);
        EXPECT_TRUE(reverse ? side > 0 : side < 0) << side;
    }
}

// One circle through the ends of a chord of length 2. Up to 180 degrees the radius is 1 /
// sin(theta) and the centre's y is 1 / tan(theta), so 30 gives 2 and the square root of 3.
struct ArcCase {
    double theta;
    bool reverse;
    double radius;
    vec2 center;
    // The forward arc sweeps 2 * theta degrees in steps of 2, ends excluded: 45.5 sweeps 91 and
    // keeps 45 samples. In reverse, 30 leaves 360 - 60 = 300 degrees, which is 150 steps and 149
    // samples.
    size_t count;
};

TEST(KitMathUtil, ArcsOverTheUnitChord) {
    const vec2 s{-1, 0}, e{1, 0};
    const double r3 = std::sqrt(3.0);
    const ArcCase cases[] = {
        {90, false, 1, {0, 0}, 89},  // half circle below the chord
        {90, true, 1, {0, 0}, 89},   // and above it
        {30, false, 2, {0, r3}, 29},
        {30, true, 2, {0, r3}, 149},  // the other 300 degrees
        {45.5, false, 1 / std::sin(45.5 * kPi / 180), {0, 1 / std::tan(45.5 * kPi / 180)}, 45},
        {120, false, 2 / r3, {0, -1 / r3}, 119},  // centre on the side of the points
        {300, false, 2 / r3, {0, -1 / r3}, 119},  // same circle as 120
        {200, false, 1 / std::sin(20 * kPi / 180), {0, -1 / std::tan(20 * kPi / 180)}, 159},
        {179, false, 1 / std::sin(kPi / 180), {0, -1 / std::tan(kPi / 180)}, 178},
    };
    for (const ArcCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "theta " << c.theta << (c.reverse ? " reverse" : ""));
        vec2 o{12345, 678};
        const double r = MathUtil::calculateCircleCenterAndRadiusWithTangentAngle(c.theta, s, e, &o);
        EXPECT_NEAR(r, c.radius, 1e-12);
        EXPECT_NEAR(o.x, c.center.x, 1e-12);
        EXPECT_NEAR(o.y, c.center.y, 1e-9);
        expectArc(MathUtil::generateArcPointWithCenter(o, s, e, r, c.reverse), o, s, e, r, c.reverse, c.count,
                  1e-9);
    }
    // The worked values.
    vec2 o;
    // Literal coordinates are pinned here because the loop's expectations come from the computed
    // centre. At 90 degrees the centre is the origin, so the first sample is S turned by 2
    // degrees.
    double r = MathUtil::calculateCircleCenterAndRadiusWithTangentAngle(90, s, e, &o);
    std::vector<vec2> pts = MathUtil::generateArcPointWithCenter(o, s, e, r, false);
    EXPECT_NEAR(pts.front().x, -0.99939, 1e-5);
    EXPECT_NEAR(pts.front().y, -0.03490, 1e-5);
    r = MathUtil::calculateCircleCenterAndRadiusWithTangentAngle(30, s, e, &o);
    pts = MathUtil::generateArcPointWithCenter(o, s, e, r, false);
    EXPECT_NEAR(pts.front().x, -0.93894, 1e-5);
    EXPECT_NEAR(pts.front().y, -0.03384, 1e-5);
    // Arcs from west to east bulge north (smaller y).
    for (const vec2& p : pts) EXPECT_LT(p.y, 0);
}

// A sweep of at most 2 degrees has no sample strictly between its ends: at theta 1 the first step
// already lands on E. With S equal to E there is no chord to have a side. The sampler gets
// whatever centre and radius the first call left, so it has to cope with those as well.
TEST(KitMathUtil, DegenerateArcsAreEmpty) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double theta;
        vec2 s, e;
    } cases[] = {
        {"theta 0", 0, {-1, 0}, {1, 0}},         {"theta 0.5", 0.5, {-1, 0}, {1, 0}},
        {"theta 0.999", 0.999, {-1, 0}, {1, 0}}, {"theta 1", 1, {-1, 0}, {1, 0}},
        {"S = E", 60, {5, 5}, {5, 5}},           {"S = E, world", 120, {1.3e8, 9e7}, {1.3e8, 9e7}},
        {"theta NaN", nan, {-1, 0}, {1, 0}},     {"theta 360", 360, {-1, 0}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vec2 o{7, 7};
        const double r = MathUtil::calculateCircleCenterAndRadiusWithTangentAngle(c.theta, c.s, c.e, &o);
        EXPECT_TRUE(MathUtil::generateArcPointWithCenter(o, c.s, c.e, r, false).empty());
    }
    vec2 o{7, 8};
    MathUtil::calculateCircleCenterAndRadiusWithTangentAngle(nan, {0, 0}, {1, 0}, &o);
    EXPECT_EQ(o.x, 7);  // left unwritten
    EXPECT_EQ(o.y, 8);
    // The centre is optional: with a null pointer the radius still comes back, here half the chord
    // of 2 divided by sin 90.
    EXPECT_NEAR(MathUtil::calculateCircleCenterAndRadiusWithTangentAngle(90, {0, 0}, {2, 0}, nullptr), 1,
                1e-12);
}

// World-sized chords: every sample strictly inside the arc is kept, none beyond it, and the
// ones on S or E are not, whatever the rounding.
TEST(KitMathUtil, RandomWorldChords) {
    // A fixed seed lets a failing case be repeated.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> world(0, 268435456.0), small(0, 0.999), angle(1.001, 178.999);
    std::uniform_real_distribution<double> shortChord(-5000, 5000);
    for (int i = 0; i < 3000; ++i) {
        const vec2 s{world(rng), world(rng)};
        // Odd rounds join two unrelated world points; even rounds keep the chord within 5000 units
        // per axis, so that a short difference is taken between large coordinates.
        const vec2 e =
            i % 2 ? vec2{world(rng), world(rng)} : vec2{s.x + shortChord(rng), s.y + shortChord(rng)};
        const double theta = i % 3 == 0 ? small(rng) : angle(rng);
        SCOPED_TRACE(::testing::Message()
                     << "theta " << theta << " S " << s.x << "," << s.y << " E " << e.x << "," << e.y);
        vec2 o;
        const double r = MathUtil::calculateCircleCenterAndRadiusWithTangentAngle(theta, s, e, &o);
        const std::vector<vec2> pts = MathUtil::generateArcPointWithCenter(o, s, e, r, false);
        // Sample k sits at 2k degrees and must stay below 2 * theta, so k runs over the whole
        // numbers strictly under theta: 45.5 gives 45, and exactly 2 would give 1.
        const size_t count = theta < 1 ? 0 : size_t(std::ceil(theta)) - 1;
        // The error of a double grows with its size, and near 179 degrees the centre lies far
        // beyond the chord, so the tolerance follows the radius and the centre's coordinates.
        expectArc(pts, o, s, e, r, false, count, 1e-9 * (r + std::fabs(o.x) + std::fabs(o.y)));
        // The fatal check inside expectArc returns only from there; without this line the loop
        // would go on through the remaining rounds.
        if (HasFatalFailure()) return;
    }
}

// The expected value is the cross product of C - B and P - B, not just its sign: for (1, 1), (3,
// 3), (1, 3) it is 2 * 2 - 2 * 0 = 4. Products of the raw far coordinates are near 1.8e16, where
// neighbouring doubles are 4 apart, so a result of 3e-6 survives only if the differences are taken
// first.
TEST(KitMathUtil, SideOfALine) {
    const vec2 far{134217728.25, 134217728.5};  // world-sized origin
    const struct {
        vec2 b, c, p;
        double side;
    } cases[] = {
        {{0, 0}, {1, 0}, {0, 1}, 1},
        {{0, 0}, {1, 0}, {0, -1}, -1},
        {{0, 0}, {1, 0}, {5, 0}, 0},
        {{1, 1}, {3, 3}, {1, 3}, 4},
        {far, {far.x + 3, far.y}, {far.x + 1, far.y + 1e-6}, 3e-6},
        {far, {far.x + 3, far.y}, {far.x + 1, far.y - 1e-6}, -3e-6},
        {far, {far.x + 3, far.y + 3}, {far.x + 2, far.y + 2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << ", " << c.p.y);
        EXPECT_NEAR(MathUtil::isPointInLineSide(c.b, c.c, c.p), c.side, 1e-7);
    }
}

// The point is dropped onto the line through A and B; the foot becomes x and y, and the distance
// to the line becomes z. For (0, 10) and the diagonal, the foot is (5, 5) and the height the
// square root of 50. The height is not signed, as (3, 4) and (3, -4) both give 4, and the foot may
// lie beyond B.
TEST(KitMathUtil, LiftsPointsOutOfThePlane) {
    const struct {
        vec2 a, b, p;
        vec3 out;
    } cases[] = {
        {{0, 0}, {10, 0}, {3, 4}, {3, 0, 4}},
        {{0, 0}, {0, 10}, {4, 3}, {0, 3, 4}},
        {{0, 0}, {10, 0}, {3, -4}, {3, 0, 4}},
        {{0, 0}, {10, 10}, {0, 10}, {5, 5, std::sqrt(50.0)}},
        {{2, 2}, {4, 4}, {7, 7}, {7, 7, 0}},  // on the line, beyond B
        {{1e8, 2e8}, {1e8 + 30, 2e8}, {1e8 + 10, 2e8 - 20}, {1e8 + 10, 2e8, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p.x << ", " << c.p.y);
        const vec3 v = MathUtil::calculate3DCoordinate(c.a, c.b, c.p);
        const double tol = 1e-9 * (1 + std::fabs(c.out.x) + std::fabs(c.out.y));
        EXPECT_NEAR(v.x, c.out.x, tol);
        EXPECT_NEAR(v.y, c.out.y, tol);
        EXPECT_NEAR(v.z, c.out.z, tol);
    }
}

// A short arc at the world's centre: height within a micro-unit, not the units lost when
// products of coordinates near 2^27 cancel.
TEST(KitMathUtil, LiftKeepsHeightPreciseFarFromTheOrigin) {
    const double x0 = 134217728, y0 = 134217729;
    // These heights are exact in binary, so y0 - h loses nothing and any error seen comes from the
    // lift.
    for (double h : {0.5, 2.0, 3.75}) {
        const vec3 v = MathUtil::calculate3DCoordinate({x0, y0}, {x0 + 4, y0}, {x0 + 1, y0 - h});
        EXPECT_NEAR(v.z, h, 1e-6);
        EXPECT_NEAR(v.x, x0 + 1, 1e-6);
        EXPECT_NEAR(v.y, y0, 1e-6);
    }
}

TEST(KitMathUtil, InvertsMatricesAndRefusesSingularOnes) {
    // Stored by columns, this matrix has the bottom row 0, 0, -1, 0, so an inverse that assumed an
    // affine matrix would fail on it, while the view matrix below is affine.
    const float perspective[16] = {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.02f, -1, 0, 0, -20.2f, 0};
    const float view[16] = {0.866f, 0.354f, -0.354f, 0, -0.5f, 0.612f, -0.612f, 0,
                            0,      0.707f, 0.707f,  0, 100,   -50,    -3000,   1};
    for (const float* m : {perspective, view}) {
        float inv[16];
        ASSERT_TRUE(MathUtil::invertMatrix4(m, inv));
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                double sum = 0;
                // Entry (r, c) of m * inv: m[k * 4 + r] is row r of column k, and inv[c * 4 + k]
                // is row k of column c. Summing in double adds little error of its own to that of
                // the float inverse.
                for (int k = 0; k < 4; ++k) sum += double(m[k * 4 + r]) * inv[c * 4 + k];
                EXPECT_NEAR(sum, c == r ? 1.0 : 0.0, 1e-3) << "row " << r << " column " << c;
            }
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float singular[][16] = {
        {},                                                  // all zero
        {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1},    // two dependent columns
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, nan, 0, 0, 1},  // not a number
    };
    for (const auto& m : singular) {
        float out[16];
        for (float& v : out) v = 7;
        EXPECT_FALSE(MathUtil::invertMatrix4(m, out));
        for (float v : out) EXPECT_EQ(v, 7) << "a refused inverse leaves the output alone";
    }
}

}  // namespace
