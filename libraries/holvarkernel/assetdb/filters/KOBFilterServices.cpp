/*
 * Holds the process-wide access point through which filters reach validation, dependency, archive
 * and user look-ups, along with default answers for them. Get hands out the installed object, or
 * the built-in default while none is installed. The defaults answer from cached record bits, the
 * global index, the group table and the KUID generator, or give a fixed empty answer.
 */
#include "filters/KOBFilterServices.h"

#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDGenerator.h"

#include <atomic>

namespace {

KOBFilterServices g_defaults;
// Null stands for "use g_defaults". The pointer is not owned: nothing here deletes an installed
// object.
std::atomic<KOBFilterServices*> g_installed{nullptr};

} // namespace

KOBFilterServices& KOBFilterServices::Get()
{
    KOBFilterServices* services = g_installed.load(std::memory_order_acquire);
    return services ? *services : g_defaults;
}

// Swaps in one atomic step, so a search worker sees either the old services or the new. A worker
// may still hold a reference from Get afterwards, so the previous object must outlive such use.
// Null comes back if the defaults were in use.
KOBFilterServices* KOBFilterServices::Install(KOBFilterServices* services)
{
    return g_installed.exchange(services, std::memory_order_acq_rel);
}

void KOBFilterServices::ValidateAssetNow(AssetIndexRec& record)
{
    (void)record;
}

bool KOBFilterServices::HasMissingDependencies(AssetIndexRec& record)
{
    // Both bits are needed: until the state is known the answer is false, which means "not known
    // to be missing" and not "all present".
    return (record.status1 & AssetIndexRec::kMissingDependenciesKnown) &&
           (record.status1 & AssetIndexRec::kMissingDependencies);
}

bool KOBFilterServices::HasFaultyDependencies(AssetIndexRec& record)
{
    // Here the known bit sits in cacheFlags, unlike the one for missing dependencies, which is in
    // status1.
    return (record.cacheFlags & AssetIndexRec::kFaultyDependenciesKnown) &&
           (record.status1 & AssetIndexRec::kFaultyDependencies);
}

bool KOBFilterServices::IsUpToDate(const KUID& kuid)
{
    AssetIndex& index = AssetIndex::Global();
    // Compares the newest replacement among all known assets with the newest among the installed
    // ones. If version 3 is known but 2 is the newest installed, they differ and the answer is
    // false. A null result also counts as up to date.
    const KUID newest = index.ResolveObsoletion(kuid);
    return newest.IsNull() || newest == index.ResolveLocalObsoletion(kuid);
}

KUID KOBFilterServices::ResolveObsoletion(const KUID& kuid)
{
    return AssetIndex::Global().ResolveObsoletion(kuid);
}

KUID KOBFilterServices::GetReplacingAsset(const KUID& kuid)
{
    AssetIndex& index = AssetIndex::Global();
    // The check for a record comes first so that null means "no record", while an asset that
    // nothing replaces gives its own KUID.
    return index.IsKnown(kuid) ? index.ResolveLocalObsoletion(kuid) : KUID::Null();
}

bool KOBFilterServices::IsInArchive(const KUID& kuid)
{
    (void)kuid;
    return false;
}

void KOBFilterServices::GetAssetGroupMembers(const KUID& group, KUIDSet& members)
{
    // The group table's reverse list: the assets that name the group.
    AssetRelationTable::Groups().GetReverse(group, members);
}

int32_t KOBFilterServices::GetCurrentUserId()
{
    return KUIDGenerator::GetUserId();
}

int32_t KOBFilterServices::GetAuthorIdByName(const char* name)
{
    (void)name;
    return 0;
}

std::vector<Zel::PString> KOBFilterServices::GetRegionNames()
{
    return {};
}

Zel::PString KOBFilterServices::GetRegionCode(const char* name)
{
    (void)name;
    return Zel::PString();
}
