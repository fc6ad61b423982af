#pragma once

#include <cstdint>
#include <vector>

#include "containers/TagContainer.h"

// The camera positions of an interior asset: "cameralist" with "camera0",
// "camera1", ... (3 to 5 floats each, the first missing or other length
// ending the list) and "cameradefault"; without them one camera, at
// "camera" when it holds three floats, else at the origin.
struct InteriorCameras
{
    struct Entry
    {
        float values[5] = {0, 0, 0, 0, 0};
    };
    std::vector<Entry> cameras;
    int32_t defaultCamera = 0;

    static InteriorCameras Read(const TagContainer& config);
};

// What an interior asset's configuration says of its cab beyond its meshes:
// whether the cab is seen from outside ("cabin-visible-from-outside"), the
// outside from the cab ("outside-visible-from-cabin"), shadows in the cab
// ("enable-shadows-in-cab"), its cameras, and its kind of controls
// ("interior-controls-type": "none" 0, "hostler" 1, "full" 2, anything else
// or nothing 3, when the vehicle's spec decides).
struct InteriorSpecParams
{
    static constexpr int32_t kControlsUnstated = 3;

    bool cabinVisibleFromOutside = false;
    bool outsideVisibleFromCabin = false;
    bool enableShadowsInCab = false;
    int32_t controlsType = kControlsUnstated;
    InteriorCameras cameras;

    static InteriorSpecParams Read(const TagContainer& config);
};

// What the cab's lifetime asks of the target's owner: make and drop the
// interior, (de)activate it, lock the owner's meshes for the cab view, and
// refresh what is shown.
class CabInteriorOwner
{
public:
    virtual ~CabInteriorOwner() = default;
    virtual bool HasInteriorSpec() const = 0;
    virtual bool IsCabinVisibleFromOutside() const { return false; }
    // False when no interior was made (no script instance for the owner).
    virtual bool CreateInterior() = 0;
    // Handed to the deferred deletion.
    virtual void DestroyInterior() = 0;
    virtual void SetInteriorActive(bool /*active*/) {}
    virtual void SetCabViewLock(bool /*locked*/) {}
    virtual void RefreshVisibility() {}
};

// When a cab interior exists and is active: made when the first interior
// camera uses it (or at once when it is visible from outside), active while
// an interior camera is attached, dropped when the last user stops.
class CabInteriorUse
{
public:
    explicit CabInteriorUse(CabInteriorOwner& owner) : m_owner(owner) {}
    ~CabInteriorUse();

    // camera: an interior camera attached (true), another kind (false);
    // left: the camera went.
    void OnCameraAttached(bool interiorCamera, bool left);
    void OnInteriorCameraUse(bool inUse);
    void EnsureInterior();
    void ReleaseInterior();
    void RebuildInterior();
    // An interior camera looks through the cab (the cab view of a vehicle).
    void SetAttached(bool attached) { m_attached = attached; }

    bool HasInterior() const { return m_interior; }
    bool IsCameraAttached() const { return m_attached; }
    int32_t GetUsers() const { return m_users; }

private:
    void Create();
    void Destroy();

    CabInteriorOwner& m_owner;
    bool m_interior = false;
    bool m_attached = false;
    int32_t m_users = 0;
};
