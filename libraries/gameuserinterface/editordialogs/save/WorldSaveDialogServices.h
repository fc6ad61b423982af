#pragma once

#include "save/SaveDialogs.h"

class AssetIndex;
class W2WorldState;

// What the save dialogs do in the window around them: the thumbnail capture,
// the called-off quit, texts, hiding, focus and closing.
class SaveDialogHost
{
public:
    virtual ~SaveDialogHost() = default;
    virtual void CaptureThumbnail(SaveDialogServices::CaptureCallback callback) = 0;
    virtual void CancelPendingExit() = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void SetHidden(bool hidden) = 0;
    virtual void TakeFocus() = 0;
    virtual void CloseWindow() = 0;
};

// The save dialogs' services over a real world and the asset index: the
// world's route and session specs, route info, session data and the
// route-modified flag of its undo history; the user id of the KUID
// generator; the installed routes (category "RT") and a route's sessions
// (category "SS" naming it under "map-kuid"), with their first two status
// bytes. The window side goes to the host.
//
// World thread only: every call runs inside a job of the world.
class WorldSaveDialogServices : public SaveDialogServices
{
public:
    WorldSaveDialogServices(W2WorldState& world, AssetIndex& index, SaveDialogHost& host)
        : m_world(world), m_index(index), m_host(host)
    {
    }

    bool HasRouteAsset() const override;
    bool HasSessionAsset() const override;
    KUID GetSessionKUID() const override;
    int32_t GetUserId() const override;
    bool GetAssetStatus(const KUID& kuid, uint8_t status[2]) const override;
    std::vector<Asset> ListRoutes() override;
    std::vector<Asset> ListSessions(const KUID& route) override;
    RouteInfo* GetRouteInfo() override;
    SessionData* GetSessionData() override;
    bool IsRouteModified() const override;
    void CaptureThumbnail(CaptureCallback callback) override { m_host.CaptureThumbnail(std::move(callback)); }
    void CancelPendingExit() override { m_host.CancelPendingExit(); }
    std::string Localise(const std::string& key) const override { return m_host.Localise(key); }
    void SetHidden(bool hidden) override { m_host.SetHidden(hidden); }
    void TakeFocus() override { m_host.TakeFocus(); }
    void CloseWindow() override { m_host.CloseWindow(); }

private:
    // The records whose category codes match the filter, read under the index lock.
    std::vector<Asset> ListByCategory(const char* filter) const;

    W2WorldState& m_world;
    AssetIndex& m_index;
    SaveDialogHost& m_host;
};
