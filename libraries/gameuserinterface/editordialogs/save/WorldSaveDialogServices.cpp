/*
 * Answers the save dialogs' questions from the live world and the asset index. World questions go
 * through the world's load/save object or its undo history, while asset lists and status bytes are
 * copied out of index records under the index lock. The results hold copies, so a dialog can keep
 * them after the lock is released.
 */
#include "save/WorldSaveDialogServices.h"

#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "filters/KOBMatchListFilter.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDGenerator.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"
#include "undo/UndoHistory.h"

bool WorldSaveDialogServices::HasRouteAsset() const
{
    return bool(m_world.GetLoadSave()->GetRouteSpec());
}

bool WorldSaveDialogServices::HasSessionAsset() const
{
    return bool(m_world.GetLoadSave()->GetSessionSpec());
}

KUID WorldSaveDialogServices::GetSessionKUID() const
{
    const SpecReference& spec = m_world.GetLoadSave()->GetSessionSpec();
    return spec ? spec.Get()->GetKUID() : KUID::Null();
}

int32_t WorldSaveDialogServices::GetUserId() const
{
    return KUIDGenerator::GetUserId();
}

// Leaves status untouched when the asset is not in the index, so the caller must check the result
// before reading it.
bool WorldSaveDialogServices::GetAssetStatus(const KUID& kuid, uint8_t status[2]) const
{
    m_index.LockIndex();
    const AssetIndexRec* record = m_index.FindRecordIfIndexLockHeld(kuid);
    if (record)
    {
        status[0] = record->status0.Load();
        status[1] = record->status1.Load();
    }
    // Past this point the record pointer is only compared with null, not read through.
    m_index.UnlockIndex();
    return record != nullptr;
}

// Names are copied into strings of their own, so the returned list does not point into the index.
std::vector<SaveDialogServices::Asset> WorldSaveDialogServices::ListByCategory(const char* filter) const
{
    std::vector<Asset> found;
    const std::vector<AssetIndexRec*> records = m_index.SnapshotRecords();
    m_index.LockIndex();
    for (const AssetIndexRec* record : records)
    {
        if (!KOBMatchListFilter(record->kindCodes.View(), filter))
            continue;
        Asset asset;
        asset.name = std::string(record->name.View());
        asset.kuid = record->kuid;
        asset.status[0] = record->status0.Load();
        asset.status[1] = record->status1.Load();
        found.push_back(std::move(asset));
    }
    m_index.UnlockIndex();
    return found;
}

std::vector<SaveDialogServices::Asset> WorldSaveDialogServices::ListRoutes()
{
    return ListByCategory("RT");
}

std::vector<SaveDialogServices::Asset> WorldSaveDialogServices::ListSessions(const KUID& route)
{
    std::vector<Asset> sessions;
    // A session without a "map-kuid" tag reads as the null KUID and would match a null route, so
    // that case is answered with an empty list first.
    if (route.IsNull())
        return sessions;
    // The configurations are read after the index lock is let go.
    for (Asset& asset : ListByCategory("SS"))
        if (KOBGetAssetConfig(asset.kuid).GetAsKUID(Zel::PString("map-kuid"), KUID::Null()) == route)
            sessions.push_back(std::move(asset));
    return sessions;
}

RouteInfo* WorldSaveDialogServices::GetRouteInfo()
{
    return m_world.GetLoadSave()->GetRouteInfo(false);
}

SessionData* WorldSaveDialogServices::GetSessionData()
{
    return m_world.GetLoadSave()->GetSessionData(false);
}

bool WorldSaveDialogServices::IsRouteModified() const
{
    const UndoHistory* history = m_world.GetUndoHistory();
    // A world without an undo history counts as unmodified.
    return history && history->IsRouteModified();
}
