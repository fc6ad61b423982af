#pragma once

#include "GameModuleStart.h"
#include "gamewindow/GameWorld.h"

#include <functional>
#include <memory>
#include <string>

namespace game {

class GameSessionWorld;
class GameWindowDesktop;

// The kind of an asset's spec as the game window's start tells them apart:
// the spec must load as a HolvarBaseSpec (W2AssetServices), then route,
// session, test-track course, vehicle or consist, gameplay menu, in that
// order; anything else is an object to preview. kMissing when no spec loads.
GameModuleHost::AssetKind GetGameAssetKind(const KUID& kuid);

// A game window's world as the start's commands reach it: each command is a
// job posted to the world's queue and run there in the order posted; a job
// the queue refuses (the world is ending) is dropped with a line. The
// commands that load a module need a GameSessionWorld; the settings change
// reaches any world. Any thread.
class GameWindowWorldCommands final : public GameWorldCommands
{
public:
    explicit GameWindowWorldCommands(std::shared_ptr<GameWorld> world) : m_world(std::move(world)) {}

    void LoadRoute(const KUID& kuid) override;
    void LoadSession(const KUID& kuid) override;
    void LoadTestTrackCourse(const KUID& course, const KUID& vehicle) override;
    void LoadObjectPreview(const KUID& kuid) override;
    void LoadObjectPreviewInterface() override;
    void LoadPlannerUserInterface(bool openExisting) override;
    void LoadDriverUserInterface() override;
    void LoadTestTrackUserInterface() override;
    void LoadMenuUserInterface(const KUID& kuid) override;
    // The game window's preview captures no thumbnails: the content
    // manager's thumbnails come from preview worlds of their own.
    void CaptureObjectPreviewThumbnail(void* event, void* bitmap, bool alternateLighting) override;
    void ApplySettingsChange(uint32_t flags) override;

private:
    void Post(const char* command, std::function<void(GameSessionWorld&)> job);

    const std::shared_ptr<GameWorld> m_world;
};

// What the start needs of a game window on the desktop: the asset's kind,
// the message sheet over the front window, the render control's preview
// flag and full screen (the user's "start_full_screen"). Main thread.
class GameWindowModuleHost final : public GameModuleHost
{
public:
    // What tests replace; an empty member is the program's own.
    struct Wiring
    {
        std::function<AssetKind(const KUID&)> kindOf;
        std::function<void(const std::string&)> showMessage;
        std::function<bool()> wantsFullScreen;
    };

    GameWindowModuleHost(GameWindowDesktop& platform, Wiring wiring);

    AssetKind GetAssetKind(const KUID& kuid) override;
    void ShowMessage(const std::string& text) override;
    bool GetPreviewFlag() override;
    void SetPreviewFlag(bool on) override;
    bool WantsFullScreen() override;
    bool IsFullScreen() override;
    void ToggleFullScreen() override;

private:
    GameWindowDesktop& m_platform;
    const Wiring m_wiring;
};

// A change of the user settings (the application's change bits) for every
// world running in a game window, in the registry's order; bits 0x40 and
// 0x100 never reach a world. Any thread.
void BroadcastGameSettingsChange(uint32_t flags);

} // namespace game
