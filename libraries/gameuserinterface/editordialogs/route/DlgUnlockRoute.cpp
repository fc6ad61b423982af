/*
 * Decides how a locked route becomes editable: by unlocking it in place, or by cloning route and
 * session and moving the world onto the clones. CloneRouteAndSession finishes all asset work
 * through CloneOne before it switches any spec, and unlocks only when everything succeeded. Each
 * failure is gathered in one log, which is shown at the end. A process-wide flag, set when a
 * ticked dialog closes, makes later dialogs close in their constructor.
 */
#include "route/DlgUnlockRoute.h"

#include "containers/TagContainer.h"
#include "module/WorldEditor.h"
#include "results/ResultsLog.h"
#include "results/ResultsLogEntry.h"
#include "text/CXString.h"

#include <atomic>

namespace
{
// Shared by every dialog of the process and atomic, so it can be read and set without a lock.
std::atomic<bool> g_suppressed{false};
}

bool DlgUnlockRoute::IsSuppressed()
{
    return g_suppressed.load();
}

void DlgUnlockRoute::ResetSuppressed()
{
    g_suppressed.store(false);
}

DlgUnlockRoute::DlgUnlockRoute(WorldEditor& editor, UnlockRouteServices& services)
    : m_editor(editor), m_services(services)
{
    if (IsSuppressed())
    {
        m_services.PlaySound("cancel");
        // Set before CloseWindow, so later events and Close calls do nothing. The layout flag
        // stays false, which tells the owner that no controls were set up.
        m_closed = true;
        m_services.CloseWindow();
        return;
    }
    m_layout = true;
    m_textWrapped = true;
    // Decided here, not left to the layout: another author's route can only be cloned.
    const KUID route = m_services.GetRouteKUID();
    // With user id 7, a route of user 7 or one with a null KUID can be unlocked; a route of user 5
    // cannot.
    m_unlockEnabled = route.IsNull() || route.userId == m_services.GetUserId();
}

void DlgUnlockRoute::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || code != 1)
        return;
    if (id == "UNLK")
    {
        // Checked again here, so the event has no effect even if it arrives while unlocking is not
        // allowed.
        if (!m_unlockEnabled)
            return;
        m_editor.SetRouteLocked(false);
        Close();
    }
    else if (id == "CNCL")
        Close();
    else if (id == "CLON")
    {
        // After a failed clone the dialog stays open, so the user can try again or cancel.
        if (CloneRouteAndSession())
            Close();
    }
}

bool DlgUnlockRoute::CloneOne(const KUID& source, KUID& clone, ResultsLog& log, const KUID* mapKUID)
{
    clone = m_services.CloneAsset(source, log);
    if (clone.IsNull() || !clone.IsWellFormed())
    {
        log.AddMessage(ResultsLevelError, "DlgUnlockRoute::CloneRouteAndSession> the asset could not be cloned");
        return false;
    }
    HolvarAssetAccessor* files = m_services.OpenForEdit(clone, log);
    if (!files)
    {
        log.AddMessage(ResultsLevelError, "DlgUnlockRoute::CloneRouteAndSession> the clone could not be opened for editing");
        return false;
    }
    // Given only for a session. The whole config is loaded, one tag is changed and all of it is
    // saved, so the session's other tags are kept while it points at the cloned route.
    if (mapKUID)
    {
        TagContainer config;
        if (!config.LoadFromFile(files, CXString("config.txt")))
        {
            log.AddMessage(ResultsLevelError, "DlgUnlockRoute::CloneRouteAndSession> the session's config.txt could not be read");
            return false;
        }
        config.SetKUID(Zel::PString("map-kuid"), *mapKUID);
        if (!config.SaveToFile(files, CXString("config.txt")))
        {
            log.AddMessage(ResultsLevelError, "DlgUnlockRoute::CloneRouteAndSession> the session's config.txt could not be written");
            return false;
        }
    }
    // The commit comes last, after the changed config has been saved through the accessor.
    if (!m_services.CommitEdits(clone, log))
    {
        log.AddMessage(ResultsLevelError, "DlgUnlockRoute::CloneRouteAndSession> the clone could not be committed");
        return false;
    }
    return true;
}

bool DlgUnlockRoute::CloneRouteAndSession()
{
    ResultsLog log;
    const KUID route = m_services.GetRouteKUID();
    const KUID session = m_services.GetSessionKUID();
    KUID routeClone, sessionClone;
    // The route is cloned first because the session's clone needs the new route KUID for its
    // "map-kuid". A session without an asset is skipped and does not count as a failure.
    bool ok = !route.IsNull() && CloneOne(route, routeClone, log, nullptr);
    if (route.IsNull())
        log.AddMessage(ResultsLevelError, "DlgUnlockRoute::CloneRouteAndSession> the route has no asset to clone");
    if (ok && !session.IsNull())
        ok = CloneOne(session, sessionClone, log, &routeClone);
    if (ok)
    {
        const KUID oldRouteSpec = route;
        // Both old values are kept before the first change, for the way back if the session's spec
        // cannot be set.
        const KUID oldSessionRoute = m_services.GetSessionRouteKUID();
        ok = m_services.SetRouteSpec(routeClone);
        if (!ok)
            log.AddMessage(ResultsLevelError, "DlgUnlockRoute::CloneRouteAndSession> the cloned route has no spec");
        else
        {
            m_services.SetSessionRouteKUID(routeClone);
            if (!session.IsNull() && !m_services.SetSessionSpec(sessionClone))
            {
                log.AddMessage(ResultsLevelError, "DlgUnlockRoute::CloneRouteAndSession> the cloned session has no spec");
                // The session's route KUID and the route spec go back together, so the world does
                // not keep a cloned route beside the old session.
                m_services.SetSessionRouteKUID(oldSessionRoute);
                m_services.SetRouteSpec(oldRouteSpec);
                ok = false;
            }
        }
    }
    if (!ok)
    {
        m_services.PlaySound("cancel");
        m_services.ShowResults(log);
        return false;
    }
    // Reached only when the world already uses the clone, so the lock is lifted for the clone and
    // not for the original route.
    m_editor.SetRouteLocked(false);
    return true;
}

void DlgUnlockRoute::Close()
{
    if (m_closed)
        return;
    // The tick takes effect at closing, whether the user unlocked, cloned or cancelled; ticking
    // the box alone changes nothing for other dialogs.
    if (m_layout && m_dontTicked)
        g_suppressed.store(true);
    m_closed = true;
    m_services.CloseWindow();
}
