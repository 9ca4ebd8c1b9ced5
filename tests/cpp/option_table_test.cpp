// The option tables without script: every row is well formed, stores land in their fields
// with the record's types, and the written-out JSON says what the rows say.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "kit/OptionTable.h"
#include "module/VisualContext.h"

using veldkit::OptionConversion;
using veldkit::OptionRow;
using veldkit::OptionTable;
using veldkit::OptionValue;

// Checks the option tables from the rows up. The first test walks the tables that optionTables()
// returns and ties each row's conversion, store, field name and bounds together, then ties each
// group to an owner. The next two leave the tables aside: one pushes a single OptionValue through
// the OptionField stores into a local record, the other feeds edge values to clampedTime. The last
// builds a small table by hand and searches its JSON for exact fragments, so key order and number
// format count as well as content.
TEST(OptionTable, EveryRowIsWellFormed) {
    for (const OptionTable* t : orbmap::VisualContext::optionTables()) {
        SCOPED_TRACE(t->type);
        std::set<std::string> seen;
        ASSERT_FALSE(t->rows.empty());
        for (const OptionRow& r : t->rows) {
            SCOPED_TRACE(r.key);
            // The set is made anew for each table, so two tables may share a key, but one table
            // may not list it twice.
            EXPECT_TRUE(seen.insert(r.key).second) << "read twice";
            const bool container =
                r.conversion == OptionConversion::List || r.conversion == OptionConversion::Object;
            // Lists and objects are read by hand; a hand row stores nothing itself.
            EXPECT_TRUE(!container || r.byHand);
            // Written as an implication: "not by hand, or no store". With the check before it, a
            // list or object row must be a hand row and so has a null store.
            EXPECT_TRUE(!r.byHand || r.store == nullptr);
            // A field is named exactly when the walk stores into it (hand rows name theirs).
            EXPECT_TRUE(r.byHand || (r.store != nullptr) == (std::string(r.field) != ""));
            // A condition and its text come as a pair on ordinary rows. A hand row may carry the
            // text, but its condition pointer must be null.
            EXPECT_EQ(r.when != nullptr, std::string(r.whenText) != "" && !r.byHand);
            EXPECT_TRUE(std::isnan(r.min) || std::isnan(r.max) || r.min <= r.max);
        }
        for (const auto* groups : {&t->elements, &t->nested})
            for (const veldkit::OptionGroup& g : *groups) {
                SCOPED_TRACE(g.key);
                // For a dotted key such as "points.style" the owner is "points". Without a dot,
                // find returns npos and substr keeps the whole key.
                const std::string owner = std::string(g.key).substr(0, std::string(g.key).find('.'));
                // A group belongs to a list or object row, or to another group's member.
                bool known = t->row(owner.c_str()) != nullptr;
                // Only members of element groups are looked through, so a group owned by a member
                // of a nested group would fail here.
                for (const veldkit::OptionGroup& e : t->elements)
                    for (const veldkit::OptionMember& m : e.members) known = known || owner == m.key;
                EXPECT_TRUE(known);
                EXPECT_STRNE(g.declaredAs, "");
                EXPECT_FALSE(g.members.empty());
            }
    }
}

namespace {

// The fixed int32_t base gives the enum the size of the integer it is stored from.
enum Shape : int32_t { kRound = 0, kSquare = 1 };

// The starting values all differ from what the test stores, so a store that does nothing is
// noticed.
struct Record {
    bool flag = false;
    float f = 0;
    double d = 0;
    int32_t i = 0;
    uint32_t argb = 0;
    Shape shape = kRound;
};

}  // namespace

TEST(OptionTable, StoresTakeTheFieldsType) {
    OptionValue v;
    v.flag = true;
    // 0.1 has no exact binary form, so the float field must equal 0.1f and the double field 0.1. A
    // double that went through float on its way would fail.
    v.number = 0.1;
    v.integer = 1;
    // The top bit is set, which puts the value above the largest int32, so the colour has to stay
    // unsigned.
    v.color = 0x80FF0000u;
    Record r;
    veldkit::OptionField<&Record::flag>::store(&r, v);
    veldkit::OptionField<&Record::f>::store(&r, v);
    veldkit::OptionField<&Record::d>::store(&r, v);
    veldkit::OptionField<&Record::i>::store(&r, v);
    veldkit::OptionField<&Record::argb>::store(&r, v);
    veldkit::OptionField<&Record::shape>::store(&r, v);
    EXPECT_TRUE(r.flag);
    EXPECT_EQ(r.f, 0.1f);
    EXPECT_EQ(r.d, 0.1);
    EXPECT_EQ(r.i, 1);
    EXPECT_EQ(r.argb, 0x80FF0000u);
    EXPECT_EQ(r.shape, kSquare);
}

TEST(OptionTable, TimesAreClampedIntoInt32AndCounted) {
    const struct {
        double in;
        int32_t out;
        bool clamped;
    } cases[] = {
        {0, 0, false},
        {-1.9, -1, false},
        {2147483647.5, 2147483647, false},
        {2147483648.0, 2147483647, true},
        {-2147483648.0, -2147483647 - 1, false},
        {-2147483649.0, -2147483647 - 1, true},
        {std::numeric_limits<double>::quiet_NaN(), 0, true},
        {std::numeric_limits<double>::infinity(), 2147483647, true},
    };
    for (const auto& c : cases) {
        // Starts at false for each case, so that a true left by one case cannot pass for the next
        // one's.
        bool clamped = false;
        EXPECT_EQ(veldkit::clampedTime(c.in, clamped), c.out) << c.in;
        EXPECT_EQ(clamped, c.clamped) << c.in;
    }
}

TEST(OptionTable, JsonSaysWhatTheRowsSay) {
    // The default is held as a number and written out by conversion: 1 becomes true for the
    // boolean, 0 becomes an empty string for the colour and [] for the list.
    const OptionTable t{"demo",
                        "DemoOptions",
                        {{"radius", OptionConversion::Int32, "radius", nullptr, 20, "px", 0, veldkit::kOpen},
                         {"visible", OptionConversion::Boolean, "visible", nullptr, 1, ""},
                         {"tint", OptionConversion::ColorString, "tint", nullptr, 0, "#AARRGGBB"},
                         {"points", OptionConversion::List, "points", nullptr, 0, "degrees", veldkit::kOpen,
                          veldkit::kOpen, true}},
                        {{"points", {{"lat", 0, "degrees"}, {"w", 0.25, "", true}}, "DemoPoint"}},
                        {}};
    const std::string json = veldkit::optionTablesJson({&t});
    EXPECT_NE(json.find("\"key\":\"radius\",\"conversion\":\"int32\",\"field\":\"radius\",\"missing\":20,"
                        "\"unit\":\"px\",\"min\":0,\"max\":null,\"byHand\":false"),
              std::string::npos)
        << json;
    EXPECT_NE(
        json.find("\"key\":\"visible\",\"conversion\":\"boolean\",\"field\":\"visible\",\"missing\":true"),
        std::string::npos);
    EXPECT_NE(
        json.find("\"key\":\"tint\",\"conversion\":\"colour string\",\"field\":\"tint\",\"missing\":\"\""),
        std::string::npos);
    EXPECT_NE(json.find("\"key\":\"points\",\"conversion\":\"list\",\"field\":\"points\",\"missing\":[]"),
              std::string::npos);
    // The closing brace is part of the fragment, so nothing may follow firstElementOnly in a
    // member.
    EXPECT_NE(json.find("{\"key\":\"w\",\"missing\":0.25,\"unit\":\"\",\"firstElementOnly\":true}"),
              std::string::npos);
    EXPECT_NE(json.find("\"declaredAs\":\"DemoPoint\""), std::string::npos);
}
