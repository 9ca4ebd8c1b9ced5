/*
 * Converts colours between RGB and the hue-based HSB and HSL forms. Both conversions from RGB
 * share one hue calculation and differ in saturation and in brightness or lightness. Going back,
 * HSB picks a 60 degree sector from a table, while HSL evaluates one curve three times. Alpha is
 * copied through unchanged, and no state is kept.
 */
#include "kit/Color.h"

#include <algorithm>
#include <cmath>

namespace veldkit {

namespace {
// Shared by both conversions from RGB; a grey has hue 0.
float hueOf(float r, float g, float b, float max, float d) {
    if (d == 0) return 0;
    // Adding 360 keeps hues between magenta and red positive: (1, 0, 0.5) gives 330, not -30. Ties
    // agree between branches: (1, 1, 0) gives 60 here and would give 60 from the green one.
    if (max == r) return 60 * (g - b) / d + (g < b ? 360.0f : 0.0f);
    if (max == g) return 60 * (b - r) / d + 120;
    if (max == b) return 60 * (r - g) / d + 240;
    return 0;  // only reached with NaN components
}
}  // namespace

void RGBColor::toHSB(HSBColor& out) const {
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float d = max - min;
    out.h = hueOf(r, g, b, max, d);
    out.s = max != 0 ? 1 - min / max : 0;
    out.b = max;
    out.a = a;
}

void RGBColor::toHSL(HSLColor& out) const {
    const float max = std::max(r, std::max(g, b));
    const float min = std::min(r, std::min(g, b));
    const float d = max - min;
    out.h = hueOf(r, g, b, max, d);
    out.l = (max + min) * 0.5f;
    // Equal components, or a lightness of 0, would make a divisor below zero.
    if (max == min || out.l <= 0)
        out.s = 0;
    else if (out.l <= 0.5f)
        out.s = d * 0.5f / out.l;
    else
        out.s = d / (2 - 2 * out.l);
    out.a = a;
}

void HSBColor::toRGB(RGBColor& out) const {
    out.a = a;
    const float v = b;
    if (s == 0) {
        out.r = out.g = out.b = v;
        return;
    }
    const float x = h / 60;
    if (!std::isfinite(x)) {
        out.r = out.g = out.b = 0;
        return;
    }
    // Reducing the truncated value in floating point keeps huge hues clear of int overflow;
    // the fraction comes from the unreduced value so that 360 behaves as 0.
    const float whole = std::trunc(x);
    // Hue 450 gives x = 7.5, so whole is 7, sector 1 and f 0.5, the same as hue 90.
    const int sector = static_cast<int>(std::fmod(whole, 6.0f));
    if (sector < 0) {  // negative hue
        out.r = out.g = out.b = 0;
        return;
    }
    const float f = x - whole;
    const float p = static_cast<float>(double(v) * (1.0 - double(s)));
    const float q = static_cast<float>(double(v) * (1.0 - double(s) * f));
    const float t = static_cast<float>(double(v) * (1.0 - double(s) * (1.0 - f)));
    const float bySector[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    out.r = bySector[sector][0];
    out.g = bySector[sector][1];
    out.b = bySector[sector][2];
}

void HSLColor::toRGB(RGBColor& out) const {
    out.a = a;
    if (s == 0) {
        out.r = out.g = out.b = l;
        return;
    }
    // q and p are the highest and lowest channel values; their mean is l.
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    const float hn = h / 360;
    out.r = hueToRGB(p, q, static_cast<float>(hn + 1.0 / 3.0));
    out.g = hueToRGB(p, q, hn);
    out.b = hueToRGB(p, q, static_cast<float>(hn - 1.0 / 3.0));
}

float HSLColor::hueToRGB(float p, float q, float t) const {
    // Only one turn is corrected, so t must lie within [-1, 2]; hues from 0 to 360 shifted by a
    // third stay inside that.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (6 * t < 1) return p + (q - p) * 6 * t;
    if (2 * t < 1) return q;
    if (3 * t < 2) return static_cast<float>(p + (q - p) * 6 * (2.0 / 3.0 - t));
    return p;
}

}  // namespace veldkit
