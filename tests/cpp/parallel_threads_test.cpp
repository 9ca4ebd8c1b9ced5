// The worker count follows the processors the process may run on and the VZ_THREADS cap,
// each checked in a child process of this test binary started pinned or capped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/ParallelChunks.h"

namespace {

// In a child started by the test below: prints what the pool would be sized to.
TEST(ParallelThreads, ReportForParent) {
    if (!std::getenv("VZ_REPORT_THREADS")) GTEST_SKIP() << "only run as a child";
    std::printf("threads %u %u\n", veldkit::availableThreads(), veldkit::threadsFor(uint64_t(1) << 40));
}

std::string selfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// {available, threadsFor(a huge count)} as the child saw them; {-1, -1} when it reported nothing.
std::pair<int, int> childThreads(const std::string& prefix) {
    // A sharded parent's share would leave the child's one test out.
    const std::string cmd = prefix + " env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX VZ_REPORT_THREADS=1 " + selfPath() +
                            " --gtest_filter=ParallelThreads.ReportForParent 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {-1, -1};
    char line[256];
    int available = -1, chunks = -1;
    while (std::fgets(line, sizeof(line), p))
        if (std::sscanf(line, "threads %d %d", &available, &chunks) == 2) break;
    pclose(p);
    return {available, chunks};
}

}  // namespace

TEST(ParallelThreads, PinnedOrCappedProcessesSizeThePoolToWhatTheyMayUse) {
    if (selfPath().empty() || std::system("taskset -c 0 true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no /proc/self/exe or taskset here";
    // What the machine gives this process, uncapped.
    const int here = childThreads("env -u VZ_THREADS").first;
    ASSERT_GE(here, 1);
    const bool two = std::system("taskset -c 0,1 true >/dev/null 2>&1") == 0;
    struct Case {
        std::string prefix;
        int expected;
    };
    std::vector<Case> cases = {
        {"taskset -c 0", 1},
        {"env VZ_THREADS=1", 1},
        {"env VZ_THREADS=3", std::min(3, here)},
        // Not a positive whole number: no cap.
        {"env VZ_THREADS=0", here},
        {"env VZ_THREADS=two", here},
        {"env VZ_THREADS=-4", here},
    };
    if (two) cases.push_back({"taskset -c 0,1 env VZ_THREADS=8", 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const std::pair<int, int> seen = childThreads(c.prefix);
        EXPECT_EQ(seen.first, c.expected);
        EXPECT_EQ(seen.second, c.expected) << "threadsFor keeps to what may be used";
    }
}
