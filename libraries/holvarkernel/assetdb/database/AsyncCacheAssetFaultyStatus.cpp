/*
 * Validates one asset as a queued job and stores the verdict in its index record. Exec does the
 * validation before it takes the record lock, so the lock covers just the comparison and update of
 * the bits. The collected messages go to the sink last, after the lock is released.
 */
#include "database/AsyncCacheAssetFaultyStatus.h"

#include "database/KOBAssetValidator.h"
#include "database/KOBCollectedResults.h"
#include "files/HolvarAssetAccessor.h"
#include "index/AssetIndex.h"
#include "log/ZelLogChannel.h"
#include "workers/CXWorkerHost.h"

#include <memory>

// The sink is written to at the end of Exec, so it must still be valid then.
AsyncCacheAssetFaultyStatus::AsyncCacheAssetFaultyStatus(const KUID& kuid, HolvarAssetAccessor* storage,
                                                         KOBResultsSink* results)
    : m_kuid(kuid), m_storage(CXAutoReference<HolvarAssetAccessor>::Share(storage)), m_results(results)
{
}

AsyncCacheAssetFaultyStatus::~AsyncCacheAssetFaultyStatus() = default;

void AsyncCacheAssetFaultyStatus::Exec()
{
    KOBAssetValidator& validator = KOBAssetValidator::Get();
    KOBCollectedResults results;
    // Without a storage the asset counts as valid with no messages, which clears any stored fault
    // or warning.
    const bool valid = !m_storage || validator.IsBuiltInStorage(m_storage.Get()) ||
                       validator.ValidateAsset(m_kuid, m_storage.Get(), results);
    const bool shuttingDown = validator.IsShuttingDown();
    {
        AssetRecordLock holder = AssetIndex::Global().LockRecord(m_kuid, true);
        if (AssetIndexRec* record = holder.Record()) {
            const bool faulty = !valid;
            const bool warned = !results.IsEmpty();
            const bool storedFaulty = (record->status1 & AssetIndexRec::kFaulty) != 0;
            const bool storedWarned = (record->status1 & AssetIndexRec::kWarnings) != 0;
            // Both bits are rewritten together. A record stored as faulty and warned that now
            // passes with one message keeps only kWarnings; equal states cause no refresh and no
            // dirty mark.
            if (!shuttingDown && (storedFaulty != faulty || storedWarned != warned)) {
                record->status1.Update(AssetIndexRec::kFaulty | AssetIndexRec::kWarnings,
                                       uint8_t((faulty ? AssetIndexRec::kFaulty : 0) |
                                               (warned ? AssetIndexRec::kWarnings : 0)));
                if (faulty)
                    Zel::LogWarning("AsyncCacheAssetFaultyStatus::Exec> asset %s is now flagged faulty",
                                    m_kuid.ToString().Text());
                AssetIndex::Global().QueueStatusRefreshForRecord(m_kuid);
                AssetIndex::Global().MarkDirty(AssetIndex::kDirtyRecords);
            }
            // Done even when the bits did not change, so the record does not stay marked as being
            // validated.
            record->cacheFlags.Update(AssetIndexRec::kValidating, AssetIndexRec::kValidated);
        }
    }
    if (m_results)
        results.CopyTo(*m_results);
}

void AsyncCacheAssetFaultyStatus::Queue(AsyncCacheAssetFaultyStatus* job)
{
    // Takes ownership, so the job must come from new and the caller must not delete it. The
    // callable shares it, and the job goes with the last copy.
    std::shared_ptr<AsyncCacheAssetFaultyStatus> owned(job);
    CXWorkerHost::Get().QueueJob(nullptr, [owned] { owned->Exec(); });
}
