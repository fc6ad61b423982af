/*
 * Drops cached status answers of assets whose dependencies changed. Both entry points look the
 * dependants up in the relation table and queue RefreshStatus for each on the global index.
 */
#include "database/KOBStatusRefresh.h"

#include "index/AssetIndex.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"

namespace {

void RefreshStatus(AssetRecordLock* holder)
{
    AssetIndexRec* record = holder ? holder->Record() : nullptr;
    if (!record)
        return;
    // A record with no computed answer has nothing stale to drop. A validated mark counts only
    // when no validation is running, as a running one has yet to give its answer.
    const bool computed =
        (record->status1 & AssetIndexRec::kMissingDependenciesKnown) ||
        (record->cacheFlags & AssetIndexRec::kFaultyDependenciesKnown) ||
        ((record->cacheFlags & AssetIndexRec::kValidated) && !(record->cacheFlags & AssetIndexRec::kValidating));
    if (computed)
        record->DropCachedStatus();
}

void QueueFor(const KUIDSet& dependants)
{
    AssetIndex& index = AssetIndex::Global();
    for (const KUID& dependant : dependants)
        index.QueueDeferredOperation(dependant, &RefreshStatus);
}

} // namespace

void QueueStatusRefreshForDependants(const KUIDSet& kuids)
{
    KUIDSet dependants;
    AssetRelationTable::Dependencies().GetDependantsOfSet(kuids, dependants);
    QueueFor(dependants);
}

void QueueStatusRefreshForRecord(const KUID& kuid)
{
    KUIDSet dependants;
    AssetRelationTable::Dependencies().GetDependants(kuid, dependants);
    QueueFor(dependants);
}
