/*
 * Points the driver module's camera at a train, vehicle, junction or other map object when a
 * script asks, and tells a script what the camera is looking at. Each native fetches the camera
 * from the host anew, since there is one only while a driver module runs. The train and vehicle
 * natives set the target first and then let ApplyMode read the mode from argument 2, while the
 * junction and object natives choose the mode themselves. NativeUserSetCamera goes through the
 * camera's UserSet calls and sets no mode here.
 */
#include "args/GSNativeArgs.h"
#include "frame/GSORaise.h"
#include "library/GSClass.h"
#include "natives/GSNativeFunction.h"
#include "objects/MapKindBase.h"
#include "script/TrainScriptNatives.h"
#include "stack/GSStack.h"
#include "values/GSScriptInstance.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldCamera.h"
#include "world/GSOWorldHost.h"

using GSRuntime::GSStack;

namespace GSOWorldCameraTargetsLocal {

// Driver modes, not script values: a script asks for these two with 2 and 128.
constexpr int32_t kExternal = 2;
constexpr int32_t kRoaming = 6;

// The driver mode of a script camera value; 0 (after raising) for others.
int32_t DriverMode(int32_t script)
{
    // Script values are single bits while driver modes are small numbers, so 4 becomes 3 and 128
    // becomes 6. A combined value such as 3 matches no case and raises.
    switch (script) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    case 128:
        return 6;
    default:
        GSORaise("Unknown camera mode");
        return 0;
    }
}

// After a target change: the camera follows, then takes the script's mode.
void ApplyMode(GSOWorldDriverCamera& camera, GSStack* stack)
{
    camera.RefreshCamera();
    const int32_t mode = DriverMode(GSRuntime::GSNativeArgInt(stack, 2));
    // 0 means that DriverMode has raised: the new target stays, but the mode is left as it was.
    if (!mode)
        return;
    camera.SetCameraMode(mode);
    camera.RefreshCamera();
}

bool IsOfClass(const GSRuntime::GSObject& object, const char* name)
{
    const GSRuntime::GSClass* cls = object.ScriptClass();
    return cls && cls->IsA(name);
}

} // namespace GSOWorldCameraTargetsLocal

void GSOWorld::NativeSetCameraToTrain(GSStack* stack)
{
    GSOWorldDriverCamera* camera = m_host.GetDriverCamera();
    GSRuntime::GSObjectReference* object = nullptr;
    if (!camera || !GSNativeArgs(stack).GetObject(1, object, false))
        return;
    TrainControls* train = TrainScriptNatives::TrainOf(object);
    if (!train)
        return GSORaise("incorrect parameter type at parameter 1");
    camera->SetTrainTarget(*train);
    GSOWorldCameraTargetsLocal::ApplyMode(*camera, stack);
}

void GSOWorld::NativeSetCameraToVehicle(GSStack* stack)
{
    GSOWorldDriverCamera* camera = m_host.GetDriverCamera();
    MapKindBase* vehicle = nullptr;
    if (!camera || !GSNativeArgs(stack).GetObject(1, vehicle, false))
        return;
    // A vehicle in no train: nothing is targeted, the mode is set all the same.
    camera->SetVehicleTarget(*vehicle);
    GSOWorldCameraTargetsLocal::ApplyMode(*camera, stack);
}

void GSOWorld::NativeSetCameraToJunction(GSStack* stack)
{
    GSOWorldDriverCamera* camera = m_host.GetDriverCamera();
    MapKindBase* junction = nullptr;
    if (!camera || !GSNativeArgs(stack).GetObject(1, junction, false))
        return;
    // The mode changes only once the junction has been accepted as the target; after a refusal the
    // camera keeps its present mode.
    if (!camera->SetObjectTarget(*junction))
        return;
    camera->SetCameraMode(GSOWorldCameraTargetsLocal::kExternal);
    camera->RefreshCamera();
}

void GSOWorld::NativeSetCameraToObject(GSStack* stack)
{
    GSOWorldDriverCamera* camera = m_host.GetDriverCamera();
    MapKindBase* object = nullptr;
    if (!camera)
        return stack->PushInt(0);
    if (!GSNativeArgs(stack).GetObject(1, object, false))
        return;
    // A placed camera is looked through, not looked at.
    if (camera->SetPlacedCameraTarget(*object))
        return stack->PushInt(1);
    if (camera->SetObjectTarget(*object)) {
        camera->SetCameraMode(GSOWorldCameraTargetsLocal::kExternal);
        camera->RefreshCamera();
        return stack->PushInt(1);
    }
    // No target of its own: the roaming view, when the flags allow it, looks at it.
    camera->SafeSetCameraMode(GSOWorldCameraTargetsLocal::kRoaming);
    // The mode is read back because the call above may have left it unchanged. The camera jumps
    // only when it is really roaming, but the script gets 1 either way.
    if (camera->GetCameraMode() == GSOWorldCameraTargetsLocal::kRoaming)
        camera->JumpRoamingTo(object->GetPosition(), 1.0f, 2.0f, 50.0f);
    stack->PushInt(1);
}

void GSOWorld::NativeGetCameraTarget(GSStack* stack)
{
    GSOWorldDriverCamera* camera = m_host.GetDriverCamera();
    // While the camera roams the script gets null, even if the camera still holds a target object.
    MapKindBase* target = camera && camera->GetCameraMode() != GSOWorldCameraTargetsLocal::kRoaming
                              ? camera->GetTargetObject()
                              : nullptr;
    if (target && !GSOWorldCameraTargetsLocal::IsOfClass(*target, "MapObject"))
        target = nullptr;
    stack->PushNativeObject(target, nullptr);
}

void GSOWorld::NativeUserSetCamera(GSStack* stack)
{
    GSRuntime::GSGameObject* object = nullptr;
    // Null is let through here, unlike in the other natives, so that the test below can answer it
    // with 0.
    if (!GSNativeArgs(stack).GetObject(1, object, true))
        return;
    GSOWorldDriverCamera* camera = m_host.GetDriverCamera();
    if (!object || !camera)
        return stack->PushInt(0);
    // The driver module may refuse; the script hears true for what it can target.
    if (TrainControls* train = TrainScriptNatives::TrainOf(object)) {
        camera->UserSetTrainTarget(*train);
        return stack->PushInt(1);
    }
    auto* mapObject = dynamic_cast<MapKindBase*>(object);
    if (!mapObject)
        return stack->PushInt(0);
    // The script class decides between the two calls, as both kinds arrive as the same C++ type.
    if (GSOWorldCameraTargetsLocal::IsOfClass(*mapObject, "Vehicle"))
        camera->UserSetVehicle(*mapObject);
    else
        camera->UserSetObjectTarget(*mapObject);
    stack->PushInt(1);
}
