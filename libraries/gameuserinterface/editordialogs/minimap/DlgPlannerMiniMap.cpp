/*
 * Places the floating mini map, remembers a first place, and passes keys and the view's size on to
 * its services.
 */
#include "minimap/DlgPlannerMiniMap.h"

DlgPlannerMiniMap::DlgPlannerMiniMap(PlannerMiniMapServices& services, int32_t width, int32_t height,
                                     std::function<bool(int32_t)> ownKeys)
    : m_services(services), m_ownKeys(std::move(ownKeys))
{
    PlannerMiniMapServices::Rect place;
    if (!m_services.GetRememberedPlace(kDialogId, place))
    {
        const int32_t screen = m_services.GetScreenHeight();
        // On a screen 1080 high, a 300 by 200 window gets left 20, top 860, right 320 and bottom
        // 1060.
        place = {20, screen - height - 20, width + 20, screen - 20};
        m_services.SetRememberedPlace(kDialogId, place);
    }
    m_services.FocusMiniMap();
    m_title = m_services.Localise("$grps_menu_mini_map");
}

bool DlgPlannerMiniMap::OnKey(int32_t key)
{
    // A key that m_ownKeys takes does not reach the editor.
    if (m_ownKeys && m_ownKeys(key))
        return true;
    return m_services.OnEditorKey(key);
}

void DlgPlannerMiniMap::RenderFrame(int32_t viewWidth, int32_t viewHeight)
{
    m_services.SetMiniMapSize(viewWidth, viewHeight);
}
