/*
 * Answers whether an index record is obsolete, has warnings or is in the archive, asking the
 * filter services for what the record cannot tell and keeping the obsolete and archive answers as
 * flag bits written under the index lock.
 */
#include "filters/KOBFilterServices.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"

bool AssetIndexRec::IsObsolete()
{
    // Taken before the look-up: if the generation moves on meanwhile, the stamp stored below is
    // already old and the next call resolves again.
    const uint32_t generation = AssetIndex::ObsoletionGeneration();
    // The full pass runs on a pinned record outside the index lock; the
    // index lock keeps two searches from caching the bit at once.
    AssetIndex& index = AssetIndex::Global();
    index.LockIndex();
    if (obsoleteGeneration != generation) {
        const KUID latest = kuid.IsNull() ? kuid : KOBFilterServices::Get().ResolveObsoletion(kuid);
        if (!latest.IsNull() && latest != kuid)
            cacheFlags |= kObsolete;
        else
            cacheFlags &= uint8_t(~kObsolete);
        obsoleteGeneration = generation;
    }
    const bool obsolete = (cacheFlags & kObsolete) != 0;
    index.UnlockIndex();
    return obsolete;
}

bool AssetIndexRec::HasWarnings()
{
    if (!HasFiles() || !(status0 & kLocallyEnabled))
        return false;
    KOBFilterServices& services = KOBFilterServices::Get();
    const bool own = kuid.userId == -2 || kuid.userId == services.GetCurrentUserId();
    // Another user's asset counts only when it is modified locally.
    if (!own && !IsLocallyModified())
        return false;
    if (!(cacheFlags & kValidated))
        services.ValidateAssetNow(*this);
    return (status1 & kWarnings) != 0;
}

void AssetIndexRec::ComputeInArchive()
{
    const bool archived = KOBFilterServices::Get().IsInArchive(kuid);
    AssetIndex& index = AssetIndex::Global();
    index.LockIndex();
    // The known bit is set with either answer, so a no differs from not yet asked.
    status0.Update(kInArchive, uint8_t(kInArchiveKnown | (archived ? kInArchive : 0)));
    index.UnlockIndex();
}
