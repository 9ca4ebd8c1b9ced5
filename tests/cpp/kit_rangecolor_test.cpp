// Range colour tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "kit/RangeColor.h"

using veldkit::CircleRangeColor;
using veldkit::RangeColor;

namespace {

// Builds colour tables from a list of boundaries and a list of packed ARGB colours, and checks
// every byte. One list of cases drives both RangeColor and CircleRangeColor through a typed suite,
// so the two must behave alike. Each case gives the table as runs of equal entries, which
// expectTable expands and compares. Further tests cover NaN, repeated generation, sizes without a
// table, and copying.
constexpr int kRed = int(0xFFFF0000u), kGreen = int(0xFF00FF00u), kBlue = int(0xFF0000FFu);
constexpr int kWhite = int(0xFFFFFFFFu), kBlack = int(0xFF000000u);

struct Run {
    int from, to;   // entries from .. to - 1
    uint32_t argb;  // 0: transparent
};

struct TableCase {
    const char* name;
    std::vector<double> points;
    std::vector<int> colors;
    int size;
    std::vector<Run> runs;  // in order, covering the whole table
    // The boundaries as kept after generation: 0 is put in front unless the list starts with it,
    // and 1 is added unless it ends with it. Values between are neither sorted nor clamped, so
    // {-0.5, 0.5, 2} becomes {0, -0.5, 0.5, 2, 1}.
    std::vector<double> rebuiltPoints;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A boundary falls on the entry boundary * size, cut to a whole number: 0.333 * 400 = 133.2 gives
// 133, and 0.5 * 7 gives 3. Out-of-order results are those of painting range after range, later
// over earlier: with {0, 0.75, 0.25} red fills 0 to 300, green's range is empty and blue covers
// 100 to 400.
const TableCase kCases[] = {
    // Well-formed lists.
    {"lower ends",
     {0, 0.5},
     {kRed, kBlue},
     400,
     {{0, 200, 0xFFFF0000u}, {200, 400, 0xFF0000FFu}},
     {0, 0.5, 1}},
    {"upper ends",
     {0.25, 0.75, 1},
     {kRed, kGreen, kBlue},
     400,
     {{0, 100, 0xFFFF0000u}, {100, 300, 0xFF00FF00u}, {300, 400, 0xFF0000FFu}},
     {0, 0.25, 0.75, 1}},
    {"a colour for the range at 1 is unused",
     {0, 0.5, 1},
     {kRed, kBlue, kGreen},
     400,
     {{0, 200, 0xFFFF0000u}, {200, 400, 0xFF0000FFu}},
     {0, 0.5, 1}},
    {"one colour fewer gives the same",
     {0, 0.5, 1},
     {kRed, kBlue},
     400,
     {{0, 200, 0xFFFF0000u}, {200, 400, 0xFF0000FFu}},
     {0, 0.5, 1}},
    {"truncation at 0.333",
     {0.333, 1},
     {kRed, kBlue},
     400,
     {{0, 133, 0xFFFF0000u}, {133, 400, 0xFF0000FFu}},
     {0, 0.333, 1}},
    {"alpha byte", {0}, {int(0x80FF0000u)}, 400, {{0, 400, 0x80FF0000u}}, {0, 1}},
    {"small table", {0, 0.5}, {kWhite, kBlack}, 7, {{0, 3, 0xFFFFFFFFu}, {3, 7, 0xFF000000u}}, {0, 0.5, 1}},

    // Lists of other shapes.
    {"no boundaries", {}, {kGreen, kRed}, 400, {{0, 400, 0xFF00FF00u}}, {0, 1}},
    {"no boundaries and no colours", {}, {}, 400, {{0, 400, 0}}, {0, 1}},
    {"no colours", {0.2, 0.6}, {}, 400, {{0, 400, 0}}, {0, 0.2, 0.6, 1}},
    {"more colours than ranges, lower ends",
     {0, 0.5},
     {kRed, kBlue, kGreen, kWhite},
     400,
     {{0, 200, 0xFFFF0000u}, {200, 400, 0xFF0000FFu}},
     {0, 0.5, 1}},
    {"a colour for the range after the last upper end",
     {0.25, 0.75},
     {kRed, kGreen, kBlue},
     400,
     {{0, 100, 0xFFFF0000u}, {100, 300, 0xFF00FF00u}, {300, 400, 0xFF0000FFu}},
     {0, 0.25, 0.75, 1}},
    {"more colours than ranges, upper ends",
     {0.25, 0.75},
     {kRed, kGreen, kBlue, kWhite, kBlack},
     400,
     {{0, 100, 0xFFFF0000u}, {100, 300, 0xFF00FF00u}, {300, 400, 0xFF0000FFu}},
     {0, 0.25, 0.75, 1}},
    {"fewer colours, lower ends: the last runs on",
     {0, 0.25, 0.5, 0.75},
     {kRed, kGreen},
     400,
     {{0, 100, 0xFFFF0000u}, {100, 400, 0xFF00FF00u}},
     {0, 0.25, 0.5, 0.75, 1}},
    {"fewer colours, upper ends: the last runs on",
     {0.25, 0.5, 0.75},
     {kRed, kGreen},
     400,
     {{0, 100, 0xFFFF0000u}, {100, 400, 0xFF00FF00u}},
     {0, 0.25, 0.5, 0.75, 1}},
    {"boundaries outside [0, 1]",
     {-0.5, 0.5, 2},
     {kRed, kGreen, kBlue},
     400,
     {{0, 200, 0xFF00FF00u}, {200, 400, 0xFF0000FFu}},
     {0, -0.5, 0.5, 2, 1}},
    {"descending boundaries",
     {0, 0.75, 0.25},
     {kRed, kGreen, kBlue},
     400,
     {{0, 100, 0xFFFF0000u}, {100, 400, 0xFF0000FFu}},
     {0, 0.75, 0.25, 1}},
    {"huge boundaries", {1e308, -1e308}, {kRed, kGreen}, 400, {{0, 400, 0xFF00FF00u}}, {0, 1e308, -1e308, 1}},
};

void expectTable(const unsigned char* table, int size, const std::vector<Run>& runs) {
    int next = 0;
    for (const Run& run : runs) {
        // Checks the case itself: a gap or an overlap between runs would leave entries untested.
        ASSERT_EQ(run.from, next);
        // The packed colour is ARGB but the table holds red, green, blue, alpha, so 0x80FF0000 is
        // expected as FF 00 00 80.
        const unsigned char want[4] = {uint8_t(run.argb >> 16), uint8_t(run.argb >> 8), uint8_t(run.argb),
                                       uint8_t(run.argb >> 24)};
        for (int i = run.from; i < run.to; ++i)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(table[4 * i + c], want[c]) << "entry " << i << " byte " << c;
        next = run.to;
    }
    // Together with the check on each start, this shows that the runs reach the end of the table.
    ASSERT_EQ(next, size);
}

template <typename T>
class KitRangeColor : public ::testing::Test {};
using Tables = ::testing::Types<RangeColor<double, int>, CircleRangeColor<double, int>>;
// Runs every test of the suite once per listed type; inside a test, TypeParam names the current
// one.
TYPED_TEST_SUITE(KitRangeColor, Tables);

TYPED_TEST(KitRangeColor, GeneratesTables) {
    for (const TableCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TypeParam range;
        EXPECT_EQ(range.table, nullptr);
        range.generateColorTable(c.points, c.colors, c.size);
        ASSERT_NE(range.table, nullptr);
        EXPECT_EQ(range.tableSize, c.size);
        // Counts the colours as given, even those that no range uses: four colours for two ranges
        // still give 4.
        EXPECT_EQ(range.colorCount, int(c.colors.size()));
        // Exact comparison suits these doubles, because the boundaries are kept as given and not
        // recomputed.
        EXPECT_EQ(range.points, c.rebuiltPoints);
        expectTable(range.table, c.size, c.runs);
    }
}

TYPED_TEST(KitRangeColor, NaNBoundaryCountsAsZero) {
    TypeParam range;
    // Read as 0, the NaN leaves red an empty range from 0 to 0, and green starts at entry 0. The
    // kept list still holds the NaN, which never equals itself, so it is tested with isnan and not
    // by comparing vectors.
    range.generateColorTable({0, kNaN, 0.5}, {kRed, kGreen, kBlue}, 400);
    expectTable(range.table, 400, {{0, 200, 0xFF00FF00u}, {200, 400, 0xFF0000FFu}});
    ASSERT_EQ(range.points.size(), 4u);
    EXPECT_TRUE(std::isnan(range.points[1]));
}

TYPED_TEST(KitRangeColor, RegenerationReplacesAndEmptySizeHasNoTable) {
    TypeParam range;
    range.generateColorTable({0, 0.5}, {kRed, kBlue}, 400);
    range.generateColorTable({0}, {kGreen}, 10);
    EXPECT_EQ(range.tableSize, 10);
    expectTable(range.table, 10, {{0, 10, 0xFF00FF00u}});
    // A size of zero or below drops the earlier table, yet the colour count is still updated to
    // that of the new list.
    for (int size : {0, -400}) {
        range.generateColorTable({0, 0.5}, {kRed, kBlue}, size);
        EXPECT_EQ(range.table, nullptr);
        EXPECT_EQ(range.tableSize, 0);
        EXPECT_EQ(range.colorCount, 2);
    }
}

TYPED_TEST(KitRangeColor, CopiesAreDeep) {
    TypeParam original;
    original.generateColorTable({0.25, 0.75, 1}, {kRed, kGreen, kBlue}, 400);
    TypeParam copy(original);
    TypeParam assigned;
    // Giving the target a table of its own first means that the assignment has to replace existing
    // content, not just fill an empty object.
    assigned.generateColorTable({0}, {kWhite}, 20);
    assigned = original;
    // Changing the original after copying would show through in a copy that shared its memory.
    original.generateColorTable({0}, {kBlack}, 5);
    for (const TypeParam* t : {&copy, &assigned}) {
        ASSERT_NE(t->table, original.table);
        EXPECT_EQ(t->points, (std::vector<double>{0, 0.25, 0.75, 1}));
        expectTable(t->table, 400, {{0, 100, 0xFFFF0000u}, {100, 300, 0xFF00FF00u}, {300, 400, 0xFF0000FFu}});
    }
}

}  // namespace
