/*
 * Builds a gradient from an options object: each colour is split into float channels, the stops
 * are collected beside them, and both lists go to a new Gradient that the caller must delete. Both
 * lists are read and logged even when no colour came, so the null return for empty colours stands
 * after them.
 */
#include "module/script/GradientOption.h"

#include <vector>

#include "engine/LogUtil.h"
#include "module/script/CallAdvice.h"

namespace orbmap::js {

veldkit::Gradient* readGradientOption(OptionReader& r, napi_value options, const char* tag,
                                      const char* caller) {
    std::vector<veldkit::RGBColor> colors;
    forEachElement(r, r.property(options, "colors"), "colors", [&](uint32_t i, napi_value value) {
        const uint32_t v = colorOption(r, value, "colors", i);
        // The packed value holds alpha, red, green and blue from the top byte down: 0x80FF0000
        // gives a = 128 / 255 = 0.502, r = 1, g = 0, b = 0.
        const veldkit::RGBColor c(((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f,
                                  (v & 0xFF) / 255.0f, ((v >> 24) & 0xFF) / 255.0f);
        LogUtil::d(tag, "%s color %d, r %f, g %f, b %f, a %f", caller, int(i), double(c.r), double(c.g),
                   double(c.b), double(c.a));
        colors.push_back(c);
    });
    std::vector<float> stops;
    forEachElement(r, r.property(options, "colorPoints"), "colorPoints", [&](uint32_t i, napi_value value) {
        stops.push_back(float(r.numberOf(value)));
        LogUtil::d(tag, "%s colorPoints %d,  %f", caller, int(i), double(stops.back()));
    });
    const int32_t colorMapSize = r.int32(options, "colorMapSize");
    LogUtil::d(tag, "%s colors length: %d", caller, int(colors.size()));
    LogUtil::d(tag, "%s colorPoint length: %d", caller, int(stops.size()));
    // A throw in either walk keeps the colours read before it, so a non-null gradient can come
    // back while r.failed() is true.
    if (colors.empty()) {
        LogUtil::d(tag, "%s no colors, the default gradient applies", caller);
        return nullptr;
    }
    // Only as many stops as both lists hold: a short "colorPoints" is never read past.
    return new veldkit::Gradient(colors.data(), int(colors.size()), stops.data(), int(stops.size()),
                                 colorMapSize);
}

}  // namespace orbmap::js
