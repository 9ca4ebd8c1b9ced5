/*
 * Turns a few colour stops into a ramp of evenly spaced colours and a square RGBA byte image of
 * it. The constructor cleans the stop positions, then generate samples the ramp, blending
 * neighbouring stops through HSB, and packs the result into bytes. Both arrays belong to the
 * object, and clone copies them in full.
 */
#include "kit/Gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace veldkit {

namespace {

int correctedSize(int size) {
    // A size of 1 would make the n - 1 divisor in generate zero.
    if (size < 2) return Gradient::kDefaultColorMapSize;
    return std::min(size, Gradient::kMaxColorMapSize);
}

// Truncation toward zero keeping the low 8 bits, done so that no value (huge, negative or
// NaN from an extrapolated blend) reaches an out-of-range float-to-int conversion.
unsigned char channelByte(float v) {
    // 1.0 gives 255. Values outside [0, 1] wrap rather than saturate: 1.5 gives 382, stored as
    // 126.
    const float scaled = v * 255;
    if (!std::isfinite(scaled)) return 0;
    const int low = static_cast<int>(std::fmod(std::trunc(scaled), 256.0f));
    return static_cast<unsigned char>(low & 0xFF);
}

}  // namespace

Gradient::Gradient(const RGBColor* colors, const float* startPoints, int count, int colorMapSize)
    : Gradient(colors, count, startPoints, count, colorMapSize) {}

Gradient::Gradient(const RGBColor* colors, int colorCount, const float* startPoints, int startPointCount,
                   int colorMapSize) {
    // Surplus colours or positions are ignored, and a null array counts as empty.
    int count = std::min(colors ? colorCount : 0, startPoints ? startPointCount : 0);
    count = std::max(count, 0);
    std::vector<float> stops(startPoints, startPoints + count);
    float previous = 0;
    for (float& s : stops) {
        if (std::isnan(s)) s = previous;
        // Positions end up in [0, 1] and never decrease, which generate relies on: 0.5, 0.2, NaN,
        // 2 becomes 0.5, 0.5, 0.5, 1.
        s = std::max(previous, std::min(1.0f, s));
        previous = s;
    }
    generate(colors, stops.data(), count, colorMapSize);
}

Gradient::~Gradient() {
    delete[] colorMap;
    delete[] colors;
}

void Gradient::generate(const RGBColor* c, const float* sp, int count, int size) {
    delete[] colorMap;
    delete[] colors;
    colorMapSize = correctedSize(size);
    const int n = colorMapSize;
    // Value-initialised, so with no stops the whole ramp stays transparent black.
    colors = new RGBColor[n]();
    if (count > 0 && c && sp) {
        int j = 0;
        for (int k = 0; k < n; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(n - 1);
            // j counts the stops passed so far and grows by at most one per sample.
            if (j < count && t >= sp[j]) ++j;
            if (j == count) {
                colors[k] = c[count - 1];
            } else if (j == 0) {
                const RGBColor clear(c[0].r, c[0].g, c[0].b, 0);
                // Before the first stop its colour fades in from zero alpha. Here t is below
                // sp[0], so the divisor is above zero.
                interpolateColor(clear, c[0], t / sp[0], colors[k]);
            } else {
                const float span = sp[j] - sp[j - 1];
                // Two stops at one place: the sample is already past the second.
                const float factor = span > 0 ? (t - sp[j - 1]) / span : 1.0f;
                interpolateColor(c[j - 1], c[j], factor, colors[k]);
            }
        }
    }
    const size_t rowBytes = static_cast<size_t>(n) * 4;
    colorMap = new unsigned char[rowBytes * n];
    for (int x = 0; x < n; ++x) {
        unsigned char* px = colorMap + static_cast<size_t>(x) * 4;
        px[0] = channelByte(colors[x].r);
        px[1] = channelByte(colors[x].g);
        px[2] = channelByte(colors[x].b);
        px[3] = channelByte(colors[x].a);
    }
    // Each row repeats the first, so the colour depends only on x.
    for (int y = 1; y < n; ++y) std::memcpy(colorMap + rowBytes * y, colorMap, rowBytes);
}

void Gradient::interpolateColor(const RGBColor& from, const RGBColor& to, float factor, RGBColor& out) const {
    HSBColor a, b;
    from.toHSB(a);
    to.toHSB(b);
    const float ha = a.h / 360, hb = b.h / 360, d = hb - ha;
    float hue;
    // Hue takes the shorter way round the circle: from 10 to 350 degrees, the midpoint is about 0,
    // not 180. A grey counts as hue 0, so white to blue (240) passes through 300.
    if (d > 0.5f)
        hue = std::fmod(ha + 1 + (d - 1) * factor, 1.0f) * 360;
    else if (d < -0.5f)
        hue = std::fmod(ha + (hb + 1 - ha) * factor, 1.0f) * 360;
    else
        hue = a.h + (b.h - a.h) * factor;
    const HSBColor mixed(hue, a.s + (b.s - a.s) * factor, a.b + (b.b - a.b) * factor,
                         a.a + (b.a - a.a) * factor);
    mixed.toRGB(out);
}

// Copies the finished arrays, since generate does not store the stops. The caller owns the
// returned object.
Gradient* Gradient::clone() const {
    Gradient* copy = new Gradient();
    const size_t n = static_cast<size_t>(colorMapSize);
    copy->colorMapSize = colorMapSize;
    copy->colors = new RGBColor[n];
    std::copy(colors, colors + n, copy->colors);
    copy->colorMap = new unsigned char[4 * n * n];
    std::memcpy(copy->colorMap, colorMap, 4 * n * n);
    return copy;
}

}  // namespace veldkit
