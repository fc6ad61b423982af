#include "database/AsyncCacheAssetFaultyStatus.h"
#include "database/KOBAssetValidator.h"

#include "fileops/KOBResultsSink.h"
#include "filters/KOBFilterElementBool.h"
#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndex.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDBlockList.h"
#include "kuid/KUIDSet.h"

#include "AssetDBTestSupport.h"
#include "EngineLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The second number is the content id. It has to differ between these three, because Add names an
// asset's folder by that number alone.
const KUID kA(70, 1, 0);
const KUID kB(70, 2, 0);
const KUID kC(70, 3, 0);

// Answers from a table; counts the assets it was asked about.
class TableValidator : public KOBAssetValidator
{
public:
    bool ValidateAsset(const KUID& kuid, HolvarAssetAccessor*, KOBResultsSink& results) override
    {
        // Guards the call counts and the outcome tables against SetFaulty and Calls on another
        // thread.
        std::lock_guard<std::mutex> hold(m_lock);
        // Counted before the outcome is known, so a validation whose result is later dropped still
        // shows up in Calls.
        ++m_calls[kuid];
        // A warning is independent of the return value: an asset can be warned about and still be
        // valid.
        if (m_warned.count(kuid))
            results.AddEntry(2, CXString("warning about the asset"), TagContainer(), kuid);
        // True means valid, so a KUID that no test has marked passes.
        return !m_faulty.count(kuid);
    }
    bool IsShuttingDown() override { return shuttingDown.load(); }

    void SetFaulty(const KUID& kuid, bool faulty)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // ValidateAsset looks at the presence of the key, not at the stored bool. Clearing a fault
        // therefore has to erase the entry; storing false would leave the asset faulty.
        if (faulty)
            m_faulty[kuid] = true;
        else
            m_faulty.erase(kuid);
    }
    void SetWarned(const KUID& kuid) { m_warned[kuid] = true; }
    int Calls(const KUID& kuid)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The lookup creates a zero entry for a KUID that was not asked about, so the answer is
        // then 0.
        return m_calls[kuid];
    }
    std::atomic<bool> shuttingDown{false};

private:
    std::mutex m_lock;
    std::map<KUID, bool> m_faulty;
    std::map<KUID, bool> m_warned;
    std::map<KUID, int> m_calls;
};

class RecordStatus : public assetdbtest::DatabaseRoots
{
protected:
    void SetUp() override
    {
        DatabaseRoots::SetUp();
        KOBSetupDatabaseFolders();
        // The index outlives the fixture, so records left by an earlier test have to go before the
        // new validator can be asked about them.
        index.Reset();
        index.StartEmptySettings();
        m_previous = KOBAssetValidator::Install(&validator);
    }
    void TearDown() override
    {
        // The validator is a member of the fixture and dies with it, so the process must stop
        // pointing at it here.
        KOBAssetValidator::Install(m_previous);
        index.Reset();
        index.StartEmptySettings();
    }

    // An installed asset with a local copy on disk.
    void Add(const KUID& kuid, const KUIDSet& dependencies = {}, bool enabled = true)
    {
        // The path is relative to the user root: kA, with content id 1, gets "local/1".
        const std::string folder = "local/" + std::to_string(kuid.contentId);
        fs::create_directories(User() + "/" + folder);
        AssetIndexRec record(kuid);
        record.localPath = Zel::String(folder.c_str());
        // The complement and the mask are computed as int; the cast brings the result back to the
        // one-byte field.
        if (!enabled)
            record.status0 = uint8_t(record.status0 & ~AssetIndexRec::kLocallyEnabled);
        // A failed ASSERT leaves only this helper, not the calling test, which would go on without
        // the record.
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
        // Setting the list replaces the previous one. The default empty list thus also clears what
        // an earlier test stored for the same KUID in the shared table.
        AssetRelationTable::Dependencies().SetRelations(kuid, dependencies);
    }

    AssetIndex& index = AssetIndex::Global();
    TableValidator validator;
    KOBAssetValidator* m_previous = nullptr;
};

TEST_F(RecordStatus, AFaultyAssetIsValidatedOnceAndLoggedOnceAsNewlyFaulty)
{
    Add(kA);
    validator.SetFaulty(kA, true);
    EngineLogCapture log;
    // Adding the record may have marked the index dirty. Taking the flags clears them, so the
    // later check sees what the validation itself marked.
    index.TakeDirtyFlags();
    {
        AssetRecordLock a = index.LockRecord(kA, true);
        EXPECT_TRUE(a->IsFaulty());
        // The second question is answered from the cached bit, which is why the call count below
        // stays at 1.
        EXPECT_TRUE(a->IsFaulty());
        EXPECT_TRUE(a->cacheFlags & AssetIndexRec::kValidated);
        EXPECT_FALSE(a->cacheFlags & AssetIndexRec::kValidating);
        EXPECT_FALSE(a->status1 & AssetIndexRec::kWarnings);
    }
    EXPECT_EQ(validator.Calls(kA), 1);
    EXPECT_TRUE(index.GetDirtyFlags() & AssetIndex::kDirtyRecords);
    const std::string line =
        "AssetIndexRec::ValidateAssetNow> asset " + std::string(kA.ToString().Text()) + " is now flagged faulty";
    EXPECT_EQ(log.Count(line), 1u);
    // Once the files changed it is validated again; still faulty, so no new line.
    {
        // Refresh drops the cached answer and is handed the lock itself, so the record is locked
        // again before it is asked.
        AssetRecordLock a = index.LockRecord(kA, true);
        a->Refresh(false, a, nullptr);
        a = index.LockRecord(kA, true);
        EXPECT_TRUE(a->IsFaulty());
    }
    // Two validations but one log line: the line marks the change from not faulty to faulty, and
    // the second run found the asset already flagged.
    EXPECT_EQ(validator.Calls(kA), 2);
    EXPECT_EQ(log.Count(line), 1u);
}

TEST_F(RecordStatus, FindingsMakeWarningsAndGoToTheLog)
{
    Add(kA);
    validator.SetWarned(kA);
    LogCapture log;
    AssetRecordLock a = index.LockRecord(kA, true);
    EXPECT_FALSE(a->IsFaulty());
    EXPECT_TRUE(a->status1 & AssetIndexRec::kWarnings);
    EXPECT_TRUE(assetdbtest::HasLine(log.Take(), "warning about the asset"));
}

// kC is not in the index. The validator would call kA faulty, so a clean answer with zero calls
// proves it was not consulted. The validated bit is set all the same, which settles the question
// until the cache is dropped.
TEST_F(RecordStatus, AMissingDependencyMeansNoValidationAndNoFault)
{
    Add(kA, {kC});
    validator.SetFaulty(kA, true);
    AssetRecordLock a = index.LockRecord(kA, true);
    EXPECT_FALSE(a->IsFaulty());
    EXPECT_FALSE(a->status1 & AssetIndexRec::kWarnings);
    EXPECT_TRUE(a->HasMissingDependencies());
    EXPECT_TRUE(a->cacheFlags & AssetIndexRec::kValidated);
    EXPECT_EQ(validator.Calls(kA), 0);
}

// kA has files but is disabled; kB is enabled by default but has no path. Unlike the missing
// dependency case, the validated bit stays clear here.
TEST_F(RecordStatus, ADisabledAssetOrOneWithoutFilesIsNeverValidated)
{
    Add(kA, {}, false);
    ASSERT_TRUE(index.AddOrMergeRecord(AssetIndexRec(kB), nullptr));
    validator.SetFaulty(kA, true);
    validator.SetFaulty(kB, true);
    for (const KUID& kuid : {kA, kB}) {
        AssetRecordLock record = index.LockRecord(kuid, true);
        EXPECT_FALSE(record->IsFaulty());
        EXPECT_FALSE(record->HasAssetGotFaultyDependencies());
        EXPECT_FALSE(record->cacheFlags & AssetIndexRec::kValidated);
        EXPECT_EQ(validator.Calls(kuid), 0);
    }
}

// The record points at a folder below the built-in root and has no local path. It is marked
// validated without a call, even though the validator would have reported a fault.
TEST_F(RecordStatus, BuiltInContentIsValidWithoutALook)
{
    fs::create_directories(Resources() + "/builtin/b1");
    AssetIndexRec record(kA);
    record.originalRoot = Zel::PString("builtin");
    record.originalPath = Zel::String("b1");
    ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
    validator.SetFaulty(kA, true);
    AssetRecordLock a = index.LockRecord(kA, true);
    EXPECT_FALSE(a->IsFaulty());
    EXPECT_TRUE(a->cacheFlags & AssetIndexRec::kValidated);
    EXPECT_EQ(validator.Calls(kA), 0);
}

TEST_F(RecordStatus, AResultFoundDuringShutdownIsDropped)
{
    Add(kA);
    validator.SetFaulty(kA, true);
    validator.shuttingDown.store(true);
    AssetRecordLock a = index.LockRecord(kA, true);
    EXPECT_FALSE(a->IsFaulty());
    // Both bits are clear: the record neither claims an answer nor looks as if a validation were
    // still running, so the next question starts a new one.
    EXPECT_FALSE(a->cacheFlags & (AssetIndexRec::kValidated | AssetIndexRec::kValidating));
    EXPECT_EQ(validator.Calls(kA), 1);
    validator.shuttingDown.store(false);
    EXPECT_TRUE(a->IsFaulty()); // asked again later, the asset is validated
}

// Two causes with different log texts: kA depends on a known asset that is faulty, kC on a KUID
// the index has no record of.
TEST_F(RecordStatus, FaultyDependenciesNameTheAssetFirstAndTheDependencySecond)
{
    Add(kA, {kB});
    Add(kB);
    Add(kC, {KUID(70, 99, 0)});
    validator.SetFaulty(kB, true);
    EngineLogCapture log;
    {
        AssetRecordLock a = index.LockRecord(kA, true);
        EXPECT_TRUE(a->HasAssetGotFaultyDependencies());
        // A faulty dependency does not make the asset itself faulty; the two answers are kept
        // apart.
        EXPECT_FALSE(a->IsFaulty());
    }
    {
        AssetRecordLock c = index.LockRecord(kC, true);
        EXPECT_TRUE(c->HasAssetGotFaultyDependencies());
    }
    const std::string a(kA.ToString().Text()), b(kB.ToString().Text()), c(kC.ToString().Text());
    EXPECT_EQ(
        log.Count("AssetIndexRec::HasAssetGotFaultyDependencies> asset " + a + " has faulty dependencies due to " + b),
        1u);
    EXPECT_EQ(log.Count("AssetIndexRec::HasAssetGotFaultyDependencies> asset " + c +
                        " has faulty dependencies due to unknown asset " + KUID(70, 99, 0).ToString().Text()),
              1u);
}

TEST_F(RecordStatus, DependenciesAreWalkedOnceUntilTheCacheIsDropped)
{
    Add(kA, {KUID(70, 99, 0)});
    EngineLogCapture log;
    const std::string line = "due to unknown asset";
    AssetRecordLock a = index.LockRecord(kA, true);
    EXPECT_TRUE(a->HasAssetGotFaultyDependencies());
    EXPECT_TRUE(a->HasAssetGotFaultyDependencies());
    // Two questions, one line: the second answer came from the cache. After the Refresh below the
    // dependencies are walked again, which brings the count to 2.
    EXPECT_EQ(log.Count(line), 1u);
    a->Refresh(false, a, nullptr);
    a = index.LockRecord(kA, true);
    EXPECT_TRUE(a->HasAssetGotFaultyDependencies());
    EXPECT_EQ(log.Count(line), 2u);
}

// Walking from kA reaches kB, which leads back to kA. The walk has to end there, and one
// validation of each asset must serve the questions from both sides.
TEST_F(RecordStatus, TwoValidAssetsThatDependOnEachOtherHaveNoFaultyDependencies)
{
    Add(kA, {kB});
    Add(kB, {kA});
    {
        AssetRecordLock a = index.LockRecord(kA, true);
        EXPECT_FALSE(a->HasAssetGotFaultyDependencies());
        EXPECT_FALSE(a->HasMissingDependencies());
    }
    {
        AssetRecordLock b = index.LockRecord(kB, true);
        EXPECT_FALSE(b->HasAssetGotFaultyDependencies());
    }
    EXPECT_EQ(validator.Calls(kA), 1);
    EXPECT_EQ(validator.Calls(kB), 1);
}

TEST_F(RecordStatus, ANewFaultReachesTheDependantsCachedAnswers)
{
    Add(kA, {kB});
    Add(kB);
    {
        AssetRecordLock a = index.LockRecord(kA, true);
        EXPECT_FALSE(a->HasAssetGotFaultyDependencies());
    }
    // kB was valid when kA cached its answer. The validator's change goes unnoticed until kB is
    // refreshed and asked again.
    validator.SetFaulty(kB, true);
    {
        AssetRecordLock b = index.LockRecord(kB, true);
        b->Refresh(false, b, nullptr);
        b = index.LockRecord(kB, true);
        EXPECT_TRUE(b->IsFaulty());
    }
    AssetRecordLock a = index.LockRecord(kA, true);
    // Checked before kA is asked, since asking would set the bit again. It shows that flagging kB
    // invalidated the cached answer of its dependant.
    EXPECT_FALSE(a->cacheFlags & AssetIndexRec::kFaultyDependenciesKnown);
    EXPECT_TRUE(a->HasAssetGotFaultyDependencies());
}

class RecordingSink : public KOBResultsSink
{
public:
    // Both vectors grow together, so an entry and its subject share one index. The text is copied
    // into a string that the sink owns.
    void AddEntry(int32_t severity, const CXString& text, const TagContainer&, const KUID& subject) override
    {
        entries.push_back({severity, std::string(text.View())});
        subjects.push_back(subject);
    }
    std::vector<std::pair<int32_t, std::string>> entries;
    std::vector<KUID> subjects;
};

TEST_F(RecordStatus, ABackgroundValidationStoresItsResultAndHandsOnTheFindings)
{
    Add(kA);
    validator.SetFaulty(kA, true);
    validator.SetWarned(kA);
    EngineLogCapture log;
    RecordingSink sink;
    const std::string line =
        "AsyncCacheAssetFaultyStatus::Exec> asset " + std::string(kA.ToString().Text()) + " is now flagged faulty";
    // With a null storage the job reports nothing to the sink either: the two entries expected
    // further down both come from the second loop.
    for (int round = 0; round < 2; ++round) {
        AsyncCacheAssetFaultyStatus job(kA, nullptr, &sink);
        job.Exec();
    }
    EXPECT_EQ(log.Count(line), 0u); // without a storage there is nothing to find
    AssetRecordLock a = index.LockRecord(kA, true);
    auto storage = a->OpenLocalStorage();
    // The job finds the record by KUID and stores its answer under the record's lock, so the test
    // lets go of it first. The opened storage is used beyond that point.
    a.Release();
    for (int round = 0; round < 2; ++round) {
        AsyncCacheAssetFaultyStatus job(kA, storage.Get(), &sink);
        job.Exec();
    }
    EXPECT_EQ(log.Count(line), 1u);
    // One finding per round: the job validates each time it runs, whereas the faulty line is
    // logged once because the second round changes nothing.
    ASSERT_EQ(sink.entries.size(), 2u);
    EXPECT_EQ(sink.entries[0].second, "warning about the asset");
    EXPECT_EQ(sink.subjects[0], kA);
    AssetRecordLock again = index.LockRecord(kA, true);
    EXPECT_TRUE(again->status1 & AssetIndexRec::kFaulty);
    EXPECT_TRUE(again->status1 & AssetIndexRec::kWarnings);
    EXPECT_TRUE(again->cacheFlags & AssetIndexRec::kValidated);
    // A shutdown drops the answer but still marks the record validated.
    again.Release();
    validator.SetFaulty(kA, false);
    validator.shuttingDown.store(true);
    AsyncCacheAssetFaultyStatus(kA, storage.Get(), nullptr).Exec();
    AssetRecordLock last = index.LockRecord(kA, true);
    // The validator would now say valid, yet the fault stored by the earlier rounds is still
    // there, so the new answer was not written.
    EXPECT_TRUE(last->status1 & AssetIndexRec::kFaulty);
}

TEST_F(RecordStatus, AnObsoleteSearchBesideABackgroundValidationKeepsBothSidesBits)
{
    // The search caches the obsolete bit under the index lock while the job
    // stores its answer under the record's lock: both write one flag byte.
    Add(kA);
    Add(kB);
    index.AddObsoletion(kA, kB);
    // The warning gives the job a status bit to store as well, so its result can be told from a
    // record that was not validated.
    validator.SetWarned(kA);
    AssetRecordLock a = index.LockRecord(kA, true);
    auto storage = a->OpenLocalStorage();
    a.Release();
    ASSERT_TRUE(storage);
    constexpr int kRounds = 200;
    std::thread search([&] {
        KOBFilterElementBool obsolete(KOBFilterElementBool::kObsolete);
        for (int round = 0; round < kRounds; ++round) {
            // Makes the cached obsolete answers outdated, so that each round has to work out and
            // write the bit again instead of reading it once.
            AssetIndex::BumpObsoletionGeneration();
            KUIDBlockList found;
            index.FindAssets(obsolete, found);
            EXPECT_TRUE(found.Contains(kA)) << round;
        }
    });
    // The same number of rounds runs here beside the search, to give the two writers many chances
    // to meet on the flag byte.
    for (int round = 0; round < kRounds; ++round)
        AsyncCacheAssetFaultyStatus(kA, storage.Get(), nullptr).Exec();
    // Both sides must be finished before the bits are compared.
    search.join();
    AssetRecordLock after = index.LockRecord(kA, true);
    EXPECT_TRUE(after->IsObsolete());
    // If one side wrote back an old copy of the byte, the other side's bit would be lost: either
    // the obsolete bit or the validated bit would be missing, or the validating bit would remain.
    EXPECT_TRUE(after->cacheFlags & AssetIndexRec::kObsolete);
    EXPECT_TRUE(after->cacheFlags & AssetIndexRec::kValidated);
    EXPECT_FALSE(after->cacheFlags & AssetIndexRec::kValidating);
    EXPECT_TRUE(after->status1 & AssetIndexRec::kWarnings);
}

} // namespace
