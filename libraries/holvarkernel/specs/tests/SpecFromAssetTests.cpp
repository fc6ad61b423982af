/*
 * Tests the lookup that turns a KUID into a loaded spec, with the reasons it may refuse: faults,
 * missing dependencies, build, session list, failed compile or no renderer. Each test sets up
 * index records, asks for specs and reads the answer from three places: the returned reference,
 * the captured log and the resolution cache. That cache is the main thread through the tests: some
 * refusals are stored as a null KUID and then repeat in silence, others leave no entry so that a
 * later request looks again. The cache, the renderer state and the hooks outlive a single test, so
 * the fixture resets them before and after.
 */
#include "SpecsTestSupport.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "index/AssetRecordLock.h"
#include "manager/KOBSpecLookup.h"
#include "restrictions/AssetRestrictionList.h"
#include "results/VoskLogContext.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using specstest::SpecsFixture;

// The outermost log scope of a test: every line the lookup writes, with its level.
class CapturedLog : public VoskLogContext
{
public:
    CapturedLog() : VoskLogContext(CXString("test"), KUID::Null()) {}
    void Log(int32_t level, const char* text, const KUID&) override { lines.emplace_back(level, text); }

    // Both level and whole text must match, so a message logged at another level counts as absent.
    size_t Count(const std::string& text, int32_t level) const
    {
        size_t n = 0;
        for (const auto& line : lines)
            n += line.first == level && line.second == text;
        return n;
    }
    // Lines other than the note that the tests' database is not open.
    size_t Meaningful() const
    {
        size_t n = 0;
        for (const auto& line : lines)
            n += line.second != "DetermineFilepathForLoadingAsset> database not open";
        return n;
    }

    // Kept in the order of arrival and including the database note, so an empty list means that
    // the lookup logged nothing whatever.
    std::vector<std::pair<int32_t, std::string>> lines;
};

const KUID kGood(501, 1, 0);
const KUID kFaulty(501, 2, 0);
const KUID kFaultyDeps(501, 3, 0);
const KUID kMissingDeps(501, 4, 0);
const KUID kDisabled(501, 5, 0);
const KUID kTooNew(501, 6, 0);
const KUID kEmptyConfig(501, 7, 0);
const KUID kRoute(501, 8, 0);
// Has no record in the index in any of these tests.
const KUID kUnknown(501, 99, 0);
const KUID kObsolete(501, 20, 0);
const KUID kReplacement(501, 21, 0);

std::string Text(const KUID& kuid)
{
    // The characters are copied into the result before the temporary string they belong to goes
    // away.
    return kuid.ToString().Text();
}

bool g_compileAnswer = true;
std::vector<KUID> g_compiled;
// Takes the place of the real compiler: it notes each KUID in order and gives the chosen answer.
// The lookup must already have an accessor when it calls the hook.
bool RecordCompile(const KUID& kuid, HolvarAssetAccessor* accessor)
{
    EXPECT_NE(accessor, nullptr);
    g_compiled.push_back(kuid);
    return g_compileAnswer;
}

class SpecFromAssetTest : public SpecsFixture
{
protected:
    void SetUp() override
    {
        SpecsFixture::SetUp();
        // An entry left by an earlier test would answer for the same KUID without any of the
        // checks under test.
        KOBInvalidateSpecResolution();
        KOBResetRendererInit();
        g_compiled.clear();
        g_compileAnswer = true;
        m_previousHook = KOBSetCompileAssetScriptsHook(&RecordCompile);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, with the base fixture last because it was set up first.
        KOBSetCompileAssetScriptsHook(m_previousHook);
        KOBResetRendererInit();
        KOBInvalidateSpecResolution();
        SpecsFixture::TearDown();
    }

    // Changes the record's bits as validation and dependency checks would.
    void Mark(const KUID& kuid, void (*change)(AssetIndexRec&))
    {
        // The lock lasts until the function returns, so a test can ask for the spec straight after
        // it.
        AssetRecordLock record = index.LockRecord(kuid, true);
        ASSERT_TRUE(record);
        change(*record.Record());
    }

    // The KUID is taken by value because the lookup may overwrite its argument with a replacement.
    // Tests that want to see that change call the lookup directly.
    SpecReference Get(KUID kuid, SpecTypeTest test = nullptr, bool skipChecks = false,
                      const AssetRestrictionList* session = nullptr)
    {
        SpecReference out;
        KOBGetSpecFromAsset(out, session, kuid, test, false, skipChecks);
        return out;
    }

private:
    KOBCompileAssetScriptsHook m_previousHook = nullptr;
};

void SetFaulty(AssetIndexRec& r)
{
    // The fault is set together with the bit that says validation has been done, so the record
    // looks like one that was checked and failed.
    r.status1 |= AssetIndexRec::kFaulty;
    r.cacheFlags |= AssetIndexRec::kValidated;
}
void SetFaultyDependencies(AssetIndexRec& r)
{
    r.status1 |= AssetIndexRec::kFaultyDependencies;
    r.cacheFlags |= AssetIndexRec::kFaultyDependenciesKnown;
}
void SetMissingDependencies(AssetIndexRec& r)
{
    // Here the verdict and the bit that says it is known share one status byte, unlike the two
    // helpers above. The cast brings the result, widened to int by the operator, back to a byte.
    r.status1 |= uint8_t(AssetIndexRec::kMissingDependencies | AssetIndexRec::kMissingDependenciesKnown);
}
void SetDisabled(AssetIndexRec& r)
{
    r.status0 &= uint8_t(~AssetIndexRec::kLocallyEnabled);
}
void SetTooNew(AssetIndexRec& r)
{
    // Above what the lookup accepts, so the asset is refused as incompatible.
    r.build = 4.5f;
}
void SetRoute(AssetIndexRec& r)
{
    r.kindCodes = CXString("RT");
    // Carries the same fault that gets scenery refused, so that the route's exemption is what
    // decides.
    SetMissingDependencies(r);
}

// Asks for each asset twice. The first request must give the spec or exactly one reason; the
// second must give the same answer from the cache without a line.
TEST_F(SpecFromAssetTest, EachRefusalIsLoggedOnceAndARepeatIsSilent)
{
    AddAsset(kGood, "kind \"scenery\"\n");
    AddAsset(kFaulty, "kind \"scenery\"\n");
    AddAsset(kFaultyDeps, "kind \"scenery\"\n");
    AddAsset(kMissingDeps, "kind \"scenery\"\n");
    AddAsset(kDisabled, "kind \"scenery\"\n");
    AddAsset(kTooNew, "kind \"scenery\"\n");
    AddAsset(kRoute, "kind \"route\"\n");
    Mark(kFaulty, &SetFaulty);
    Mark(kFaultyDeps, &SetFaultyDependencies);
    Mark(kMissingDeps, &SetMissingDependencies);
    Mark(kDisabled, &SetDisabled);
    Mark(kTooNew, &SetTooNew);
    Mark(kRoute, &SetRoute);

    struct Case
    {
        KUID kuid;
        std::string why; // empty: the spec is returned
    };
    const Case cases[] = {
        {kGood, ""},
        {kRoute, ""}, // routes load in spite of missing dependencies
        {kFaulty, "KOBGetSpecFromAsset> " + Text(kFaulty) + " is faulty and will not be loaded"},
        {kFaultyDeps, "KOBGetSpecFromAsset> " + Text(kFaultyDeps) + " has faulty dependencies and will not be loaded"},
        {kMissingDeps,
         "KOBGetSpecFromAsset> " + Text(kMissingDeps) + " has missing dependencies and will not be loaded"},
        {kDisabled, "KOBGetSpecFromAsset> asset " + Text(kDisabled) + " is not compatible with this version of Holvar"},
        {kTooNew, "KOBGetSpecFromAsset> asset " + Text(kTooNew) + " is not compatible with this version of Holvar"},
        {kUnknown, "KOBGetSpecFromAsset> Unknown asset " + Text(kUnknown)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.kuid));
        {
            // This log ends with its block, so the second request is recorded by a log of its own.
            CapturedLog log;
            SpecReference spec = Get(c.kuid);
            if (c.why.empty()) {
                ASSERT_TRUE(spec);
                EXPECT_EQ(spec->GetKUID(), c.kuid);
                EXPECT_EQ(log.Meaningful(), 0u);
            } else {
                EXPECT_FALSE(spec);
                EXPECT_EQ(log.Count(c.why, 3), 1u);
                EXPECT_EQ(log.Count("KOBGetSpecFromAsset> no local file available for " + Text(c.kuid), 3), 1u);
                // The reason and the closing "no local file" line make two, which rules out a
                // second reason for the same asset.
                EXPECT_EQ(log.Meaningful(), 2u);
                // A stored refusal shows as the null KUID. That is what lets the second request
                // end early.
                EXPECT_TRUE(KOBResolveSpecKUID(c.kuid).IsNull());
            }
        }
        CapturedLog again;
        EXPECT_EQ(static_cast<bool>(Get(c.kuid)), c.why.empty());
        // Counts every line and not only the meaningful ones: with the answer cached, even the
        // database note must not appear.
        EXPECT_EQ(again.lines.size(), 0u);
    }
    // Only assets that passed their checks were handed to the compiler.
    EXPECT_EQ(g_compiled, (std::vector<KUID>{kGood, kRoute}));
}

TEST_F(SpecFromAssetTest, AnUnreadableConfigurationMarksTheAssetFaulty)
{
    AddAsset(kEmptyConfig, "");
    // The record stays in the index while its file is gone, so the asset passes the early checks
    // and fails only when its configuration is read.
    std::filesystem::remove(AssetFolder(kEmptyConfig) + "/config.txt");
    {
        CapturedLog log;
        EXPECT_FALSE(Get(kEmptyConfig));
        // Tried inside the file choice and once more with the caller's test.
        EXPECT_EQ(log.Count("CreateSpecForFiles> unable to read config for asset " + Text(kEmptyConfig), 3), 2u);
        // The asset had files: no cache entry, the next request looks again.
        EXPECT_EQ(KOBResolveSpecKUID(kEmptyConfig), kEmptyConfig);
    }
    AssetRecordLock record = index.LockRecord(kEmptyConfig, false);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->IsFaulty());
    // Lets go of the record before the next request, which has to look at the same record.
    record = AssetRecordLock();
    CapturedLog log;
    EXPECT_FALSE(Get(kEmptyConfig));
    // The failed read left a fault on the record, so the asset is now refused at the fault check
    // and its file is not tried again.
    EXPECT_EQ(log.Count("KOBGetSpecFromAsset> " + Text(kEmptyConfig) + " is faulty and will not be loaded", 3), 1u);
}

TEST_F(SpecFromAssetTest, AnObsoleteKUIDIsAnsweredByItsReplacementAndRemembered)
{
    AddAsset(kObsolete, "kind \"scenery\"\n");
    AddAsset(kReplacement, "kind \"scenery\"\n");
    ASSERT_TRUE(index.InstalledObsoletions().AddObsoletion(kObsolete, kReplacement));
    // Goes in as the KUID wanted and comes back as the one that answered, so it must be set again
    // before each call below.
    KUID asked = kObsolete;
    SpecReference spec;
    KOBGetSpecFromAsset(spec, nullptr, asked, nullptr, false, false);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->GetKUID(), kReplacement);
    EXPECT_EQ(asked, kReplacement);
    EXPECT_EQ(KOBResolveSpecKUID(kObsolete), kReplacement);
    // The table no longer knows it; the cache still answers.
    index.InstalledObsoletions().RemoveObsoletion(kObsolete);
    asked = kObsolete;
    SpecReference again;
    KOBGetSpecFromAsset(again, nullptr, asked, nullptr, false, false);
    // The same object, so the replacement's cached spec was served and not made anew.
    EXPECT_EQ(again.Get(), spec.Get());
    EXPECT_EQ(asked, kReplacement);
    // Invalidated, the request answers for the KUID itself.
    KOBInvalidateSpecResolution();
    asked = kObsolete;
    SpecReference own;
    KOBGetSpecFromAsset(own, nullptr, asked, nullptr, false, false);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->GetKUID(), kObsolete);
}

// A type test turns away its caller but not the asset: the spec is kept, no error is logged and no
// refusal is stored. Otherwise one caller asking for the wrong type would block the asset for the
// rest.
TEST_F(SpecFromAssetTest, ATypeTestRefusesForItsCallerOnly)
{
    AddAsset(kGood, "kind \"scenery\"\n");
    CapturedLog log;
    EXPECT_FALSE(Get(kGood, &SpecTypeTestFor<TextureGroupSpec>));
    // The spec is made and cached; it is only of another kind.
    EXPECT_EQ(log.Meaningful(), 0u);
    EXPECT_TRUE(manager->GetCachedSpec(kGood));
    EXPECT_EQ(KOBResolveSpecKUID(kGood), kGood);
    // Cached now: refused again without a line, and served to another test.
    const size_t before = log.lines.size();
    EXPECT_FALSE(Get(kGood, &SpecTypeTestFor<TextureGroupSpec>));
    EXPECT_EQ(log.lines.size(), before);
    EXPECT_TRUE(Get(kGood, &SpecTypeTestFor<HolvarBaseSpec>));
}

TEST_F(SpecFromAssetTest, TheSessionListRefusesWithoutACacheEntry)
{
    AddAsset(kGood, "kind \"scenery\"\n");
    AddAsset(kRoute, "kind \"route\"\n");
    // Never built, so it is not in effect and restricts nothing.
    AssetRestrictionList inactive;
    EXPECT_TRUE(Get(kGood, nullptr, false, &inactive));
    AssetRestrictionList session;
    session.Build(kRoute, index);
    ASSERT_TRUE(session.IsInEffect());
    // The request above left an entry for this asset. Clearing it makes the next one go through
    // the full lookup.
    KOBInvalidateSpecResolution();
    {
        CapturedLog log;
        EXPECT_FALSE(Get(kGood, nullptr, false, &session));
        EXPECT_EQ(log.Count("KOBGetSpecFromAsset> not in the Session Asset List", 3), 1u);
    }
    // The refusal belongs to this session's list and not to the asset, so no null entry is stored
    // and the request without a list still succeeds.
    EXPECT_EQ(KOBResolveSpecKUID(kGood), kGood);
    EXPECT_TRUE(Get(kRoute, nullptr, false, &session));
    EXPECT_TRUE(Get(kGood));
}

// The session hook's list restricts a caller that names none; a caller's own
// list is used in its place, and without the hook (or with a null answer)
// nothing is restricted.
const AssetRestrictionList* g_hookList = nullptr;
const AssetRestrictionList* HookList()
{
    return g_hookList;
}

TEST_F(SpecFromAssetTest, TheSessionHookRestrictsCallersWithoutAList)
{
    AddAsset(kGood, "kind \"scenery\"\n");
    AddAsset(kRoute, "kind \"route\"\n");
    AssetRestrictionList session;
    session.Build(kRoute, index);
    ASSERT_TRUE(session.IsInEffect());
    // An empty list that is not in effect. Passed by the caller, it replaces the hook's list and
    // so lifts the restriction.
    AssetRestrictionList everything;
    const KOBSessionRestrictionHook before = KOBSetSessionRestrictionHook(&HookList);
    // Puts the hook back even when an assertion leaves the test early. It is declared after the
    // session list and so destroyed before it, which keeps the hook from pointing to a list that
    // is gone.
    struct Restore
    {
        KOBSessionRestrictionHook hook;
        ~Restore()
        {
            KOBSetSessionRestrictionHook(hook);
            g_hookList = nullptr;
        }
    } restore{before};
    g_hookList = nullptr;
    EXPECT_TRUE(Get(kGood));
    g_hookList = &session;
    {
        CapturedLog log;
        EXPECT_FALSE(Get(kGood));
        EXPECT_EQ(log.Count("KOBGetSpecFromAsset> not in the Session Asset List", 3), 1u);
    }
    EXPECT_TRUE(Get(kRoute));
    EXPECT_TRUE(Get(kGood, nullptr, false, &everything));
    // The global still points to the session list, so only the missing hook can explain the
    // success.
    KOBSetSessionRestrictionHook(nullptr);
    EXPECT_TRUE(Get(kGood));
}

TEST_F(SpecFromAssetTest, CompileFailuresAndSkippedChecks)
{
    AddAsset(kGood, "kind \"scenery\"\n");
    AddAsset(kFaulty, "kind \"scenery\"\n");
    Mark(kFaulty, &SetFaulty);
    g_compileAnswer = false;
    {
        CapturedLog log;
        EXPECT_FALSE(Get(kGood));
        EXPECT_EQ(log.Count("KOBGetSpecFromAsset> unable to compile asset " + Text(kGood), 3), 1u);
        EXPECT_EQ(log.Count("KOBGetSpecFromAsset> no local file available for " + Text(kGood), 3), 1u);
    }
    // The spec made before the compile stays cached in the manager.
    EXPECT_TRUE(manager->GetCachedSpec(kGood));
    // Skipping the checks skips the compile and the fault checks, not the
    // refusal of an unknown asset.
    g_compiled.clear();
    EXPECT_TRUE(Get(kFaulty, nullptr, true));
    EXPECT_TRUE(g_compiled.empty());
    CapturedLog log;
    EXPECT_FALSE(Get(kUnknown, nullptr, true));
    EXPECT_EQ(log.Count("KOBGetSpecFromAsset> Unknown asset " + Text(kUnknown), 3), 1u);
}

// Both requests end before any lookup: nothing is logged, not even the database note, and no
// refusal is stored. That is why the last request succeeds as soon as the renderer reports,
// without the cache being cleared.
TEST_F(SpecFromAssetTest, NoSpecWithoutARendererAndNoneForTheNullKUID)
{
    AddAsset(kGood, "kind \"scenery\"\n");
    CapturedLog log;
    EXPECT_FALSE(Get(KUID::Null()));
    KOBRendererInitStarting();
    KOBSignalRendererInit(false);
    EXPECT_FALSE(WaitForRendererInit());
    EXPECT_FALSE(Get(kGood));
    EXPECT_EQ(log.lines.size(), 0u);
    EXPECT_EQ(KOBResolveSpecKUID(kGood), kGood);
    KOBSignalRendererInit(true);
    EXPECT_TRUE(Get(kGood));
}

TEST_F(SpecFromAssetTest, AWaitForTheRendererEndsWhenItReports)
{
    // Must come before the thread starts, so that the waiter finds a start in progress. The signal
    // may arrive before or after it begins to wait, and the answer has to be true either way.
    KOBRendererInitStarting();
    bool answer = false;
    std::thread waiter([&] { answer = WaitForRendererInit(); });
    KOBSignalRendererInit(true);
    // The join also makes it valid to read the plain bool that the other thread wrote.
    waiter.join();
    EXPECT_TRUE(answer);
}

// Clearing the fault on the record is not enough, because the stored refusal answers first. Only
// after the cache is invalidated is the record looked at again.
TEST_F(SpecFromAssetTest, AFixedAssetLoadsAfterTheDatabasePublishesAChange)
{
    AddAsset(kFaulty, "kind \"scenery\"\n");
    Mark(kFaulty, &SetFaulty);
    EXPECT_FALSE(Get(kFaulty));
    Mark(kFaulty, [](AssetIndexRec& r) { r.status1 &= uint8_t(~AssetIndexRec::kFaulty); });
    EXPECT_FALSE(Get(kFaulty));
    KOBInvalidateSpecResolution();
    EXPECT_TRUE(Get(kFaulty));
}

TEST_F(SpecFromAssetTest, TheLocalCopyWinsUnlessCommitsAreNotPermitted)
{
    const KUID both(501, 30, 0);
    const KUID locked(501, 31, 0);
    for (const KUID& kuid : {both, locked}) {
        AddAsset(kuid, "kind \"scenery\"\n");
        // Gives "originals/30" and "originals/31", each a second complete copy beside the asset's
        // local folder.
        const std::string original = User() + "/originals/" + std::to_string(kuid.contentId);
        specstest::WriteFile(original + "/config.txt", "kuid " + Text(kuid) + "\nkind \"scenery\"\n");
        AssetRecordLock record = index.LockRecord(kuid, true);
        ASSERT_TRUE(record);
        record->originalPath = Zel::String(("fld:" + original + "|original").c_str());
        record->originalRoot = Zel::PString("!");
        // The only difference between the two assets, so it alone makes the lookup turn from the
        // local folder to the original.
        if (kuid == locked)
            record->status2 &= uint8_t(~AssetIndexRec::kCommitPrivilege);
    }
    // An accessor of another type gives an empty string, which makes the comparison fail with a
    // readable message and not crash.
    const auto folderOf = [](const SpecReference& spec) {
        auto* folder = dynamic_cast<HolvarAssetAccessorFolder*>(spec->GetAccessor());
        return folder ? std::string(folder->GetFolderPath().Text()) : std::string();
    };
    SpecReference local = Get(both);
    ASSERT_TRUE(local);
    EXPECT_EQ(folderOf(local), AssetFolder(both));
    SpecReference original = Get(locked);
    ASSERT_TRUE(original);
    EXPECT_EQ(folderOf(original), User() + "/originals/31");
}

TEST_F(SpecFromAssetTest, TheSpecsOwnCompileRefusesAnAssetWhoseScriptDoesNotCompile)
{
    // Replaces the recording function with the real compile for this test. TearDown still restores
    // the hook that was there before SetUp.
    KOBSetCompileAssetScriptsHook(&KOBCompileAssetScripts);
    const KUID good(1, 40, 0);
    const KUID broken(1, 41, 0);
    const KUID plain(1, 42, 0);
    AddAsset(good, "kind \"mesh\"\nholvar-build 3.5\nscript \"test\"\nclass \"Tester\"\n");
    specstest::WriteFile(AssetFolder(good) + "/test.gs", "class Tester { public int Value() { return 7; } };\n");
    AddAsset(broken, "kind \"mesh\"\nholvar-build 3.5\nscript \"test\"\nclass \"Tester\"\n");
    // The missing semicolon after "return 7" is what stops the compile; the rest equals the good
    // source.
    specstest::WriteFile(AssetFolder(broken) + "/test.gs", "class Tester { public int Value() { return 7 } };\n");
    AddAsset(plain, "kind \"mesh\"\n");
    {
        CapturedLog log;
        SpecReference spec = Get(good);
        ASSERT_TRUE(spec);
        EXPECT_TRUE(spec.As<HolvarBaseSpec>()->GetScriptFlags() & HolvarBaseSpec::kScriptsCached);
        EXPECT_EQ(log.Count("KOBGetSpecFromAsset> unable to compile asset " + Text(good), 3), 0u);
    }
    {
        CapturedLog log;
        EXPECT_FALSE(Get(broken));
        EXPECT_EQ(log.Count("KOBGetSpecFromAsset> unable to compile asset " + Text(broken), 3), 1u);
        // A failed compile is stored as a refusal, so the broken script is not compiled again
        // until the cache is invalidated.
        EXPECT_TRUE(KOBResolveSpecKUID(broken).IsNull());
    }
    // An asset without a script has nothing to compile, and the hook must count that as success.
    EXPECT_TRUE(Get(plain));
}

} // namespace
