// Class colour tables from script lists of any shape: the table is written only within its
// size, and every entry is either a given colour or transparent black.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/RangeColor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int size_ = in.ConsumeIntegralInRange<int>(-5, 5000);
    const int pointCount = in.ConsumeIntegralInRange<int>(0, 40);
    const int colorCount = in.ConsumeIntegralInRange<int>(0, 40);
    std::vector<double> points;
    for (int i = 0; i < pointCount && in.remaining_bytes(); ++i) {
        // Mostly ordinary boundaries, sometimes anything a double can be.
        points.push_back(in.ConsumeBool() ? in.ConsumeProbability<double>()
                                          : in.ConsumeFloatingPoint<double>());
    }
    std::vector<int> colors;
    for (int i = 0; i < colorCount && in.remaining_bytes(); ++i) colors.push_back(in.ConsumeIntegral<int>());
    veldkit::RangeColor<double, int> table;
    table.generateColorTable(points, colors, size_);
    if (table.tableSize != (size_ > 0 ? size_ : 0)) std::abort();
    for (int i = 0; i < table.tableSize; ++i) {
        const unsigned char* e = table.table + size_t(i) * 4;
        bool known = e[0] == 0 && e[1] == 0 && e[2] == 0 && e[3] == 0;
        for (int c : colors) {
            const uint32_t argb = uint32_t(c);
            if (e[0] == ((argb >> 16) & 255) && e[1] == ((argb >> 8) & 255) && e[2] == (argb & 255) &&
                e[3] == (argb >> 24))
                known = true;
        }
        if (!known) std::abort();
    }
    veldkit::RangeColor<double, int> copy(table);
    if (copy.tableSize && std::memcmp(copy.table, table.table, size_t(copy.tableSize) * 4) != 0) std::abort();
    return 0;
}
