/*
 * Saves the world's route or session into an asset, either one made on the spot or one the user
 * already owns. The four public save calls differ only in what they hand to Save, where a null
 * target KUID means a new asset. Apply and ApplySession turn a dialog's numeric choices into those
 * calls. In Apply the route goes first, because a session is written with the KUID the world holds
 * for its route at that moment. Failure comes back as the null KUID, which both turn into false.
 */
#include "save/WorldRouteSave.h"

#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "kuid/KUIDGenerator.h"
#include "persistence/RouteInfo.h"
#include "persistence/SessionData.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "results/ResultsLog.h"
#include "save/SaveDialogs.h"
#include "state/W2WorldState.h"

// With a null target the name is required; with a real one an empty name keeps the name the world
// already has.
KUID WorldRouteSave::Save(What what, const KUID& target, const std::string& name, ResultsLog& log)
{
    W2WorldStateLoadSave& files = *m_world.GetLoadSave();
    KOBAssetHandle handle;
    if (target.IsNull())
    {
        if (name.empty())
        {
            log.AddMessage(ResultsLevelError, "WorldRouteSave::Save> a new asset needs a name");
            return KUID::Null();
        }
        handle = KOBCreateAsset(KUID::Null(), name.c_str(), kKOBCreateWriteConfig);
        if (!handle.IsValid())
        {
            log.AddMessage(ResultsLevelError, "WorldRouteSave::Save> the new asset could not be made");
            return KUID::Null();
        }
    }
    else
    {
        // Ownership is checked before the open, so a refused target is never put into edit.
        if (!SaveTargets::IsUserOwned(target, KUIDGenerator::GetUserId()))
        {
            log.AddMessage(ResultsLevelError, "WorldRouteSave::Save> another author's asset is not written over");
            return KUID::Null();
        }
        if (!KOBAssetHandle::Open(handle, target, kKOBOpenForEdit, &log) || !handle.IsOpenForEdit())
        {
            log.AddMessage(ResultsLevelError, "WorldRouteSave::Save> the asset could not be opened for editing");
            return KUID::Null();
        }
    }
    // Taken while the handle is known to be open; after the save it may no longer be valid, as the
    // failure branch allows for.
    const KUID saved = handle.GetKUID();
    bool ok = false;
    if (what == What::Route)
    {
        RouteInfo& info = *files.GetRouteInfo(true);
        // The typed name goes into the world's own record before the saver runs, and this copy
        // undoes that on failure. Saving route "A" as "B" leaves the world's route named "B" on
        // success and "A" again on failure.
        const CXString kept = info.name;
        if (!name.empty())
            info.name = CXString(name.c_str());
        ok = files.SaveRoute(handle, false);
        if (!ok)
            info.name = kept;
    }
    else
    {
        SessionData& data = *files.GetSessionData(true);
        const CXString kept = data.name;
        if (!name.empty())
            data.name = CXString(name.c_str());
        KUID route = files.GetRouteKUID();
        ok = files.SaveSession(handle, false, route);
        if (!ok)
            data.name = kept;
    }
    // The allow-delete flag is added only for a null target, that is for an asset created above;
    // an existing asset is reverted without it.
    if (!ok)
    {
        // The world's saver reverts a failed commit; an edit it never reached goes here.
        if (handle.IsValid() && handle.IsOpenForEdit())
            handle.Revert(nullptr, kKOBRevertDiscardEdits | kKOBRevertQuiet |
                                       (target.IsNull() ? kKOBRevertAllowDelete : 0u));
        log.AddMessage(ResultsLevelError, "WorldRouteSave::Save> the world could not be saved into the asset");
        return KUID::Null();
    }
    return saved;
}

KUID WorldRouteSave::SaveRouteAsNew(const std::string& name, ResultsLog& log)
{
    return Save(What::Route, KUID::Null(), name, log);
}

KUID WorldRouteSave::SaveRouteOver(const KUID& target, ResultsLog& log)
{
    return Save(What::Route, target, std::string(), log);
}

KUID WorldRouteSave::SaveSessionAsNew(const std::string& name, ResultsLog& log)
{
    return Save(What::Session, KUID::Null(), name, log);
}

KUID WorldRouteSave::SaveSessionOver(const KUID& target, ResultsLog& log)
{
    return Save(What::Session, target, std::string(), log);
}

RouteSaveAnswer RouteSaveAnswer::Of(const DlgSaveRoute& dialog)
{
    RouteSaveAnswer answer;
    answer.routeChoice = dialog.routeChoice;
    answer.sessionChoice = dialog.sessionChoice;
    answer.newRouteName = dialog.newRouteName;
    answer.newSessionName = dialog.newSessionName;
    answer.targetRoute = dialog.targetRoute;
    return answer;
}

bool WorldRouteSave::Apply(const RouteSaveAnswer& answer, ResultsLog& log)
{
    KUID route;
    // Choice 2 passes the world's own route KUID. If that is null, Save takes the new-asset path
    // with an empty name and refuses.
    if (answer.routeChoice == 2)
        route = SaveRouteOver(m_world.GetLoadSave()->GetRouteKUID(), log);
    else if (answer.routeChoice == 3)
        route = answer.targetRoute.IsNull() ? SaveRouteAsNew(answer.newRouteName, log)
                                            : SaveRouteOver(answer.targetRoute, log);
    else
    {
        log.AddMessage(ResultsLevelError, "WorldRouteSave::Apply> the answer names no route save");
        return false;
    }
    if (route.IsNull())
        return false;
    const SpecReference& session = m_world.GetLoadSave()->GetSessionSpec();
    // A failure from here on leaves the route saved; nothing rolls it back. An empty spec fails
    // before Get() is called on it.
    if (answer.sessionChoice == 1)
        return session && !SaveSessionOver(session.Get()->GetKUID(), log).IsNull();
    if (answer.sessionChoice == 2)
        return !SaveSessionAsNew(answer.newSessionName, log).IsNull();
    return true;
}

// The numbers differ from Apply's sessionChoice: over the session is 2 here and 1 there, a new
// session 3 here and 2 there.
bool WorldRouteSave::ApplySession(int32_t sessionChoice, const std::string& newSessionName, ResultsLog& log)
{
    const SpecReference& session = m_world.GetLoadSave()->GetSessionSpec();
    if (sessionChoice == 2)
        return session && !SaveSessionOver(session.Get()->GetKUID(), log).IsNull();
    if (sessionChoice == 3)
        return !SaveSessionAsNew(newSessionName, log).IsNull();
    log.AddMessage(ResultsLevelError, "WorldRouteSave::Apply> the answer names no session save");
    return false;
}
