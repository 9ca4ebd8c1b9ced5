// Colour conversions and gradient sampling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "kit/Color.h"
#include "kit/Gradient.h"

using veldkit::Gradient;
using veldkit::HSBColor;
using veldkit::HSLColor;
using veldkit::RGBColor;

namespace {

// Table-driven checks of RGB, HSB and HSL conversion, and of the gradient code that turns colour
// stops into an array of samples and a square RGBA byte map. Conversions write into an out
// parameter, so most tests fill or declare a target, convert, then compare channel by channel. The
// gradient tests lean on the conversions: blending follows the hue circle, and interpolated
// colours are read back as HSB to show which way round they went. Blended results are compared
// within a tolerance, copied ones exactly.
constexpr float kEps = 1e-5f;

// The EXPECT checks do not stop the test, so one call can report all four channels. A failure
// names a line in this helper, which is why looping callers set SCOPED_TRACE first.
void expectRGB(const RGBColor& c, float r, float g, float b, float a, float eps = kEps) {
    EXPECT_NEAR(c.r, r, eps);
    EXPECT_NEAR(c.g, g, eps);
    EXPECT_NEAR(c.b, b, eps);
    EXPECT_NEAR(c.a, a, eps);
}

// Uses == with no tolerance, for samples that must be an untouched copy or the product of an
// identical calculation. A NaN channel makes the result false, while 0 and -0 count as equal.
bool sameBits(const RGBColor& x, const RGBColor& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

struct ToHSBCase {
    RGBColor rgb;
    // Hue is in degrees, saturation and brightness run from 0 to 1. Alpha has no field because the
    // conversion must hand it through.
    float h, s, b;
};

TEST(KitColor, RGBToHSB) {
    // For (0.4, 0.2, 0.1) the largest channel is 0.4 and the spread 0.3, so hue is 60 * (0.2 -
    // 0.1) / 0.3 = 20 and saturation 0.3 / 0.4 = 0.75. For (1, 0, 0.5) the hue comes to -30 and
    // wraps to 330. Greys have no hue and are expected to report 0.
    const ToHSBCase cases[] = {
        {{1, 0, 0, 0.3f}, 0, 1, 1},
        {{0, 1, 0, 1}, 120, 1, 1},
        {{0, 0, 1, 1}, 240, 1, 1},
        {{1, 1, 0, 1}, 60, 1, 1},
        {{0, 1, 1, 1}, 180, 1, 1},
        {{1, 0, 1, 1}, 300, 1, 1},
        {{1, 0, 0.5f, 1}, 330, 1, 1},
        {{0.5f, 0.5f, 0.5f, 1}, 0, 0, 0.5f},
        {{1, 1, 1, 1}, 0, 0, 1},
        {{0, 0, 0, 0.7f}, 0, 0, 0},
        {{0.4f, 0.2f, 0.1f, 1}, 20, 0.75f, 0.4f},
    };
    for (const ToHSBCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b);
        // No expected component is negative, so one that toHSB fails to write stays at -1 and is
        // caught.
        HSBColor out(-1, -1, -1, -1);
        c.rgb.toHSB(out);
        // Hue needs a wider tolerance than the 0 to 1 components: near 330 neighbouring floats are
        // already about 3e-5 apart, more than kEps.
        EXPECT_NEAR(out.h, c.h, 1e-4);
        EXPECT_NEAR(out.s, c.s, kEps);
        EXPECT_NEAR(out.b, c.b, kEps);
        EXPECT_EQ(out.a, c.rgb.a);
    }
}

struct ToHSLCase {
    RGBColor rgb;
    float h, s, l;
};

TEST(KitColor, RGBToHSL) {
    // For (0.2, 0.4, 0.3) lightness is (0.4 + 0.2) / 2 = 0.3, saturation 0.2 / 0.6 = 1/3 and hue
    // 120 + 60 * 0.1 / 0.2 = 150. Above lightness 0.5 the divisor changes: (0.9, 0.8, 1.0) gives
    // 0.2 / (2 - 1.8) = 1.
    const ToHSLCase cases[] = {
        {{1, 0, 0, 0.25f}, 0, 1, 0.5f},
        {{0.75f, 0.25f, 0.25f, 1}, 0, 0.5f, 0.5f},
        {{1, 0.5f, 0.5f, 1}, 0, 1, 0.75f},
        {{0.5f, 0, 0, 1}, 0, 1, 0.25f},
        {{0.2f, 0.4f, 0.3f, 1}, 150, 1.0f / 3, 0.3f},
        {{0.3f, 0.3f, 0.3f, 1}, 0, 0, 0.3f},
        {{0, 0, 0, 1}, 0, 0, 0},
        {{0.9f, 0.8f, 1.0f, 1}, 270, 1, 0.9f},
    };
    for (const ToHSLCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b);
        HSLColor out(-1, -1, -1, -1);
        c.rgb.toHSL(out);
        EXPECT_NEAR(out.h, c.h, 1e-4);
        EXPECT_NEAR(out.s, c.s, kEps);
        EXPECT_NEAR(out.l, c.l, kEps);
        EXPECT_EQ(out.a, c.rgb.a);
    }
}

TEST(KitColor, RoundTripsThroughHSBAndHSL) {
    // Seven levels per channel make 343 colours, including the greys, black and white, where hue
    // or saturation is undefined and still has to convert back to the same RGB.
    const float steps[] = {0, 0.1f, 0.25f, 0.5f, 0.6f, 0.9f, 1};
    for (float r : steps)
        for (float g : steps)
            for (float b : steps) {
                SCOPED_TRACE(::testing::Message() << r << "," << g << "," << b);
                const RGBColor in(r, g, b, 0.5f);
                HSBColor hsb;
                HSLColor hsl;
                RGBColor back;
                in.toHSB(hsb);
                // Hue must lie in the half-open range from 0 to 360. The input (1, 0, 0.1), for
                // example, works out at -6 degrees and has to come back as 354.
                EXPECT_GE(hsb.h, 0);
                EXPECT_LT(hsb.h, 360);
                hsb.toRGB(back);
                expectRGB(back, r, g, b, 0.5f);
                in.toHSL(hsl);
                hsl.toRGB(back);
                expectRGB(back, r, g, b, 0.5f);
            }
}

struct ToRGBCase {
    HSBColor hsb;
    RGBColor rgb;
};

TEST(KitColor, HSBToRGBSectorsAndOddHues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The hue picks one of six 60-degree sectors and the position inside it sets the middle
    // channel. Hue 330 with s 0.5 and b 0.8 is halfway through the last sector: red is 0.8, green
    // 0.8 * (1 - 0.5) = 0.4 and blue 0.8 * (1 - 0.25) = 0.6. NaN and infinity belong to no sector
    // and are expected to give black with their alpha kept.
    const ToRGBCase cases[] = {
        {{0, 1, 1, 1}, {1, 0, 0, 1}},
        {{30, 1, 1, 1}, {1, 0.5f, 0, 1}},
        {{90, 1, 1, 1}, {0.5f, 1, 0, 1}},
        {{150, 1, 1, 1}, {0, 1, 0.5f, 1}},
        {{210, 1, 1, 1}, {0, 0.5f, 1, 1}},
        {{270, 1, 1, 1}, {0.5f, 0, 1, 1}},
        {{330, 0.5f, 0.8f, 1}, {0.8f, 0.4f, 0.6f, 1}},
        {{123, 0, 0.7f, 0.2f}, {0.7f, 0.7f, 0.7f, 0.2f}},  // no saturation: brightness only
        {{-90, 1, 1, 0.6f}, {0, 0, 0, 0.6f}},              // negative sector: black, alpha kept
        {{360, 1, 1, 1}, {1, 0, 0, 1}},                    // wraps to 0
        {{420, 1, 1, 1}, {1, 1, 0, 1}},                    // wraps to 60
        {{nan, 1, 1, 0.4f}, {0, 0, 0, 0.4f}},
        {{inf, 1, 1, 0.4f}, {0, 0, 0, 0.4f}},
    };
    for (const ToRGBCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "h " << c.hsb.h << " s " << c.hsb.s);
        // Starting from -1 matters for the black rows, where a channel left unwritten could
        // otherwise pass as 0.
        RGBColor out(-1, -1, -1, -1);
        c.hsb.toRGB(out);
        expectRGB(out, c.rgb.r, c.rgb.g, c.rgb.b, c.rgb.a);
    }
    // A huge hue lands in some sector without overflowing a conversion.
    RGBColor out;
    // At this size neighbouring floats are far more than 360 degrees apart, so no particular
    // colour can be expected. The checks below ask just for channels between 0 and 1.
    HSBColor(3e30f, 1, 1, 1).toRGB(out);
    for (float v : {out.r, out.g, out.b}) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
    }
}

TEST(KitColor, HSLToRGBAndHueToRGB) {
    // With hue 240, s 0.5 and l 0.75 the upper bound q is 0.75 + 0.5 - 0.375 = 0.875 and the lower
    // bound p is 2 * 0.75 - 0.875 = 0.625, which are the blue channel and the other two.
    const struct {
        HSLColor hsl;
        RGBColor rgb;
    } cases[] = {
        {{0, 1, 0.5f, 1}, {1, 0, 0, 1}},
        {{120, 1, 0.25f, 1}, {0, 0.5f, 0, 1}},
        {{240, 0.5f, 0.75f, 1}, {0.625f, 0.625f, 0.875f, 1}},
        {{60, 0, 0.3f, 0.5f}, {0.3f, 0.3f, 0.3f, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hsl.h);
        RGBColor out;
        c.hsl.toRGB(out);
        expectRGB(out, c.rgb.r, c.rgb.g, c.rgb.b, c.rgb.a);
    }
    // One case per branch, p = 0.2, q = 0.8.
    const struct {
        // t is a position on the hue circle as a fraction of a turn, v the expected channel.
        // Values outside 0 to 1 wrap by one turn: -0.9 acts as 0.1 and gives 0.2 + 0.6 * 6 * 0.1 =
        // 0.56. At 0.6 the channel is falling: 0.2 + 0.6 * 6 * (2/3 - 0.6) = 0.44.
        float t, v;
    } channels[] = {{-0.9f, 0.56f}, {0.1f, 0.56f}, {0.3f, 0.8f}, {0.6f, 0.44f}, {0.8f, 0.2f}, {1.4f, 0.8f}};
    const HSLColor any;
    for (const auto& c : channels) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(any.hueToRGB(0.2f, 0.8f, c.t), c.v, kEps);
    }
}

// -- Gradient --------------------------------------------------------------

struct InterpolateCase {
    const char* name;
    RGBColor from, to;
    float factor;
    // The expected blend is held as HSB because the hue shows directly which way round the circle
    // it went.
    float h, s, b, a;
};

TEST(KitGradient, InterpolationTakesTheShorterHuePath) {
    const RGBColor red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), cyan(0, 1, 1, 1);
    // Red (0) to blue (240) is shorter downwards, by 120 degrees, so halfway is -60, or 300. Red
    // to cyan is exactly 180 and must go up to 90, not down to 270. Grey enters with hue 0, so
    // grey to blue also passes 300. Factor 1.5 from red to green is 1.5 * 120 = 180, so the factor
    // is not clamped.
    const InterpolateCase cases[] = {
        {"red to blue through magenta", red, blue, 0.5f, 300, 1, 1, 1},
        {"blue to red through magenta", blue, red, 0.5f, 300, 1, 1, 1},
        {"red to green", red, green, 0.5f, 60, 1, 1, 1},
        {"green to blue", green, blue, 0.25f, 150, 1, 1, 1},
        {"grey into blue", {0.5f, 0.5f, 0.5f, 1}, blue, 0.5f, 300, 0.5f, 0.75f, 1},
        {"half a turn goes up", red, cyan, 0.5f, 90, 1, 1, 1},
        {"alpha moves linearly", {1, 0, 0, 0}, red, 0.25f, 0, 1, 1, 0.25f},
        {"factor above 1 extrapolates", red, green, 1.5f, 180, 1, 1, 1},
    };
    // This gradient has no stops and serves just to call interpolateColor, which gets both of its
    // end colours as arguments.
    Gradient g(&red, nullptr, 0, 2);
    for (const InterpolateCase& c : cases) {
        SCOPED_TRACE(c.name);
        RGBColor out;
        g.interpolateColor(c.from, c.to, c.factor, out);
        HSBColor hsb;
        out.toHSB(hsb);
        // The result has been blended in hue, turned into RGB and converted back, so the hue
        // tolerance is wider than in the plain conversion tests.
        EXPECT_NEAR(hsb.h, c.h, 1e-3);
        EXPECT_NEAR(hsb.s, c.s, kEps);
        EXPECT_NEAR(hsb.b, c.b, kEps);
        EXPECT_NEAR(hsb.a, c.a, kEps);
    }
}

TEST(KitGradient, ColorMapSizeCorrection) {
    const RGBColor c(0.2f, 0.4f, 0.6f, 1);
    const float sp = 0;
    const struct {
        // The requests 1, 0 and -7 must give the default of 200, 2 is the smallest size accepted
        // as asked, and a request above kMaxColorMapSize is cut to it.
        int asked, size;
    } cases[] = {{1, 200}, {0, 200}, {-7, 200}, {2, 2}, {256, 256}, {100000, Gradient::kMaxColorMapSize}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.asked);
        Gradient g(&c, &sp, 1, k.asked);
        EXPECT_EQ(g.colorMapSize, k.size);
        // The last byte of the square map and the last colour are there to read.
        EXPECT_EQ(g.colorMap[4 * size_t(k.size) * k.size - 1], 255);
        EXPECT_TRUE(sameBits(g.colors[k.size - 1], c));
    }
}

TEST(KitGradient, ColorMapRowsRepeatTheSamples) {
    const RGBColor c[] = {{1, 0, 0, 1}, {0, 0, 1, 0.5f}};
    const float sp[] = {0, 1};
    const int n = 16;
    Gradient g(c, sp, 2, n);
    for (int x = 0; x < n; ++x) {
        const RGBColor& e = g.colors[x];
        // Going through int first matters: converting a float outside the byte range straight to
        // unsigned char is undefined, while int to unsigned char keeps the low 8 bits.
        const unsigned char expected[4] = {(unsigned char)(int)(e.r * 255), (unsigned char)(int)(e.g * 255),
                                           (unsigned char)(int)(e.b * 255), (unsigned char)(int)(e.a * 255)};
        // A pixel starts at 4 * (y * n + x), in RGBA order. The expected bytes depend on x alone,
        // so each row has to repeat the first one.
        for (int y = 0; y < n; ++y)
            for (int ch = 0; ch < 4; ++ch)
                ASSERT_EQ(g.colorMap[4 * (y * n + x) + ch], expected[ch]) << "x " << x << " y " << y;
    }
    // Truncation, not rounding: alpha 0.5 is byte 127, 1.0 is 255.
    EXPECT_EQ(g.colorMap[4 * (n - 1) + 3], 127);
    EXPECT_EQ(g.colorMap[4 * (n - 1) + 2], 255);
}

TEST(KitGradient, SamplesAroundTheStops) {
    const RGBColor red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 0.8f);
    const int n = 11;  // samples every 0.1

    {
        SCOPED_TRACE("stops at 0 and 1");
        const RGBColor c[] = {red, blue};
        const float sp[] = {0, 1};
        Gradient g(c, sp, 2, n);
        EXPECT_TRUE(sameBits(g.colors[n - 1], blue));
        expectRGB(g.colors[0], 1, 0, 0, 1);
        expectRGB(g.colors[5], 1, 0, 1, 0.9f);  // through magenta
    }
    {
        SCOPED_TRACE("before the first stop the first colour fades in");
        const RGBColor c[] = {{0.2f, 0.6f, 0.4f, 0.8f}, blue};
        const float sp[] = {0.5f, 1};
        Gradient g(c, sp, 2, n);
        // Samples 0 to 4 lie before the stop at 0.5. The colour channels stay fixed and alpha
        // grows in proportion: at k = 2 it is 0.8 * 0.2 / 0.5 = 0.32.
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            expectRGB(g.colors[k], 0.2f, 0.6f, 0.4f, 0.8f * (k / 10.0f) / 0.5f);
        }
        EXPECT_EQ(g.colors[0].a, 0);
        // Byte 3 is the alpha of the first pixel, so the fade has to reach the byte map as well as
        // the colour array.
        EXPECT_EQ(g.colorMap[3], 0);
    }
    {
        SCOPED_TRACE("on a stop and after the last");
        const RGBColor c[] = {red, green, blue};
        const float sp[] = {0, 0.5f, 0.7f};
        Gradient g(c, sp, 3, n);
        expectRGB(g.colors[5], 0, 1, 0, 1);     // on 0.5: green, factor 0 towards blue
        expectRGB(g.colors[6], 0, 1, 1, 0.9f);  // half way to the stop at 0.7: cyan
        // Sample 7 sits on the last stop, so from there on the last colour must be copied without
        // blending, including its alpha of 0.8.
        for (int k = 7; k < n; ++k) EXPECT_TRUE(sameBits(g.colors[k], blue)) << k;
    }
    {
        SCOPED_TRACE("one colour fills everything");
        const RGBColor c(0.3f, 0.2f, 0.1f, 0.6f);
        const float sp = 0;
        Gradient g(&c, &sp, 1, n);
        for (int k = 0; k < n; ++k) EXPECT_TRUE(sameBits(g.colors[k], c)) << k;
    }
    {
        SCOPED_TRACE("stops closer than one sample: the stop index lags and extrapolates");
        const RGBColor c[] = {{0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.58f, 0.58f, 0.58f, 1}, red};
        // At sample 0.1 the factor is (0.1 - 0.01) / 0.01 = 9, so the grey level becomes 0.5 + 9 *
        // 0.08 = 1.22. The float samples are therefore not limited to 1.
        const float sp[] = {0, 0.01f, 0.02f, 1};
        Gradient g(c, sp, 4, n);
        // Sample 0.1 passes only the stop at 0.01 and blends 0.01 -> 0.02 with factor 9.
        expectRGB(g.colors[1], 1.22f, 1.22f, 1.22f, 1, 1e-4f);
        // 311 - 256 = 55 is the byte expected for red in the second pixel.
        EXPECT_EQ(g.colorMap[4 * 1], 311 & 0xFF);  // 1.22 * 255 = 311.1: the low 8 bits are kept
        // Sample 0.2 has caught up: 0.02 -> 1 at (0.2 - 0.02) / 0.98.
        RGBColor expected;
        // Calling the same function with the same float expression for the factor makes an exact
        // comparison possible.
        g.interpolateColor(c[2], c[3], (0.2f - 0.02f) / 0.98f, expected);
        EXPECT_TRUE(sameBits(g.colors[2], expected));
    }
}

struct MalformedCase {
    const char* name;
    std::vector<RGBColor> colors;
    // The two lists may differ in length, which is what several of the cases are about.
    std::vector<float> startPoints;
    // Expected samples at 0, 0.5 and 1 (n = 3).
    RGBColor at0, atHalf, at1;
};

TEST(KitGradient, MalformedListsStayInBounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const RGBColor none(0, 0, 0, 0), red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
    // With three samples the middle one is at 0.5. In the descending case 0.2 is raised to 0.8, so
    // that sample lies between red and green at 0.5 / 0.8 = 0.625, hue 75, or (0.75, 1, 0). When
    // the lengths differ, the shorter list decides how many stops count.
    const MalformedCase cases[] = {
        {"no colours", {}, {0, 1}, none, none, none},
        {"no start points", {red, blue}, {}, none, none, none},
        {"more colours than start points", {red, green, blue}, {0}, red, red, red},
        {"more start points than colours", {red, blue}, {0, 0.5f, 1}, red, blue, blue},
        {"start points out of range are clamped", {red, blue}, {-3, 7}, red, {1, 0, 1, 1}, blue},
        {"descending start points count as the earlier one",
         {red, green, blue},
         {0, 0.8f, 0.2f},
         red,
         {0.75f, 1, 0, 1},
         blue},
        // A stop at the same place as the one before is passed at once: its colour starts there.
        {"NaN start point counts as the one before",
         {red, green, blue},
         {0, nan, 1},
         green,
         {0, 1, 1, 1},
         blue},
        {"two stops at one place", {red, green, blue}, {0, 0.5f, 0.5f}, red, blue, blue},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact-size heap copies, so that a read past either list is an ASan error.
        std::unique_ptr<RGBColor[]> colors(new RGBColor[c.colors.size()]);
        // An empty list still gives a non-null pointer here, since new with length 0 returns one.
        // Null pointers are covered separately below.
        std::unique_ptr<float[]> sp(new float[c.startPoints.size()]);
        std::copy(c.colors.begin(), c.colors.end(), colors.get());
        std::copy(c.startPoints.begin(), c.startPoints.end(), sp.get());
        Gradient g(colors.get(), int(c.colors.size()), sp.get(), int(c.startPoints.size()), 3);
        // Fatal on purpose: the reads of samples 0 to 2 below rely on this size.
        ASSERT_EQ(g.colorMapSize, 3);
        expectRGB(g.colors[0], c.at0.r, c.at0.g, c.at0.b, c.at0.a);
        expectRGB(g.colors[1], c.atHalf.r, c.atHalf.g, c.atHalf.b, c.atHalf.a);
        expectRGB(g.colors[2], c.at1.r, c.at1.g, c.at1.b, c.at1.a);
    }
    {
        SCOPED_TRACE("null lists and negative counts");
        const RGBColor one = red;
        const float sp = 0;
        // The last of the four uses the constructor with one shared count, the others the one with
        // a count per list. Each must yield a map of size 4 filled with zeros, which is
        // transparent black.
        for (const Gradient* g : {new Gradient(nullptr, 3, &sp, 1, 4), new Gradient(&one, 1, nullptr, 2, 4),
                                  new Gradient(&one, -1, &sp, 1, 4), new Gradient(&one, &sp, -2, 4)}) {
            for (int i = 0; i < 4 * 4 * 4; ++i) ASSERT_EQ(g->colorMap[i], 0) << i;
            delete g;
        }
    }
}

TEST(KitGradient, CloneIsDeep) {
    const RGBColor c[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const float sp[] = {0.1f, 0.4f, 0.9f};
    Gradient* original = new Gradient(c, sp, 3, 32);
    // Samples and map are copied out here because the original is gone by the time the clone is
    // compared.
    std::vector<RGBColor> colors(original->colors, original->colors + 32);
    std::vector<unsigned char> map(original->colorMap, original->colorMap + 4 * 32 * 32);
    std::unique_ptr<Gradient> copy(original->clone());
    EXPECT_NE(copy->colors, original->colors);
    EXPECT_NE(copy->colorMap, original->colorMap);
    // The original is destroyed before the clone is read, so a clone that shared either array
    // would be reading freed memory.
    delete original;
    ASSERT_EQ(copy->colorMapSize, 32);
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(sameBits(copy->colors[i], colors[i])) << i;
    EXPECT_EQ(std::vector<unsigned char>(copy->colorMap, copy->colorMap + 4 * 32 * 32), map);
}

}  // namespace
