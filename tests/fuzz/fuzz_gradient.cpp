// Gradients from script-sized colour and stop lists: any counts, NaN or out-of-range stops,
// any colour-map size. Every sample and map pixel must be written within its arrays and be a
// channel value in [0, 1] (or its byte).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kit/Gradient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int colorCount = in.ConsumeIntegralInRange<int>(-2, 64);
    const int stopCount = in.ConsumeIntegralInRange<int>(-2, 64);
    // Mostly table sizes layers use; sometimes up to past the cap, which costs 16 MB a run.
    const int mapSize = in.ConsumeIntegralInRange<int>(0, 15) ? in.ConsumeIntegralInRange<int>(-10, 300)
                                                               : in.ConsumeIntegralInRange<int>(-10, 3000);
    std::vector<veldkit::RGBColor> colors;
    for (int i = 0; i < colorCount && in.remaining_bytes() > 0; ++i) {
        const uint32_t argb = in.ConsumeIntegral<uint32_t>();
        colors.emplace_back(((argb >> 16) & 255) / 255.f, ((argb >> 8) & 255) / 255.f, (argb & 255) / 255.f,
                            (argb >> 24) / 255.f);
    }
    std::vector<float> stops;
    for (int i = 0; i < stopCount && in.remaining_bytes() > 0; ++i)
        stops.push_back(in.ConsumeFloatingPoint<float>());
    veldkit::Gradient g(colors.empty() ? nullptr : colors.data(), int(colors.size()),
                        stops.empty() ? nullptr : stops.data(), int(stops.size()), mapSize);
    if (g.colorMapSize < 2 || g.colorMapSize > veldkit::Gradient::kMaxColorMapSize) std::abort();
    for (int i = 0; i < g.colorMapSize; ++i) {
        const veldkit::RGBColor& c = g.colors[i];
        for (float v : {c.r, c.g, c.b, c.a})
            if (!(v >= -1e-4f && v <= 1.0001f)) std::abort();
    }
    volatile unsigned sum = 0;
    const size_t bytes = size_t(g.colorMapSize) * size_t(g.colorMapSize) * 4;
    for (size_t i = 0; i < bytes; i += 4093) sum = sum + g.colorMap[i];
    sum = sum + g.colorMap[bytes - 1];
    veldkit::Gradient* copy = g.clone();
    delete copy;
    return 0;
}
