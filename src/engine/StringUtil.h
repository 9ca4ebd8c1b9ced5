#pragma once

#include <cstdint>
#include <string>

namespace orbmap {

class StringUtil {
  public:
    // "#RRGGBB", "#AARRGGBB", "#RGB" (and "#ARGB"), with or without '#', to 0xAARRGGBB.
    // Text that is not one of these gives 0 (transparent black).
    static uint32_t parseColorStrToInt(const std::string& text);
};

}  // namespace orbmap
