#pragma once

namespace orbmap {

class LogUtil {
  public:
    enum Level { LEVEL_DEBUG = 0, LEVEL_INFO = 1, LEVEL_OFF = 2 };

    // A line below the current level is dropped before any formatting.
    static void d(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void i(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static bool isLoggable(Level level);
};

}  // namespace orbmap
