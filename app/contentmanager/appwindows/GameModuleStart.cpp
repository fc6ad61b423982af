/*
 * Turns a start mode and an optional asset into world commands, posting the asset's load ahead of
 * the interface. Starts and thumbnail captures share the host's preview flag, which tells a
 * capture whether it must load the preview interface first. Settings changes take a separate path:
 * they are filtered once, then handed to the worlds the visitor reaches.
 */
#include "GameModuleStart.h"

namespace GameModuleStart {

bool StartModule(GameModuleHost& host, GameWorldCommands& world, int32_t mode, const KUID& kuid)
{
    if (!kuid.IsNull()) {
        using Kind = GameModuleHost::AssetKind;
        switch (host.GetAssetKind(kuid)) {
        case Kind::kMissing: {
            const Zel::PString text = kuid.ToString();
            host.ShowMessage(std::string("Could not find or could not load asset: ") + (text.Text() ? text.Text() : ""));
            return false;
        }
        case Kind::kRoute:
            world.LoadRoute(kuid);
            host.SetPreviewFlag(false);
            break;
        case Kind::kSession:
            world.LoadSession(kuid);
            host.SetPreviewFlag(false);
            break;
        case Kind::kTestTrackCourse:
            world.LoadTestTrackCourse(kuid, KUID::Null());
            host.SetPreviewFlag(false);
            break;
        // Only mode 3 puts the vehicle on a test track, with a null KUID for the course; other
        // modes show it as an object preview.
        case Kind::kVehicle:
            if (mode == 3) {
                world.LoadTestTrackCourse(KUID::Null(), kuid);
                host.SetPreviewFlag(false);
            } else {
                world.LoadObjectPreview(kuid);
                host.SetPreviewFlag(true);
            }
            break;
        case Kind::kGameplayMenu:
            break; // the menu module takes the KUID
        case Kind::kOther:
            world.LoadObjectPreview(kuid);
            host.SetPreviewFlag(true);
            break;
        }
    }
    switch (mode) {
    case 0:
        world.LoadObjectPreviewInterface();
        break;
    case 1:
        world.LoadPlannerUserInterface(false);
        break;
    case 2:
        world.LoadDriverUserInterface();
        break;
    case 3:
        if (kuid.IsNull())
            world.LoadTestTrackCourse(KUID::Null(), KUID::Null());
        world.LoadTestTrackUserInterface();
        break;
    case 4:
        world.LoadMenuUserInterface(kuid);
        break;
    default:
        break;
    }
    // The host offers only a toggle, so without the second test a window already in full screen
    // would leave it.
    if (host.WantsFullScreen() && !host.IsFullScreen())
        host.ToggleFullScreen();
    return true;
}

void CaptureAssetThumbnail(GameModuleHost& host, GameWorldCommands& world, const KUID& kuid, void* event,
                           void* bitmap, bool alternateLighting)
{
    if (kuid.IsNull())
        return;
    world.LoadObjectPreview(kuid);
    // The flag spares later captures a reload of the interface. The capture is posted last because
    // the world runs its commands in order.
    if (!host.GetPreviewFlag()) {
        host.SetPreviewFlag(true);
        world.LoadObjectPreviewInterface();
    }
    world.CaptureObjectPreviewThumbnail(event, bitmap, alternateLighting);
}

void BroadcastSettingsChange(uint32_t flags, const WorldVisitor& forEachWorld)
{
    // The mask is 0x140, so 0x141 reaches the worlds as 0x1, while 0x140 becomes 0 and no world is
    // visited.
    flags &= ~kIgnoredSettingsBits;
    if (flags == 0 || !forEachWorld)
        return;
    forEachWorld([flags](GameWorldCommands& world) { world.ApplySettingsChange(flags); });
}

} // namespace GameModuleStart
