/*
 * Keeps a bogey on the track under its vehicle and makes the sounds of its wheels. Update does
 * most of the work: from the vehicle's track position it derives the bogey's offset and turn
 * against the body, remembers the pivot's last position, picks the rolling sound of the stretch
 * below and watches each axle for junctions. The rolling sound is held only while the vehicle's
 * sound services and the bogey's meshes last, so the mesh and detach calls drop it. The wheel
 * frame is kept apart from this, moved by time, by distance or set outright.
 */
#include "vehicle/oBogey.h"
#include "vehicle/MOVehicle.h"

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "specs/BogeyAssetSpec.h"
#include "specs/MOVehicleAssetSpec.h"
#include "specs/TrackSoundSpec.h"
#include "world/VehicleWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace oBogeyLocal {

constexpr float kPi = 3.14159265f;

// A turn by angle about axis 0 (x), 1 (y) or 2 (z).
Zel::Quaternion About(float angle, int axis)
{
    Zel::Quaternion q;
    // A quaternion holds half the angle: a half turn about z gives z = 1 and w near 0.
    const float s = std::sin(angle * 0.5f);
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
    q.w = std::cos(angle * 0.5f);
    return q;
}

} // namespace oBogeyLocal

// The spec is read through m_spec, as the parameter has been moved from by then. Without a bogey
// spec there are no axles and Update does nothing, but the bogey still joins the vehicle's list.
oBogey::oBogey(SpecReference spec, MOVehicle& vehicle)
    : m_spec(std::move(spec)), m_bogeySpec(m_spec.As<BogeyAssetSpec>()), m_vehicle(&vehicle)
{
    if (m_bogeySpec) {
        m_directDrive = m_bogeySpec->IsDirectDrive();
        m_wheelAnimDistance = m_bogeySpec->GetAnimDist();
        for (float offset : m_bogeySpec->GetAxleOffsets())
            m_axles.push_back(Axle{offset, -1});
    }
    vehicle.AddBogey(this);
}

oBogey::~oBogey()
{
    ClearSafePointers();
    m_rollingSound.reset();
    // Null after DetachFromVehicle, so a bogey that outlives its vehicle does not reach back into
    // it.
    if (m_vehicle)
        m_vehicle->RemoveBogey(this);
}

void oBogey::DetachFromVehicle()
{
    // Its sound was made on the vehicle's world's services.
    m_rollingSound.reset();
    m_rollingServices = nullptr;
    m_vehicle = nullptr;
}

// Needs both the vehicle and the bogey spec, which Update checks before calling. Off any stretch
// the present sound is kept.
void oBogey::ChooseRollingSound(const Trackpos& base)
{
    VehicleSoundServices* sounds = m_vehicle->GetVehicleWorld() ? m_vehicle->GetVehicleWorld()->sounds : nullptr;
    if (sounds != m_rollingServices) {
        // New services: chosen and made afresh on them.
        m_rollingSound.reset();
        m_rollingServices = sounds;
        m_soundStretch = -1;
        m_trackSound = SpecReference();
    }
    TrackStretch* stretch = base.GetStretch();
    if (!stretch || base.stretchId == m_soundStretch)
        return;
    m_soundStretch = base.stretchId;
    SpecReference chosen = FindTrackSound(*stretch, m_bogeySpec->GetKUID());
    // Neighbouring stretches with the same track sound let it run on unbroken instead of starting
    // it again at the join.
    if (chosen.Get() == m_trackSound.Get())
        return;
    m_trackSound = std::move(chosen);
    RestartRollingSound();
}

void oBogey::RestartRollingSound()
{
    m_rollingSound.reset();
    // Without its meshes it is silent; their making starts it again.
    if (m_meshesDestroyed)
        return;
    const auto* track = m_trackSound.As<TrackSoundSpec>();
    if (!track || !m_rollingServices)
        return;
    VehicleRampSetup setup;
    setup.index = 0;
    setup.asset = track->GetKUID();
    // The levels end at the first one not above kLevelsEnd; an empty list means no sound.
    for (const float level : track->GetLevels()) {
        if (level <= TrackSoundSpec::kLevelsEnd)
            break;
        setup.thresholds.push_back(level);
    }
    if (setup.thresholds.empty())
        return;
    const std::vector<oBogey*>& bogeys = m_vehicle->GetBogeys();
    // The bogey's place in the vehicle's list names its attachment point, the same "a.bog<i>" its
    // meshes hang from, so the list's order matters.
    const size_t index = size_t(std::find(bogeys.begin(), bogeys.end(), this) - bogeys.begin());
    char point[32];
    std::snprintf(point, sizeof point, "a.bog%zu", index);
    setup.point = point;
    setup.reference = track->GetMinDistance();
    setup.maximum = track->GetMaxDistance();
    setup.transitions = false;
    setup.interpolated = true;
    m_rollingSound = m_rollingServices->CreateRampingSound(*m_vehicle, setup);
}

void oBogey::SetPivotFromAttachment(const Zel::Vector3* point)
{
    // The body's y runs against Advance along the track: a point at y = -6 lies 6 further on. Null
    // puts the pivot at the vehicle's own track position and leaves the pose until the next
    // Update.
    m_pivotOffset = point ? -point->y : 0.0f;
    if (point)
        Update();
}

void oBogey::OnMeshesCreated()
{
    if (!m_vehicle || !m_bogeySpec)
        return;
    // Cleared before Update, since RestartRollingSound makes nothing while it is set.
    m_meshesDestroyed = false;
    // Chosen afresh for the stretch under it, so the sound starts on the new meshes.
    m_rollingSound.reset();
    m_soundStretch = -1;
    m_trackSound = SpecReference();
    Update();
}

void oBogey::OnMeshesDestroyed()
{
    m_meshesDestroyed = true;
    // Letting the sound go stops it.
    m_rollingSound.reset();
}

void oBogey::UpdateRollingSound(float dt)
{
    if (m_rollingSound)
        m_rollingSound->Update(dt);
}

void oBogey::SetReversed(bool reversed)
{
    m_reversed = reversed;
    const float d = m_bogeySpec ? m_bogeySpec->GetAnimDist() : 0.0f;
    // The sign carries the direction, so RollWheels turns the wheels the other way with no test of
    // its own. The offset and turn change at the next Update.
    m_wheelAnimDistance = reversed ? -d : d;
}

uint32_t oBogey::GetWheelFrames() const
{
    return m_bogeySpec ? m_bogeySpec->GetWheelAnimationFrames() : 0;
}

uint32_t oBogey::GetWheelFramesPerSecond() const
{
    return m_bogeySpec ? m_bogeySpec->GetWheelAnimationFramesPerSecond() : 0;
}

void oBogey::SetWheelFrame(float frame)
{
    const float last = GetWheelFrames() > 1 ? float(GetWheelFrames() - 1) : 0.0f;
    m_wheelFrame = std::isfinite(frame) ? std::fmin(std::fmax(frame, 0.0f), last) : 0.0f;
    // From here on AdvanceWheelAnimation and RollWheels leave the frame alone.
    m_wheelFrameMode = true;
}

void oBogey::AdvanceWheelAnimation(float seconds)
{
    // Under two frames the length below would be zero or less, and fmod by zero gives NaN.
    if (m_wheelFrameMode || GetWheelFrames() < 2)
        return;
    const float length = float(GetWheelFrames() - 1);
    float frame = std::fmod(m_wheelFrame + float(GetWheelFramesPerSecond()) * seconds * m_wheelSpeed, length);
    if (frame < 0.0f)
        frame += length;
    m_wheelFrame = std::isfinite(frame) ? frame : 0.0f;
}

void oBogey::RollWheels(float distance)
{
    if (m_wheelFrameMode || GetWheelFrames() < 2 || m_wheelAnimDistance == 0.0f)
        return;
    const float length = float(GetWheelFrames() - 1);
    // One animation length passes for each m_wheelAnimDistance rolled: with 31 frames and a
    // distance of 3, rolling 1 adds 10 frames. Rolling back 1 from frame 0 gives -10, which wraps
    // to 20.
    float frame = std::fmod(m_wheelFrame + length * distance / m_wheelAnimDistance, length);
    if (frame < 0.0f)
        frame += length;
    m_wheelFrame = std::isfinite(frame) ? frame : 0.0f;
}

const char* oBogey::JunctionSoundFile(float kmh)
{
    static const char* const kPoints[6] = {
        "sounds/junction/wheels_over_points_1.wav", "sounds/junction/wheels_over_points_2.wav",
        "sounds/junction/wheels_over_points_3.wav", "sounds/junction/wheels_over_points_4.wav",
        "sounds/junction/wheels_over_points_5.wav", "sounds/junction/wheels_over_points_6.wav"};
    // Written as a negation so that NaN also gets no sound.
    if (!(kmh >= 10.0f))
        return nullptr;
    if (kmh >= 40.0f)
        return "sounds/junction/bump.wav";
    // Steps of 5 km/h from 10: 27 km/h gives 1 + int(3.4) = 4, the fourth file.
    int n = 1 + int((kmh - 10.0f) / 5.0f);
    n = n < 1 ? 1 : (n > 6 ? 6 : n);
    return kPoints[n - 1];
}

void oBogey::Update()
{
    if (!m_vehicle || !m_bogeySpec)
        return;
    MOVehicle& v = *m_vehicle;
    const Trackpos base = v.MOTrackside::GetTrackpos();
    // A vehicle standing still on the track leaves its last position as it was.
    bool keepLast = false;
    if (!v.IsDerailedVehicle() && base.GetStretch()) {
        Trackpos front = base, back = base, pivot = base;
        front.Advance(m_pivotOffset + m_bogeySpec->GetFrontHalfLength());
        back.Advance(m_pivotOffset - m_bogeySpec->GetBackHalfLength());
        pivot.Advance(m_pivotOffset);
        const WorldCoordinate f = front.GetSplineCoordinate();
        const WorldCoordinate b = back.GetSplineCoordinate();
        const WorldCoordinate::Vector fb = b.Difference(f);
        // Ends closer than about 0.32 give no dependable heading, so the offset and turn stay as
        // they were.
        if (fb.x * fb.x + fb.y * fb.y + fb.z * fb.z > 0.1f) {
            keepLast = v.GetSpeedValue() == 0.0f;
            // The body stands for a point at its own rail height; the pivot's
            // rails may stand higher or lower where the cant changes.
            WorldCoordinate body = v.GetPosition();
            body.z += base.GetHeightAboveSpline() - pivot.GetHeightAboveSpline();
            const WorldCoordinate::Vector world = pivot.GetSplineCoordinate().Difference(body);
            const Zel::Quaternion& q = v.GetOrientation();
            // The conjugate is the inverse only for a unit quaternion, so the vehicle's
            // orientation must be normalised.
            const Zel::Quaternion inverse{-q.x, -q.y, -q.z, q.w};
            const Zel::Vector3 d = inverse.RotateVector(Zel::Vector3{world.x, world.y, world.z});
            m_local[0] = m_sideplayPermitted ? d.x : 0.0f;
            // Only the departure from the attachment point is kept: with an offset of 6, d.y is -6
            // on straight track and this is 0; on a curve where d.y is -5.9 it is 0.1.
            m_local[1] = m_sideplayPermitted ? d.y + m_pivotOffset : 0.0f;
            m_local[2] = d.z;
            if (m_reversed) {
                m_local[0] = -m_local[0];
                m_local[1] = -m_local[1];
            }
            for (float& c : m_local)
                c = std::isfinite(c) ? c : 0.0f;
            if (m_rotationPermitted) {
                m_turnAngle = std::atan2(fb.x, -fb.y);
                if (m_reversed)
                    m_turnAngle += oBogeyLocal::kPi;
                Zel::Quaternion heading;
                heading.LookAlongY(Zel::Vector3{fb.x, fb.y, fb.z}, Zel::Vector3{0.0f, 0.0f, 1.0f});
                // Taking the body's turn out of the heading leaves the bogey's turn relative to
                // the body it hangs from. Cant and the reversed half turn are then multiplied on
                // the right, and their order matters.
                Zel::Quaternion turn = Zel::Multiply(inverse, heading);
                if (const float cant = pivot.GetBankAngle(); cant != 0.0f && std::isfinite(cant))
                    turn = Zel::Multiply(turn, oBogeyLocal::About(cant, 1));
                if (m_reversed)
                    turn = Zel::Multiply(turn, oBogeyLocal::About(oBogeyLocal::kPi, 2));
                // A turn that is not finite is dropped and the previous one stays, unlike the
                // offsets, which fall back to 0.
                if (std::isfinite(turn.x) && std::isfinite(turn.y) && std::isfinite(turn.z) && std::isfinite(turn.w))
                    m_localOrientation = turn;
            }
        }
    }
    if (!keepLast && base.GetStretch()) {
        Trackpos pivot = base;
        pivot.Advance(m_pivotOffset);
        m_lastPosition = pivot.GetSplineCoordinate();
    }
    ChooseRollingSound(base);
    if (m_rollingSound)
        m_rollingSound->SetTarget(v.IsDerailedVehicle() ? 0.0f : v.GetSpeedValue());
    if (v.Spec().DisablesExtraTrackSounds() || v.IsDerailedVehicle())
        return;
    WorldCel* cel = base.cel;
    for (Axle& axle : m_axles) {
        Trackpos at = base;
        const bool on = at.GetStretch() && at.Advance(axle.offset + m_pivotOffset);
        // -1 marks an axle off the track. Going to or from it makes no sound, so an axle's first
        // placing is silent.
        const int32_t now = on ? at.stretchId : -1;
        if (now == axle.stretch)
            continue;
        const int32_t was = axle.stretch;
        axle.stretch = now;
        TrackStretch* a = cel && was != -1 ? cel->GetTrackStretch(uint32_t(was)) : nullptr;
        TrackStretch* c = cel && now != -1 ? cel->GetTrackStretch(uint32_t(now)) : nullptr;
        if (!a || !c)
            continue;
        // The two stretches must meet at a vertex to count as a crossing; a jump to a distant
        // stretch is silent and does not touch the toggle.
        int32_t shared = -1;
        for (int32_t x : {a->GetStartVertexId(), a->GetEndVertexId()})
            if (x != -1 && (x == c->GetStartVertexId() || x == c->GetEndVertexId()))
                shared = x;
        if (shared == -1)
            continue;
        // Only every second crossing the axles detect makes a sound.
        const bool wasSet = m_crossingToggle;
        // Flipped before the vertex and speed are looked at, and shared by all the axles, so a
        // crossing that proves silent still uses its turn.
        m_crossingToggle = !m_crossingToggle;
        if (wasSet) {
            m_crossingToggle = false;
            continue;
        }
        TrackVertex* vertex = cel->GetTrackVertex(uint32_t(shared));
        const float kmh = v.GetSpeedValue() * 3.6f;
        const char* file = JunctionSoundFile(kmh);
        // A vertex with two links or fewer is a plain join, not a junction.
        if (!vertex || vertex->CountLinks() <= 2 || !file)
            continue;
        // Counted even when no services or file are there to play it.
        ++m_junctionSounds;
        VehicleSoundServices* sounds = v.GetVehicleWorld() ? v.GetVehicleWorld()->sounds : nullptr;
        if (!sounds || !sounds->HasFile(kSoundAsset, file))
            continue;
        if (std::unique_ptr<VehicleSound> sound = sounds->CreateSound(v, true, "oBogey::Update")) {
            sound->QueueSample(kSoundAsset, file);
            // The same 40 km/h at which JunctionSoundFile changes to the bump; the two must stay
            // in step.
            const bool bump = kmh >= 40.0f;
            sound->SetDistances(bump ? 40.0f : 25.0f, 210.0f);
            sound->SetVolume(m_junctionVolume);
            sound->Play();
        }
    }
}
