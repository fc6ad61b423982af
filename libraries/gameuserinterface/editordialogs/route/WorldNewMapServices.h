#pragma once

#include "route/DlgNewMap.h"

class AssetIndex;
class W2WorldState;

// What the route-properties dialog does in the window around it: the view
// capture, the save thumbnail, texts, hiding and closing.
class NewMapHost
{
public:
    virtual ~NewMapHost() = default;
    virtual void CaptureThumbnail(NewMapServices::CaptureCallback callback) = 0;
    virtual void SetSaveThumbnail(const RouteInfo& info) = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void SetHidden(bool hidden) = 0;
    virtual void CloseWindow() = 0;
};

// The route-properties dialog's services over a real world and the asset
// index: the world's route info and session data, its region (stored and
// applied by the world's loader), the installed regions (category "REGN"),
// asset descriptions from the world's asset services, and the route-modified
// flag of the world's undo history.
//
// World thread only: every call runs inside a job of the world.
class WorldNewMapServices : public NewMapServices
{
public:
    WorldNewMapServices(W2WorldState& world, AssetIndex& index, NewMapHost& host)
        : m_world(world), m_index(index), m_host(host)
    {
    }

    RouteInfo* GetRouteInfo(bool create) override;
    SessionData* GetSessionData(bool create) override;
    void SetRegion(const KUID& region) override;
    std::vector<Region> ListRegions() override;
    std::string GetAssetDescription(const KUID& kuid) override;
    void CaptureThumbnail(CaptureCallback callback) override { m_host.CaptureThumbnail(std::move(callback)); }
    void SetSaveThumbnail(const RouteInfo& info) override { m_host.SetSaveThumbnail(info); }
    void MarkRouteModified() override;
    std::string Localise(const std::string& key) const override { return m_host.Localise(key); }
    void SetHidden(bool hidden) override { m_host.SetHidden(hidden); }
    void CloseWindow() override { m_host.CloseWindow(); }

private:
    W2WorldState& m_world;
    AssetIndex& m_index;
    NewMapHost& m_host;
};
