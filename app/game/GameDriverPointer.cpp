/*
 * Turns pointer reports into calls on the driver interface element and answers what the element
 * asks back from the module's cameras, cab and world. Report stores the position and decides
 * whether the pixel must be read again before it feeds the element. Pick then fills m_pointed and
 * m_told, and the click, hint and menu methods work from that reading instead of asking the world
 * again. NewTick has to run every tick, or hovers would go on using an old reading. The world and
 * cab functions may be empty, so they are tested before each call.
 */
#include "GameDriverPointer.h"

#include "GameDriving.h"

#include "clock/AppClock.h"
#include "driver/DriverServices.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// In radians, about 86 degrees: just short of straight up or down (about 1.571), so the roaming
// camera cannot tip over.
constexpr float kPitchLimit = 1.5f;

} // namespace

// By declaration order m_element is made before m_width, m_mouseFlags, m_buttons and the
// look-target fields, so the element's constructor may keep the reference but must not ask this
// module for sizes or flags.
GameDriverPointer::GameDriverPointer(std::function<DrivingCameraRig*()> cameras, Cab cab, Click click, World world)
    : m_cameras(std::move(cameras)), m_cab(std::move(cab)), m_click(std::move(click)), m_world(std::move(world)),
      m_element(std::make_unique<IDriverInterface>(*this))
{
}

void GameDriverPointer::Picture::OnClick(UIPoint normalised)
{
    // The point is a fraction of the window: (0.5, 0.25) at 1024 by 768 becomes pixel (512, 192).
    if (m_owner.m_click)
        m_owner.m_click(normalised.x * float(m_owner.m_width), normalised.y * float(m_owner.m_height));
}

void GameDriverPointer::Picture::ShowContextMenuHint(UIPoint)
{
    GameDriverPointer& o = m_owner;
    // Without a world that tells, m_picture stands for the whole window and the id in m_pointed
    // means nothing.
    if (!o.m_told || !o.m_pointed.object)
        return;
    const uint32_t id = o.m_pointed.picked.id;
    if (o.m_world.nameLabel)
        o.m_world.nameLabel(id);
    const bool menu = o.m_world.objectHasMenu && o.m_world.objectHasMenu(id);
    // Armed before the test for a hint function, so the right click works even where no hint can
    // be shown.
    if (menu)
        o.m_mouseFlags |= kArmed;
    if (!o.m_world.hint)
        return;
    const bool debug = o.m_world.debugMode && o.m_world.debugMode();
    // In debug mode an empty debugHint falls through to the menu hint, not to the ordinary hint.
    const std::string& text = debug ? o.m_pointed.picked.debugHint : o.m_pointed.picked.hint;
    if (!text.empty())
        o.m_world.hint(text);
    else if (menu)
        o.m_world.hint(kMenuHint);
}

bool GameDriverPointer::Picture::BuildDriverMenu()
{
    const GameDriverPointer& o = m_owner;
    return o.m_told && o.m_pointed.object && o.m_world.objectHasMenu && o.m_world.objectHasMenu(o.m_pointed.picked.id);
}

void GameDriverPointer::Picture::BuildContextMenu(float x, float y)
{
    GameDriverPointer& o = m_owner;
    if (o.m_told && o.m_pointed.object && o.m_world.openObjectMenu)
        o.m_world.openObjectMenu(o.m_pointed.picked.id, x * float(o.m_width), y * float(o.m_height));
}

void GameDriverPointer::Vehicle::ShowContextMenuHint(UIPoint)
{
    GameDriverPointer& o = m_owner;
    // Relies on Pick having chosen m_vehicle, which it does only for a place of 0 or more. A
    // vehicle without a menu gets neither the hint nor kArmed.
    if (!o.m_world.vehicleHasMenu || !o.m_world.vehicleHasMenu(o.m_pointed.vehicle))
        return;
    if (o.m_world.hint)
        o.m_world.hint(kMenuHint);
    o.m_mouseFlags |= kArmed;
}

void GameDriverPointer::Vehicle::BuildContextMenu(float x, float y)
{
    GameDriverPointer& o = m_owner;
    if (o.m_world.openVehicleMenu)
        o.m_world.openVehicleMenu(o.m_pointed.vehicle, x * float(o.m_width), y * float(o.m_height));
}

void GameDriverPointer::ReadPointed()
{
    if (m_read)
        return;
    // Set before the world is asked, so a reading that fails is not tried again for the same
    // report.
    m_read = true;
    if (m_hovering)
        m_hoverRead = true;
    // Cleared first, so that a vehicle or object from the pixel before cannot survive a reading
    // that finds nothing.
    m_pointed = Pointed{};
    m_told = m_world.point && m_world.point(m_x, m_y, m_pointed);
}

// Ignores its arguments and reads at m_x and m_y, so Report must store the position before it
// calls the element. The train's own vehicle wins over a standing one, and that over a placed
// object.
DriverPickObject* GameDriverPointer::Pick(UIPoint, uint32_t)
{
    ReadPointed();
    if (!m_told)
        return m_click ? &m_picture : nullptr;
    if (m_pointed.vehicle >= 0)
        return &m_vehicle;
    if (m_pointed.standingTrain > 0 && m_pointed.standingPlace >= 0)
        return &m_standing;
    return m_pointed.object ? &m_picture : nullptr;
}

// Joins what the element hovers with the last reading; a standing train's vehicle counts as
// hovering nothing.
GameDriverPointer::Hovered GameDriverPointer::GetHovered() const
{
    Hovered hovered;
    const DriverPickObject* o = m_element->GetHoveredObject();
    if (o == &m_vehicle && m_pointed.vehicle >= 0) {
        hovered.vehicle = m_pointed.vehicle;
    } else if (o == &m_picture && m_told && m_pointed.object) {
        hovered.object = true;
        hovered.id = m_pointed.picked.id;
    }
    return hovered;
}

void GameDriverPointer::SetCurrentTrain(DriverPickObject&)
{
    if (m_pointed.vehicle >= 0 && m_world.selectVehicle)
        m_world.selectVehicle(m_pointed.vehicle);
}

// A standing train's vehicle matches neither branch, so nothing is posted for it.
void GameDriverPointer::PostLeftClick(DriverPickObject& object)
{
    if (!m_world.leftClick)
        return;
    if (&object == &m_vehicle && m_pointed.vehicle >= 0)
        m_world.leftClick(m_pointed.vehicle, 0);
    else if (&object == &m_picture && m_told && m_pointed.object)
        m_world.leftClick(-1, m_pointed.picked.id);
}

bool GameDriverPointer::ReportTrackLeftClick(UIPoint normalised)
{
    return m_world.trackClick && m_world.trackClick(normalised.x * float(m_width), normalised.y * float(m_height));
}

void GameDriverPointer::SendTargetSelected(DriverPickObject& object)
{
    if (!m_world.targetSelected)
        return;
    // Place 2 of the player's train gives (0, 2); place 3 of standing train 1 gives (1, 3).
    if (&object == &m_vehicle && m_pointed.vehicle >= 0)
        m_world.targetSelected(0, m_pointed.vehicle);
    else if (&object == &m_standing)
        m_world.targetSelected(m_pointed.standingTrain, m_pointed.standingPlace);
    else
        m_world.targetSelected(-1, -1);
}

GameDriverPointer::~GameDriverPointer() = default;

void GameDriverPointer::SetWindowSize(int32_t width, int32_t height)
{
    // At least 1 each way, so a window of size 0 cannot make anyone who divides by the size divide
    // by zero.
    m_width = std::max(1, width);
    m_height = std::max(1, height);
}

bool GameDriverPointer::IsMouseLook() const { return m_element->IsMouseLook(); }

void GameDriverPointer::NewTick()
{
    // Hovers share one reading until this is cleared. The repeated report below passes the stored
    // position, so its motion is 0 and it drags nothing.
    m_hoverRead = false;
    // The window reports no motion while the pointer stands still.
    if (m_element->IsRightPressPending())
        Report(m_x, m_y, m_buttons.Held());
}

void GameDriverPointer::Report(float x, float y, uint32_t buttons)
{
    // Taken before m_buttons hears the new state, as the release and drag tests below compare the
    // two.
    const uint32_t before = m_buttons.Held();
    // Must come before m_x and m_y are overwritten. A move from 10.0 to 12.6 counts as 3 pixels,
    // one of 0.4 as none.
    const float dx = std::round(x - m_x), dy = std::round(y - m_y);
    m_x = x;
    m_y = y;
    // A move alone is a hover, read once a tick; a button's report is read at its pixel.
    m_hovering = !buttons && !before;
    // While m_hoverRead stands, m_read stays set, and Pick answers from the earlier reading
    // although the position has moved on.
    if (!m_hovering || !m_hoverRead)
        m_read = false;
    // What hovers arms itself again at each move.
    if (m_hovering)
        m_mouseFlags &= ~kArmed;
    const uint32_t flags = m_buttons.Report(buttons);
    // A button let go ends what it held (a drag of the cab's controls, mouse look).
    if (before & ~buttons)
        m_element->OnPointerUp(0);
    m_element->OnMouseButton(0, UIPoint{x, y}, flags);
    // A press that asks for the look target starts its pause now.
    const bool requested = m_element->IsLookTargetRequested();
    // Only the change to requested starts the clock; restarting it at each report of a held press
    // would keep the pause from ending while the pointer moves.
    if (requested && !m_lookRequested) {
        m_lookSince = AppClock::Get();
        m_lookMoved = false;
    }
    m_lookRequested = requested;
    // Motion with a button held since the report before: a press's own
    // report moved before the button went down.
    if ((dx != 0.0f || dy != 0.0f) && (buttons & before))
        m_element->OnDrag(0, UIPoint{dx, dy}, flags);
}

bool GameDriverPointer::IsCabInteriorMode() const { return m_cab.viewed && m_cab.viewed(); }

void GameDriverPointer::PointCab(UIPoint normalised, bool press)
{
    if (m_cab.point)
        m_cab.point(normalised.x * float(m_width), normalised.y * float(m_height), press);
}

void GameDriverPointer::CabPress(UIPoint normalised) { PointCab(normalised, true); }

void GameDriverPointer::CabHover(UIPoint normalised) { PointCab(normalised, false); }

void GameDriverPointer::CabDrag(float dx, float dy)
{
    if (m_cab.drag)
        m_cab.drag(int32_t(std::lround(dx)), int32_t(std::lround(dy)));
}

void GameDriverPointer::CabRelease()
{
    if (m_cab.release)
        m_cab.release();
}

bool GameDriverPointer::IsGroundCamera() const
{
    // The rig is fetched at each use and not kept, as m_cameras can give null when there is none.
    const DrivingCameraRig* rig = m_cameras ? m_cameras() : nullptr;
    return rig && rig->GetActive() == DrivingCameraRig::Camera::Roaming;
}

// With the pause of 0.15 s, a press at 0.00 moves the target on its first call, calls at 0.05 and
// 0.10 return early, and one at 0.20 moves it again, as do those after it. Report clears
// m_lookMoved when a new request begins.
void GameDriverPointer::SetLookTarget(UIPoint normalised)
{
    // The press's own tick moves the target; then it stands until the pause is over.
    if (m_lookMoved && !(AppClock::Get() - m_lookSince > kLookTargetPause))
        return;
    m_lookMoved = true;
    if (m_world.lookAt)
        m_world.lookAt(normalised.x * float(m_width), normalised.y * float(m_height));
}

void GameDriverPointer::ChangeCameraDistance(float dy)
{
    DrivingCameraRig* rig = m_cameras ? m_cameras() : nullptr;
    if (!rig)
        return;
    DrivingCameraRig& cameras = *rig;
    using Camera = DrivingCameraRig::Camera;
    switch (cameras.GetActive()) {
    case Camera::None:
    case Camera::Interior:
    case Camera::Track: // a placed camera stands where its author put it
        return;
    case Camera::Roaming: {
        WorldCoordinate focus;
        float pitch = 0, yaw = 0, distance = 0;
        cameras.RoamingGetView(focus, pitch, yaw, distance);
        // This setter takes the whole distance, so the present one is read first: 20 with a dy of
        // 10 asks for 21, then the limits apply.
        cameras.RoamingSetDistance(
            std::clamp(distance + dy * kDistancePerPixel, GameCameraRig::kNearest, GameCameraRig::kFarthest));
        return;
    }
    default:
        // The external cameras take the change itself, and no limit is applied here.
        cameras.ZoomExternal(dy * kDistancePerPixel);
        return;
    }
}

void GameDriverPointer::TurnCamera(float dx, float dy)
{
    DrivingCameraRig* rig = m_cameras ? m_cameras() : nullptr;
    if (!rig)
        return;
    DrivingCameraRig& cameras = *rig;
    // Both signs are turned: 100 pixels to the right give a yaw of -0.1.
    const float yaw = -dx * kLookRadiansPerPixel, pitch = -dy * kLookRadiansPerPixel;
    using Camera = DrivingCameraRig::Camera;
    switch (cameras.GetActive()) {
    case Camera::None:
    case Camera::Track:
        return;
    case Camera::Interior:
        cameras.TurnInterior(yaw, pitch);
        return;
    case Camera::Roaming: {
        WorldCoordinate focus;
        float p = 0, y = 0, distance = 0;
        cameras.RoamingGetView(focus, p, y, distance);
        // Focus and distance go back unchanged, so the camera circles its focus. A pitch of 1.48
        // with a dy of -50 would be 1.53 and is held at 1.5.
        cameras.RoamingJumpTo(focus, std::clamp(p + pitch, -kPitchLimit, kPitchLimit), y + yaw, distance);
        return;
    }
    default:
        cameras.TurnExternal(yaw, pitch);
        return;
    }
}

} // namespace game
