// Heat notes given as typed arrays: the cells built over worker threads against the ones the
// point-by-point path builds, bit for bit, and the split of the work itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "heatmap/HeatCells.h"
#include "heatmap/HeatmapData.h"
#include "host_api.h"
#include "kit/ParallelChunks.h"
#include "kit/Projection.h"

using veldkit::HeatmapCell;
using veldkit::HeatmapData;

namespace {

// Deterministic notes over the whole range and past it, with the odd values a caller may hand in.
std::vector<double> notes(uint64_t count) {
    // Three values per note: latitude, longitude, weight. The seed is fixed, so every call yields
    // the same sequence and a shorter list is a prefix of a longer one.
    std::vector<double> v(3 * count);
    uint64_t s = 0x9e3779b97f4a7c15ull;
    auto next = [&] {
        // An xorshift step. The state must not be zero, since zero would only ever produce zero.
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // The top 53 bits fit a double exactly, so the result lies in [0, 1).
        return double(s >> 11) / double(uint64_t(1) << 53);
    };
    const double odd[] = {std::nan(""),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          -0.0,
                          4.9e-324,
                          90.0,
                          -90.0,
                          200.0};
    for (uint64_t i = 0; i < count; ++i) {
        // Latitude runs from -95 to 95, longitude from -200 to 200 and weight from -2 to 18, so
        // some notes lie beyond the valid range.
        v[3 * i] = -95 + 190 * next();
        v[3 * i + 1] = -200 + 400 * next();
        v[3 * i + 2] = 20 * next() - 2;
        // Every 997th note gets one odd value, in a field that moves on each time: note 0 has a
        // NaN latitude, note 997 an infinite longitude, note 1994 a weight of minus infinity. With
        // 3 fields and 8 values, all 24 pairings occur within 24 * 997 = 23928 notes.
        if (i % 997 == 0) v[3 * i + i % 3] = odd[(i / 997) % 8];
    }
    return v;
}

orbmap::NoteGroups groupsOf(const std::vector<int32_t>& lengths) {
    orbmap::NoteGroups g;
    for (int32_t l : lengths) g.add(l);
    return g;
}

// The cells as the point-by-point path makes them: one cell per record, projected on the spot.
template <class T>
void referenceCells(HeatmapData& data, const std::vector<T>& v, const orbmap::NoteGroups& groups) {
    // Floats are widened before projecting, so a float list has to be referenced from the floats
    // themselves and not from the doubles they were rounded from.
    for (uint64_t i = 0; i < v.size() / 3; ++i) {
        HeatmapCell* cell = data.makeCell(veldkit::latLngToWorld(double(v[3 * i]), double(v[3 * i + 1])),
                                          double(v[3 * i + 2]), int32_t(i));
        groups.find(i, cell->index, cell->indexLen);
        data.nodes.push_back(cell);
    }
}

// The records only point into the vector, which must outlive them. Count is in records, not
// values, and the element size alone tells double from float.
template <class T>
orbmap::TypedRecords recordsOf(const std::vector<T>& v) {
    orbmap::TypedRecords r;
    r.data = v.data();
    r.wide = sizeof(T) == sizeof(double);
    r.count = v.size() / 3;
    return r;
}

// Unlike ==, this takes a NaN as equal to the same NaN and tells -0.0 from 0.0, both of which can
// come out of the odd notes.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Empty when equal, else the first record that differs.
std::string firstDifference(const HeatmapData& a, const HeatmapData& b) {
    // Equal sizes are settled first, so the loop can index both lists by the same i.
    if (a.nodes.size() != b.nodes.size())
        return "sizes " + std::to_string(a.nodes.size()) + " and " + std::to_string(b.nodes.size());
    for (size_t i = 0; i < a.nodes.size(); ++i) {
        const HeatmapCell &x = *a.nodes[i], &y = *b.nodes[i];
        if (!sameBits(x.coordinate.x, y.coordinate.x) || !sameBits(x.coordinate.y, y.coordinate.y) ||
            !sameBits(x.weight, y.weight) || x.originalPosition != y.originalPosition || x.index != y.index ||
            x.indexLen != y.indexLen)
            return "record " + std::to_string(i);
    }
    return "";
}

// Zero, negative and large entries are mixed on purpose. The running sums are 3, 3, 1, 70001,
// 70006, 70007, 135543, 135536, 175536 and 175538.
const std::vector<int32_t> kGroups = {3, 0, -2, 70000, 5, 1, 65536, -7, 40000, 2};

TEST(HeatParse, ThreadedCellsMatchThePointByPointOnes) {
    const uint64_t n = 200000;
    // On a machine with one thread there is no split to test, so the demand for more than one
    // applies only where threads exist.
    if (veldkit::availableThreads() > 1) {
        ASSERT_GT(veldkit::threadsFor(n), 1u) << "no threads to compare";
    }
    const orbmap::NoteGroups groups = groupsOf(kGroups);
    const std::vector<double> wide = notes(n);
    const std::vector<float> narrow(wide.begin(), wide.end());

    HeatmapData reference, threaded, sequential;
    referenceCells(reference, wide, groups);
    orbmap::FillHeatCells(&threaded, recordsOf(wide), n, groups, false);
    // The last argument is all that differs between the two fills: true keeps the work sequential.
    orbmap::FillHeatCells(&sequential, recordsOf(wide), n, groups, true);
    EXPECT_EQ(firstDifference(threaded, reference), "");
    EXPECT_EQ(firstDifference(sequential, reference), "");
    // Notes past the groups' sum are in none; a negative entry shortens the reach of later ones.
    EXPECT_EQ(threaded.nodes[2]->index, 0);
    // After 3, 0 and -2 the running sum is 1, so the 70000 entry at position 3 reaches up to 70001
    // and is the first to go beyond record 3.
    EXPECT_EQ(threaded.nodes[3]->index, 3);
    EXPECT_EQ(threaded.nodes[3]->indexLen, 70000);
    // Record 199999 lies past the groups' sum of 175538 and so gets length 0.
    EXPECT_EQ(threaded.nodes[n - 1]->indexLen, 0);
    for (uint64_t i = 0; i < n; i += 4999) EXPECT_EQ(threaded.nodes[i]->originalPosition, int32_t(i));

    HeatmapData referenceNarrow, threadedNarrow;
    referenceCells(referenceNarrow, narrow, groups);
    orbmap::FillHeatCells(&threadedNarrow, recordsOf(narrow), n, groups, false);
    EXPECT_EQ(firstDifference(threadedNarrow, referenceNarrow), "");
}

TEST(HeatParse, CountsAroundTheThreadThreshold) {
    // Two chunks' worth is where threadsFor first allows a second thread, so the counts below sit
    // just under, on and over it.
    const uint64_t t = 2 * veldkit::kParallelChunk;
    const orbmap::NoteGroups groups = groupsOf(kGroups);
    // Made once at the greatest length; each smaller count takes a prefix of it.
    const std::vector<double> all = notes(t + veldkit::kParallelPiece + 1);
    for (uint64_t count : {uint64_t(0), uint64_t(1), uint64_t(2), veldkit::kParallelPiece - 1,
                           veldkit::kParallelPiece + 1, t - 1, t, t + 1, t + veldkit::kParallelPiece + 1}) {
        SCOPED_TRACE(count);
        const std::vector<double> v(all.begin(), all.begin() + 3 * count);
        HeatmapData reference, threaded;
        referenceCells(reference, v, groups);
        orbmap::FillHeatCells(&threaded, recordsOf(v), count, groups, false);
        EXPECT_EQ(firstDifference(threaded, reference), "");
    }
    // The count asked for is capped by the records there are, and a partial list is a prefix.
    const std::vector<double> v(all.begin(), all.begin() + 3 * (t + 1));
    HeatmapData capped, prefix, reference;
    // Asks for 99 records more than the t + 1 there are.
    orbmap::FillHeatCells(&capped, recordsOf(v), t + 100, groups, false);
    EXPECT_EQ(capped.nodes.size(), t + 1);
    orbmap::FillHeatCells(&prefix, recordsOf(v), t - 3, groups, false);
    referenceCells(reference, std::vector<double>(v.begin(), v.begin() + 3 * (t - 3)), groups);
    EXPECT_EQ(firstDifference(prefix, reference), "");
    // A second fill adds to the cells there are; the record clears like any other, a cell
    // added by hand among them included.
    capped.nodes.push_back(new HeatmapCell({1, 2}, 3, 4));
    orbmap::FillHeatCells(&capped, recordsOf(v), t, groups, false);
    // t + 1 cells from the first fill, one added by hand and t from the second. Stops on a
    // mismatch because the indexing below relies on it.
    ASSERT_EQ(capped.nodes.size(), 2 * t + 2);
    // Positions start again at 0 with each fill instead of running on from the cells already
    // there.
    EXPECT_EQ(capped.nodes.back()->originalPosition, int32_t(t - 1));
    // Cells 0 to t are the first fill and t + 1 is the manual one, so t + 2 is note 0 again. That
    // note has a NaN latitude, hence the comparison by bits.
    EXPECT_TRUE(sameBits(capped.nodes[t + 2]->coordinate.y, capped.nodes[0]->coordinate.y));
    capped.clearNodes();
    EXPECT_TRUE(capped.nodes.empty());
}

TEST(HeatParse, DebugLinesStayInNoteOrder) {
    const orbmap::NoteGroups groups = groupsOf({2});
    const std::vector<double> v = notes(3);
    mapengine::setLogLevel("debug");
    // Taking the logs drops whatever was logged before, so the count below covers this fill alone.
    mapengine::takeLogs();
    HeatmapData data;
    orbmap::FillHeatCells(&data, recordsOf(v), 3, groups, true);
    const std::vector<mapengine::LogLine> logs = mapengine::takeLogs();
    // The level goes back before the first assertion, as a failing ASSERT leaves the test at once
    // and would keep debug on for later tests.
    mapengine::setLogLevel("info");
    ASSERT_EQ(logs.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        const std::string idx = "idx: " + std::to_string(i) + " ";
        // rfind with position 0 matches only at the start of the line. The trailing space in idx
        // keeps 1 from matching 10.
        EXPECT_EQ(logs[2 * i].text.rfind("FillHeatMapParam notes " + idx, 0), 0u) << logs[2 * i].text;
        EXPECT_EQ(logs[2 * i + 1].text.rfind("FillHeatMapParam HeatmapCell " + idx, 0), 0u)
            << logs[2 * i + 1].text;
    }
    // The single group covers notes 0 and 1; note 2 is past it and falls back to zeros.
    EXPECT_NE(logs[5].text.find("index: 0, indexLen: 0"), std::string::npos) << logs[5].text;
}

TEST(ParallelChunks, EveryItemOnceInPiecesOfTheRange) {
    for (uint64_t count : {uint64_t(0), uint64_t(1), 2 * veldkit::kParallelChunk - 1,
                           2 * veldkit::kParallelChunk, 2 * veldkit::kParallelChunk + 1, uint64_t(300007)}) {
        SCOPED_TRACE(count);
        // Pieces may run on several threads at once, so the counters are atomic. The callback only
        // records, and the checks follow once all pieces are done.
        std::vector<std::atomic<int>> seen(count);
        std::atomic<uint64_t> calls{0};
        std::atomic<bool> outside{false};
        veldkit::parallelChunks(count, [&](uint64_t begin, uint64_t end) {
            ++calls;
            if (begin >= end || end > count) outside = true;
            // The extra bound on i keeps a wrong range from writing past the counters; the flag
            // above reports it instead.
            for (uint64_t i = begin; i < end && i < count; ++i) ++seen[i];
        });
        EXPECT_FALSE(outside);
        uint64_t wrong = 0;
        // Catches items that were skipped as well as those handled twice, with one total instead
        // of a failure per item.
        for (const std::atomic<int>& s : seen) wrong += s != 1;
        EXPECT_EQ(wrong, 0u);
        // An empty range must not call the function at all, and any other must call it at least
        // once.
        EXPECT_EQ(calls == 0, count == 0);
    }
    // One thread below two chunks' worth; above, one per chunk up to the threads it may use.
    const unsigned hardware = veldkit::availableThreads();
    EXPECT_EQ(veldkit::threadsFor(0), 1u);
    EXPECT_EQ(veldkit::threadsFor(2 * veldkit::kParallelChunk - 1), 1u);
    EXPECT_EQ(veldkit::threadsFor(2 * veldkit::kParallelChunk), std::min(2u, hardware));
    // 2^40 items would fill far more chunks than there are threads, so the hardware limit decides.
    EXPECT_EQ(veldkit::threadsFor(uint64_t(1) << 40), hardware);
}

TEST(ParallelChunks, EveryTaskOnceEachOnItsOwnThread) {
    for (unsigned tasks : {0u, 1u, 2u, 5u, 16u}) {
        SCOPED_TRACE(tasks);
        std::vector<std::atomic<int>> ran(tasks);
        // Each task writes only its own slot, so the ids need no lock.
        std::vector<std::thread::id> on(tasks);
        veldkit::parallelTasks(tasks, [&](unsigned t) {
            ++ran[t];
            on[t] = std::this_thread::get_id();
        });
        for (unsigned t = 0; t < tasks; ++t) EXPECT_EQ(ran[t], 1) << t;
        // Sorting puts equal ids side by side, which std::unique needs; it returns the end only if
        // none repeats.
        std::sort(on.begin(), on.end());
        EXPECT_EQ(std::unique(on.begin(), on.end()), on.end()) << "two tasks shared a thread";
        if (tasks > 0) {
            // The calling thread takes exactly one task itself, so a single task runs without any
            // other thread. With no tasks there is nothing to count.
            EXPECT_EQ(std::count(on.begin(), on.end(), std::this_thread::get_id()), 1) << "the caller runs one";
        }
    }
}

}  // namespace
