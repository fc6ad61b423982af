/*
 * Serves the route chooser from two places: the asset index gives the list of installed routes,
 * and the edited world's load and save part gives the loaded route's name.
 */
#include "merge/WorldRouteChooserServices.h"

#include "filters/KOBMatchListFilter.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kinds/SpecKinds.h"
#include "persistence/RouteInfo.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"

std::vector<RouteChooserServices::Route> WorldRouteChooserServices::FindRoutes()
{
    std::vector<Route> routes;
    const std::vector<AssetIndexRec*> records = m_index.SnapshotRecords();
    m_index.LockIndex();
    // Names are copied into strings while the index is locked, so the list holds no view of a
    // record after UnlockIndex.
    for (const AssetIndexRec* record : records)
        if (KOBMatchListFilter(record->kindCodes.View(), "RT"))
            routes.push_back(Route{std::string(record->name.View()), record->kuid});
    m_index.UnlockIndex();
    return routes;
}

std::string WorldRouteChooserServices::GetLoadedRouteName()
{
    const RouteInfo* info = m_world.GetLoadSave()->GetRouteInfo(true);
    return info && info->name.Text() ? info->name.Text() : "";
}

bool WorldRouteChooserServices::HasRouteSpec(const KUID& kuid)
{
    return bool(W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<MapSpec>));
}
