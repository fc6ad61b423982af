#include "driver/DriverLoadJob.h"

#include "driver/HolvarDriverInterface.h"

std::unique_ptr<HolvarDriverInterface> LoadDriverUserInterface(DriverWorld& world, DriverCameraRig& cameras,
                                                               DriverDialogs& dialogs)
{
    auto module = std::make_unique<HolvarDriverInterface>(world, cameras, dialogs);
    module->InitInterface();
    module->InitSession();
    module->BeginDriving();
    world.MarkLoaded();
    return module;
}
