// The status questions of an asset record: faulty, missing and faulty
// dependencies, validation now. Answers are cached in the record's bits and
// stored with the database, so a restart does not validate again.

#include "database/KOBAssetValidator.h"
#include "database/KOBCollectedResults.h"
#include "fileops/KOBResultsSink.h"
#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "log/ZelLogChannel.h"
#include "system/VoskLog.h"

#include <vector>

namespace {

void MarkStatusChanged()
{
    AssetIndex::Global().MarkDirty(AssetIndex::kDirtyRecords);
}

// A record that fails this test gets false from all three status questions, and its cached bits
// are left untouched.
bool IsOn(const AssetIndexRec& record)
{
    return record.HasFiles() && (record.status0 & AssetIndexRec::kLocallyEnabled);
}

// Direct dependencies only; the callers reach deeper ones by asking each dependency's own record.
KUIDSet Dependencies(const KUID& kuid)
{
    KUIDSet dependencies;
    AssetRelationTable::Dependencies().GetForward(kuid, dependencies);
    return dependencies;
}

} // namespace

// The first question may run a whole validation on the calling thread; later ones read the cached
// bit.
bool AssetIndexRec::IsFaulty()
{
    if (!IsOn(*this))
        return false;
    if (!(cacheFlags & kValidated))
        ValidateAssetNow();
    return (status1 & kFaulty) != 0;
}

void AssetIndexRec::ValidateAssetNow()
{
    if (cacheFlags & (kValidated | kValidating))
        return;
    // Kept for two uses: putting the old bits back when shutdown interrupts, and finding out at
    // the end whether the answer changed.
    const uint8_t before = status1;
    status1 &= uint8_t(~(kFaulty | kWarnings));
    // Both flags are set before any work, so a nested request for the same record returns at the
    // test above instead of validating again.
    cacheFlags |= uint8_t(kValidated | kValidating);

    // An asset that cannot be complete, or has no files to read, counts as
    // neither faulty nor warned.
    CXAutoReference<HolvarAssetAccessor> storage;
    // The local copy is preferred; the original is opened only when there is no local one.
    if (!HasMissingDependencies()) {
        storage = OpenLocalStorage();
        if (!storage)
            storage = OpenOriginalStorage();
    }
    if (storage) {
        KOBAssetValidator& validator = KOBAssetValidator::Get();
        KOBCollectedResults results;
        const bool valid =
            validator.IsBuiltInStorage(storage.Get()) || validator.ValidateAsset(kuid, storage.Get(), results);
        // A verdict reached during shutdown is not kept. The old bits return and kValidated is
        // dropped, so the next question validates again.
        if (validator.IsShuttingDown()) {
            status1.Update(kFaulty | kWarnings, uint8_t(before & (kFaulty | kWarnings)));
            cacheFlags &= uint8_t(~(kValidated | kValidating));
            return;
        }
        if (!valid) {
            status1 |= kFaulty;
            if (!(before & kFaulty))
                Zel::LogWarning("AssetIndexRec::ValidateAssetNow> asset %s is now flagged faulty",
                                kuid.ToString().Text());
        }
        // Any collected entry counts, so an invalid asset with entries carries both kFaulty and
        // kWarnings.
        if (!results.Entries().empty())
            status1 |= kWarnings;
        results.CopyToLog(kuid);
    }
    // The exclusive or leaves just the bits that differ: going from faulty to warned changes both,
    // while faulty before and after queues no refresh.
    if ((status1 ^ before) & (kFaulty | kWarnings))
        AssetIndex::Global().QueueStatusRefreshForRecord(kuid);
    MarkStatusChanged();
    cacheFlags &= uint8_t(~kValidating);
}

// Works depth first and caches the answer in each record it passes. If A needs B, B needs C and C
// is not in the index, B is flagged first and then A, given that A and B both have files and are
// enabled.
bool AssetIndexRec::HasMissingDependencies()
{
    if (!IsOn(*this))
        return false;
    if (status1 & kMissingDependenciesKnown)
        return (status1 & kMissingDependencies) != 0;
    // Marked computed first, so a dependency cycle ends here with false.
    status1.Update(kMissingDependencies, kMissingDependenciesKnown);
    if (HasStorage()) {
        AssetIndex& index = AssetIndex::Global();
        for (const KUID& dependency : Dependencies(kuid)) {
            AssetRecordLock holder = index.LockRecord(dependency, false);
            // The null test has to come first, as the others use the record. A dependency that has
            // storage but is not enabled answers false to the last test, so it does not count as
            // missing.
            if (!holder || !holder->HasStorage() || holder->HasMissingDependencies()) {
                status1 |= kMissingDependencies;
                break;
            }
        }
    }
    MarkStatusChanged();
    return (status1 & kMissingDependencies) != 0;
}

// The answer sits in status1, but the flag saying it is known sits in cacheFlags, unlike the
// missing dependencies, which keep both in status1.
bool AssetIndexRec::HasAssetGotFaultyDependencies()
{
    if (!IsOn(*this))
        return false;
    if (cacheFlags & kFaultyDependenciesKnown)
        return (status1 & kFaultyDependencies) != 0;
    status1 &= uint8_t(~kFaultyDependencies);
    // Set before the loop, so a cycle that comes back to this record reads the cleared bit and
    // stops.
    cacheFlags |= kFaultyDependenciesKnown;
    AssetIndex& index = AssetIndex::Global();
    for (const KUID& dependency : Dependencies(kuid)) {
        // One dependency lock at a time, released before the next.
        AssetRecordLock holder = index.LockRecord(dependency, false);
        if (!holder) {
            Zel::LogWarning("AssetIndexRec::HasAssetGotFaultyDependencies> asset %s has faulty dependencies due to "
                            "unknown asset %s",
                            kuid.ToString().Text(), dependency.ToString().Text());
            status1 |= kFaultyDependencies;
            break;
        }
        // IsFaulty may validate the dependency on the spot. The second question carries the flag
        // upwards: a faulty C under B marks B, and through it A.
        if (holder->IsFaulty() || holder->HasAssetGotFaultyDependencies()) {
            Zel::LogWarning("AssetIndexRec::HasAssetGotFaultyDependencies> asset %s has faulty dependencies due to %s",
                            kuid.ToString().Text(), dependency.ToString().Text());
            status1 |= kFaultyDependencies;
            break;
        }
    }
    MarkStatusChanged();
    return (status1 & kFaultyDependencies) != 0;
}
