#pragma once

class W2InterfaceModuleHooks;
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
