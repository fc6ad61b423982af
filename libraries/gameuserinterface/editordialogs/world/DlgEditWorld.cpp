/*
 * Turns the control events of the world settings dialog into calls on EditWorldServices. Controls
 * first store their value through the setters, then OnChildEvent acts on it by event code and
 * control id: 1 and 2 switch panels, 108 and 109 commit values, 110 handles buttons and toggles.
 * RefreshColourControls works out what the route lock and the picked keyframe allow. Once Close
 * has run, further events are ignored.
 */
#include "world/DlgEditWorld.h"

#include <cstdlib>

namespace dlgeditworld
{
// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, as an empty string matches everywhere.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace dlgeditworld

DlgEditWorld::DlgEditWorld(EditWorldServices& services)
    : m_services(services), m_environment(services.GetEnvironmentAsset()), m_water(services.GetWaterAsset())
{
    ShowPanel(kTime);
    m_trafficLabel = services.Localise(services.GetTraffic() ? "$grps_world_traffic_enabled"
                                                             : "$grps_world_traffic_disabled");
}

void DlgEditWorld::ShowPanel(int32_t panel)
{
    static const char* const kNames[] = {"$editworld_time", "$editworld_location", "$editworld_environment"};
    // The panel number is also the index into kNames, so one out of range leaves panel and title
    // as they are.
    if (panel < kTime || panel > kEnvironment)
        return;
    m_panel = panel;
    m_title = m_services.Localise("$ewrl_title_lbl");
    dlgeditworld::ReplaceAll(m_title, "$(PANEL)", m_services.Localise(kNames[panel]));
    RefreshColourControls();
}

void DlgEditWorld::RefreshColourControls()
{
    ++m_colourRefreshes;
    const bool locked = m_services.IsRouteLocked();
    // Editing colours needs both an unlocked route and a picked keyframe, while resetting needs
    // only the unlocked route: with no keyframe picked, reset stays enabled and the fog label
    // drops to 0.4.
    const bool off = locked || m_keyframe == -1;
    m_resetEnabled = !locked;
    m_coloursEnabled = !off;
    m_fogOpacity = off ? 0.4f : 1.0f;
    // The colour tools work on a picked keyframe: with their toggles disabled
    // none stays chosen (a delete lets go once its keyframe has gone).
    if (off)
        if (const int32_t tool = m_services.GetColourTool(); tool >= kAddKeyframe && tool <= kDeleteKeyframe)
            m_services.SelectTool(kToolTab, kNoColourTool);
}

void DlgEditWorld::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    if (code == 1 || code == 2)
    {
        const int32_t panel = id == "TABT" ? kTime : id == "TABL" ? kLocation : id == "TABE" ? kEnvironment : -1;
        if (panel >= 0)
        {
            // Leaving happens before the switch, and only if this dialog's tool tab is the active
            // one; going to the location panel keeps the tool.
            if (panel != kLocation && m_services.GetActiveToolTab() == kToolTab)
                m_services.LeaveToolTab();
            ShowPanel(panel);
        }
        return;
    }
    if (code == 108 || (code == 109 && id == "DATE"))
    {
        if (id == "DATE")
        {
            m_services.SetDateAtLocalMidnight(m_year, m_month, m_day);
            m_services.MarkSessionModified();
        }
        else if (id == "ENVI")
        {
            if (!m_environment.IsNull())
                m_services.SetEnvironmentAsset(m_environment);
        }
        else if (id == "SLHT")
        {
            // An empty box is 0; the number box keeps -3000..3000.
            float metres = m_snowText.empty() ? 0.0f : std::strtof(m_snowText.c_str(), nullptr);
            // Typing -4500 gives -3000, and text that does not start with a number reads as 0.
            metres = metres < -3000.0f ? -3000.0f : metres > 3000.0f ? 3000.0f : metres;
            m_services.SetSnowLine(metres);
            m_services.MarkSessionModified();
        }
        else if (id == "TIME")
            RefreshColourControls();
        else if (id == "WIND")
            m_services.MarkSessionModified();
        else if (id == "WTER")
        {
            if (m_water.IsNull() || m_water == m_services.GetWaterAsset())
                return;
            // On a locked route the choice falls back to the ground's present water, so the
            // control does not keep showing a refused one.
            if (m_services.IsRouteLocked())
            {
                m_water = m_services.GetWaterAsset();
                return;
            }
            // Has to be read before the set, to tell afterwards whether the ground's water really
            // changed.
            const KUID before = m_services.GetWaterAsset();
            m_services.SetWaterAsset(m_water);
            // The ground shows its default for a water it cannot show: the
            // choice is what it took, and only a change marks the route.
            m_water = m_services.GetWaterAsset();
            if (!(m_water == before))
                m_services.MarkRouteModified();
        }
        return;
    }
    if (code != 110)
        return;
    // A toggle's state counts only if it was reported for this same id; any other control is taken
    // as pressed. After SetToggle("CL_M", false), CL_M selects kNoColourTool instead of
    // kMoveKeyframe.
    const bool pressed = m_toggleId == id ? m_toggle : true;
    if (id == "CART")
    {
        m_services.SetTraffic(pressed);
        m_trafficLabel =
            m_services.Localise(pressed ? "$grps_world_traffic_enabled" : "$grps_world_traffic_disabled");
    }
    else if (id == "CL_A" || id == "CL_M" || id == "CL_D")
        m_services.SelectTool(kToolTab, !pressed         ? kNoColourTool
                                        : id == "CL_A" ? kAddKeyframe
                                        : id == "CL_M" ? kMoveKeyframe
                                                       : kDeleteKeyframe);
    else if (id == "DIUR")
        m_services.SetDayCycleRate(m_services.GetDayCycleRate() == 0.0f ? 0.03f : 0.0f);
    else if (id == "RDIU")
    {
        if (m_warningOpen)
            return;
        // Set before the call, so that an answer given at once can clear it again. Either answer
        // clears it, and until then further presses open no second warning.
        m_warningOpen = true;
        m_services.Warn(m_services.Localise("$plnr_warn_reset_colors"), [this](bool accepted) {
            m_warningOpen = false;
            if (accepted)
                m_services.ResetEnvironmentDefaults();
        });
    }
    else if (id == "WOAD")
        m_services.SelectTool(kToolTab, 90);
    else if (id == "WOED")
        m_services.OpenOriginDialog();
    else if (id == "WOFD")
    {
        WorldCoordinate at;
        if (!m_services.GetWorldOrigin(at))
            return;
        WorldCoordinate target = at;
        // Aims 10 units along negative x from the origin, and at the origin itself where there is
        // no ground section at that spot.
        target.TranslateXYZ(-10.0f, 0.0f, 0.0f);
        if (!m_services.HasGroundSectionAt(target))
            target = at;
        m_services.CameraJumpTo(target, 1.0f, 1.5707964f, 30.0f);
    }
}

void DlgEditWorld::Close()
{
    if (m_closed)
        return;
    if (m_services.GetActiveToolTab() == kToolTab)
        m_services.LeaveToolTab();
    // Set before the window is asked to close, so a Close that comes back from there returns at
    // once.
    m_closed = true;
    m_services.CloseWindow();
}
