#pragma once

#include <cstdint>

class MapKindBase;
class TrainControls;
struct WorldCoordinate;

// The driver module's camera as the World natives steer it: the mode (the
// module's numbering: 1 internal, 2 external, 3 auto tracking, 4 static,
// 5 tunnel external, 6 roaming, 7 car) and the flags that say what the user
// may change.
//
// Called on the world thread only.
class GSOWorldDriverCamera
{
public:
    virtual ~GSOWorldDriverCamera() = default;
    virtual uint32_t GetCameraFlags() const = 0;
    // Stores them and tells the nodes listening to "Camera".
    virtual void SetCameraFlags(uint32_t flags) = 0;
    virtual int32_t GetCameraMode() const = 0;
    // Without the user's checks.
    virtual void SetCameraMode(int32_t mode) = 0;
    // As if the user asked: refused when the flags forbid it.
    virtual void SafeSetCameraMode(int32_t mode) = 0;
    // Applies the mode and the target to the camera.
    virtual void RefreshCamera() = 0;

    // Camera targets. The train re-selects its active vehicle and becomes
    // the target.
    virtual void SetTrainTarget(TrainControls&) {}
    // The vehicle becomes its train's active vehicle and the train the
    // target; false when the vehicle is in no train (nothing is targeted).
    virtual bool SetVehicleTarget(MapKindBase&) { return false; }
    // The object's own camera target (junctions, cameras ...); false when it
    // has none.
    virtual bool SetObjectTarget(MapKindBase&) { return false; }
    // A placed camera (an MOCamera) as the view: the driver looks through it
    // in the module's tracking view; false when the object is no placed
    // camera or the module views through none.
    virtual bool SetPlacedCameraTarget(MapKindBase&) { return false; }
    // The map object the target stands for (a train's viewed vehicle, a
    // junction ...); null without a target.
    virtual MapKindBase* GetTargetObject() { return nullptr; }
    // As if the user chose them: refused (false) when the train is
    // unavailable, or is not the current one while the flags forbid a change.
    virtual bool UserSetTrainTarget(TrainControls&) { return false; }
    virtual bool UserSetVehicle(MapKindBase&) { return false; }
    virtual bool UserSetObjectTarget(MapKindBase&) { return false; }
    // The roaming camera jumps to look at the place.
    virtual void JumpRoamingTo(const WorldCoordinate&, float /*elevation*/, float /*heading*/, float /*distance*/) {}
};

// The world's active camera, whatever module runs, and the roaming camera's
// control when the roaming camera is the active one.
class GSOWorldActiveCamera
{
public:
    struct Angles
    {
        float yaw = 0.0f;
        float pitch = 0.0f;
        float zoom = 0.0f;
    };
    // The position inside its 720 m cell (normalised), and the height.
    struct Position
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };

    virtual ~GSOWorldActiveCamera() = default;
    virtual Angles GetAngles() const = 0;
    virtual void SetAngles(const Angles& angles) = 0;
    virtual Position GetPosition() const = 0;
    virtual bool IsRoaming() const = 0;
    // The roaming control: elevation (it keeps it within its own range;
    // a pending elevation below 0 is none), heading (wrapped by it) and
    // the zoom with its target.
    virtual void SetRoamingView(float elevation, float pendingElevation, float heading, float zoom) = 0;
};
