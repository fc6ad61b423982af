/*
 * Starts a driving module step by step and hands its ownership to the caller.
 */
#include "driver/DriverLoadJob.h"

#include "driver/HolvarDriverInterface.h"

std::unique_ptr<HolvarDriverInterface> LoadDriverUserInterface(DrivingWorld& world, DrivingCameraRig& cameras,
                                                               DrivingDialogs& dialogs)
{
    auto module = std::make_unique<HolvarDriverInterface>(world, cameras, dialogs);
    module->InitInterface();
    module->InitSession();
    module->BeginDriving();
    // Comes last, so the world isn't marked loaded before BeginDriving has returned.
    world.MarkLoaded();
    return module;
}
