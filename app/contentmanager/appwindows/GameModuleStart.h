#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <string>

// The world commands a game window posts to its world's queue; the world
// runs them in order on its own thread.
class GameWorldCommands
{
public:
    virtual ~GameWorldCommands() = default;
    virtual void LoadRoute(const KUID& kuid) = 0;
    virtual void LoadSession(const KUID& kuid) = 0;
    virtual void LoadTestTrackCourse(const KUID& course, const KUID& vehicle) = 0;
    virtual void LoadObjectPreview(const KUID& kuid) = 0;
    virtual void LoadObjectPreviewInterface() = 0;
    virtual void LoadPlannerUserInterface(bool openExisting) = 0;
    virtual void LoadDriverUserInterface() = 0;
    virtual void LoadTestTrackUserInterface() = 0;
    virtual void LoadMenuUserInterface(const KUID& kuid) = 0;
    // The preview module records both for its next capture.
    virtual void CaptureObjectPreviewThumbnail(void* event, void* bitmap, bool alternateLighting) = 0;
    virtual void ApplySettingsChange(uint32_t flags) = 0;
};

// What StartModule needs of the window around the world.
class GameModuleHost
{
public:
    enum class AssetKind : int32_t { kMissing, kRoute, kSession, kTestTrackCourse, kVehicle, kGameplayMenu, kOther };
    virtual ~GameModuleHost() = default;
    // The kind of the asset's spec (kMissing when it cannot be loaded).
    virtual AssetKind GetAssetKind(const KUID& kuid) = 0;
    // The message sheet over the front window (OK only).
    virtual void ShowMessage(const std::string& text) = 0;
    // The render control's byte: the preview interface is loaded.
    virtual bool GetPreviewFlag() = 0;
    virtual void SetPreviewFlag(bool on) = 0;
    virtual bool WantsFullScreen() = 0;
    virtual bool IsFullScreen() = 0;
    virtual void ToggleFullScreen() = 0;
};

// What a game window loads into its world from a mode (0 object preview, 1
// route editor, 2 driver, 3 test track, 4 main menu) and an asset, the
// thumbnail captures of the content manager, and the settings broadcast.
// Main thread; only posts.
namespace GameModuleStart {

static constexpr uint32_t kIgnoredSettingsBits = 0x40 | 0x100;

// False only when a non-null KUID names no loadable asset (then nothing is
// posted and the message is shown).
bool StartModule(GameModuleHost& host, GameWorldCommands& world, int32_t mode, const KUID& kuid);
void CaptureAssetThumbnail(GameModuleHost& host, GameWorldCommands& world, const KUID& kuid, void* event,
                           void* bitmap, bool alternateLighting);
// Visits every registered world, in the registry's order, under its lock.
using WorldVisitor = std::function<void(const std::function<void(GameWorldCommands&)>&)>;
void BroadcastSettingsChange(uint32_t flags, const WorldVisitor& forEachWorld);

} // namespace GameModuleStart
