#pragma once

// Installs what the Interface natives take from the program's driving
// module and windows: the driver module's HUD, decouple mode and interface
// switch, its panels' mini map scale, and the world's window system's size.
void InstallInterfaceParts();
