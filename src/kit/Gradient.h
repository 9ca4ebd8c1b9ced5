// A short list of colours with start points on [0, 1], sampled into a fixed number of colours
// (blended in HSB, hue the shorter way round) and laid out as a square RGBA lookup image.
#pragma once

#include "kit/Color.h"

namespace veldkit {

class Gradient {
  public:
    // Sizes below 2 become this.
    static constexpr int kDefaultColorMapSize = 200;
    // The colour map is size x size pixels; beyond this it would cost tens of megabytes (and
    // 4 * size * size overflows int from about 23000), so larger sizes are cut to it.
    static constexpr int kMaxColorMapSize = 2048;

    // colors and startPoints each hold count entries; start points are treated as below.
    Gradient(const RGBColor* colors, const float* startPoints, int count, int colorMapSize);
    // For lists straight from script: only the first min(colorCount, startPointCount) pairs
    // are used, so a short list is never read past; with no pair at all (or a null list) every
    // sample is transparent black. Start points are clamped to [0, 1] (NaN counts as the one
    // before it, or 0) and raised to at least the one before, so the stops never step back; a
    // stop at the same place as the one before is passed at once, its colour starting there.
    Gradient(const RGBColor* colors, int colorCount, const float* startPoints, int startPointCount,
             int colorMapSize);
    ~Gradient();
    Gradient(const Gradient&) = delete;
    Gradient& operator=(const Gradient&) = delete;

    // Replaces colors and colorMap; count applies to both arrays, as for the constructor.
    void generate(const RGBColor* colors, const float* startPoints, int count, int colorMapSize);
    // Not clamped: a factor above 1 extrapolates.
    void interpolateColor(const RGBColor& from, const RGBColor& to, float factor, RGBColor& out) const;
    // A deep copy, owned by the caller.
    Gradient* clone() const;

    int colorMapSize = 0;
    // colorMapSize rows of colorMapSize RGBA pixels; every row is the sampled gradient.
    unsigned char* colorMap = nullptr;
    // colorMapSize samples, entry 0 at 0.0 and the last at 1.0.
    RGBColor* colors = nullptr;

  private:
    Gradient() = default;
};

}  // namespace veldkit
