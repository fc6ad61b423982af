#pragma once

#include <memory>

class DrivingCameraRig;
class DrivingDialogs;
class DrivingWorld;
class HolvarDriverInterface;

// The world-state job that loads the driving interface: constructs the module,
// then runs InitInterface, InitSession and BeginDriving, and marks the world
// loaded. Runs on the world-state thread; the caller makes the module the
// world's interface module (destroying the one before).
std::unique_ptr<HolvarDriverInterface> LoadDriverUserInterface(DrivingWorld& world, DrivingCameraRig& cameras,
                                                               DrivingDialogs& dialogs);
