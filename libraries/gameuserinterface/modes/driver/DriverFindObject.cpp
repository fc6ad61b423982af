/*
 * Carries the find-object dialog's camera view and final choice to the driving module; a choice
 * that can't be resolved leaves the module untouched.
 */
#include "driver/DriverFindObject.h"

#include "driver/HolvarDriverInterface.h"

FindObjectCamera::View DriverFindObjectCamera::SaveView()
{
    // Switched first, so the view read below is taken in roaming mode.
    m_module.SafeSetCameraMode(HolvarDriverInterface::kModeRoaming);
    View view;
    m_module.GetCameras().RoamingGetView(view.position, view.pitch, view.heading, view.zoom);
    return view;
}

void DriverFindObjectCamera::RestoreView(const View& view)
{
    m_module.SwitchCameraMode(HolvarDriverInterface::kModeRoaming);
    m_module.GetCameras().RoamingJumpTo(view.position, view.pitch, view.heading, view.zoom);
}

void DriverViewFoundObject(HolvarDriverInterface& module, const DlgFindObject::Choice& choice,
                           const DriverObjectPosition& objectPosition)
{
    if (choice.kind == DlgFindObject::Kind::Train) {
        if (DrivingTrain* train = module.GetWorld().FindTrain(choice.id))
            module.FindObject(train, nullptr, nullptr);
        return;
    }
    WorldCoordinate at;
    // Tested before the call, since calling an empty std::function throws; at is used only after
    // it returns true.
    if (choice.kind == DlgFindObject::Kind::Object && objectPosition &&
        objectPosition(module.GetWorld(), choice.id, at))
        module.FindObject(nullptr, nullptr, &at);
}
