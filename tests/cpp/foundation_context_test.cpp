// Visualisation contexts: seeds and overlay identifiers, the registry, what destruction
// releases; the engine's colour parsing and logging that every overlay leans on.
#include <gtest/gtest.h>
#include <hilog/log.h>

#include <climits>
#include <string>

#include "engine/LogUtil.h"
#include "engine/StringUtil.h"
#include "host_api.h"
#include "module/VisualContext.h"
#include "support/probe_layer.h"

using orbmap::VisualContext;

namespace {

// takeLogs empties the log, so lines with other tags are lost as well. Calling this and dropping
// the result is a way to clear the log.
std::vector<std::string> textsOf(const std::string& tag) {
    std::vector<std::string> out;
    for (auto& l : mapengine::takeLogs())
        if (l.tag == tag) out.push_back(l.text);
    return out;
}

// Scope guard for tests that read debug lines. It discards lines left from earlier on entry and
// sets the level to info on exit, whatever the level was before.
struct DebugLogs {
    DebugLogs() {
        mapengine::setLogLevel("debug");
        mapengine::takeLogs();
    }
    ~DebugLogs() { mapengine::setLogLevel("info"); }
};

}  // namespace

TEST(FoundationContext, SeedsCountContextsAndIdentifiersFollowThem) {
    auto first = VisualContext::create(11);
    auto second = VisualContext::create(12);
    const uint32_t s = first->getContextSeed();
    ASSERT_GE(s, 1u);
    EXPECT_EQ(second->getContextSeed(), s + 1);
    EXPECT_EQ(first->getOverlayCounter(), 0u);
    // An identifier is the seed times 100000 plus a counter kept per context that is raised before
    // use. Seed 1 therefore starts at 100001 and seed 2 at 200001, and interleaved calls do not
    // disturb each other.
    EXPECT_EQ(first->generateOverlayId(), int32_t(s * 100000 + 1));
    EXPECT_EQ(second->generateOverlayId(), int32_t((s + 1) * 100000 + 1));
    EXPECT_EQ(first->generateOverlayId(), int32_t(s * 100000 + 2));
    EXPECT_EQ(second->generateOverlayId(), int32_t((s + 1) * 100000 + 2));
    EXPECT_EQ(second->generateOverlayId(), int32_t((s + 1) * 100000 + 3));
    EXPECT_EQ(first->getOverlayCounter(), 2u);
    // The exact value 300001 holds only when this test's contexts are the first in the process;
    // otherwise the relative checks above have to do.
    if (s == 1) {  // the first contexts of the process (each test runs alone under CTest)
        auto third = VisualContext::create(13);
        EXPECT_EQ(first->getMapContextId(), 11);
        EXPECT_EQ(third->generateOverlayId(), 300001);
    }
}

// Identifiers are computed in 32 bits that wrap; a seed past 21474 leaves the int32 range.
TEST(FoundationContext, IdentifiersWrapIn32Bits) {
    // The seed is shared by the whole process, so it is saved here and put back once both contexts
    // exist. Otherwise later contexts would go on counting from 42951.
    const uint32_t saved = VisualContext::visContextSeed.load();
    VisualContext::visContextSeed = 21475;
    auto ctx = VisualContext::create(1);
    VisualContext::visContextSeed = 42950;
    auto far = VisualContext::create(2);
    VisualContext::visContextSeed = saved;
    // 21475 * 100000 + 1 is 2147500001, just above the int32 maximum, and reads as -2147467295.
    EXPECT_EQ(ctx->generateOverlayId(), int32_t(uint32_t(2147500001u)));
    EXPECT_LT(int32_t(uint32_t(2147500001u)), 0);
    // 42950 * 100000 + 1 is 4295000001, which passes 2^32 and wraps to 32705, a positive number
    // again.
    EXPECT_EQ(far->generateOverlayId(), int32_t(uint32_t(42950u * 100000u + 1u)));
}

TEST(FoundationContext, RegistryPutReplacesAndEraseLogsTheSize) {
    DebugLogs logs;
    // Wider than 32 bits on purpose: a registry that cut its keys to 32 bits would file this under
    // 7.
    const int64_t id = 0x3'0000'0007;
    const size_t before = VisualContext::ContextCount();
    auto a = VisualContext::create(id);
    // The weak pointer watches the first context without keeping it alive. After a.reset() the
    // registry holds the only strong reference, so replacing the entry must destroy it.
    std::weak_ptr<VisualContext> weakA = a;
    VisualContext::PutContext(id, a);
    a.reset();
    EXPECT_EQ(VisualContext::GetContext(id), weakA.lock());
    EXPECT_EQ(VisualContext::ContextCount(), before + 1);
    auto b = VisualContext::create(id);
    VisualContext::PutContext(id, b);
    EXPECT_TRUE(weakA.expired());  // the old entry's reference is released
    EXPECT_EQ(VisualContext::GetContext(id), b);
    EXPECT_EQ(VisualContext::GetContext(id + 1), nullptr);
    EXPECT_EQ(VisualContext::ContextCount(), before + 1);
    // Throws away the lines logged so far, leaving only those of the two erase calls to compare.
    textsOf("VisualContext");
    VisualContext::EraseContext(id);
    // Erasing an absent id is harmless but still logs, with the same size as before.
    VisualContext::EraseContext(id);
    EXPECT_EQ(VisualContext::GetContext(id), nullptr);
    EXPECT_EQ(textsOf("VisualContext"),
              (std::vector<std::string>{"EraseContext done ContextMap size:" + std::to_string(before),
                                        "EraseContext done ContextMap size:" + std::to_string(before)}));
    // The registry's reference is gone; ours is the last.
    EXPECT_EQ(b.use_count(), 1);
}

TEST(FoundationContext, ContextLogsItsLifeAndItsContainerDeletesLeftLayers) {
    DebugLogs logs;
    int layersDestroyed = 0, listenersDestroyed = 0;
    {
        auto ctx = VisualContext::create(99);
        auto container = ctx->getLayerContainer();
        ASSERT_TRUE(container);
        for (int level : {4, 8, 12}) {
            auto* p = new vztest::ProbeLayer(level);
            p->destroyed = &layersDestroyed;
            p->setProgressListener(new vztest::CountingListener(&listenersDestroyed));
            ctx->addLayer(p);
        }
        auto* removed = new vztest::ProbeLayer(8);
        ctx->addLayer(removed);
        // The removed layer goes back to the test, which deletes it. It has no counter attached,
        // so it does not show in the totals below.
        ctx->removeLayer(removed);
        delete removed;
        // Drops the test's own hold on the container, so that the end of the scope destroys it
        // together with the context.
        container.reset();
        // Reading the log here also empties it, which is why the check after the scope sees the
        // destructor line alone.
        EXPECT_EQ(textsOf("VisualContext"), (std::vector<std::string>{"constructor"}));
    }
    EXPECT_EQ(layersDestroyed, 3);
    EXPECT_EQ(listenersDestroyed, 3);
    EXPECT_EQ(textsOf("VisualContext"), (std::vector<std::string>{"destructor"}));
}

TEST(FoundationColor, ParsesTheDocumentedForms) {
    struct Row {
        const char* text;
        uint32_t argb;
    };
    // Six digits get alpha FF; eight digits carry their alpha first. In the short forms each digit
    // is doubled, so #8F80 becomes 88 FF 88 00. Fully transparent black is also 0, so a caller
    // cannot tell it from a parse failure.
    const Row rows[] = {
        {"#FF8800", 0xFFFF8800},
        {"#ff8800", 0xFFFF8800},
        {"ff8800", 0xFFFF8800},
        {"#80FF8800", 0x80FF8800},
        {"80ff8800", 0x80FF8800},
        {"#F80", 0xFFFF8800},
        {"f80", 0xFFFF8800},
        {"#8F80", 0x88FF8800},
        {"#000000", 0xFF000000},
        {"#00000000", 0x00000000},
        {"#aBcDeF", 0xFFABCDEF},
        {"#fff", 0xFFFFFFFF},
        // Anything else is 0.
        {"", 0},
        {"#", 0},
        {"#12345", 0},
        {"#1234567", 0},
        {"#GG0000", 0},
        {"red", 0},
        {"#ff 800", 0},
        {" #ff8800", 0},
        {"#ff8800 ", 0},
        {"##ff880", 0},
        {"0xff8800", 0},
        {"#123456789", 0},
        {"-12", 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(orbmap::StringUtil::parseColorStrToInt(r.text), r.argb) << '"' << r.text << '"';
    // The explicit length keeps the zero byte inside the string, which has the seven characters of
    // a #RRGGBB form. The octal escape ends before the 8, since 8 is not an octal digit.
    EXPECT_EQ(orbmap::StringUtil::parseColorStrToInt(std::string("#ff\0880", 7)), 0u);
}

TEST(FoundationLog, LevelsCaptureAndFormatting) {
    struct Row {
        const char* level;
        bool debugKept, infoKept;
    };
    // An unknown level name behaves like info.
    for (const Row& r : {Row{"debug", true, true}, Row{"info", false, true}, Row{"off", false, false},
                         Row{"nonsense", false, true}}) {
        SCOPED_TRACE(r.level);
        mapengine::setLogLevel(r.level);
        mapengine::takeLogs();
        orbmap::LogUtil::d("T", "d %d %s %.2f", 7, "x", 1.5);
        orbmap::LogUtil::i("T", "i %lld", static_cast<long long>(INT64_MAX));
        std::vector<mapengine::LogLine> lines = mapengine::takeLogs();
        std::vector<std::string> seen;
        for (auto& l : lines) seen.push_back(l.level + " " + l.tag + " " + l.text);
        std::vector<std::string> expected;
        if (r.debugKept) expected.push_back("debug T d 7 x 1.50");
        if (r.infoKept) expected.push_back("info T i 9223372036854775807");
        EXPECT_EQ(seen, expected);
        // Taking the lines hands them over once; a second call finds nothing.
        EXPECT_TRUE(mapengine::takeLogs().empty());
    }
    mapengine::setLogLevel("debug");
    // Long lines are kept whole.
    const std::string longText(3000, 'q');
    // The closing bar comes after the 3000 characters, so a cut anywhere would lose it.
    orbmap::LogUtil::d("T", "%s|", longText.c_str());
    auto lines = mapengine::takeLogs();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, longText + "|");
    // The HiLog print call writes into the same log, privacy marks dropped.
    OH_LOG_Print(LOG_APP, LOG_DEBUG, 0xFF00, "orbmap", "[%{public}s] %{private}s %d\n", "A", "B", 3);
    OH_LOG_Print(LOG_APP, LOG_INFO, 0xFF00, "orbmap", "%{public}s", "info line");
    lines = mapengine::takeLogs();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, "debug");
    // The newline that ends the format string is not part of the stored text.
    EXPECT_EQ(lines[0].text, "[A] B 3");
    EXPECT_EQ(lines[1].level, "info");
    EXPECT_EQ(lines[1].text, "info line");
    // The level filter applies to the HiLog call as well. This also leaves the process at info for
    // later tests, as no DebugLogs guard is used here.
    mapengine::setLogLevel("info");
    OH_LOG_Print(LOG_APP, LOG_DEBUG, 0xFF00, "orbmap", "dropped");
    EXPECT_TRUE(mapengine::takeLogs().empty());
}
