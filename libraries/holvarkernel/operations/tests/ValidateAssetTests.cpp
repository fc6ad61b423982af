/*
 * Checks KOBValidateAsset and the functions around it against real files in a temporary tree, with
 * the script compiler and the maintenance services replaced by fakes. A test usually commits an
 * asset whose build number and kind decide the outcome: build 4.21 gives an error, kind Water a
 * warning, and 3.5 with scenery neither. It then validates by KUID and looks at the answer, the
 * log and the flags of the index record. Expected messages are given as interface text keys and
 * resolved through the same text database as the logged ones. The index, the data paths, the text
 * lookup and the services are global, so SetUp and TearDown must stay matched.
 */
#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "dbtasks/KOBValidateAsset.h"
#include "definitions/ValidationDefinitions.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDGenerator.h"
#include "maintenance/KOBCompileAsset.h"
#include "maintenance/KOBMaintenanceServices.h"
#include "paths/ZelDataPaths.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAccessorServices.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"
#include "text/CXTextBuilder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read by the next call.
    std::ofstream(path, std::ios::binary) << text;
}

struct Entry
{
    int32_t level;
    std::string text;
};

// Copies level and text while the log is locked, so callers can use the entries after the lock is
// gone.
std::vector<Entry> Entries(ResultsLog& log)
{
    std::vector<Entry> out;
    log.Lock();
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i)
        out.push_back({log.GetEntry(i).level, std::string(log.GetEntry(i).text.View())});
    log.Unlock();
    return out;
}

// A key's interface text up to its first field, or a plain text itself.
std::string TextOf(const std::string& key)
{
    // Without a leading dollar sign the text is taken as it is, so one helper serves both keys and
    // literal messages.
    if (key.empty() || key[0] != '$')
        return key;
    const Zel::PString text = InterfaceTextDB::GetString(key.c_str(), false);
    const std::string whole(text.TextOrEmpty());
    // Only the part before the first field is the same in each message. "Bad $(x) here" gives "Bad
    // "; a text without a field stays whole, because find then returns npos.
    return whole.substr(0, whole.find("$("));
}

// Counts the entries of exactly this level that contain the text somewhere, so filled-in fields
// and added words do not matter.
int32_t Count(ResultsLog& log, int32_t level, const std::string& key)
{
    const std::string text = TextOf(key);
    // An empty text is found in every entry, so a missing key would otherwise count all messages
    // of that level.
    EXPECT_FALSE(text.empty()) << key;
    int32_t n = 0;
    for (const Entry& e : Entries(log))
        n += (e.level == level && e.text.find(text) != std::string::npos) ? 1 : 0;
    return n;
}

std::string Dump(ResultsLog& log)
{
    std::string out;
    for (const Entry& e : Entries(log))
        out += std::to_string(e.level) + " " + e.text + "\n";
    return out;
}

// What the asset's compile does: its answer and an error it may log.
struct CompileBehaviour
{
    bool result = true;
    const char* error = nullptr;
};

class FakeSpec : public KOBCompileSpec
{
public:
    explicit FakeSpec(CompileBehaviour behaviour) : m_behaviour(behaviour) {}
    bool CompileScripts(ResultsLog& log) override
    {
        if (m_behaviour.error)
            log.AddMessage(ResultsLevelError, m_behaviour.error);
        return m_behaviour.result;
    }
    bool CheckScripts() override { return m_behaviour.result; }

private:
    CompileBehaviour m_behaviour;
};

class FakeCompile : public KOBScriptCompileServices
{
public:
    bool WaitForScriptSystem() override { return true; }
    // Reports no cached spec and clears the output, which leaves CreateSpecForFiles as the way to
    // get one.
    Cached FindCachedSpec(const KUID&, std::unique_ptr<KOBCompileSpec>& out) override
    {
        out.reset();
        return Cached::None;
    }
    std::unique_ptr<KOBCompileSpec> CreateSpecForFiles(const KUID& kuid, HolvarAssetAccessor*) override
    {
        // Noted when the spec is requested, before it compiles, so an empty list means that
        // validation never got as far as the scripts.
        compiled.push_back(kuid);
        // The spec takes a copy, so a change to the behaviour reaches only specs created
        // afterwards.
        return std::make_unique<FakeSpec>(behaviour);
    }
    CompileBehaviour behaviour;
    std::vector<KUID> compiled;
};

class FakeMaintenance : public KOBMaintenanceServices
{
public:
    bool WaitForRendererInit() override { return rendererStarts; }
    bool IsShuttingDown() override { return shuttingDown; }
    bool rendererStarts = true;
    bool shuttingDown = false;
};

// The build is written without quotes, as a number. The mesh name must match the model.im file
// that MakeCommitted writes, and RefreshingTheStateReadsTheChangedFiles searches for the quoted
// username.
std::string Config(const KUID& kuid, const char* build, const char* kind = "scenery")
{
    return "kuid " + std::string(kuid.ToString().TextOrEmpty()) + "\nkind \"" + kind +
           "\"\nusername \"Shed\"\ncategory-class \"BR\"\ncategory-era \"1950s\"\nholvar-build " + build +
           "\nmesh-table\n{\n  default\n  {\n    mesh \"model.im\"\n    auto-create 1\n  }\n}\n";
}

// Gives the folder of the editing copy or of the committed local copy. The result is empty if the
// KUID is unknown, the storage does not open or it has no path on disk.
std::string NativeFolder(const KUID& kuid, bool edit)
{
    // The lock lives until the return, so the record stays valid while its storage is opened.
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
    if (!record)
        return "";
    const CXAutoReference<HolvarAssetAccessor> storage =
        edit ? record->OpenEditFolderStorage() : record->OpenLocalStorage();
    CXString native;
    if (!storage || !storage->GetNativePath(native, CXString()))
        return "";
    return std::string(native.View());
}

// A user folder in a temporary tree with the real accessors, an empty global
// index, the installation's validation definitions and fake compile and
// maintenance services.
class ValidateAsset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_temp / "install/Resources/builtin");
        fs::create_directories(m_temp / "user");
        // Has to be written before SetupDataPaths is given the install folder; it holds the path
        // of the temporary user folder.
        WriteFile(m_temp / "install/override-data-path.txt", m_temp / "user");
        ASSERT_TRUE(Zel::SetupDataPaths(CXString((m_temp / "install").c_str())));
        KOBSetupDatabaseFolders();
        HolvarAccessorServices::Install();
        // The index is shared by all tests in the process, so it is emptied here as well as in
        // TearDown.
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        KOBInstallIndexServices();
        ASSERT_TRUE(KUIDGenerator::SetBase(KUID(400, 1000, 0)));
        ValidationDefinitions::SetBasePath(CXString(VOSK_RESOURCES_DIR));
        m_previousCompile = KOBScriptCompileServices::Install(&m_compile);
        m_previousMaintenance = KOBMaintenanceServices::Install(&m_maintenance);
        // Count compares logged text with resolved keys, so the database needs its texts and the
        // text builder needs a lookup into it. The earlier lookup is kept for TearDown.
        InterfaceTextDB::SetFolder(CXString(VOSK_SOURCE_DIR "/data"));
        InterfaceTextDB::Invalidate();
        m_lookup = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
    }
    void TearDown() override
    {
        CXTextBuilder::SetTextTagLookup(m_lookup);
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
        // The fakes are members of the fixture, so the global pointers to them must be replaced
        // before it is destroyed.
        KOBScriptCompileServices::Install(m_previousCompile);
        KOBMaintenanceServices::Install(m_previousMaintenance);
        ValidationDefinitions::Free();
        AssetIndex::Global().Reset();
    }

    // A new asset committed to its local copy with the given configuration.
    KUID MakeCommitted(const char* build, const char* kind = "scenery")
    {
        // A null KUID leaves the choice of the KUID to the index, so it is read back from the
        // handle.
        KOBAssetHandle handle = KOBCreateAsset(KUID::Null(), "Shed", kKOBCreateWriteConfig);
        EXPECT_TRUE(handle.IsValid());
        const KUID kuid = handle.GetKUID();
        // The files go into the editing copy, and must be there before the commit turns it into
        // the local copy.
        const fs::path folder = NativeFolder(kuid, true);
        WriteFile(folder / "config.txt", Config(kuid, build, kind));
        WriteFile(folder / "model.im", "mesh");
        // Validation is skipped so that an asset with a faulty configuration can be committed too,
        // and so that the validation under test is the first one.
        EXPECT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
        return kuid;
    }

    FakeCompile m_compile;
    FakeMaintenance m_maintenance;
    KOBScriptCompileServices* m_previousCompile = nullptr;
    KOBMaintenanceServices* m_previousMaintenance = nullptr;
    CXTextBuilder::TextTagLookup m_lookup = nullptr;
    vosktest::TempFolder m_temp{"vosk-validate-asset"};
};

} // namespace

TEST_F(ValidateAsset, TheAnswerAndTheErrorsAlwaysAgree)
{
    // These two texts are logged when the answer and the error count would otherwise contradict
    // each other.
    const char* const errorsWithoutFailure = "Validation errors without returning failure.";
    const char* const failureWithoutErrors = "Validation failed without returning errors.";
    struct Case
    {
        const char* name;
        const char* build;
        const char* kind;
        CompileBehaviour compile;
        bool rendererStarts;
        bool valid;
        // Whether validation is expected to reach the script compile.
        bool compiles;
        std::vector<Entry> expected; // each once in the caller's log
    };
    // In the row with "quiet error" the compile answers true but logs one error, so the result
    // turns false and a second error explains why. In the last row the renderer does not start:
    // validation stops before the compile with nothing logged, so an error is added. A failing
    // configuration also stops before the compile.
    const Case cases[] = {
        {"a valid asset", "3.5", "scenery", {}, true, true, true, {}},
        {"the configuration fails", "4.21", "scenery", {}, true, false, false, {{3, "$nim_future_asset"}}},
        {"a warning is no failure", "3.5", "Water", {}, true, true, true, {{2, "$nim_obsolete_water"}}},
        {"the compile fails", "3.5", "scenery", {false, "compile broke"}, true, false, true, {{3, "compile broke"}}},
        {"an error with a true answer", "3.5", "scenery", {true, "quiet error"}, true, false, true,
         {{3, "quiet error"}, {3, errorsWithoutFailure}}},
        {"a failure without an error", "3.5", "scenery", {}, false, false, false, {{3, failureWithoutErrors}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_compile.behaviour = c.compile;
        // The fake is shared by all rows, so the list must start empty for the size check below.
        m_compile.compiled.clear();
        m_maintenance.rendererStarts = c.rendererStarts;
        const KUID kuid = MakeCommitted(c.build, c.kind);
        ResultsLog log;
        EXPECT_EQ(KOBValidateAsset(kuid, log), c.valid) << Dump(log);
        EXPECT_EQ(m_compile.compiled.size(), c.compiles ? 1u : 0u);
        for (const Entry& e : c.expected)
            EXPECT_EQ(Count(log, e.level, e.text), 1) << e.text << "\n" << Dump(log);
        // The rule under test: errors are in the log exactly when the answer is false. Warnings do
        // not count.
        EXPECT_EQ(log.GetErrorCount() > 0, !c.valid) << Dump(log);
        if (c.valid) {
            EXPECT_EQ(Count(log, 3, errorsWithoutFailure) + Count(log, 3, failureWithoutErrors), 0);
        }
    }
}

TEST_F(ValidateAsset, BuiltInFilesAreValidWithoutALookAndOthersNeedAConfiguration)
{
    // Neither folder holds a configuration: a look at either would fail.
    const fs::path builtin = m_temp / "install/Resources/builtin/shed";
    const fs::path user = m_temp / "user/loose/shed";
    fs::create_directories(builtin);
    fs::create_directories(user);
    const KUID kuid(400, 77, 0);
    const CXAutoReference<HolvarAssetAccessor> inside =
        CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(CXString(builtin.c_str()), CXString()));
    const CXAutoReference<HolvarAssetAccessor> outside =
        CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(CXString(user.c_str()), CXString()));

    ResultsLog log;
    EXPECT_TRUE(KOBValidateAssetFilesUnlessBuiltIn(kuid, inside.Get(), log));
    // The general function accepts built-in files too, not only the variant named for them.
    EXPECT_TRUE(KOBValidateAssetFiles(kuid, inside.Get(), log));
    EXPECT_EQ(log.GetEntryCount(), 0u) << Dump(log);
    EXPECT_FALSE(KOBValidateAssetFilesUnlessBuiltIn(kuid, outside.Get(), log));
    CXString location;
    ASSERT_TRUE(outside->GetLocationString(location));
    ASSERT_FALSE(location.IsEmpty());
    // Builds the message from its text before the field, the location and the closing quote. Count
    // passes this through TextOf again, which leaves it alone because it no longer starts with a
    // dollar sign.
    EXPECT_EQ(Count(log, 3, TextOf("$kob_unable_read_config_at") + std::string(location.View()) + "'"), 1)
        << Dump(log);
    EXPECT_EQ(log.GetErrorCount(), 1);
    EXPECT_TRUE(m_compile.compiled.empty());
}

TEST_F(ValidateAsset, ShuttingDownRefusesAndAnUnknownAssetSaysSo)
{
    const KUID kuid = MakeCommitted("3.5");
    m_maintenance.shuttingDown = true;
    ResultsLog exiting;
    EXPECT_FALSE(KOBValidateAsset(kuid, exiting));
    EXPECT_EQ(Count(exiting, 3, "$kob_exiting"), 1) << Dump(exiting);
    // The refusal comes before the compile; this also shows that the commit above compiled
    // nothing.
    EXPECT_TRUE(m_compile.compiled.empty());

    m_maintenance.shuttingDown = false;
    ResultsLog unknown;
    EXPECT_FALSE(KOBValidateAsset(KUID(400, 9999, 0), unknown));
    EXPECT_EQ(Count(unknown, 3, "$kob_validate_unknown_asset"), 1) << Dump(unknown);
}

// Gives the index record a cached answer, validates, and checks whether the validated flag
// survives. It is dropped if the fresh result differs from the cached one in errors or warnings,
// unless the kValidating flag is set.
TEST_F(ValidateAsset, ACachedStateThatDisagreesIsMarkedForTheIndex)
{
    constexpr uint8_t kValidated = AssetIndexRec::kValidated;
    constexpr uint8_t kFixed = AssetIndexRec::kValidating;
    constexpr uint8_t kFaulty = AssetIndexRec::kFaulty;
    constexpr uint8_t kWarnings = AssetIndexRec::kWarnings;
    struct Case
    {
        const char* name;
        const char* build;
        const char* kind;
        // The flags put into the record beforehand: cache says whether the state counts as
        // validated, status is the answer it remembers.
        uint8_t cache;
        uint8_t status;
        bool stillValidated;
    };
    // For example, Water gives a warning. With status 0 the record knows of none, so kValidated
    // goes; with kWarnings both agree and it stays. Build 4.21 against status 0 also disagrees,
    // but in the last row kFixed keeps the flag.
    const Case cases[] = {
        {"valid, cached valid", "3.5", "scenery", kValidated, 0, true},
        {"valid, cached faulty", "3.5", "scenery", kValidated, kFaulty, false},
        {"valid, cached with warnings", "3.5", "scenery", kValidated, kWarnings, false},
        {"warned, cached without", "3.5", "Water", kValidated, 0, false},
        {"warned, cached warned", "3.5", "Water", kValidated, kWarnings, true},
        {"faulty, cached faulty", "4.21", "scenery", kValidated, kFaulty, true},
        {"faulty, cached valid", "4.21", "scenery", kValidated, 0, false},
        {"faulty, cached valid but fixed", "4.21", "scenery", kValidated | kFixed, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KUID kuid = MakeCommitted(c.build, c.kind);
        {
            // The inner block releases this lock before KOBValidateAsset needs the same record.
            AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, true);
            ASSERT_TRUE(record);
            // Both bits are named, not just the ones being set, so that nothing left by the commit
            // leaks into the row.
            record->cacheFlags.Update(kValidated | kFixed, c.cache);
            record->status1.Update(kFaulty | kWarnings, c.status);
        }
        ResultsLog log;
        KOBValidateAsset(kuid, log);
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
        ASSERT_TRUE(record);
        EXPECT_EQ((record->cacheFlags & kValidated) != 0, c.stillValidated) << Dump(log);
        // The cached answer itself is the index's to change.
        EXPECT_EQ(record->status1 & (kFaulty | kWarnings), c.status);
    }
}

TEST_F(ValidateAsset, AnAssetOpenForEditingIsCheckedFromItsEditingCopy)
{
    const KUID kuid = MakeCommitted("3.5");
    {
        // The handle closes at the end of the block, but the asset stays open for editing, as the
        // editFolder check at the end confirms.
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
    }
    // The committed files stay valid; the editing copy is from the future.
    WriteFile(fs::path(NativeFolder(kuid, true)) / "config.txt", Config(kuid, "4.21"));
    {
        // The cached state says valid, which is right for the committed files but differs from
        // what the editing copy will give.
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, true);
        record->cacheFlags.Update(AssetIndexRec::kValidating, AssetIndexRec::kValidated);
        record->status1.Update(AssetIndexRec::kFaulty | AssetIndexRec::kWarnings, 0);
    }
    ResultsLog log;
    EXPECT_FALSE(KOBValidateAsset(kuid, log));
    EXPECT_EQ(Count(log, 3, "$nim_future_asset"), 1) << Dump(log);
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
    // The answer came from the editing copy, so it must not cast doubt on the cached state of the
    // committed files.
    EXPECT_TRUE(record->cacheFlags & AssetIndexRec::kValidated);
    EXPECT_FALSE(record->editFolder.IsEmpty());
}

TEST_F(ValidateAsset, RefreshingTheStateReadsTheChangedFiles)
{
    const KUID kuid(400, 501, 0);
    const fs::path folder = m_temp / "user/loose/barn";
    WriteFile(folder / "config.txt", Config(kuid, "3.5"));
    const CXAutoReference<HolvarAssetAccessor> storage =
        CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(CXString(folder.c_str()), CXString()));
    ASSERT_TRUE(AssetIndex::Global().AddAssetFromAccessor(storage.Get(), 0, nullptr));

    std::string config = Config(kuid, "3.5");
    // Six characters are replaced: the four letters and both quotes. If Config no longer wrote
    // this name, find would return npos and replace would throw.
    config.replace(config.find("\"Shed\""), 6, "\"Barn\"");
    WriteFile(folder / "config.txt", config);
    // The new name is as long as the old one, so config.txt keeps its size; this extra file makes
    // the folder's contents grow.
    WriteFile(folder / "extra.txt", "more bytes");
    KOBRefreshAssetState(kuid);
    {
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
        ASSERT_TRUE(record);
        EXPECT_EQ(std::string(record->name.View()), "Barn");
    }
    // An unknown asset is left alone.
    KOBRefreshAssetState(KUID(400, 9999, 0));
    // The refresh must not create a record for a KUID it does not find.
    EXPECT_FALSE(AssetIndex::Global().IsKnown(KUID(400, 9999, 0)));
}
