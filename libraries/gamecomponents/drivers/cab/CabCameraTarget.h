#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cab/CabInteriorUse.h"
#include "camera/InteriorCameraTarget.h"

class TrainControls;
class TrainVehicle;

// What a cab's camera target needs of its owner (a vehicle or a map object)
// beyond the interior's lifetime: the interior spec's cameras, which cameras
// are interior cameras, the owner's own place, its attachment points by
// name, and for a vehicle whether it is derailed and the train's viewed cab.
// The owner's world part implements it; tests use a recording fake.
class CabTargetOwner : public CabInteriorOwner
{
public:
    // The interior spec's cameras (none without an interior spec).
    virtual std::vector<InteriorCameras::Entry> GetInteriorCameras(int32_t& defaultCamera) const
    {
        defaultCamera = 0;
        return {};
    }
    virtual bool IsInteriorCamera(const TargetCamera* /*camera*/) const { return false; }
    virtual WorldCoordinate GetOwnPosition() { return WorldCoordinate{}; }
    virtual Zel::Quaternion GetOwnOrientation() { return Zel::Quaternion{}; }
    // An attachment point of the owner's meshes, and the orientation it holds.
    virtual bool HasAttachmentPoint(const std::string& /*name*/) const { return false; }
    virtual Zel::Quaternion GetPointOrientation(const std::string& /*name*/) const { return Zel::Quaternion{}; }
    // The orientation the vehicle keeps for its cab.
    virtual Zel::Quaternion GetCabOrientation() const { return Zel::Quaternion{}; }
    virtual bool IsDerailed() const { return false; }
    // A vehicle's body as its frame's update began: the cab's eye looks out
    // along it while the frame's physics step turns the body. False for an
    // owner that keeps none, and for a vehicle before its first frame.
    virtual bool GetFrameStartOrientation(Zel::Quaternion& /*orientation*/) const { return false; }
    // The train's viewed-cab vehicle is this one (true) or none (false).
    virtual void SetViewedCab(bool /*thisVehicle*/) {}
    // Where a point of the owner's meshes stands (metres from the render
    // origin) and how it is turned, the empty name the owner's own point;
    // false while its meshes are not placed or it lacks the point.
    virtual bool GetRenderFrame(const std::string& /*point*/, Zel::Vector3& /*position*/,
                                Zel::Quaternion& /*orientation*/) const
    {
        return false;
    }
};

// A camera target that is a cab: it makes the cab interior when an interior
// camera needs it, drops it when none does (unless it is seen from outside),
// keeps it active while an interior camera is attached, and tells the
// cameras where the cab and the outside views are. Attachment points are
// named; the empty name is the owner's own point (the cab at its origin).
// Named apart from the trains' `InteriorCameraTarget` (camera/InteriorCameraTarget.h,
// what the interior camera reads of a cab), which it is: two classes of one
// name in one program would share their type information and vtable symbols.
// The interior camera's views are the interior's cameras (x, y, z, yaw,
// pitch in the cab's frame, the cab standing at its attachment point), as
// many as the target has camera positions, then the outside views at their
// points.
//
// World thread only; no lock.
class CabCameraTarget : public InteriorCameraTarget
{
public:
    ~CabCameraTarget() override = default;

    int32_t GetFirstExtraView() const override { return m_interiorCameras; }
    bool GetInteriorViews(std::vector<InteriorView>& views, int32_t& interiorViews) const override;
    bool GetInteriorFrame(Zel::Vector3& position, Zel::Quaternion& orientation) const override;
    bool GetExtraView(int32_t index, Zel::Vector3& position, Zel::Quaternion& pointOrientation,
                      Zel::Quaternion& cameraOrientation) const override;

    void OnCameraAttached(TargetCamera* camera) override;
    void OnCameraDetached(TargetCamera* camera) override;
    void OnInteriorCameraUse(TargetCamera* camera, bool inUse) override;

    virtual std::string GetCabAttachmentPoint() const = 0;
    virtual std::string GetOutsideViewPoint(int32_t /*index*/) const { return std::string(); }
    virtual Zel::Quaternion GetCabAttachmentOrientation() const = 0;
    virtual Zel::Quaternion GetCabOrientation() const { return Zel::Quaternion{}; }
    virtual Zel::Quaternion GetOwnerOrientation() const { return m_owner.GetOwnOrientation(); }
    virtual void SetCabView(bool /*active*/, bool /*claimFocus*/) {}

    // The owner made its meshes: an interior seen from outside exists as long as it.
    void EnsureInterior() { m_use.EnsureInterior(); }
    void ReleaseInterior() { m_use.ReleaseInterior(); }
    // After the train was reversed.
    void RebuildInterior() { m_use.RebuildInterior(); }

    bool HasInterior() const { return m_use.HasInterior(); }
    bool IsInteriorCameraAttached() const { return m_use.IsCameraAttached(); }
    int32_t GetInteriorCameraUsers() const { return m_use.GetUsers(); }
    int32_t GetCurrentCamera() const { return m_current; }
    void SetCurrentCamera(int32_t camera) { m_current = camera; }
    int32_t GetCameraCount() const { return m_cameraCount; }
    int32_t GetInteriorCameraCount() const { return m_interiorCameras; }
    int32_t GetOutsideViewCount() const { return m_outsideViews; }
    // One (i32, i32) pair per camera position, kept for the interior camera.
    std::vector<std::pair<int32_t, int32_t>>& GetSavedViews() { return m_savedViews; }

protected:
    explicit CabCameraTarget(CabTargetOwner& owner) : m_owner(owner), m_use(owner) {}
    void SetCounts(int32_t current, int32_t interiorCameras, int32_t outsideViews);

    CabTargetOwner& m_owner;
    CabInteriorUse m_use;
    std::vector<std::pair<int32_t, int32_t>> m_savedViews;
    int32_t m_current = 0;
    int32_t m_cameraCount = 0;
    int32_t m_interiorCameras = 0;
    int32_t m_outsideViews = 0;
};

// The cab of a map object: one camera position (its interior's default
// camera), placed at its "a.cabfront".
class MapObjectInteriorCameraTarget : public CabCameraTarget
{
public:
    explicit MapObjectInteriorCameraTarget(CabTargetOwner& owner);

    WorldCoordinate GetPosition() override { return m_owner.GetOwnPosition(); }
    Zel::Quaternion GetOrientation() override { return m_owner.GetOwnOrientation(); }
    std::string GetCabAttachmentPoint() const override;
    Zel::Quaternion GetCabAttachmentOrientation() const override;
};

// The cab of a rail vehicle: its interior's cameras and its outside views
// ("a.outsideview0", "a.outsideview1", ...), the front or back cab by the
// way the car faces, and the train's point of view while it is in a train.
class VehicleInteriorCameraTarget : public CabCameraTarget
{
public:
    static constexpr const char* kCabFront = "a.cabfront";
    static constexpr const char* kCabBack = "a.cabback";

    VehicleInteriorCameraTarget(CabTargetOwner& owner, TrainVehicle& vehicle);

    WorldCoordinate GetPosition() override;
    Zel::Quaternion GetOrientation() override;
    std::string GetCabAttachmentPoint() const override;
    std::string GetOutsideViewPoint(int32_t index) const override;
    Zel::Quaternion GetCabAttachmentOrientation() const override;
    Zel::Quaternion GetCabOrientation() const override { return m_owner.GetCabOrientation(); }
    // Looking out of the cab (active) and making its train's viewed cab
    // this vehicle (claim focus); entering the cab of a car facing against a
    // train the user drives turns the train when the car has no back cab.
    void SetCabView(bool active, bool claimFocus) override;

    TrainVehicle& GetVehicle() const { return m_vehicle; }
    static std::string OutsideViewName(int32_t index);

private:
    void ChooseCabEnd();
    bool FacesBack() const;

    TrainVehicle& m_vehicle;
};
