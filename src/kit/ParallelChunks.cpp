#include "kit/ParallelChunks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace veldkit {

namespace {
// More threads than this only contend for the memory they fill.
constexpr unsigned kMaxThreads = 16;
}  // namespace

namespace {
// The processors the process may run on; 0 where the platform cannot say.
unsigned allowedProcessors() {
#if defined(__linux__) && defined(CPU_COUNT)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return unsigned(CPU_COUNT(&set));
#endif
    return 0;
}

// The VZ_THREADS cap; 0 when it is not set or not a positive whole number.
unsigned threadCap() {
    const char* text = std::getenv("VZ_THREADS");
    if (!text || !*text) return 0;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v <= 0) return 0;
    return unsigned(std::min<long>(v, long(kMaxThreads)));
}
}  // namespace

unsigned availableThreads() {
    unsigned n = allowedProcessors();
    // A pinned process sees every processor in hardware_concurrency: the mask decides.
    if (n == 0) n = std::thread::hardware_concurrency();
    n = std::max(1u, std::min(kMaxThreads, n));
    const unsigned cap = threadCap();
    return cap > 0 ? std::min(n, cap) : n;
}

unsigned threadsFor(uint64_t count) {
    if (count < 2 * kParallelChunk) return 1;
    return unsigned(std::min<uint64_t>(availableThreads(), count / kParallelChunk));
}

void parallelChunks(uint64_t count, const std::function<void(uint64_t begin, uint64_t end)>& work) {
    const unsigned threads = threadsFor(count);
    if (threads <= 1) {
        if (count > 0) work(0, count);
        return;
    }
    std::atomic<uint64_t> next{0};
    auto run = [&] {
        for (;;) {
            const uint64_t begin = next.fetch_add(kParallelPiece, std::memory_order_relaxed);
            if (begin >= count) return;
            work(begin, std::min(count, begin + kParallelPiece));
        }
    };
    // Reserved first: once a thread runs, nothing may throw here before it is joined.
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned k = 1; k < threads; ++k) {
        try {
            helpers.emplace_back(run);
        } catch (...) {
            break;
        }
    }
    run();
    for (std::thread& t : helpers) t.join();
}

void parallelTasks(unsigned tasks, const std::function<void(unsigned task)>& work) {
    if (tasks == 0) return;
    std::vector<std::thread> helpers;
    helpers.reserve(tasks - 1);
    unsigned started = 1;
    for (; started < tasks; ++started) {
        try {
            helpers.emplace_back(work, started);
        } catch (...) {
            break;
        }
    }
    work(0);
    for (std::thread& t : helpers) t.join();
    for (unsigned t = started; t < tasks; ++t) work(t);
}

}  // namespace veldkit
