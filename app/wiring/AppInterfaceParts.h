#pragma once

#include "keymap/KeyboardMap.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <string>

class UIWindowSystem;
class W2InterfaceModuleHooks;
class W2WorldState;
namespace drive {
class DriveInterfaceLink;
}

// Installs what the Interface natives take from the program's driving
// module and windows: the driver module's HUD, decouple mode and interface
// switch, its panels' mini map scale, the world's window system's size,
// and the scripts' help pop-ups, shown in that window system.
// A drive world's scripts reach the HUD of the module showing the drive
// through the drive's link (ServeDriveInterface).
void InstallInterfaceParts();

// On the showing module's thread, once a tick: the calls the drive world's
// scripts made of the HUD run on the module showing the drive, and the link
// then answers as its HUD and module stand.
void ServeDriveInterface(drive::DriveInterfaceLink& link, W2InterfaceModuleHooks& shown);

// A key an interface module handled, after its own bindings: the world's
// control sets fire the bindings of the module's input contexts (the main
// menu's "menu" 1, the route editor's "planner" 2, the driver's current
// mask). Nothing in a world without scripts. The world's thread.
void DispatchWorldControlSetKey(W2WorldState& world, uint32_t contextMask, const KeyboardMap::KeyEvent& event);

// A script's help pop-up: its text, the asset whose pop-ups it groups with
// (one the user silenced stays silent for that asset alone), its name and size.
struct HelpPopupRequest
{
    std::string content;
    KUID asset;
    std::string name;
    float width = 0.0f;
    float height = 0.0f;
};
// Opens it in the window system (its thread); false when not shown.
bool ShowHelpPopupIn(UIWindowSystem* system, const HelpPopupRequest& request);
// Where the pop-ups of a world without a window system of its own (the
// route editor's edited world) go: the function is called on that world's
// thread with each, and its owner shows them on its own. An empty function
// takes it away. Any thread.
void SetHelpPopupForwarder(const W2WorldState& world, std::function<void(const HelpPopupRequest&)> forward);
