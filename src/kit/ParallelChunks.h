// Splitting a large per-item pass over the machine's cores.
#pragma once

#include <cstdint>
#include <functional>

namespace veldkit {

// Starting a thread costs tens of microseconds: below this many items per thread, fewer threads.
constexpr uint64_t kParallelChunk = 32768;
// Threads take the items in pieces of this many, one after another, so that a thread started
// late or sharing its core does not hold up the others.
constexpr uint64_t kParallelPiece = 8192;

// The threads this process may use: the processors it is allowed to run on (its affinity mask
// where the platform has one, else the hardware's thread count), at most 16, and at most the
// environment variable VZ_THREADS when that holds a positive whole number. At least 1.
unsigned availableThreads();

// The threads parallelChunks runs on, the caller's included: one below two chunks' worth of
// items, then one per kParallelChunk items, at most availableThreads().
unsigned threadsFor(uint64_t count);

// Calls work(begin, end) for contiguous pieces that cover [0, count) once each, in no set order,
// over threadsFor(count) threads (the calling one among them), and returns when all are done.
// work must not throw and must not call into script or the map engine. When a thread cannot be
// started, the others do its share.
void parallelChunks(uint64_t count, const std::function<void(uint64_t begin, uint64_t end)>& work);

// Calls work(task) for each task in [0, tasks) at once, one thread each (the calling one among
// them), and returns when all are done; for passes split by what they own rather than by item.
// The same rules for work as above. When a thread cannot be started, its task runs afterwards on
// the calling thread.
void parallelTasks(unsigned tasks, const std::function<void(unsigned task)>& work);

}  // namespace veldkit
