/*
 * Dispatches menu ids to service callbacks and runs the close request as two flags: requested and
 * posted. RequestClose tries at once, and RenderFrame tries again while the windows have not
 * agreed. Once "Close" is posted nothing more goes out until CancelCloseRequest clears both flags.
 * Callbacks may be empty, so each is tested before it is called.
 */
#include "menubar/lyrMenuBar.h"

#include "menubar/HelpAddress.h"

void lyrMenuBar::RequestClose()
{
    m_closeRequested = true;
    TryPostClose();
}

void lyrMenuBar::TryPostClose()
{
    if (!m_closeRequested || m_closePosted)
        return;
    if (m_services.canCloseAll && !m_services.canCloseAll())
        return;
    // Set before the post, so that a handler calling back into the bar cannot send a second
    // "Close".
    m_closePosted = true;
    if (m_services.postToGameWindow)
        m_services.postToGameWindow("Close");
}

void lyrMenuBar::CancelCloseRequest()
{
    // Both flags must go: with m_closePosted left set, the next request would never be posted.
    m_closeRequested = false;
    m_closePosted = false;
}

void lyrMenuBar::PostCancelClose()
{
    CancelCloseRequest();
    if (m_services.postToGameWindow)
        m_services.postToGameWindow("Cancel-Close");
}

void lyrMenuBar::RenderFrame()
{
    TryPostClose();
}

std::string lyrMenuBar::HelpPageFor(Module module)
{
    const char* text = module == Module::Driver ? "Driver" : module == Module::Planner ? "Planner" : "Menu";
    return HelpAddress::HelpPage(text);
}

bool lyrMenuBar::OnMenuItem(const std::string& id)
{
    if (id.empty())
        return false;
    const Module module = m_services.activeModule ? m_services.activeModule() : Module::None;
    if (id == "QUIT")
        RequestClose();
    else if (id == "HELP")
    {
        if (m_services.usageHit)
            m_services.usageHit("menubar-help", "");
        if (m_services.shellOpen)
            m_services.shellOpen(HelpPageFor(module));
    }
    else if (id == "HPMD")
    {
        if (m_services.setHelpMode)
            m_services.setHelpMode(true);
    }
    else if (id == "HPSS")
    {
        // In other modules nothing is sent, yet the id still counts as handled.
        if (module == Module::Driver && m_services.postSessionMessage)
            m_services.postSessionMessage("Interface-Event", "Toggle-Session-Help");
    }
    else if (id == "LNCH")
    {
        // The worker only asks; leaving full screen is a window operation and
        // runs on the main thread, which the launcher message reaches.
        auto post = m_services.postToApplication;
        // The job holds its own copy of the callback and does not refer to the bar when it runs.
        if (m_services.queueJob && post)
            m_services.queueJob([post] { post("new-launch-window"); });
    }
    else if (id == "SETS")
    {
        if (m_services.openSettings)
            m_services.openSettings();
    }
    else if (id == "LOGN")
    {
        if (m_services.openLogin)
            m_services.openLogin();
    }
    else if (id == "ACHV")
    {
        // A missing callback counts as a failure and leads to the warning too.
        if (!m_services.showAchievements || !m_services.showAchievements())
            if (m_services.warn)
                m_services.warn("$grps_menu_achievements_err");
    }
    else
        return false;
    return true;
}
