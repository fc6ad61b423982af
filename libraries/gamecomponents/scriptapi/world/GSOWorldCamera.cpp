/*
 * Lets scripts read and steer the view through two host objects that may each be absent: the
 * driver module's camera for flags and mode, and the active camera for angles and position.
 * Setters do nothing without their camera, while getters push 0 so that the script still receives
 * a result. Mode values pass through one table in both directions, since scripts and the driver
 * module number them differently.
 */
#include "context/GSLog.h"
#include "interp/GSThread.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "system/VoskLog.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldCamera.h"
#include "world/GSOWorldHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using GSRuntime::GSStack;

namespace GSOWorldCameraLocal {

// Script camera values and the driver module's modes.
struct ModePair
{
    int32_t script;
    int32_t driver;
};

// Script 4 is driver 3 and script 128 is driver 6. Both columns hold distinct values, so the table
// can be searched from either side.
constexpr ModePair kModes[] = {{1, 1}, {2, 2}, {4, 3}, {128, 6}};

// The driver mode of a script value; 0 for none, after raising.
int32_t DriverMode(int32_t script)
{
    for (const ModePair& m : kModes)
        if (m.script == script)
            return m.driver;
    // Callers test for the 0 returned after the raise and stop, so an unknown value never reaches
    // the camera.
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), "Unknown camera mode", false);
    return 0;
}

int32_t ScriptMode(int32_t driver)
{
    for (const ModePair& m : kModes)
        if (m.driver == driver)
            return m.script;
    // A driver mode outside the table, such as 4 or 5, reads as 0, the same value a script gets
    // when there is no driver camera.
    return 0;
}

} // namespace GSOWorldCameraLocal

void GSOWorld::NativeSetCameraFlags(GSStack* stack)
{
    GSOWorldDriverCamera* camera = m_host.GetDriverCamera();
    if (!camera)
        return;
    const uint32_t flags = uint32_t(GSRuntime::GSNativeArgInt(stack, 1));
    camera->SetCameraFlags(flags);
    // The text before the number takes 36 characters and the number 8, so 45 bytes with the
    // terminator fit.
    char text[64];
    std::snprintf(text, sizeof text, "World.SetCameraFlags> cameraFlags=0x%08x", flags);
    VoskLog::LogToCurrent(1, text);
    // Who took the user's camera away shows in the script log.
    stack->LogBacktrace();
}

void GSOWorld::NativeGetCameraFlags(GSStack* stack)
{
    const GSOWorldDriverCamera* camera = m_host.GetDriverCamera();
    stack->PushInt(camera ? int32_t(camera->GetCameraFlags()) : 0);
}

void GSOWorld::NativeSetCameraMode(GSStack* stack)
{
    GSOWorldDriverCamera* camera = m_host.GetDriverCamera();
    if (!camera)
        return;
    const int32_t mode = GSOWorldCameraLocal::DriverMode(GSRuntime::GSNativeArgInt(stack, 1));
    if (!mode)
        return;
    camera->SetCameraMode(mode);
    camera->RefreshCamera();
}

void GSOWorld::NativeGetCameraMode(GSStack* stack)
{
    const GSOWorldDriverCamera* camera = m_host.GetDriverCamera();
    stack->PushInt(camera ? GSOWorldCameraLocal::ScriptMode(camera->GetCameraMode()) : 0);
}

void GSOWorld::NativeUserSetCameraMode(GSStack* stack)
{
    GSOWorldDriverCamera* camera = m_host.GetDriverCamera();
    if (!camera)
        return;
    const int32_t mode = GSOWorldCameraLocal::DriverMode(GSRuntime::GSNativeArgInt(stack, 1));
    if (!mode)
        return;
    // The checked setter may refuse the change; the refresh runs either way.
    camera->SafeSetCameraMode(mode);
    camera->RefreshCamera();
}

void GSOWorld::NativeSetCameraAngle(GSStack* stack)
{
    GSOWorldActiveCamera* camera = m_host.GetActiveCamera();
    if (!camera)
        return;
    GSOWorldActiveCamera::Angles angles;
    angles.yaw = GSRuntime::GSNativeArgFloat(stack, 1);
    angles.pitch = GSRuntime::GSNativeArgFloat(stack, 2);
    angles.zoom = GSRuntime::GSNativeArgFloat(stack, 3);
    // One NaN or infinity rejects the whole call before either setter runs; std::clamp would not
    // stop a NaN pitch.
    if (!std::isfinite(angles.yaw) || !std::isfinite(angles.pitch) || !std::isfinite(angles.zoom))
        return;
    // Gets the pitch as given, while the roaming control gets it limited to 0 through pi: -0.5
    // goes in here as -0.5 and below as 0.
    camera->SetAngles(angles);
    // The roaming control looks down by the pitch and turns by the yaw.
    if (camera->IsRoaming())
        camera->SetRoamingView(std::clamp(angles.pitch, 0.0f, 3.1415927f), -1.0f, angles.yaw, angles.zoom);
}

namespace gsoworldcamera {

// One reading of the active camera, 0 without one.
template <typename Read>
void PushCameraValue(GSStack* stack, const GSOWorldActiveCamera* camera, Read read)
{
    // The reader runs only when there is a camera, so the lambdas passed in need no null test.
    stack->PushFloat(camera ? read(*camera) : 0.0f);
}

} // namespace gsoworldcamera

void GSOWorld::NativeGetCameraYaw(GSStack* stack)
{
    gsoworldcamera::PushCameraValue(stack, m_host.GetActiveCamera(), [](const auto& c) { return c.GetAngles().yaw; });
}

void GSOWorld::NativeGetCameraPitch(GSStack* stack)
{
    gsoworldcamera::PushCameraValue(stack, m_host.GetActiveCamera(), [](const auto& c) { return c.GetAngles().pitch; });
}

void GSOWorld::NativeGetCameraZoom(GSStack* stack)
{
    gsoworldcamera::PushCameraValue(stack, m_host.GetActiveCamera(), [](const auto& c) { return c.GetAngles().zoom; });
}

void GSOWorld::NativeGetCameraPositionX(GSStack* stack)
{
    gsoworldcamera::PushCameraValue(stack, m_host.GetActiveCamera(), [](const auto& c) { return c.GetPosition().x; });
}

void GSOWorld::NativeGetCameraPositionY(GSStack* stack)
{
    gsoworldcamera::PushCameraValue(stack, m_host.GetActiveCamera(), [](const auto& c) { return c.GetPosition().y; });
}

void GSOWorld::NativeGetCameraPositionZ(GSStack* stack)
{
    gsoworldcamera::PushCameraValue(stack, m_host.GetActiveCamera(), [](const auto& c) { return c.GetPosition().z; });
}
