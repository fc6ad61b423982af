/*
 * Makes scene cameras as actors in a private camera world and turns a handle into an eye position
 * and look direction. Create hands out the handle, View looks it up and refreshes the camera
 * before reading it, and Delete ends it. Tracking cameras share one followed point, so a caller
 * moves that point before asking for a view.
 */
#include "DriveSceneCameras.h"

#include "actors/ActorList.h"
#include "camera/CameraTarget.h"
#include "cameras/CameraWorld.h"
#include "cameras/oCameraStatic.h"
#include "cameras/oCameraTracking.h"

#include <map>

namespace drive {

struct DriveSceneCameras::Parts
{
    // What a tracking camera turns toward: the vehicle the driver follows.
    struct FollowedPoint final : CameraTarget
    {
        WorldCoordinate GetPosition() override { return at; }
        WorldCoordinate at;
    };
    struct Made
    {
        oCamera* camera = nullptr;
        bool tracking = false;
    };

    // The cameras go before the point they follow and the world they are in.
    CameraWorld world;
    FollowedPoint followed;
    ActorList actors{world};
    std::map<int32_t, Made> cameras;
    // Counts up and is not wound back by Delete, so a stale handle finds no newer camera.
    int32_t next = 1;
};

DriveSceneCameras::DriveSceneCameras() : m_parts(std::make_unique<Parts>()) {}

DriveSceneCameras::~DriveSceneCameras() = default;

int32_t DriveSceneCameras::Create(const WorldCoordinate& at, bool tracking, const Zel::Quaternion& orientation)
{
    Parts& p = *m_parts;
    oCamera* camera = nullptr;
    if (tracking) {
        camera = CreateActor<oCameraTracking>(p.actors);
        // The orientation argument is unused here; the shared point steers the camera.
        camera->SetTarget(&p.followed);
    } else {
        camera = CreateActor<oCameraStatic>(p.actors);
        camera->SetLocalOrientation(orientation);
    }
    camera->MoveTo(at);
    camera->UpdateView(0.0f);
    const int32_t handle = p.next++;
    p.cameras[handle] = Parts::Made{camera, tracking};
    return handle;
}

void DriveSceneCameras::Delete(int32_t handle)
{
    const auto found = m_parts->cameras.find(handle);
    if (found == m_parts->cameras.end())
        return;
    oCamera* camera = found->second.camera;
    // The pointer was copied out first, since erasing invalidates the iterator.
    m_parts->cameras.erase(found);
    delete camera;
}

bool DriveSceneCameras::View(int32_t handle, WorldCoordinate& eye, WorldCoordinate::Vector& look)
{
    const auto found = m_parts->cameras.find(handle);
    if (found == m_parts->cameras.end())
        return false;
    oCamera& camera = *found->second.camera;
    camera.UpdateView(0.0f);
    eye = camera.GetCameraPosition();
    // The local axis each kind looks along: unrotated, a static camera gives look (0, 0, -1), a
    // tracking one (1, 0, 0).
    const Zel::Vector3 axis = found->second.tracking ? Zel::Vector3{1, 0, 0} : Zel::Vector3{0, 0, -1};
    const Zel::Vector3 d = camera.GetLocalOrientation().RotateVector(axis);
    look = WorldCoordinate::Vector{d.x, d.y, d.z};
    return true;
}

void DriveSceneCameras::SetFollowedPoint(const WorldCoordinate& at)
{
    // Only stores the point; tracking cameras turn at their next View.
    m_parts->followed.at = at;
}

size_t DriveSceneCameras::GetCount() const
{
    return m_parts->cameras.size();
}

} // namespace drive
