/*
 * Tests how a HolvarScriptContext acts on command links, which URLs it trusts, how its native
 * interface accounts for memory and objects, and what Update and UnloadLibraries leave behind.
 * Outgoing actions are caught by recorders: the shell opener and the asset-details opener are
 * static hooks that write to globals, while RecordingContext overrides two virtual methods and
 * keeps its lists per object. Since the hooks outlive a single context, they are put back after
 * use and the globals are emptied before they are compared. The memory tests measure against a
 * baseline taken at their start, so allocations already held elsewhere do not matter.
 */
#include "context/HolvarScriptContext.h"
#include "ORUInterface.h"
#include "host/ORUHostContext.h"
#include "net/CXURL.h"
#include "text/CXString.h"
#include "threads/CXThread.h"
#include "time/CXTimingStats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The opener hook receives nothing but the URL, so its recorder has no object to write to and uses
// this global.
std::vector<std::string> g_opened;

// Nothing is really opened, so links that pass the trust check do not start a browser on the
// machine running the tests.
CXResult RecordOpen(const CXString& url)
{
    g_opened.push_back(url.Text());
    return CXResult(0);
}

// A world that records what the command links ask of it.
class RecordingContext : public HolvarScriptContext
{
public:
    std::vector<std::string> details;
    std::vector<std::string> menus;

protected:
    // Neither override calls the base class. What a plain context does with an "install" link is
    // covered by the test that installs RecordDetails.
    void OpenAssetDetails(const KUID& kuid) override { details.push_back(kuid.ToString().Text()); }
    void QueueMenuUserInterfaceLoad(const KUID& kuid) override { menus.push_back(kuid.ToString().Text()); }
};

// Keeps RecordOpen installed for the length of a test. Restoring in TearDown rather than in the
// test bodies means the previous opener comes back even when an ASSERT ends a test early.
class ScriptContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_opened.clear();
        m_previous = HolvarScriptContext::SetShellOpener(&RecordOpen);
    }
    void TearDown() override { HolvarScriptContext::SetShellOpener(m_previous); }

private:
    HolvarScriptContext::ShellOpener m_previous = nullptr;
};

std::vector<std::string> g_detailsAsked;
// The answer RecordDetails gives; switching it shows that the link counts as taken whether or not
// a window opened.
bool g_detailsOpen = true;

// The marker is added when the context is not its own world, so the exact comparison of
// g_detailsAsked checks that too.
bool RecordDetails(HolvarScriptContext& context, const KUID& kuid)
{
    g_detailsAsked.push_back(std::string(kuid.ToString().Text()) + (context.world == &context ? "" : " (not its world)"));
    return g_detailsOpen;
}

// A plain context's "install" link reaches the program's opener with the
// link's KUID; without one (or when it cannot open) nothing opens.
TEST_F(ScriptContextTest, AnInstallLinkOfAPlainContextReachesTheInstalledOpener)
{
    g_detailsAsked.clear();
    HolvarScriptContext context;
    EXPECT_TRUE(context.DispatchCommand(Zel::PString("holvar://install/<kuid:7:8>")));
    EXPECT_TRUE(g_detailsAsked.empty()) << "nothing installed";
    const HolvarScriptContext::AssetDetailsOpener previous = HolvarScriptContext::SetAssetDetailsOpener(&RecordDetails);
    // DispatchCommand reports that the link was recognised, not that something opened, so it is
    // expected to be true for both answers.
    for (const bool opens : {true, false}) {
        g_detailsOpen = opens;
        EXPECT_TRUE(context.DispatchCommand(Zel::PString("holvar://install/<kuid:7:8>")));
    }
    EXPECT_TRUE(context.DispatchCommand(Zel::PString("holvar://install/not-a-kuid")));
    // The setter returns the opener it replaces, so this line restores the previous one and also
    // shows that RecordDetails was still installed.
    EXPECT_EQ(HolvarScriptContext::SetAssetDetailsOpener(previous), &RecordDetails);
    EXPECT_TRUE(context.DispatchCommand(Zel::PString("holvar://install/<kuid:7:9>")));
    // Two entries, one for each pass of the loop. The malformed link carried no KUID to pass on,
    // and <kuid:7:9> was sent after the opener had been removed.
    EXPECT_EQ(g_detailsAsked, (std::vector<std::string>{"<kuid:7:8>", "<kuid:7:8>"}));
}

// Each row is sent to a fresh context and compared with all three outputs, so it also shows that
// nothing else was triggered. "taken" only says that the scheme is known: a malformed KUID, an
// unknown path or an untrusted host is still taken and then has no effect. Only the file,
// javascript and empty rows expect false.
TEST_F(ScriptContextTest, CommandLinksAreTakenAndActedOnByScheme)
{
    using Origin = HolvarScriptContext::CommandOrigin;
    struct Case
    {
        const char* link;
        Origin origin;
        bool taken;
        const char* details; // asset-details window asked for, or null
        const char* menu;    // menu load queued, or null
        const char* opened;  // handed to the shell, or null
    };
    const Case cases[] = {
        {"holvar://install/<kuid:123:456>", Origin::ContentPage, true, "<kuid:123:456>", nullptr, nullptr},
        {"HOLVAR://Install/<kuid2:1:2:3>", Origin::ContentPage, true, "<kuid2:1:2:3>", nullptr, nullptr},
        {"holvar://install/not-a-kuid", Origin::ContentPage, true, nullptr, nullptr, nullptr},
        {"holvar://upload/<kuid:1:2>", Origin::BuiltInPage, true, nullptr, nullptr, nullptr},
        {"holvar://menu/gameplay/<kuid:44:55>", Origin::BuiltInPage, true, nullptr, "<kuid:44:55>", nullptr},
        // A page of downloaded content may not switch the game's menu.
        {"holvar://menu/gameplay/<kuid:44:55>", Origin::ContentPage, true, nullptr, nullptr, nullptr},
        {"holvar://menu/Gameplay/<kuid:44:55>", Origin::BuiltInPage, true, nullptr, nullptr, nullptr},
        {"holvar://menu/other/<kuid:44:55>", Origin::BuiltInPage, true, nullptr, nullptr, nullptr},
        {"holvar://menu/gameplay/junk", Origin::BuiltInPage, true, nullptr, nullptr, nullptr},
        {"holvar://somewhere/else", Origin::ContentPage, true, nullptr, nullptr, nullptr},
        {"help://driving", Origin::ContentPage, true, nullptr, nullptr, nullptr},
        {"wiki://signals", Origin::ContentPage, true, nullptr, nullptr, nullptr},
        {"https://www.holvar.com/news", Origin::ContentPage, true, nullptr, nullptr, "https://www.holvar.com/news"},
        {"http://q8mgames.com/", Origin::ContentPage, true, nullptr, nullptr, "http://q8mgames.com/"},
        {"https://evilholvar.com/x", Origin::ContentPage, true, nullptr, nullptr, nullptr},
        {"https://holvar.com.example.org/x", Origin::ContentPage, true, nullptr, nullptr, nullptr},
        {"https://example.org/?u=holvar.com", Origin::ContentPage, true, nullptr, nullptr, nullptr},
        {"file:///etc/passwd", Origin::BuiltInPage, false, nullptr, nullptr, nullptr},
        {"javascript:alert(1)", Origin::BuiltInPage, false, nullptr, nullptr, nullptr},
        {"", Origin::BuiltInPage, false, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // Unlike the lists inside the new context, this global would carry a link over from the
        // previous row.
        g_opened.clear();
        RecordingContext context;
        EXPECT_EQ(context.DispatchCommand(Zel::PString(c.link), c.origin), c.taken);
        EXPECT_EQ(context.details, c.details ? std::vector<std::string>{c.details} : std::vector<std::string>{});
        EXPECT_EQ(context.menus, c.menu ? std::vector<std::string>{c.menu} : std::vector<std::string>{});
        EXPECT_EQ(g_opened, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
    }
}

// Without an origin the menu link is taken but not queued, just like the ContentPage row of the
// table above, while "install" still works. A caller acting for a built-in page therefore has to
// pass its origin explicitly.
TEST_F(ScriptContextTest, TheOneArgumentFormTreatsALinkAsContent)
{
    RecordingContext context;
    EXPECT_TRUE(context.DispatchCommand(Zel::PString("holvar://menu/gameplay/<kuid:44:55>")));
    EXPECT_TRUE(context.menus.empty());
    EXPECT_TRUE(context.DispatchCommand(Zel::PString("holvar://install/<kuid:1:2>")));
    EXPECT_EQ(context.details, (std::vector<std::string>{"<kuid:1:2>"}));
}

TEST_F(ScriptContextTest, TrustedHostsAreTheDomainsAndTheirSubdomains)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://holvar.com/", true},        {"https://HOLVAR.COM/", true},
        {"https://shop.q8mstore.com/", true}, {"https://a.b.tessary.com/", true},
        {"https://xholvar.com/", false},      {"https://holvar.com.evil/", false},
        {"https://user@holvar.com/", true},   {"https://holvar.com@evil.org/", false},
        {"https:///nohost", false},           {"https://com/", false},
    };
    for (const auto& [text, trusted] : cases) {
        SCOPED_TRACE(text);
        CXURL url;
        url.Parse(text);
        EXPECT_EQ(HolvarScriptContext::IsTrustedURL(url), trusted);
    }
}

TEST_F(ScriptContextTest, TheNativeInterfaceAllocatorCountsAndRefusesWrappingSizes)
{
    const int64_t before = ORUHostBytesInUse();
    void* block = ORUHostAlloc(100);
    ASSERT_NE(block, nullptr);
    // The count grows by the size asked for, without the 8 extra bytes of the block, and freeing
    // takes the same amount off again.
    EXPECT_EQ(ORUHostBytesInUse(), before + 100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
    ORUHostFree(block);
    EXPECT_EQ(ORUHostBytesInUse(), before);
    ORUHostFree(nullptr);
    // size + 8 would wrap round to a tiny block.
    for (uint64_t size : {std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max() - 7}) {
        // The largest value is 2^64 - 1, so adding 8 wraps to 7; 7 less than that is the smallest
        // size that wraps, and it gives 0. A refused request must leave the count alone as well.
        EXPECT_EQ(ORUHostAlloc(size), nullptr);
        EXPECT_EQ(ORUHostBytesInUse(), before);
    }
    HolvarScriptContext context; // installs the allocator in the library
    EXPECT_EQ(ORUAllocMem(std::numeric_limits<uint64_t>::max() - 4, 0), nullptr);
    void* memory = ORUAllocMem(64, 0);
    ASSERT_NE(memory, nullptr);
    // At least, not exactly, 64 more: the context built above has itself taken memory from the
    // same allocator since the baseline was read.
    EXPECT_GE(ORUHostBytesInUse(), before + 64);
    ORUFreeMem(memory);
}

// The inner scope destroys the context so that live objects and bytes can be compared with the
// values from before it. Any handle that is obtained in the scope and not released would make the
// final checks fail.
TEST_F(ScriptContextTest, TheContextOwnsItsNativeInterfaceContextAndLabels)
{
    const int64_t before = ORUHostBytesInUse();
    const int64_t objects = ORUGetLiveObjectCount();
    {
        HolvarScriptContext context;
        ORUHostContext* record = context.GetNativeContext();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(ORUGetObjectClass(record->Handle()), ORU_CLASS_CONTEXT);
        EXPECT_EQ(record->library.version, ORU_CONTEXT_VERSION);
        EXPECT_EQ(record->library.recordSize, ORUHostContext::kRecordSize);
        EXPECT_EQ(record->library.log, &ORUHostLogMessage);
        // The record and its graphics object come from the program's allocator.
        ORUHandle graphics = ORUHostContext::GetGraphics(record);
        EXPECT_NE(graphics, nullptr);
        // GetGraphics gives the caller a reference of its own, which has to be released for the
        // object to go away with the context.
        ORURelease(graphics);
        EXPECT_GT(ORUHostBytesInUse(), before);
        // Labels are the pool entries of their texts, each holding one reference.
        ORUHandle first = ORUAllocLabel("signal-red");
        ORUHandle second = ORUAllocLabel("signal-red");
        ASSERT_NE(ORUGetLabelPooled(first), nullptr);
        EXPECT_EQ(ORUGetLabelPooled(first), ORUGetLabelPooled(second));
        // The temporary PString in the check counts itself: two labels and the temporary make 3,
        // and after both releases only the temporary is left. A reference to the same text held
        // elsewhere in the process would raise both numbers.
        EXPECT_EQ(Zel::PString("signal-red").RefCount(), 3);
        ORURelease(first);
        ORURelease(second);
        EXPECT_EQ(Zel::PString("signal-red").RefCount(), 1);
    }
    // The context ends its record with its graphics object.
    EXPECT_EQ(ORUGetLiveObjectCount(), objects);
    EXPECT_EQ(ORUHostBytesInUse(), before);
}

TEST_F(ScriptContextTest, UpdateCountsFramesAndFailedLibrariesAreForgotten)
{
    // The timing table is static, so it is cleared first; otherwise earlier updates on this thread
    // could add to the count of 2 checked below.
    CXTimingStats::Clear();
    HolvarScriptContext context;
    EXPECT_TRUE(context.Update(0.1f));
    EXPECT_TRUE(context.Update(0.1f));
    EXPECT_EQ(context.updateCount, 2u);
    // Each frame is timed under the driving thread's name.
    CXTimingStats::Table table;
    CXTimingStats::Snapshot(table);
    const auto found = table.find(CXString::Format("%s | Script", CXThreadNameForId(CXGetCurrentThreadId())));
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(found, table.end());
    EXPECT_EQ(found->second.count, 2u);
    // The entry is put in by hand, which avoids needing a library that really fails to load. Once
    // UnloadLibraries has emptied the set, the same KUID is allowed.
    context.failedLibraries.Insert(KUID(5, 6, 0));
    context.UnloadLibraries(false);
    EXPECT_TRUE(context.GetFailedLibraries().IsEmpty());
    EXPECT_TRUE(context.IsAssetAllowed(KUID(5, 6, 0)));
}

} // namespace
