/*
 * Compiles assets against a fake script system and checks the returned bool together with the
 * exact lines left in the log. The fixture installs a FakeCompile as the process's script compile
 * services, and that fake hands out FakeSpec objects which replay a prepared Behaviour. The assets
 * are real temporary folders holding at most a config.txt. What the compile functions did is then
 * read from three places: the KUIDs the fake recorded, its count of living specs and the
 * ResultsLog.
 */
#include "TestSupport.h"

#include "maintenance/KOBCompileAsset.h"
#include "results/ResultsLog.h"
#include "results/VoskLogContext.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

struct Line
{
    int32_t level;
    std::string text;
};

// Copies each text into a string of its own before Unlock, so the comparison afterwards no longer
// depends on the log.
std::vector<Line> Lines(ResultsLog& log)
{
    std::vector<Line> out;
    log.Lock();
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i)
        out.push_back({log.GetEntry(i).level, std::string(log.GetEntry(i).text.View())});
    log.Unlock();
    return out;
}

// What one compilation does: its result and the messages it reports.
struct Behaviour
{
    // The default is success without messages, so an empty {} in a case table means a compile that
    // would pass if it were reached.
    bool result = true;
    std::vector<Line> reports;
};

class FakeSpec : public KOBCompileSpec
{
public:
    // The counter belongs to the FakeCompile that made the spec and must outlive it. It goes up
    // here and down in the destructor, so reading 0 later proves that every spec made was
    // destroyed.
    FakeSpec(Behaviour behaviour, int32_t* alive) : m_behaviour(std::move(behaviour)), m_alive(alive) { ++*m_alive; }
    ~FakeSpec() override { --*m_alive; }
    // Messages and result are independent, which lets a case fail after only a warning or after no
    // message at all.
    bool CompileScripts(ResultsLog& log) override
    {
        for (const Line& line : m_behaviour.reports)
            log.AddMessage(line.level, line.text.c_str());
        return m_behaviour.result;
    }
    bool CheckScripts() override { return m_behaviour.result; }

private:
    Behaviour m_behaviour;
    int32_t* m_alive;
};

class FakeCompile : public KOBScriptCompileServices
{
public:
    bool WaitForScriptSystem() override { return ready; }
    Cached FindCachedSpec(const KUID& kuid, std::unique_ptr<KOBCompileSpec>& out) override
    {
        asked.push_back(kuid);
        // Only Base hands over a spec; for None and WrongType the caller's pointer is left as it
        // was.
        if (cached == Cached::Base)
            out = std::make_unique<FakeSpec>(behaviour, &alive);
        return cached;
    }
    std::unique_ptr<KOBCompileSpec> CreateSpecForFiles(const KUID& kuid, HolvarAssetAccessor*) override
    {
        // Recorded before the makes check, so an attempt that yields null still counts as a
        // creation. The "no spec made" case therefore expects creates to be true.
        created.push_back(kuid);
        // The creation's lines go to the log context the caller opened.
        createdInContext = VoskLogContext::Current() != nullptr;
        if (!makes)
            return nullptr;
        return std::make_unique<FakeSpec>(behaviour, &alive);
    }

    bool ready = true;
    bool makes = true;
    Cached cached = Cached::None;
    Behaviour behaviour;
    std::vector<KUID> asked;
    std::vector<KUID> created;
    bool createdInContext = false;
    int32_t alive = 0;
};

class CompileAsset : public ::testing::Test
{
protected:
    // Install returns the services that were in place, and TearDown puts those back for the tests
    // that follow.
    void SetUp() override { m_previous = KOBScriptCompileServices::Install(&m_fake); }
    void TearDown() override { KOBScriptCompileServices::Install(m_previous); }

    // Each call gets a new folder (asset1, asset2, ...), so no case sees another's files. An empty
    // config writes no config.txt at all, which is how the load failure is provoked.
    CXAutoReference<HolvarAssetAccessor> Asset(const std::string& config)
    {
        const std::string folder = m_temp / ("asset" + std::to_string(++m_made));
        std::filesystem::create_directories(folder);
        if (!config.empty())
            std::ofstream(folder + "/config.txt", std::ios::binary) << config;
        return CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(folder.c_str()), CXString()));
    }

    FakeCompile m_fake;
    KOBScriptCompileServices* m_previous = nullptr;
    vosktest::TempFolder m_temp{"vosk-compile-asset"};
    int m_made = 0;
};

const KUID kAsset(400, 201, 0);

TEST_F(CompileAsset, EveryFailureLeavesExactlyOneErrorAndACompilerErrorIsLeftAlone)
{
    const struct
    {
        const char* name;
        bool ready;
        KOBScriptCompileServices::Cached cached;
        bool makes;
        Behaviour behaviour;
        bool result;
        std::vector<Line> expected;
        // Whether CreateSpecForFiles must have been called. It is false when the script system is
        // not ready and when the cache lookup already settles the matter, be it with a usable spec
        // or with one of the wrong type.
        bool creates;
    } cases[] = {
        {"no script system",
         false,
         KOBScriptCompileServices::Cached::None,
         true,
         {},
         false,
         {{3, "KOBCompileAsset unable to initialise script system"}},
         false},
        {"no script", true, KOBScriptCompileServices::Cached::None, true, {true, {}}, true, {}, true},
        {"the compiler's error",
         true,
         KOBScriptCompileServices::Cached::None,
         true,
         {false, {{3, "asset.gs(3) : syntax error"}}},
         false,
         {{3, "asset.gs(3) : syntax error"}},
         true},
        {"kind mismatch",
         true,
         KOBScriptCompileServices::Cached::None,
         true,
         {false, {{3, "Script class does not match asset kind (vehicle)."}}},
         false,
         {{3, "Script class does not match asset kind (vehicle)."}},
         true},
        {"a warning only",
         true,
         KOBScriptCompileServices::Cached::None,
         true,
         {false, {{2, "careful"}}},
         false,
         {{2, "careful"}, {3, "Failed to compile asset"}},
         true},
        {"silent failure",
         true,
         KOBScriptCompileServices::Cached::None,
         true,
         {false, {}},
         false,
         {{3, "Failed to compile asset"}},
         true},
        {"no spec made",
         true,
         KOBScriptCompileServices::Cached::None,
         false,
         {},
         false,
         {{3, "Failed to load asset for compilation"}},
         true},
        {"cached of another type",
         true,
         KOBScriptCompileServices::Cached::WrongType,
         true,
         {},
         false,
         {{3, "Asset of wrong spec type for compilation"}},
         false},
        {"cached", true, KOBScriptCompileServices::Cached::Base, true, {true, {}}, true, {}, false},
    };
    // The expected lines show when the general error is added. A spec that logs {3, "asset.gs(3) :
    // syntax error"} and fails leaves just that line, while one that logs {2, "careful"} and fails
    // gets {3, "Failed to compile asset"} after it, because a warning does not explain the
    // failure.
    for (const auto& c : cases) {
        // A fresh fake for each case starts with empty KUID lists and no living specs.
        FakeCompile fake;
        fake.ready = c.ready;
        fake.cached = c.cached;
        fake.makes = c.makes;
        fake.behaviour = c.behaviour;
        KOBScriptCompileServices::Install(&fake);
        ResultsLog log;
        const CXAutoReference<HolvarAssetAccessor> asset = Asset("kuid <kuid:400:201>\nkind \"scenery\"\n");
        EXPECT_EQ(KOBCompileAsset(kAsset, asset.Get(), log), c.result) << c.name;
        const std::vector<Line> lines = Lines(log);
        // Must be an ASSERT: the loop below indexes c.expected by the size of lines, so a longer
        // log would read past its end.
        ASSERT_EQ(lines.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].level, c.expected[i].level) << c.name;
            EXPECT_EQ(lines[i].text, c.expected[i].text) << c.name;
        }
        EXPECT_EQ(!fake.created.empty(), c.creates) << c.name;
        if (!fake.created.empty()) {
            EXPECT_TRUE(fake.createdInContext) << c.name << ": a made spec's lines have a log context";
        }
        EXPECT_EQ(fake.alive, 0) << c.name << ": the spec is dropped";
    }
    // The last case's fake is gone once the loop ends, so the fixture's own fake is installed
    // again.
    KOBScriptCompileServices::Install(&m_fake);
}

// With a null KUID the asset's identity has to come from the kuid tag in config.txt. A config
// without that tag and a missing config fail with different errors.
TEST_F(CompileAsset, TheNullKUIDIsTakenFromTheConfiguration)
{
    const struct
    {
        const char* config;
        bool result;
        const char* error;
    } cases[] = {
        {"kuid <kuid:400:201>\nkind \"scenery\"\n", true, nullptr},
        {"kind \"scenery\"\n", false, "KOBCompileAsset unable to determine asset KUID"},
        {"", false, "KOBCompileAsset unable to load asset config"},
    };
    for (const auto& c : cases) {
        // The fixture's fake serves all three cases, so the creations of the case before must be
        // forgotten.
        m_fake.created.clear();
        ResultsLog log;
        const CXAutoReference<HolvarAssetAccessor> asset = Asset(c.config);
        EXPECT_EQ(KOBCompileAsset(KUID::Null(), asset.Get(), log), c.result) << c.config;
        const std::vector<Line> lines = Lines(log);
        if (c.error) {
            ASSERT_EQ(lines.size(), 1u) << c.config;
            EXPECT_EQ(lines[0].level, 3);
            EXPECT_EQ(lines[0].text, c.error);
            // Both failures come before any spec is requested.
            EXPECT_TRUE(m_fake.created.empty());
        } else {
            EXPECT_TRUE(lines.empty());
            ASSERT_EQ(m_fake.created.size(), 1u);
            // The KUID read from the file is the one that reached the spec's creation.
            EXPECT_EQ(m_fake.created[0], kAsset);
        }
    }
}

TEST_F(CompileAsset, ANullAccessorFailsWithoutAMessageAndTheCheckKeepsNoLog)
{
    ResultsLog log;
    std::unique_ptr<KOBCompileSpec> spec;
    EXPECT_FALSE(LoadTemporarySpec(kAsset, nullptr, spec, &log));
    EXPECT_EQ(log.GetEntryCount(), 0u);
    EXPECT_FALSE(spec);

    const CXAutoReference<HolvarAssetAccessor> asset = Asset("kuid <kuid:400:201>\n");
    // A spec copies the behaviour when it is made, so a change here takes effect with the next
    // check.
    m_fake.behaviour = {false, {{3, "asset.gs(1) : syntax error"}}};
    EXPECT_FALSE(KOBCheckAssetScripts(kAsset, asset.Get()));
    m_fake.behaviour = {true, {}};
    EXPECT_TRUE(KOBCheckAssetScripts(kAsset, asset.Get()));
    // The behaviour still says success, so the failure can come only from the script system not
    // being ready.
    m_fake.ready = false;
    EXPECT_FALSE(KOBCheckAssetScripts(kAsset, asset.Get()));
    EXPECT_EQ(m_fake.alive, 0);
}

} // namespace
