#include "DrivePick.h"

#include "DriveSession.h"
#include "Objects.h"
#include "geometry/ZelGeometry.h"
#include "items/WorldList.h"
#include "objects/MapKindBase.h"

namespace drive {

bool DrivePickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                       DrivePicked& picked)
{
    float origin[3], direction[3];
    if (!DriveScreenRay(view, width, height, x, y, origin, direction))
        return false;
    bool found = false;
    // Render space is cell (0, 0)'s frame: the drive's render origin stays there.
    const Zel::Ray ray(Zel::Vector3{direction[0], direction[1], direction[2]}, Zel::Vector3{origin[0], origin[1], origin[2]});
    session.WithWorld([&](W2WorldState&, WorldList* list) {
        if (!list)
            return;
        if (MapKindBase* object = Objects::Pick(*list, ray, 0, 0, true)) {
            picked.kuid = object->GetAssetKUID();
            picked.id = object->GetId();
            found = true;
        }
    });
    return found;
}

} // namespace drive
