/*
 * Keeps the state of the route chooser: a sorted list of routes, the selected row and whether
 * accept is open. RenderFrame derives the accept state from the selection and OnChildEvent tests
 * that stored state, so RenderFrame has to run after Select.
 */
#include "merge/DlgMap.h"

#include <algorithm>

DlgMap::DlgMap(RouteChooserServices& services, std::function<void()> callback)
    : m_services(services), m_callback(std::move(callback))
{
    m_routes = m_services.FindRoutes();
    // Stable, so routes of the same name keep the order FindRoutes gave them; the first of them is
    // the one preselected below.
    std::stable_sort(m_routes.begin(), m_routes.end(),
                     [](const RouteChooserServices::Route& a, const RouteChooserServices::Route& b) {
                         return a.name < b.name;
                     });
    const std::string loaded = m_services.GetLoadedRouteName();
    for (size_t i = 0; i < m_routes.size(); ++i)
        if (m_routes[i].name == loaded)
        {
            m_selected = int32_t(i);
            break;
        }
    m_title = m_services.Localise("$plnr_merge_title");
    RenderFrame();
}

void DlgMap::Select(int32_t row)
{
    // A row outside the list clears the selection: with 12 routes, row 12 gives -1.
    m_selected = row >= 0 && size_t(row) < m_routes.size() ? row : -1;
}

void DlgMap::RenderFrame()
{
    m_leftOverlay = m_selected >= 0 && !m_routes[size_t(m_selected)].name.empty() ? 5 : 6;
}

void DlgMap::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || (code != 1 && code != 2))
        return;
    if (id == "VW_L")
    {
        if (m_leftOverlay != 5)
            return;
        // A route without a spec leaves the null KUID; the callback still runs and the dialog
        // still closes.
        m_chosen = KUID();
        if (m_selected >= 0 && m_services.HasRouteSpec(m_routes[size_t(m_selected)].kuid))
            m_chosen = m_routes[size_t(m_selected)].kuid;
        m_closed = true;
        if (m_callback)
            m_callback();
        m_services.CloseWindow();
    }
    else if (id == "VW_R")
    {
        m_closed = true;
        m_services.CloseWindow();
    }
}
