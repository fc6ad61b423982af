/*
 * Tells the interior camera where a cab and its outside views stand, and passes camera attachment
 * on to the interior's use tracking in m_use. The base class turns point names into positions and
 * orientations through the owner, while the map-object and vehicle classes choose those names.
 * Each constructor must run SetCounts, because the per-camera lists and the index range of the
 * outside views rest on its counts. For a vehicle, the train's state also decides which cab end is
 * used and whose position is reported.
 */
#include "cab/CabCameraTarget.h"

#include <algorithm>
#include <cmath>

#include "train/TrainControls.h"
#include "train/TrainVehicle.h"

namespace CabCameraTargetLocal {

// A half turn about z.
constexpr Zel::Quaternion kHalfTurnZ{0.0f, 0.0f, 1.0f, 0.0f};

} // namespace CabCameraTargetLocal

// --- the base ---

void CabCameraTarget::SetCounts(int32_t current, int32_t interiorCameras, int32_t outsideViews)
{
    // Both lists are refilled with one default entry per camera position, so earlier views and
    // angles are lost. With 3 interior cameras and 2 outside views there are 5 entries, and
    // positions 3 and 4 are the outside ones.
    m_current = current;
    m_interiorCameras = interiorCameras;
    m_outsideViews = outsideViews;
    m_cameraCount = interiorCameras + outsideViews;
    m_savedViews.assign(size_t(m_cameraCount), {0, 0});
    lookAngles.assign(size_t(m_cameraCount), LookAngles{});
}

bool CabCameraTarget::GetInteriorViews(std::vector<InteriorView>& views, int32_t& interiorViews) const
{
    views.clear();
    interiorViews = 0;
    int32_t defaultCamera = 0;
    const std::vector<InteriorCameras::Entry> cameras = m_owner.GetInteriorCameras(defaultCamera);
    // Fewer camera positions than the interior has cameras start at its default one.
    size_t first = 0;
    // With 1 position, 3 cameras and default 2, the list holds camera 2 alone. When the counts
    // match, it starts at camera 0 and the default is ignored. The loop does not wrap, so a late
    // default can give fewer views than positions.
    if (size_t(std::max(m_interiorCameras, 0)) < cameras.size() && defaultCamera >= 0 &&
        size_t(defaultCamera) < cameras.size())
        first = size_t(defaultCamera);
    for (size_t i = first; i < cameras.size() && views.size() < size_t(std::max(m_interiorCameras, 0)); ++i) {
        const float* v = cameras[i].values;
        views.push_back(InteriorView{v[0], v[1], v[2], v[3], v[4]});
    }
    interiorViews = int32_t(views.size());
    return !views.empty();
}

bool CabCameraTarget::GetInteriorFrame(Zel::Vector3& position, Zel::Quaternion& orientation) const
{
    if (!m_owner.GetRenderFrame(GetCabAttachmentPoint(), position, orientation))
        return false;
    Zel::Quaternion start;
    if (m_owner.GetFrameStartOrientation(start)) {
        // The point keeps its turn on the body; the body is the one the frame began with.
        const Zel::Quaternion body = m_owner.GetOwnOrientation();
        // The conjugate undoes the body's turn only for a unit quaternion. The product takes the
        // current body turn off the point's orientation and puts the frame-start turn in its
        // place; the position is left as the owner gave it.
        const Zel::Quaternion unturn{-body.x, -body.y, -body.z, body.w};
        orientation = Zel::Multiply(Zel::Multiply(start, unturn), orientation);
    }
    return true;
}

bool CabCameraTarget::GetExtraView(int32_t index, Zel::Vector3& position, Zel::Quaternion& pointOrientation,
                                   Zel::Quaternion& cameraOrientation) const
{
    // The index counts from the first outside view, not from the first camera position. An empty
    // name must be refused before GetRenderFrame, which would take it for the owner's own point
    // and report a view that does not exist.
    const std::string point = index >= 0 && index < m_outsideViews ? GetOutsideViewPoint(index) : std::string();
    if (point.empty() || !m_owner.GetRenderFrame(point, position, pointOrientation))
        return false;
    cameraOrientation = pointOrientation;
    return true;
}

void CabCameraTarget::OnCameraAttached(TargetCamera* camera)
{
    // A null camera is reported exactly as a detach is.
    if (!camera) {
        m_use.OnCameraAttached(false, true);
        return;
    }
    m_use.OnCameraAttached(m_owner.IsInteriorCamera(camera), false);
}

void CabCameraTarget::OnCameraDetached(TargetCamera*)
{
    m_use.OnCameraAttached(false, true);
}

void CabCameraTarget::OnInteriorCameraUse(TargetCamera* camera, bool inUse)
{
    // Other cameras are ignored here, so they cannot change the interior's user count.
    if (camera && m_owner.IsInteriorCamera(camera))
        m_use.OnInteriorCameraUse(inUse);
}

// --- a map object's cab ---

MapObjectInteriorCameraTarget::MapObjectInteriorCameraTarget(CabTargetOwner& owner) : CabCameraTarget(owner)
{
    SetCounts(0, 1, 0);
}

std::string MapObjectInteriorCameraTarget::GetCabAttachmentPoint() const
{
    return m_owner.HasAttachmentPoint(VehicleInteriorCameraTarget::kCabFront) ? VehicleInteriorCameraTarget::kCabFront
                                                                              : std::string();
}

Zel::Quaternion MapObjectInteriorCameraTarget::GetCabAttachmentOrientation() const
{
    const std::string point = GetCabAttachmentPoint();
    // Without a front cab point the default quaternion is returned, and the owner is not asked
    // about a nameless point.
    return point.empty() ? Zel::Quaternion{} : m_owner.GetPointOrientation(point);
}

// --- a vehicle's cab ---

VehicleInteriorCameraTarget::VehicleInteriorCameraTarget(CabTargetOwner& owner, TrainVehicle& vehicle)
    : CabCameraTarget(owner), m_vehicle(vehicle)
{
    int32_t defaultCamera = 0;
    const int32_t cameras = int32_t(owner.GetInteriorCameras(defaultCamera).size());
    int32_t views = 0;
    // Counting stops at the first missing number: with points 0, 1 and 3 there are two outside
    // views and 3 is never reached.
    while (owner.HasAttachmentPoint(OutsideViewName(views)))
        ++views;
    SetCounts(cameras > 0 ? defaultCamera : 0, cameras, views);
}

std::string VehicleInteriorCameraTarget::OutsideViewName(int32_t index)
{
    return "a.outsideview" + std::to_string(index);
}

WorldCoordinate VehicleInteriorCameraTarget::GetPosition()
{
    if (m_owner.IsDerailed())
        return m_owner.GetOwnPosition();
    if (TrainControls* train = m_vehicle.GetTrain()) {
        // The train's active vehicle is set again to the one it already has before the position is
        // read, so this getter calls into the train's state. GetOrientation only reads.
        train->SetActiveVehicle(train->GetActiveVehicle(), true);
        return train->GetPosition();
    }
    return m_owner.GetOwnPosition();
}

Zel::Quaternion VehicleInteriorCameraTarget::GetOrientation()
{
    if (m_owner.IsDerailed())
        return m_owner.GetOwnOrientation();
    if (TrainControls* train = m_vehicle.GetTrain())
        return train->GetOrientation();
    return m_owner.GetOwnOrientation();
}

bool VehicleInteriorCameraTarget::FacesBack() const
{
    // A reversed car without a back cab counts as facing front. The attachment point and its
    // orientation both depend on this test, which keeps them on the same cab end.
    return m_vehicle.IsReversedInTrain() && m_owner.HasAttachmentPoint(kCabBack);
}

std::string VehicleInteriorCameraTarget::GetCabAttachmentPoint() const
{
    if (FacesBack())
        return kCabBack;
    if (m_owner.HasAttachmentPoint(kCabFront))
        return kCabFront;
    return std::string();
}

std::string VehicleInteriorCameraTarget::GetOutsideViewPoint(int32_t index) const
{
    const std::string name = OutsideViewName(index);
    return m_owner.HasAttachmentPoint(name) ? name : std::string();
}

Zel::Quaternion VehicleInteriorCameraTarget::GetCabAttachmentOrientation() const
{
    // The back cab looks the other way.
    const Zel::Quaternion cab = m_owner.GetCabOrientation();
    return FacesBack() ? Zel::Multiply(cab, CabCameraTargetLocal::kHalfTurnZ) : cab;
}

void VehicleInteriorCameraTarget::ChooseCabEnd()
{
    // Runs only on entering the cab. It leaves the train alone when the user may not control it,
    // or when a back cab already serves the reversed car.
    TrainControls* train = m_vehicle.GetTrain();
    if (!train || !train->AllowsUserControl(true))
        return;
    // A car facing against its train leads with its front cab once the train
    // is turned; the train then builds the cab again.
    if (m_vehicle.IsReversedInTrain() && !m_owner.HasAttachmentPoint(kCabBack))
        train->Reverse(false);
}

void VehicleInteriorCameraTarget::SetCabView(bool active, bool claimFocus)
{
    if (active && m_use.HasInterior()) {
        // The end is chosen before the interior is marked attached, because reversing the train
        // can rebuild the interior.
        ChooseCabEnd();
        m_use.SetAttached(true);
    } else {
        m_use.SetAttached(false);
    }
    // Looking out without claiming focus passes false, which leaves the train with no viewed cab.
    // Visibility is refreshed last so that it sees both the attachment and the viewed cab as just
    // set.
    m_owner.SetViewedCab(active && claimFocus);
    m_owner.RefreshVisibility();
}
