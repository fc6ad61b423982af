#include "DrivePick.h"

#include "DriveSession.h"
#include "MeshObject.h"
#include "MeshObjectWorld.h"
#include "Objects.h"
#include "geometry/ZelGeometry.h"
#include "items/WorldList.h"
#include "objects/MapKindBase.h"
#include "state/W2WorldState.h"

#include <functional>

namespace drive {

namespace {

constexpr uint64_t kTakesClicks = uint64_t(1) << MapKindBase::kBitReceivesClicks;

// The object the pixel's ray meets first among those whose flag word is
// mask under mask, given to the body with its world and the ray in render space.
bool PickWith(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
              uint64_t mask, DrivePicked& picked,
              const std::function<void(W2WorldState&, MapKindBase&, const Zel::Ray&)>& body)
{
    float origin[3], direction[3];
    if (!DriveScreenRay(view, width, height, x, y, origin, direction))
        return false;
    bool found = false;
    session.WithWorld([&](W2WorldState& world, WorldList* list) {
        if (!list)
            return;
        // The ray leaves the eye in cell (0, 0)'s frame; the objects stand in
        // render space, whose origin is the cell their mesh world names.
        float shift[2] = {0.0f, 0.0f};
        list->ForEach([&](WorldListItem* item) {
            auto* object = dynamic_cast<MapKindBase*>(item);
            const MeshObject* mesh = object ? object->GetMeshObject() : nullptr;
            if (mesh && mesh->GetWorld()) {
                shift[0] = float(mesh->GetWorld()->renderOriginX) * WorldCoordinate::kCellSize;
                shift[1] = float(mesh->GetWorld()->renderOriginY) * WorldCoordinate::kCellSize;
            }
        });
        const Zel::Ray ray(Zel::Vector3{direction[0], direction[1], direction[2]},
                           Zel::Vector3{origin[0] - shift[0], origin[1] - shift[1], origin[2]});
        if (MapKindBase* object = Objects::Pick(*list, ray, mask, mask, true)) {
            picked.kuid = object->GetAssetKUID();
            picked.id = object->GetId();
            found = true;
            if (body)
                body(world, *object, ray);
        }
    });
    return found;
}

} // namespace

bool DrivePickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                       DrivePicked& picked, bool takingClicks)
{
    return PickWith(session, view, width, height, x, y, takingClicks ? kTakesClicks : 0, picked, nullptr);
}

bool DriveClickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                        DriveClicked& clicked)
{
    clicked = DriveClicked{};
    PickWith(session, view, width, height, x, y, kTakesClicks, clicked.picked,
             [&](W2WorldState& world, MapKindBase& object, const Zel::Ray& ray) {
                 // A focus asked before this click is not this click's.
                 WorldCoordinate stale;
                 session::TakeCameraFocus(world, stale);
                 clicked.taken = object.OnUserClick(ray);
                 clicked.focused = session::TakeCameraFocus(world, clicked.focus);
             });
    return clicked.taken;
}

bool DriveClickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                        DrivePicked& picked)
{
    DriveClicked clicked;
    const bool taken = DriveClickAtScreen(session, view, width, height, x, y, clicked);
    picked = clicked.picked;
    return taken;
}

} // namespace drive
