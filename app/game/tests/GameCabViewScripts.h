#pragma once

#include <cstdint>
#include <memory>

class MapKindBase;
class W2WorldState;

// A drive world's compiled script that asks for a vehicle's view
// (World.SetCamera(Vehicle, mode)) and reads the camera's mode, kept apart
// from the drive's tests: the script compiler's fixture names the tag
// database's folder accessor, which their window fixtures name otherwise.
namespace gametest {

class CabViewScripts
{
public:
    virtual ~CabViewScripts() = default;
    // On the drive world's thread: the probe joins the world's script
    // context; false when it could not.
    virtual bool Start(W2WorldState& world) = 0;
    virtual void Stop() = 0;
    // The vehicle gets the Vehicle class when it runs no script (and leaves
    // the router at Stop), then the probe's SetCamera(vehicle, mode).
    virtual bool LookFrom(MapKindBase& vehicle, int32_t mode) = 0;
    // World.GetCameraMode() as the script reads it (-99 when the call failed).
    virtual int32_t Mode() = 0;
};
// Compiles the probe over the world scripts' stand-ins (the world's scripts
// switched on); null with a test failure when it did not compile.
std::unique_ptr<CabViewScripts> StartCabViewScripts();

} // namespace gametest
