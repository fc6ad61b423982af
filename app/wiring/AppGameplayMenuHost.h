#pragma once

#include "gameplaymenu/GSOGameplayMenuHost.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LayoutDialogWindow;
class UIWindowSystem;
class W2WorldState;

// The gameplay-menu natives' host over a running menu world: the content
// database (specs, records, deletion, clones, the relation table for a
// route's sessions), the world's command queue and its window system's
// dialogs. World thread only, like the natives.
class AppGameplayMenuHost final : public GSOGameplayMenuHost
{
public:
    // Where a menu's commands and dialogs go when its menus run outside a
    // world of their own (the game window's main menu).
    struct Services
    {
        // The window system dialogs open in (null: none open).
        std::function<UIWindowSystem*()> windows;
        // Runs a command after the script step that asked; false when refused.
        std::function<bool(const GSOMenuCommand&)> post;
    };

    explicit AppGameplayMenuHost(W2WorldState& world);
    explicit AppGameplayMenuHost(Services services);
    ~AppGameplayMenuHost() override;

    bool IsRoute(const KUID& kuid) override;
    bool IsSession(const KUID& kuid, bool faultChecks) override;
    bool IsSavedGame(const KUID& kuid, bool faultChecks) override;
    bool IsMenu(const KUID& kuid) override;
    bool GetAssetInfo(const KUID& kuid, bool& builtIn) override;
    std::string GetAssetName(const KUID& kuid) override;
    // Local sessions on the asset, then local saved games on it or on them.
    std::vector<KUID> FindDependentSessions(const KUID& kuid) override;
    bool DeleteAsset(const KUID& kuid) override;
    bool CloneSessionForEditing(const KUID& session, KUID& copy) override;
    bool GetUnmetPrerequisites(const KUID& kuid, std::string& text) override;
    bool CheckSavedGameDependencies(const KUID& savedGame, KUIDSet& unknown, KUIDSet& notLocal,
                                    KUIDSet& changed) override;
    std::unique_ptr<GSOSessionAssets> BuildSessionAssets(const KUID& session) override;
    bool PostCommand(const GSOMenuCommand& command) override;
    std::string GetString(const char* key) override;
    uint64_t ShowWarning(const std::string& text, int32_t kind, std::function<void(bool accepted)> onClose) override;
    uint64_t ShowAssetPrompt(const std::string& text, const KUIDSet& assets, const KUID& savedGame,
                             std::function<void()> onContinue) override;
    uint64_t ShowRevertPrompt(const GSOSessionAssets& assets, int32_t mode,
                              std::function<void(bool cancelled)> onClose) override;
    // The download dialog (DlgMenuDownloadWindow) of the set's assets that
    // are not installed.
    uint64_t ShowDownload(const KUIDSet& assets, std::function<void()> onClose) override;
    void CloseDialog(uint64_t handle) override;

private:
    uint64_t Keep(LayoutDialogWindow* window);
    void Forget(uint64_t handle);

    // The world the commands go to, or null over services alone.
    W2WorldState* m_world = nullptr;
    Services m_services;
    // The open windows this host made; the window system owns them.
    std::map<uint64_t, LayoutDialogWindow*> m_open;
    uint64_t m_next = 1;
    // Guards the close callbacks against a host that went first.
    std::shared_ptr<AppGameplayMenuHost*> m_alive;
};
