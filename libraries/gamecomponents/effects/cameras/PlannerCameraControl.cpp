/*
 * Steers a camera that orbits a focus point, which trails a goal on the ground. Update turns input
 * bits and mouse motion into turning speeds, a desired distance and a new goal; FollowFocus then
 * draws the focus after the goal, Normalise bounds the angles and distance, and
 * UpdateCameraPosition derives the camera from them. Update runs none of those three itself, so
 * the camera stays put until they are called. JumpTo, SetTarget and SnapToGoal skip the easing and
 * place the camera at once.
 */
#include "cameras/PlannerCameraControl.h"

#include "cameras/CameraMaths.h"
#include "streams/CXStream.h"

#include <cmath>
#include <cstring>

namespace plannercamera {

constexpr float kClearance = 1.0f;
constexpr float kFloorBox = 20.0f;

float Length(const WorldCoordinate::Vector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The angle about z of the direction from one point to another, in [-pi, pi].
float HeadingTo(const WorldCoordinate& from, const WorldCoordinate& to)
{
    const WorldCoordinate::Vector d = to.Difference(from);
    return std::atan2(d.y, d.x);
}

// Packs a coordinate into 16 bytes: two 2-byte cells, then three floats. The coordinate comes by
// value, so normalising it leaves the caller's own untouched, which lets the const Write use it.
void PutCoordinate(uint8_t* at, WorldCoordinate c)
{
    c.NormaliseIfNeeded();
    std::memcpy(at, &c.cellX, 2);
    std::memcpy(at + 2, &c.cellY, 2);
    std::memcpy(at + 4, &c.x, 4);
    std::memcpy(at + 8, &c.y, 4);
    std::memcpy(at + 12, &c.z, 4);
}

WorldCoordinate TakeCoordinate(const uint8_t* at)
{
    WorldCoordinate c;
    std::memcpy(&c.cellX, at, 2);
    std::memcpy(&c.cellY, at + 2, 2);
    std::memcpy(&c.x, at + 4, 4);
    std::memcpy(&c.y, at + 8, 4);
    std::memcpy(&c.z, at + 12, 4);
    // The flag is not part of the record, so the coordinate is marked as still to be normalised.
    c.normalised = false;
    return c;
}

} // namespace plannercamera

PlannerCameraControl::PlannerCameraControl(CameraWorld& world) : m_world(&world)
{
    const WorldCoordinate::CellPair origin = world.GetRenderOriginCell();
    m_goal = WorldCoordinate(origin.x, origin.y, 0.0f, 0.0f, 0.0f, false);
    m_pointed = m_goal;
    m_compass = world.CreateCompass();
    // A world may return no compass. The base class stands in and draws nothing, so the other
    // methods use m_compass without a null check.
    if (!m_compass)
        m_compass = std::make_unique<CameraCompass>();
    m_compass->SetSize(7.0f);
    m_compass->SetPosition(m_goal);
}

PlannerCameraControl::~PlannerCameraControl() = default;

// Keeps the pointers, not the values: SetTarget zeroes both words and the styles clear bits in the
// button word, so the caller's words must outlive their use here.
void PlannerCameraControl::SetInputSources(uint32_t* inputBits, uint32_t* buttonBits)
{
    m_input = inputBits;
    m_buttons = buttonBits;
}

float PlannerCameraControl::GroundHeight(const WorldCoordinate& at) const
{
    const CameraGround* ground = m_world->GetGround();
    return ground ? ground->GetHeight(at) : at.z;
}

// A world without terrain counts as loaded everywhere; otherwise the goal could never be told
// apart from one off the map.
bool PlannerCameraControl::GroundLoaded(const WorldCoordinate& at) const
{
    const CameraGround* ground = m_world->GetGround();
    return !ground || ground->IsLoaded(at);
}

// The step grows with the distance, so zooming feels alike near and far: at 1000 m and z = 1 it is
// 100, while at 20 m the raw 2 is raised to 5.
float PlannerCameraControl::ZoomStep(float z) const
{
    return cameramath::Clamp(std::fabs(m_desiredDistance * z * 0.1f), 5.0f, 2500.0f);
}

void PlannerCameraControl::Update(float dt, const float (&mouse)[2])
{
    if (m_followTerrain)
        m_goal.z = GroundHeight(m_goal);
    // Caps a long frame, so that a stall does not throw the view far in one step. FollowFocus
    // takes its own dt, which this cap does not reach.
    dt = std::min(dt, m_viewDistance > 300.0f ? 0.15f : 0.1f);
    // The swap bit inverts the choice: with setting 0, StyleB runs normally and StyleA while the
    // bit is held; with setting 1 it is the other way round.
    const int32_t chosen = (Input() & kSwapStyle) ? 0 : 1;
    if (chosen == CameraSettings::Get().compassMovementStyle)
        StyleA(dt, mouse);
    else
        StyleB(dt, mouse);
    m_compass->SetPosition(m_goal);
}

void PlannerCameraControl::StyleA(float dt, const float (&mouse)[2])
{
    const uint32_t in = Input();
    if ((in & kDragModifier) && (in & kMouseLook) && m_dragZoom) {
        m_desiredDistance += mouse[1] * 400.0f;
    } else {
        // Remembers whether the look began without the modifier. If the modifier then comes down,
        // mouse motion zooms; if it was down first, m_dragZoom stays false and the mouse keeps
        // turning the view.
        m_dragZoom = (in & kMouseLook) && !(in & kDragModifier);
        if (m_dragZoom && m_buttons)
            *m_buttons &= ~kDragModifier;
    }
    if ((in & kMouseLook) && (!(in & kDragModifier) || !m_dragZoom)) {
        m_yawSpeed += mouse[0] * 15.0f;
        m_pitchSpeed += mouse[1] * 4.0f;
    }
    if (in & kZoomOut)
        m_desiredDistance += dt * 100.0f;
    if (in & kZoomIn)
        m_desiredDistance -= dt * 100.0f;
    Integrate(dt);
    // A compass speed of 50 gives 110 per second, so a frame of 0.05 s moves the goal by 5.5.
    const float step = (float(CameraSettings::Get().compassSpeed) * 2.0f + 10.0f) * dt;
    float x = 0.0f, y = 0.0f;
    if (in & kBack)
        y -= step;
    if (in & kForward)
        y += step;
    if (in & kLeft)
        x -= step;
    if (in & kRight)
        x += step;
    MoveGoal(x, y, false);
}

void PlannerCameraControl::StyleB(float dt, const float (&mouse)[2])
{
    const uint32_t in = Input();
    float rate = dt;
    // Direct mode adds to the yaw itself and stops with the key; otherwise keys feed the speeds,
    // which Integrate lets run down. Slow mode scales the rate to 0.05 of dt in both.
    if (m_direct)
        rate = (in & kSlow) ? dt * 0.05f : dt * 0.25f;
    const bool slow = (in & kSlow) && !m_direct;
    if (slow)
        rate *= 0.05f;
    if (in & kLeft) {
        if (m_direct)
            m_yaw -= rate;
        else
            m_yawSpeed -= slow ? dt : dt * 10.0f;
    }
    if (in & kRight) {
        if (m_direct)
            m_yaw += rate;
        else
            m_yawSpeed += slow ? dt : dt * 10.0f;
    }
    if (in & kForward)
        m_pitchSpeed -= rate * 15.0f;
    bool zoomedIn = false;
    if (in & kBack) {
        // When the pitch has reached this limit, tilting further would be pointless, so the key
        // zooms in instead, down to 300 m. At 350 m the limit is 1.5 - 0.015 * 50 = 0.75; from 400
        // m outward it is 0 or less.
        if (m_pitch >= PitchLimitForDistance(1.5f, -1.5f) && m_viewDistance > 300.0f) {
            const float z = rate * 20.0f;
            m_desiredDistance -= ZoomStep(z) * z;
            if (m_desiredDistance < 300.0f)
                m_desiredDistance = 300.0f;
            zoomedIn = true;
        } else {
            m_pitchSpeed += rate * 15.0f;
        }
    }
    // Drops the pitch remembered by Normalise, which would otherwise overwrite the tilt made here.
    if (in & (kForward | kBack))
        m_savedPitch = -1.0f;
    const float z = rate * 20.0f;
    if (in & kZoomOut)
        m_desiredDistance += ZoomStep(z) * z;
    // Skipped when the back key has already zoomed in, so one frame does not take the step twice.
    if ((in & kZoomIn) && !zoomedIn)
        m_desiredDistance -= ZoomStep(z) * z;
    Integrate(dt);

    const double now = Clock();
    // Restarts the hold timer while the button bit is set, lets it run while the look input lasts,
    // and resets it to -1 on release.
    if (m_buttons && (*m_buttons & kMouseLook))
        m_buttonTime = now;
    else if (!(in & kMouseLook))
        m_buttonTime = -1.0;

    if (in & kDragModifier) {
        if (!(in & kMouseLook)) {
            m_dragZoom = 0;
            return;
        }
        if (m_dragZoom) {
            m_desiredDistance += mouse[1] * 400.0f;
            return;
        }
    }
    if (!(in & kMouseLook)) {
        m_dragZoom = 0;
        return;
    }
    if (m_world->InterfaceTakesPointer()) {
        m_dragZoom = 0;
        return;
    }
    m_pointed.NormaliseIfNeeded();
    // A copy is normalised for the loaded test, leaving m_goal as it was if the move is refused.
    WorldCoordinate goal = m_goal;
    goal.NormaliseIfNeeded();
    const bool pointedLoaded = GroundLoaded(m_pointed);
    // An unloaded target is refused only while the goal itself is on loaded ground, so a goal
    // already outside can still be moved.
    if (pointedLoaded || !GroundLoaded(goal)) {
        const double held = now - m_buttonTime;
        // The goal jumps on the press and follows the pointer again after a hold. Pressed at 10.0,
        // it moves at once, rests at 10.1 (held 0.1) and follows from just after 10.15.
        if (held == 0.0 || held > 0.15) {
            m_goal = m_pointed;
            m_lastMoveTime = now;
        }
    }
    m_dragZoom = !(in & kDragModifier);
    if (m_dragZoom && m_buttons)
        *m_buttons &= ~kDragModifier;
}

// Advances the angles by their speeds and eases the view distance toward the desired one, which is
// clamped first so the easing never aims outside the range.
void PlannerCameraControl::Integrate(float dt)
{
    ClampDistance(m_desiredDistance);
    m_yaw += m_yawSpeed * dt;
    // The power makes the decay independent of frame rate: one step of 0.1 s leaves 0.7 of the
    // speed, and so do two of 0.05 s.
    m_yawSpeed *= std::pow(0.7f, dt * 10.0f);
    m_pitch += m_pitchSpeed * dt;
    m_pitchSpeed *= std::pow(0.5f, dt * 10.0f);
    // The clamp prevents overshoot: dt = 0.15 would give 1.05. With dt = 0.1, a view at 100 m
    // heading for 200 m reaches 0.3 * 100 + 0.7 * 200 = 170.
    const float k = cameramath::Clamp(dt * 7.0f, 0.0f, 1.0f);
    m_viewDistance = (1.0f - k) * m_viewDistance + k * m_desiredDistance;
}

// Moves the goal in the view's own axes by turning the step through the yaw, then sets it on the
// ground. A zero move returns early and leaves m_lastMoveTime alone.
void PlannerCameraControl::MoveGoal(float moveX, float moveY, bool turnToward)
{
    if (moveX == 0.0f && moveY == 0.0f)
        return;
    const WorldCoordinate before = m_goal;
    const Zel::Vector3 turned =
        cameramath::Rotate(cameramath::FromEuler(0.0f, 0.0f, m_yaw), Zel::Vector3{moveX, moveY, 0.0f});
    m_goal.TranslateXYZ(turned.x, turned.y, 0.0f);
    m_goal.z = GroundHeight(m_goal);
    m_goal.Normalise();
    // The camera cannot be driven off the loaded terrain.
    if (!GroundLoaded(m_goal) && GroundLoaded(before))
        m_goal = before;
    if (turnToward && plannercamera::Length(m_goal.Difference(m_focus)) > 10.0f) {
        if (CameraSettings::Get().roamingBehaviour == 0 && plannercamera::Length(m_goal.Difference(m_camera)) > 0.001f)
            m_yaw = plannercamera::HeadingTo(m_camera, m_goal);
        const WorldCoordinate::Vector d = m_goal.Difference(m_focus);
        // Closes nine tenths of the gap at once, so a focus 20 behind is left 2 behind for
        // FollowFocus to finish.
        m_focus.TranslateXYZ(d.x * 0.9f, d.y * 0.9f, d.z * 0.9f);
    }
    m_lastMoveTime = Clock();
}

void PlannerCameraControl::FollowFocus(float dt)
{
    const WorldCoordinate::Vector d = m_goal.Difference(m_focus);
    const float length = plannercamera::Length(d);
    float step = 0.0f;
    if (length > 0.001f) {
        // The step is proportional to the gap but capped by the compass speed. At speed 50 and dt
        // = 0.1 the cap is 47.6: a gap of 100 moves 30, a gap of 200 moves 47.6.
        step = std::min(length * dt * 3.0f, (float(CameraSettings::Get().compassSpeed) + 18.0f) * dt * 7.0f);
        const float f = std::min(step / length, 1.0f);
        m_focus.TranslateXYZ(d.x * f, d.y * f, d.z * f);
    }
    if (CameraSettings::Get().roamingBehaviour == 0 && plannercamera::Length(m_goal.Difference(m_camera)) > 0.001f &&
        step > 0.001f) {
        float v = plannercamera::HeadingTo(m_camera, m_goal);
        // Brings the heading within half a turn of the yaw, so the blend takes the short way: for
        // yaw 6.2, a heading of 0.1 becomes about 6.38.
        while (v - m_yaw > cameramath::kPi)
            v -= cameramath::kTwoPi;
        while (m_yaw - v > cameramath::kPi)
            v += cameramath::kTwoPi;
        // The sine removes the turn when the pitch is 0 and the camera looks straight down.
        const float f =
            cameramath::Clamp(std::sqrt(step) * 0.05f / std::pow(0.5f, dt * 5.0f) * std::sin(m_pitch), 0.0f, 1.0f);
        m_yaw = (1.0f - f) * m_yaw + f * v;
    }
}

void PlannerCameraControl::Normalise()
{
    // Takes off or adds one turn per call, so 7.0 becomes about 0.717.
    if (m_yaw >= cameramath::kTwoPi)
        m_yaw -= cameramath::kTwoPi;
    if (m_yaw < 0.0f)
        m_yaw += cameramath::kTwoPi;
    ClampDistance(m_viewDistance);
    // Restores the pitch from before the distance limit cut it, then limits it afresh. A pitch of
    // 1.2 at 400 m is cut to about 0.785 and returns to 1.2 once the view is back at 300 m. A
    // value of -1 means nothing is saved.
    if (m_savedPitch > 0.0f) {
        m_pitch = m_savedPitch;
        m_savedPitch = -1.0f;
    }
    const float limit = PitchLimitForDistance(cameramath::kPi / 2.0f, 0.0f);
    m_pitch = cameramath::Clamp(m_pitch, 0.0f, cameramath::kPi / 2.0f);
    if (m_pitch > limit) {
        m_savedPitch = m_pitch;
        m_pitch = limit;
    }
}

void PlannerCameraControl::UpdateCameraPosition()
{
    // The offset starts straight up and is tilted by the pitch, then swung by the yaw: pitch 0 is
    // directly above the focus, pi/2 level with it.
    const Zel::Vector3 offset =
        cameramath::Rotate(cameramath::FromEuler(m_pitch, 0.0f, m_yaw), Zel::Vector3{0.0f, 0.0f, m_viewDistance});
    m_camera = m_focus;
    m_camera.Translate(cameramath::ToVector(offset));
    // Carries the smoothed height along with the unclamped camera height, so that only the
    // terrain's correction is eased, not the camera's own motion.
    m_smoothedHeight += m_camera.z - m_previousHeight;
    m_previousHeight = m_camera.z;
    const CameraGround* terrain = m_world->GetGround();
    const float ground = terrain ? terrain->GetMaxHeight(m_camera, plannercamera::kFloorBox, m_goal.z) : m_goal.z;
    const float floor = std::max(ground, m_goal.z) + plannercamera::kClearance;
    if (m_camera.z < floor)
        m_camera.z = floor;
    if (m_direct) {
        m_smoothedHeight = m_camera.z;
    } else {
        // Rises faster than it settles, by a share per call that does not depend on dt: from 10
        // with a steady floor of 20 it goes to 13, then 15.1.
        m_smoothedHeight += (m_camera.z - m_smoothedHeight) * (floor > m_smoothedHeight ? 0.3f : 0.1f);
        m_camera.z = m_smoothedHeight;
    }
}

void PlannerCameraControl::JumpTo(const WorldCoordinate& coordinate, float pitch, float yaw, float distance)
{
    m_yaw = yaw;
    m_pitch = pitch;
    m_viewDistance = distance;
    // Must be set before SetTarget, which copies the desired distance into the view distance and
    // places the camera with these angles.
    m_desiredDistance = distance;
    SetTarget(coordinate, false);
}

void PlannerCameraControl::SetTarget(const WorldCoordinate& coordinate, bool keepHeight)
{
    m_focus = coordinate;
    if (!keepHeight)
        m_focus.z = GroundHeight(m_focus);
    m_goal = m_focus;
    m_pointed = m_focus;
    // Equal heights make the next UpdateCameraPosition start smoothing from the new camera height,
    // with no lag left over from the old place.
    m_smoothedHeight = m_previousHeight = m_focus.z;
    // Clears the caller's words too, so input held before the jump does not move the new view.
    if (m_input)
        *m_input = 0;
    if (m_buttons)
        *m_buttons = 0;
    m_yawSpeed = m_pitchSpeed = 0.0f;
    m_viewDistance = m_desiredDistance;
    UpdateCameraPosition();
}

void PlannerCameraControl::SnapToGoal()
{
    m_focus = m_goal;
    m_viewDistance = m_desiredDistance;
    m_yawSpeed = m_pitchSpeed = 0.0f;
    UpdateCameraPosition();
}

void PlannerCameraControl::GetView(WorldCoordinate& focus, float& pitch, float& yaw, float& distance) const
{
    focus = m_focus;
    pitch = m_pitch;
    yaw = m_yaw;
    distance = m_viewDistance;
}

void PlannerCameraControl::AddPitch(float delta)
{
    m_pitch = cameramath::Clamp(m_pitch + delta, 0.0f, cameramath::kPi);
    m_savedPitch = -1.0f;
}

void PlannerCameraControl::ZoomBy(float delta, bool immediate)
{
    // The factor already contains delta, so the effect grows with its square between the bounds:
    // at 1000 m, 1 zooms in by 100 and 2 by 400. Negative values zoom out.
    const float factor = cameramath::Clamp(std::fabs(delta * m_desiredDistance * 0.1f), 5.0f, 2500.0f);
    m_desiredDistance -= factor * delta;
    if (immediate)
        m_viewDistance = m_desiredDistance;
}

void PlannerCameraControl::MarkMoved()
{
    m_lastMoveTime = Clock();
}

void PlannerCameraControl::SetCompassAlpha(float alpha)
{
    m_compass->SetColour(1.0f, 1.0f, 1.0f, alpha);
}

void PlannerCameraControl::ShowCompass(bool show)
{
    m_compass->SetVisible(show);
}

void PlannerCameraControl::Write(CXStream& stream) const
{
    // The first four bytes stay zero. Four 16-byte coordinates follow from offset 4, then
    // distance, yaw and pitch from 68; Read depends on the same offsets.
    uint8_t record[kStateBytes] = {};
    plannercamera::PutCoordinate(record + 4, m_goal);
    plannercamera::PutCoordinate(record + 20, m_pointed);
    plannercamera::PutCoordinate(record + 36, m_focus);
    plannercamera::PutCoordinate(record + 52, m_camera);
    std::memcpy(record + 68, &m_desiredDistance, 4);
    std::memcpy(record + 72, &m_yaw, 4);
    std::memcpy(record + 76, &m_pitch, 4);
    stream.Write(record, kStateBytes);
}

void PlannerCameraControl::Read(CXStream& stream)
{
    uint8_t record[kStateBytes] = {};
    // A record cut short reads as zeros from where it ends.
    stream.ReadBytes(record, kStateBytes);
    m_goal = plannercamera::TakeCoordinate(record + 4);
    m_pointed = plannercamera::TakeCoordinate(record + 20);
    m_focus = plannercamera::TakeCoordinate(record + 36);
    m_camera = plannercamera::TakeCoordinate(record + 52);
    std::memcpy(&m_desiredDistance, record + 68, 4);
    // The record holds only the desired distance, so the view starts there with no zoom left to
    // ease.
    m_viewDistance = m_desiredDistance;
    std::memcpy(&m_yaw, record + 72, 4);
    std::memcpy(&m_pitch, record + 76, 4);
    m_yawSpeed = m_pitchSpeed = 0.0f;
}
