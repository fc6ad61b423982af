#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <string>

class DlgSaveRoute;
class DlgSaveSession;
class ResultsLog;
class W2WorldState;

// What a route save dialog answered (DlgSaveRoute's fields).
struct RouteSaveAnswer
{
    int32_t routeChoice = 0;   // 2 over the route, 3 as a new route (or over targetRoute)
    int32_t sessionChoice = 0; // 0 not saved, 1 over it, 2 as a new session
    std::string newRouteName, newSessionName;
    KUID targetRoute;
    static RouteSaveAnswer Of(const DlgSaveRoute& dialog);
};

// Carries out the save dialogs' answers on a real world and the asset
// database: the target asset opened for editing (a new asset of the user's
// own under the typed name, or an existing one the user owns), the world's
// route or session written into it by the world's saver, which commits only
// when every file was written whole and then takes the saved asset's spec.
// An asset of another author is never written over, and a refused or failed
// save leaves the target as it was.
//
// World thread only: every call runs inside a job of the world.
class WorldRouteSave
{
public:
    explicit WorldRouteSave(W2WorldState& world) : m_world(world) {}

    // The saved asset's KUID; the null KUID, with the reason in the log, on failure.
    KUID SaveRouteAsNew(const std::string& name, ResultsLog& log);
    KUID SaveRouteOver(const KUID& target, ResultsLog& log);
    // The session names the world's route (its KUID after a route save).
    KUID SaveSessionAsNew(const std::string& name, ResultsLog& log);
    KUID SaveSessionOver(const KUID& target, ResultsLog& log);

    // The route save's answer: the route (over itself, as new or over the
    // picked route), then the session when asked; false at the first failure,
    // the session not saved after a failed route save.
    bool Apply(const RouteSaveAnswer& answer, ResultsLog& log);
    // The session save's answer (2 over the session, 3 as a new session).
    bool ApplySession(int32_t sessionChoice, const std::string& newSessionName, ResultsLog& log);

private:
    enum class What
    {
        Route,
        Session
    };
    KUID Save(What what, const KUID& target, const std::string& name, ResultsLog& log);

    W2WorldState& m_world;
};
