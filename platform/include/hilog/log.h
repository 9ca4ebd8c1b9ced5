// Stand-in for the device's HiLog print call.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { LOG_APP = 0 } LogType;
typedef enum { LOG_DEBUG = 3, LOG_INFO = 4, LOG_WARN = 5, LOG_ERROR = 6, LOG_FATAL = 7 } LogLevel;

// Formats like printf; "%{public}s" and "%{private}s" are the privacy-marked forms of "%s".
int OH_LOG_Print(LogType type, LogLevel level, unsigned int domain, const char* tag, const char* fmt, ...);

#ifdef __cplusplus
}
#endif
