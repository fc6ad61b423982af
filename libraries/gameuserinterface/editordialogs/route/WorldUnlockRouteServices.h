#pragma once

#include "route/DlgUnlockRoute.h"

#include "memory/CXAutoReference.h"

#include <map>
#include <memory>
#include <string>

class KOBAssetHandle;
class W2WorldState;

// What the unlock dialog shows and plays: the window side of its services.
class UnlockRouteWindow
{
public:
    virtual ~UnlockRouteWindow() = default;
    virtual void ShowResults(ResultsLog& log) = 0;
    virtual void PlaySound(const std::string& event) = 0;
    virtual void CloseWindow() = 0;
};

// The unlock dialog's services over a real world and the asset database:
// the route and session specs and the session's route KUID are the world's
// (its load-save part), the user id the KUID generator's, clones are made,
// opened for editing and committed by the database, and the specs a KUID
// names come from the world's asset services. Clones still open for editing
// when it goes are reverted, so no half-made clone stays behind.
//
// World thread only: every call runs inside a job of the world.
class WorldUnlockRouteServices : public UnlockRouteServices
{
public:
    WorldUnlockRouteServices(W2WorldState& world, UnlockRouteWindow& window);
    ~WorldUnlockRouteServices() override;
    WorldUnlockRouteServices(const WorldUnlockRouteServices&) = delete;
    WorldUnlockRouteServices& operator=(const WorldUnlockRouteServices&) = delete;

    KUID GetRouteKUID() const override;
    KUID GetSessionKUID() const override;
    int32_t GetUserId() const override;
    KUID CloneAsset(const KUID& source, ResultsLog& log) override;
    HolvarAssetAccessor* OpenForEdit(const KUID& kuid, ResultsLog& log) override;
    bool CommitEdits(const KUID& kuid, ResultsLog& log) override;
    bool SetRouteSpec(const KUID& kuid) override;
    bool SetSessionSpec(const KUID& kuid) override;
    KUID GetSessionRouteKUID() const override;
    void SetSessionRouteKUID(const KUID& kuid) override;
    void ShowResults(ResultsLog& log) override { m_window.ShowResults(log); }
    void PlaySound(const std::string& event) override { m_window.PlaySound(event); }
    void CloseWindow() override { m_window.CloseWindow(); }

private:
    struct Open
    {
        std::unique_ptr<KOBAssetHandle> handle;
        CXAutoReference<HolvarAssetAccessor> files;
    };
    static std::string Key(const KUID& kuid);

    W2WorldState& m_world;
    UnlockRouteWindow& m_window;
    std::map<std::string, Open> m_open;
};
