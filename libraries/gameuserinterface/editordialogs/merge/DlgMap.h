#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the route chooser reads: the installed routes and the loaded route's name.
class RouteChooserServices
{
public:
    struct Route
    {
        std::string name;
        KUID kuid;
    };
    virtual ~RouteChooserServices() = default;
    // The routes the category search finds for "RT".
    virtual std::vector<Route> FindRoutes() = 0;
    virtual std::string GetLoadedRouteName() = 0;
    // False when the KUID gives no route spec.
    virtual bool HasRouteSpec(const KUID& kuid) = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void CloseWindow() = 0;
};

// Picks an installed route to merge into the loaded one: routes by name, the
// loaded one preselected; accept hands the choice to the opener's callback.
class DlgMap
{
public:
    DlgMap(RouteChooserServices& services, std::function<void()> callback);

    void OnChildEvent(const std::string& id, int32_t code);
    void Select(int32_t row);
    void RenderFrame();

    const std::vector<RouteChooserServices::Route>& GetRoutes() const { return m_routes; }
    int32_t GetSelected() const { return m_selected; }
    // The null KUID when nothing (or no route spec) was chosen.
    const KUID& GetChosenRoute() const { return m_chosen; }
    int32_t GetLeftOverlay() const { return m_leftOverlay; }
    const std::string& GetTitle() const { return m_title; }
    bool IsClosed() const { return m_closed; }

private:
    RouteChooserServices& m_services;
    std::function<void()> m_callback;
    std::vector<RouteChooserServices::Route> m_routes;
    int32_t m_selected = -1;
    KUID m_chosen;
    int32_t m_leftOverlay = 6;
    std::string m_title;
    bool m_closed = false;
};
