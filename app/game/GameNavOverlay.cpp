/*
 * Supplies the navigation overlay with its icon textures, the train's vehicle names and a camera
 * frame. The icons are gathered once by a free function and handed to the world object, while the
 * names are rebuilt on each request. The camera conversion keeps no state: it turns an eye and a
 * target into three screen axes.
 */
#include "GameNavOverlay.h"

#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "specs/ResourceSpecs.h"

#include <cmath>

namespace game {

namespace {

using Axis = std::array<float, 3>;

Axis Unit(Axis a)
{
    const float n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // A zero vector comes back unchanged instead of being divided by zero, so an eye that equals
    // its target gives all-zero axes.
    return n > 0.0f ? Axis{a[0] / n, a[1] / n, a[2] / n} : a;
}

Axis Cross(const Axis& a, const Axis& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

std::unique_ptr<TextureGroup> MakeNavIconTextures()
{
    auto icons = std::make_unique<TextureGroup>(CXString("NavPoints::m_iconTexture"), nullptr);
    SpecReference spec;
    KUID wanted = kNavIconAsset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<TextureGroupSpec>, false, true);
    std::vector<ResourceHandle> entries;
    // Stopping at the first missing entry keeps icon n at entry n; skipping a gap would shift the
    // later icons. At most 256 are taken.
    for (int32_t i = 0; i < 256; ++i) {
        ResourceHandle entry = GetSpecTextureEntry(spec, i, false);
        if (!entry.GetResource())
            break;
        entries.push_back(entry);
    }
    icons->Assign(entries);
    return icons;
}

GameNavOverlayWorld::GameNavOverlayWorld(GameDrivingWorld& world, GameDrivingTrain& train, Frame frame,
                                         std::unique_ptr<TextureGroup> icons)
    : m_world(world), m_train(train), m_frame(std::move(frame)), m_icons(std::move(icons))
{
}

const NavTrain* GameNavOverlayWorld::GetTrain()
{
    // The returned pointer is to this member, so the next call rewrites the names a caller still
    // holds.
    m_navTrain.vehicleNames.clear();
    for (DrivingVehicle* vehicle : m_train.GetVehicles())
        m_navTrain.vehicleNames.push_back(vehicle->GetDescription());
    return m_navTrain.vehicleNames.empty() ? nullptr : &m_navTrain;
}

void NavFrameFromView(const drive::DriveView& view, float fieldOfView, NavOverlayFrame& frame)
{
    const auto metres = [](const WorldCoordinate& c) {
        return Axis{float(c.cellX) * WorldCoordinate::kCellSize + c.x, float(c.cellY) * WorldCoordinate::kCellSize + c.y,
                    c.z};
    };
    const Axis eye = metres(view.eye), target = metres(view.target);
    const Axis forward = Unit({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
    Axis right = Cross(forward, {0.0f, 0.0f, 1.0f});
    // Looking straight up or down, north is the picture's up (as the drive draws it).
    right = right[0] * right[0] + right[1] * right[1] > 1e-8f ? Unit(right) : Unit(Cross(forward, {0.0f, 1.0f, 0.0f}));
    const Axis up = Cross(right, forward);
    frame.cameraPosition = view.eye;
    frame.axisX = right;
    // Screen y runs down, hence the negated up. Looking north, (0, 1, 0), right is (1, 0, 0), up
    // is (0, 0, 1) and axisY is (0, 0, -1).
    frame.axisY = {-up[0], -up[1], -up[2]};
    frame.forward = forward;
    frame.nearDistance = view.nearest;
    frame.fieldOfView = fieldOfView;
}

} // namespace game
