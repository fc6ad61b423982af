#include "AppWorldScripts.h"

#include "AppWorldPermits.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "permits/GSOPermit.h"
#include "products/GSOProductFilter.h"
#include "products/GSOProductQueue.h"
#include "state/W2WorldMembers.h"
#include "state/W2WorldServices.h"
#include "objects/MapKindWorld.h"
#include "train/TrainWorld.h"
#include "tracksearch/GSOTrackSearch.h"
#include "world/GSOWorld.h"
#include "world/GSOWorld1.h"
#include "script/TrackScriptNatives.h"
#include "world/GSOTrackScriptHost.h"
#include "world/GSOWorldStateHost.h"
#include "world/VehicleWorld.h"

#include <mutex>

namespace {

// The trains' list of the world's vehicles' part (its map-object kinds' part).
TrainList* FindWorldTrains(W2WorldState& world)
{
    auto* vehicles = dynamic_cast<VehicleWorld*>(MapKindWorld::Find(&world));
    TrainWorld* trains = vehicles ? vehicles->GetTrainWorld() : nullptr;
    return trains ? trains->GetTrainList() : nullptr;
}

} // namespace

void InstallWorldScripts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static GSOWorldScriptMembers members(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(&members);
        static GSOWorldScriptServices scripts(&W2WorldScriptServices::Get());
        W2WorldScriptServices::Install(&scripts);
        // Worlds whose track cell the services wrapped here make get their permit hosts.
        static AppWorldPermitMembers permits(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(&permits);
        GSOWorldStateHost::InstallTrainListFinder(&FindWorldTrains);
        // Track and trackside natives hand out permits and walks as script objects.
        TrackScriptNatives::SetHost(&GSOTrackScriptHost::Instance());
    });
    GSOWorld::LoadScriptClasses();
    GSOWorld1::LoadScriptClasses();
    GSOTrackSearch::LoadScriptClasses();
    GSOPermit::LoadScriptClasses();
    GSOProductFilter::LoadScriptClasses();
    GSOProductQueue::LoadScriptClasses();
}
