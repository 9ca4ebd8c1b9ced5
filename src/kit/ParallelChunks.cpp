#include "kit/ParallelChunks.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace veldkit {

namespace {
// More threads than this only contend for the memory they fill.
constexpr unsigned kMaxThreads = 16;
}  // namespace

unsigned threadsFor(uint64_t count) {
    if (count < 2 * kParallelChunk) return 1;
    const unsigned hardware = std::max(1u, std::min(kMaxThreads, std::thread::hardware_concurrency()));
    return unsigned(std::min<uint64_t>(hardware, count / kParallelChunk));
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
