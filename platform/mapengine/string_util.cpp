/*
 * Turns hex colour text, with or without a leading '#', into a packed 0xAARRGGBB integer. A wrong
 * length or a character that is no hex digit gives 0, the same value as "#00000000".
 */
#include "engine/StringUtil.h"

namespace orbmap {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

uint32_t StringUtil::parseColorStrToInt(const std::string& text) {
    size_t start = (!text.empty() && text[0] == '#') ? 1 : 0;
    const size_t n = text.size() - start;
    if (n != 3 && n != 4 && n != 6 && n != 8) return 0;
    uint32_t digits[8];
    for (size_t i = 0; i < n; ++i) {
        int d = hexDigit(text[start + i]);
        if (d < 0) return 0;
        digits[i] = uint32_t(d);
    }
    uint32_t a = 0xFF, r, g, b;
    if (n == 3 || n == 4) {  // #RGB, #ARGB: each digit doubled
        size_t o = 0;
        // Times 17 repeats a digit: 8 becomes 136, or 0x88, so "#8F00" gives 0x88FF0000.
        if (n == 4) a = digits[o++] * 17;
        r = digits[o] * 17;
        g = digits[o + 1] * 17;
        b = digits[o + 2] * 17;
    } else {
        size_t o = 0;
        // Alpha comes first, so the colour digits start at 2; with six digits alpha stays 0xFF.
        if (n == 8) {
            a = digits[0] * 16 + digits[1];
            o = 2;
        }
        r = digits[o] * 16 + digits[o + 1];
        g = digits[o + 2] * 16 + digits[o + 3];
        b = digits[o + 4] * 16 + digits[o + 5];
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace orbmap
