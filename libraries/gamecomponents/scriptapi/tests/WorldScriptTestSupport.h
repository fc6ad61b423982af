#pragma once

#include "frame/GSORestrictedCall.h"
#include "world/GSOWorldHost.h"

#include <vector>

namespace scriptapitest {

// A replication manager's view that the test sets to none, server or client.
struct FakeRoles : GSOReplicationRoles
{
    Role role = Role::None;
    const void* owned = nullptr;
    Role GetRole() const override { return role; }
    bool IsLocallyOwned(const void* node) const override { return node && node == owned; }
    bool IsServerControlled(const void*) const override { return false; }
};

// Edit modes that keep the enabled bits as told and record the switches.
struct FakeEditModes : GSOWorldEditModes
{
    uint32_t enabled = 0;
    std::vector<int32_t> switches;
    void SetEditModeEnabled(uint32_t bits, bool on) override { enabled = on ? (enabled | bits) : (enabled & ~bits); }
    uint32_t GetEnabledEditModes() const override { return enabled; }
    void SetCurrentEditMode(int32_t mode, bool) override { switches.push_back(mode); }
};

// A world with a driver module, an editor module, both or neither, that
// records what the natives post and set.
struct FakeWorld : GSOWorldHost
{
    bool driver = false;
    bool editor = false;
    bool held = false;
    KUID heldKuid{1, 2, 0};
    bool queueOpen = true;
    KUID route{5, 6, 0};
    std::vector<GSOWorldCommand> posted;
    std::vector<KUID> sessionChecks;
    int closeRequests = 0;
    bool legacyDriverless = false;
    bool restriction = false;
    double elapsed = 0.0;
    FakeEditModes modes;
    FakeRoles roles;

    void Reset() { *this = FakeWorld(); }

    bool IsDriverModuleRunning() const override { return driver; }
    bool IsEditorModuleRunning() const override { return editor; }
    GSOWorldEditModes* GetEditModes() override { return driver || editor ? &modes : nullptr; }
    void RequestCloseDriverModule() override { ++closeRequests; }
    bool GetHeldSpec(KUID& out) const override
    {
        out = heldKuid;
        return held;
    }
    bool PostCommand(const GSOWorldCommand& command) override
    {
        if (!queueOpen)
            return false;
        posted.push_back(command);
        return true;
    }
    bool LoadsAsRoute(const KUID& kuid) override { return kuid == route; }
    bool LoadsAsSession(const KUID& kuid) override
    {
        sessionChecks.push_back(kuid);
        return true;
    }
    double GetElapsedSessionTime() const override { return elapsed; }
    TagContainer GetSessionStringTable() const override { return TagContainer(); }
    void SetLegacyAllowDriverlessTrains(bool allow) override { legacyDriverless = allow; }
    bool IsAssetRestrictionInEffect() const override { return restriction; }
    Zel::String GetLocalPlayerName() const override
    {
        Zel::String name;
        name.Format("%s", "player");
        return name;
    }
    const GSOReplicationRoles* GetReplicationRoles() const override { return &roles; }
};

} // namespace scriptapitest
