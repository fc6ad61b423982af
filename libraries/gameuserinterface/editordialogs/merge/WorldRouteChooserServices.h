#pragma once

#include "merge/DlgMap.h"

#include <functional>

class AssetIndex;
class W2WorldState;

// The route chooser's services over the asset index and the edited world:
// the installed routes are the index's records of the route category ("RT"),
// each by its name; the loaded route's name is the world's route record's
// (created when there is none, as the world does); a chosen KUID must give
// a route spec. The window's text and close go to the host's functions.
//
// World thread (the loaded route's name is the world's); the index takes its
// own lock.
class WorldRouteChooserServices final : public RouteChooserServices
{
public:
    struct Host
    {
        std::function<std::string(const std::string&)> localise;
        std::function<void()> closeWindow;
    };
    WorldRouteChooserServices(W2WorldState& world, AssetIndex& index, Host host)
        : m_world(world), m_index(index), m_host(std::move(host))
    {
    }

    std::vector<Route> FindRoutes() override;
    std::string GetLoadedRouteName() override;
    bool HasRouteSpec(const KUID& kuid) override;
    std::string Localise(const std::string& key) const override
    {
        return m_host.localise ? m_host.localise(key) : key;
    }
    void CloseWindow() override
    {
        if (m_host.closeWindow)
            m_host.closeWindow();
    }

private:
    W2WorldState& m_world;
    AssetIndex& m_index;
    Host m_host;
};
