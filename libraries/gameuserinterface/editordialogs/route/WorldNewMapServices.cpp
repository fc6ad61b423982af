/*
 * Forwards the route-properties dialog's requests to the world's load-save part, the asset index
 * and the undo history, keeping no copies, so each call sees the world as it is then.
 */
#include "route/WorldNewMapServices.h"

#include "filters/KOBMatchListFilter.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"
#include "undo/UndoHistory.h"

RouteInfo* WorldNewMapServices::GetRouteInfo(bool create)
{
    return m_world.GetLoadSave()->GetRouteInfo(create);
}

SessionData* WorldNewMapServices::GetSessionData(bool create)
{
    return m_world.GetLoadSave()->GetSessionData(create);
}

void WorldNewMapServices::SetRegion(const KUID& region)
{
    m_world.GetLoadSave()->SetRegion(region);
}

std::vector<NewMapServices::Region> WorldNewMapServices::ListRegions()
{
    std::vector<Region> regions;
    // The snapshot is taken before LockIndex, and the lock then covers reading the records'
    // fields. Name and KUID are copied into each Region, so the list does not refer to the records
    // after unlocking.
    const std::vector<AssetIndexRec*> records = m_index.SnapshotRecords();
    m_index.LockIndex();
    for (const AssetIndexRec* record : records)
        if (KOBMatchListFilter(record->kindCodes.View(), "REGN"))
            regions.push_back(Region{std::string(record->name.View()), record->kuid});
    m_index.UnlockIndex();
    return regions;
}

std::string WorldNewMapServices::GetAssetDescription(const KUID& kuid)
{
    return std::string(W2AssetServices::Get().GetAssetDescription(kuid).View());
}

void WorldNewMapServices::MarkRouteModified()
{
    // Without an undo history there is nowhere to keep the flag, and the call does nothing.
    if (UndoHistory* history = m_world.GetUndoHistory())
        history->SetRouteModified(true);
}
