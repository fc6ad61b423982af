#pragma once

#include "find/DlgFindObject.h"

#include <functional>

class HolvarDriverInterface;
class DrivingWorld;

// The find-object dialog's camera for the driving module: opening switches to
// the roaming camera and keeps its view; cancelling goes back to that view in
// the roaming camera.
class DriverFindObjectCamera : public FindObjectCamera
{
public:
    explicit DriverFindObjectCamera(HolvarDriverInterface& module) : m_module(module) {}
    View SaveView() override;
    void RestoreView(const View& view) override;

private:
    HolvarDriverInterface& m_module;
};

// Hands a choice of the dialog to the module: a train is viewed from outside,
// a map object from the roaming camera. objectPosition finds where the object
// of an id stands (false when it has gone).
using DriverObjectPosition = std::function<bool(DrivingWorld& world, uint32_t id, WorldCoordinate& at)>;
void DriverViewFoundObject(HolvarDriverInterface& module, const DlgFindObject::Choice& choice,
                           const DriverObjectPosition& objectPosition);
