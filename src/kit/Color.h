// Colour value types with their RGB <-> HSB / HSL conversions. Components are not clamped.
#pragma once

namespace veldkit {

struct HSBColor;
struct HSLColor;

struct RGBColor {
    RGBColor() = default;
    RGBColor(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}

    void toHSB(HSBColor& out) const;
    void toHSL(HSLColor& out) const;

    float r = 0, g = 0, b = 0, a = 0;
};

// Hue in degrees; saturation, brightness and alpha on [0, 1].
struct HSBColor {
    HSBColor() = default;
    HSBColor(float h, float s, float b, float a) : h(h), s(s), b(b), a(a) {}

    // A hue at or beyond 360 wraps round. A hue in a negative sector (for instance -90), or
    // one that is not finite, gives black when saturated.
    void toRGB(RGBColor& out) const;

    float h = 0, s = 0, b = 0, a = 0;
};

struct HSLColor {
    HSLColor() = default;
    HSLColor(float h, float s, float l, float a) : h(h), s(s), l(l), a(a) {}

    void toRGB(RGBColor& out) const;
    float hueToRGB(float p, float q, float t) const;

    float h = 0, s = 0, l = 0, a = 0;
};

}  // namespace veldkit
