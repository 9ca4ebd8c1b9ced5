#include <hilog/log.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/LogUtil.h"
#include "host_api.h"

namespace mapengine {
namespace {
// Default shows info and above. Like the device's log, every thread may log at once: the
// level and the echo are atomics, the kept lines are behind a lock.
std::atomic<orbmap::LogUtil::Level> gLevel{orbmap::LogUtil::LEVEL_INFO};
std::atomic<bool> gEcho{false};
constexpr size_t kMaxKept = 1000000;  // a forgotten takeLogs must not grow without end

// Never destroyed: objects released during static destruction at exit (a context still held
// by a map's callback) log from their destructors.
std::vector<LogLine>& logStore() {
    static std::vector<LogLine>* store = new std::vector<LogLine>();
    return *store;
}

std::mutex& logLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

void keep(const char* level, const char* tag, std::string text) {
    if (gEcho) std::fprintf(stderr, "[%s] %s: %s\n", level, tag ? tag : "", text.c_str());
    std::lock_guard<std::mutex> hold(logLock());
    std::vector<LogLine>& logs = logStore();
    if (logs.size() >= kMaxKept) logs.erase(logs.begin(), logs.begin() + kMaxKept / 2);
    logs.push_back({level, tag ? tag : "", std::move(text)});
}

std::string vformat(const char* format, va_list args) {
    char buf[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (size_t(n) < sizeof buf) return std::string(buf, size_t(n));
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(size_t(n));
    return out;
}
}  // namespace

void setLogLevel(const std::string& level) {
    if (level == "debug")
        gLevel = orbmap::LogUtil::LEVEL_DEBUG;
    else if (level == "off")
        gLevel = orbmap::LogUtil::LEVEL_OFF;
    else
        gLevel = orbmap::LogUtil::LEVEL_INFO;
}

std::vector<LogLine> takeLogs() {
    std::vector<LogLine> out;
    std::lock_guard<std::mutex> hold(logLock());
    out.swap(logStore());
    return out;
}

void setLogEcho(bool echo) { gEcho = echo; }

}  // namespace mapengine

namespace orbmap {

bool LogUtil::isLoggable(Level level) { return level >= mapengine::gLevel && level != LEVEL_OFF; }

void LogUtil::d(const char* tag, const char* format, ...) {
    if (!isLoggable(LEVEL_DEBUG)) return;
    va_list args;
    va_start(args, format);
    mapengine::keep("debug", tag, mapengine::vformat(format, args));
    va_end(args);
}

void LogUtil::i(const char* tag, const char* format, ...) {
    if (!isLoggable(LEVEL_INFO)) return;
    va_list args;
    va_start(args, format);
    mapengine::keep("info", tag, mapengine::vformat(format, args));
    va_end(args);
}

}  // namespace orbmap

extern "C" int OH_LOG_Print(LogType, LogLevel level, unsigned int, const char* tag, const char* fmt, ...) {
    const bool debug = level <= LOG_DEBUG;
    if (!orbmap::LogUtil::isLoggable(debug ? orbmap::LogUtil::LEVEL_DEBUG : orbmap::LogUtil::LEVEL_INFO))
        return 0;
    // Drop the privacy marks: "%{public}s" formats as "%s".
    std::string plain;
    for (const char* p = fmt; *p; ++p) {
        plain += *p;
        if (*p == '%' && p[1] == '{') {
            const char* close = std::strchr(p, '}');
            if (close) p = close;
        }
    }
    va_list args;
    va_start(args, fmt);
    std::string text = mapengine::vformat(plain.c_str(), args);
    va_end(args);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const int n = int(text.size());
    mapengine::keep(debug ? "debug" : "info", tag, std::move(text));
    return n;
}
