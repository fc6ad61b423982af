/*
 * Keeps one process-wide settings record behind a mutex; both are built on first use, and Get
 * returns a whole copy, so readers never see a half-written Set.
 */
#include "cameras/CameraWorld.h"

#include <mutex>

namespace camerasettings {

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

CameraSettings& Current()
{
    static CameraSettings settings;
    return settings;
}

} // namespace camerasettings

CameraSettings CameraSettings::Get()
{
    std::lock_guard<std::mutex> hold(camerasettings::Lock());
    return camerasettings::Current();
}

void CameraSettings::Set(const CameraSettings& settings)
{
    std::lock_guard<std::mutex> hold(camerasettings::Lock());
    camerasettings::Current() = settings;
}
