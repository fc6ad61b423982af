/*
 * Answers what a pixel of the drive's picture points at and carries out clicks there. The screen
 * functions start from DriveScreenRay and give up when it refuses the view. Object picks and
 * clicks share PickWith, which moves the ray into render space and works inside the session's
 * WithWorld; ground searches go through WithTrackAndGround and stay in world coordinates.
 * DriveVehicleAtRay and DriveGroundAlongRay need no session: they work only from the vehicles or
 * the height function handed to them.
 */
#include "DrivePick.h"

#include "DriveSession.h"
#include "MeshObject.h"
#include "MeshObjectWorld.h"
#include "Objects.h"
#include "geometry/ZelGeometry.h"
#include "items/WorldList.h"
#include "objects/MapKindBase.h"
#include "junctions/MOJunction.h"
#include "signals/MOSignal.h"
#include "state/W2WorldState.h"
#include "ground/Ground.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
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
        // The shift comes from the mesh worlds of the list's objects; with none it stays zero. An
        // origin at cell (2, -1) takes two cell sizes off the eye's x and adds one to its y.
        // Height has no cells, so z is left alone.
        list->ForEach([&](WorldListItem* item) {
            auto* object = dynamic_cast<MapKindBase*>(item);
            const MeshObject* mesh = object ? object->GetMeshObject() : nullptr;
            if (mesh && mesh->GetWorld()) {
                shift[0] = float(mesh->GetWorld()->renderOriginX) * WorldCoordinate::kCellSize;
                shift[1] = float(mesh->GetWorld()->renderOriginY) * WorldCoordinate::kCellSize;
            }
        });
        // Zel::Ray takes the direction first, then the origin.
        const Zel::Ray ray(Zel::Vector3{direction[0], direction[1], direction[2]},
                           Zel::Vector3{origin[0] - shift[0], origin[1] - shift[1], origin[2]});
        // The mask is both the bits looked at and the value wanted there, so a mask of 0 lets
        // objects through whatever their flags.
        if (MapKindBase* object = Objects::Pick(*list, ray, mask, mask, true)) {
            picked.kuid = object->GetAssetKUID();
            picked.id = object->GetId();
            picked.classId = object->GetClassId();
            float distance = FLT_MAX;
            // As the pick met it: a signal by a lit lamp at its own distance.
            if (object->IntersectPickRay(ray, distance))
                picked.distance = distance;
            if (const auto* signal = dynamic_cast<const MOSignal*>(object)) {
                picked.hint = signal->GetHintText(false);
                picked.debugHint = signal->GetHintText(true);
            } else if (const auto* lever = dynamic_cast<const MOJunction*>(object)) {
                picked.hint = picked.debugHint = lever->GetHintKey();
            }
            found = true;
            // Still inside WithWorld, so the body may use the world and the object; neither
            // reference should be kept past the call.
            if (body)
                body(world, *object, ray);
        }
    });
    return found;
}

} // namespace

int32_t DriveVehicleAtRay(const std::vector<DriveVehicleView>& vehicles, const float origin[3],
                          const float direction[3], float& distance)
{
    auto metres = [](const WorldCoordinate& at, float (&out)[3]) {
        out[0] = float(at.cellX) * WorldCoordinate::kCellSize + at.x;
        out[1] = float(at.cellY) * WorldCoordinate::kCellSize + at.y;
        out[2] = at.z;
    };
    int32_t found = -1;
    float best = FLT_MAX;
    for (size_t i = 0; i < vehicles.size(); ++i) {
        float front[3], rear[3];
        metres(vehicles[i].front, front);
        metres(vehicles[i].rear, rear);
        const float ax = rear[0] - front[0], ay = rear[1] - front[1];
        const float length = std::sqrt(ax * ax + ay * ay);
        // Ends less than a centimetre apart on the plan give the box no heading, and the divisions
        // by length below would blow up.
        if (length < 0.01f)
            continue;
        const float ux = ax / length, uy = ay / length, climb = (rear[2] - front[2]) / length;
        // Each of the box's three measures from its front end is a linear
        // function a + b t along the ray: along, across, and up from the line of its ends.
        const float px = origin[0] - front[0], py = origin[1] - front[1], pz = origin[2] - front[2];
        // Example: front (0, 0, 0), rear (20, 0, 0), a ray from (10, -30, 2) along +y. Along is
        // {10, 0}, across {-30, 1}, up {2, 0}. Along and up are constant and within bounds; across
        // enters at -1.6 + 30 = 28.4 and leaves at 31.6, so the distance is 28.4.
        const float along[2] = {px * ux + py * uy, direction[0] * ux + direction[1] * uy};
        const float across[2] = {-px * uy + py * ux, -direction[0] * uy + direction[1] * ux};
        const float up[2] = {pz - climb * along[0], direction[2] - climb * along[1]};
        const float bounds[3][2] = {{0.0f, length}, {-kVehicleWidth / 2.0f, kVehicleWidth / 2.0f}, {0.0f, kVehicleHeight}};
        const float* measures[3] = {along, across, up};
        // Starting at 0 keeps hits in front of the origin: a box wholly behind it ends with leave
        // below 0, and an origin inside a box gives distance 0.
        float enter = 0.0f, leave = FLT_MAX;
        for (int k = 0; k < 3 && enter <= leave; ++k) {
            const float a = measures[k][0], b = measures[k][1];
            if (std::fabs(b) < 1e-9f) {
                // The ray runs parallel to these two faces, so this measure never changes: outside
                // them it misses for good, and a leave of -1 lies below any enter.
                if (a < bounds[k][0] || a > bounds[k][1])
                    leave = -1.0f;
                continue;
            }
            float t0 = (bounds[k][0] - a) / b, t1 = (bounds[k][1] - a) / b;
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
        }
        // Strictly nearer, so of two vehicles met at the same distance the earlier in the list
        // stays.
        if (enter <= leave && enter < best) {
            best = enter;
            found = int32_t(i);
        }
    }
    // On a miss the caller's distance is left as it was.
    if (found >= 0)
        distance = best;
    return found;
}

bool DrivePickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                       DrivePicked& picked, bool takingClicks)
{
    return PickWith(session, view, width, height, x, y, takingClicks ? kTakesClicks : 0, picked, nullptr);
}

bool DriveGroundAlongRay(const DriveGroundHeight& height, const WorldCoordinate& eye, const float direction[3],
                         float step, float reach, WorldCoordinate& at)
{
    // Written as a negation so that NaN is refused along with zero and negative steps, none of
    // which would move the search forward.
    if (!(step > 0.0f))
        return false;
    const auto along = [&](float t) {
        WorldCoordinate p = eye;
        p.TranslateXYZ(direction[0] * t, direction[1] * t, direction[2] * t);
        p.Normalise();
        return p;
    };
    const auto under = [&](const WorldCoordinate& p) {
        // Where no height is known the point counts as not under, so the search carries on across
        // unloaded ground.
        const float h = height(p);
        return !std::isnan(h) && p.z <= h;
    };
    // Above the ground at the eye, then the first step that is not: the
    // crossing lies between.
    float before = 0.0f;
    for (float t = step; t <= reach; t += step) {
        if (!under(along(t))) {
            before = t;
            continue;
        }
        // With a step of 2 and the crossing at 7.3, 6 is above and 8 under; the halving tries 7
        // (above), then 7.5 (under), and stops after eight halvings, when the gap is about 0.008.
        float lo = before, hi = t;
        while (hi - lo > 0.01f) {
            const float mid = (lo + hi) / 2.0f;
            (under(along(mid)) ? hi : lo) = mid;
        }
        // The hi end is the one found under the ground, so a height was known there; lo may lie
        // over unloaded ground.
        at = along(hi);
        const float h = height(at);
        at.z = std::isnan(h) ? at.z : h;
        return true;
    }
    return false;
}

bool DriveGroundAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                         WorldCoordinate& at)
{
    float origin[3], direction[3];
    if (!DriveScreenRay(view, width, height, x, y, origin, direction))
        return false;
    WorldCoordinate eye(0, 0, origin[0], origin[1], origin[2]);
    eye.Normalise();
    bool found = false;
    session.WithTrackAndGround([&](WorldCel&, Ground& ground) {
        found = DriveGroundAlongRay([&ground](const WorldCoordinate& p) { return ground.GetHeightAtZ(p, NAN); }, eye,
                                    direction, kDriveGroundStep, kDriveGroundReach, at);
    });
    return found;
}

bool DriveTrackClickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x,
                             float y)
{
    WorldCoordinate ground;
    // The track is searched only once the ground point has been filled in.
    return DriveGroundAtScreen(session, view, width, height, x, y, ground) && session.ReportTrackClick(ground);
}

bool DriveClickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                        DriveClicked& clicked)
{
    // Reset first, so a click that meets nothing leaves no earlier result behind.
    clicked = DriveClicked{};
    PickWith(session, view, width, height, x, y, kTakesClicks, clicked.picked,
             [&](W2WorldState& world, MapKindBase& object, const Zel::Ray& ray) {
                 // A focus asked before this click is not this click's.
                 WorldCoordinate stale;
                 uint32_t staleId = 0;
                 session::TakeCameraFocus(world, stale, staleId);
                 clicked.taken = object.OnUserClick(ray);
                 // Read after OnUserClick, whose handling is what may ask for the focus.
                 clicked.focused = session::TakeCameraFocus(world, clicked.focus, clicked.focusId);
             });
    return clicked.taken;
}

bool DriveClickAtScreen(DriveSession& session, const DriveView* view, int32_t width, int32_t height, float x, float y,
                        DrivePicked& picked)
{
    // The focus ends with this local; a caller that has to move the camera needs the DriveClicked
    // form.
    DriveClicked clicked;
    const bool taken = DriveClickAtScreen(session, view, width, height, x, y, clicked);
    picked = clicked.picked;
    return taken;
}

} // namespace drive
