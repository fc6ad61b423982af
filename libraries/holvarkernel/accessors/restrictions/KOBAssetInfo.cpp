/*
 * Supplies asset status to the restriction checks through one replaceable source. Callers reach it
 * through KOBAssetInfoSource::Get, which falls back to a static default that reads the global
 * index, the dependency table and the filter services. KOBAssetInfo itself calls back into that
 * source when it has to judge an asset by its relatives.
 */
#include "restrictions/KOBAssetInfo.h"

#include "filters/KOBFilterServices.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"

#include <atomic>

namespace {

KOBAssetInfoSource g_defaults;
std::atomic<KOBAssetInfoSource*> g_installed{nullptr};

} // namespace

bool KOBAssetInfo::IsUnofficial()
{
    if (IsBuiltIn() || IsOnTessary())
        return false;
    // The family has to be complete before the loop, because it is found from kuid and
    // GetAssetInfo overwrites this record, kuid included.
    KUIDSet family;
    GetObsoletionFamily(family);
    KOBAssetInfoSource& source = KOBAssetInfoSource::Get();
    for (const KUID& member : family) {
        if (source.GetAssetInfo(member, *this, 0) && (IsBuiltIn() || IsOnTessary()))
            return false;
    }
    return true;
}

void KOBAssetInfo::GetObsoletionFamily(KUIDSet& family) const
{
    KOBAssetInfoSource& source = KOBAssetInfoSource::Get();
    const KUID resolved = source.ResolveObsoletion(kuid);
    family.Insert(resolved);
    source.CollectReplacedBy(resolved, family);
    // A set holds a KUID once, so an asset that resolves to itself is not doubled.
    family.Insert(kuid);
}

KOBAssetInfoSource& KOBAssetInfoSource::Get()
{
    KOBAssetInfoSource* source = g_installed.load(std::memory_order_acquire);
    return source ? *source : g_defaults;
}

KOBAssetInfoSource* KOBAssetInfoSource::Install(KOBAssetInfoSource* source)
{
    // Returns null if the defaults were in use; passing that result back to Install restores them.
    return g_installed.exchange(source, std::memory_order_acq_rel);
}

bool KOBAssetInfoSource::GetAssetInfo(const KUID& kuid, KOBAssetInfo& info, int32_t options)
{
    (void)options;
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
    if (!record)
        return false;
    // Clears what an earlier call left, since the bits below are only ever added. Without a
    // record, info stays as the caller passed it.
    info = KOBAssetInfo();
    info.kuid = kuid;
    const AssetIndexRec& r = *record.Record();
    if (r.HasStorage())
        info.status[0] |= KOBAssetInfo::kLocal;
    if (r.IsLocallyModified())
        info.status[0] |= KOBAssetInfo::kLocallyModified;
    if (r.status1 & AssetIndexRec::kBuiltIn)
        info.status[0] |= KOBAssetInfo::kBuiltIn;
    if (r.status1 & AssetIndexRec::kInBaseContentSet)
        info.status[0] |= KOBAssetInfo::kInBaseContentSet;
    if (r.status0 & AssetIndexRec::kPristine)
        info.status[0] |= KOBAssetInfo::kPristine;
    if (r.status0 & AssetIndexRec::kListedNow)
        info.status[1] |= KOBAssetInfo::kOnTessary;
    if (!r.editFolder.IsEmpty())
        info.status[1] |= KOBAssetInfo::kOpenForEdit;
    return true;
}

void KOBAssetInfoSource::GetDependenciesOfSet(const KUIDSet& kuids, KUIDSet& out)
{
    AssetRelationTable& table = AssetRelationTable::Dependencies();
    for (const KUID& kuid : kuids)
        table.GetForward(kuid, out);
}

KUID KOBAssetInfoSource::ResolveObsoletion(const KUID& kuid)
{
    return KOBFilterServices::Get().ResolveObsoletion(kuid);
}

void KOBAssetInfoSource::CollectReplacedBy(const KUID& kuid, KUIDSet& out)
{
    (void)kuid;
    (void)out;
}
