// The vehicle's frame: its update, the physics step with the coupler-slack
// sub-steps, the curvature derailment test, placement and suspension.

#include "vehicle/MOVehicle.h"

#include "MeshObject.h"
#include "PlatformPhysics.h"
#include "vehicle/oCoupling.h"
#include "vehicle/oBogey.h"

#include "controls/EngineControls.h"
#include "graph/TrackSearch.h"
#include "scenery/MOCrossing.h"
#include "graph/LayerTable.h"
#include "graph/TrackCircuitBlock.h"
#include "graph/TrackCircuitBlockManager.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "manager/KOBSpecLookup.h"
#include "physics/TrainCarPhysicsCore.h"
#include "results/VoskLogContext.h"
#include "specs/SplineBaseSpec.h"
#include "specs/MOVehicleAssetSpec.h"
#include "system/CXRandomGenerator.h"
#include "train/TrainControls.h"
#include "world/VehicleWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace MOVehicleMotionLocal {

constexpr float kPi = 3.14159265358979f;

float Length(const WorldCoordinate::Vector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Distance(const WorldCoordinate& a, const WorldCoordinate& b)
{
    return Length(a.Difference(b));
}

// The track a stretch is laid with: its own asset when that is an installed
// spline asset, else the stretch's default track (a stretch laid without an
// asset, as a generated course is, runs on the default).
KUID LaidTrack(const TrackStretch& stretch)
{
    const KUID& own = stretch.GetTrackKUID();
    if (!own.IsNull() && GetSplineSpecByKUID(own))
        return own;
    return stretch.GetDefaultTrackKUID();
}

// Keeps a value finite: a NaN or infinity from a degenerate step becomes 0.
float Finite(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// A turn about the body's length (y) axis.
Zel::Quaternion AboutLength(float angle)
{
    Zel::Quaternion q;
    q.y = std::sin(angle * 0.5f);
    q.w = std::cos(angle * 0.5f);
    return q;
}

} // namespace MOVehicleMotionLocal

// Per-frame work, kept apart from the physics step that ends in EndStep. A vehicle without a train
// returns before anything is touched, so m_new stays set and the lights, couplers and suspension
// stand still until it joins one.
void MOVehicle::UpdateVehicle(float dt)
{
    TrainControls* train = GetTrain();
    if (!train)
        return;
    m_new = false;
    UpdateLights();
    UpdateSounds(dt);
    // Taken before the suspension and placement code below can turn the body, so that it holds the
    // orientation the frame began with.
    m_frameStartOrientation = GetOrientation();
    m_frameStarted = true;
    for (auto& coupler : m_couplers)
        if (coupler)
            coupler->Update(dt);
    UpdateMass();
    // Gaps follow the neighbours' positions slowly.
    if (!m_deletionScheduled)
        for (int32_t end : {1, 2}) {
            // The stored gap takes a twentieth of the measured error at a time: a gap of 0.10
            // measured as 0.20 becomes 0.105. This removes drift from adding up travel in
            // MoveAlongTrack without a visible jerk. The cache bit stops the blend from being
            // repeated until the bit is cleared again.
            CouplerEnd& e = End(end);
            const uint32_t bit = end == 1 ? kCacheFrontGap : kCacheBackGap;
            if (e.neighbour && !e.neighbour->m_deletionScheduled && !(m_cache & bit)) {
                SetGapBoth(end, 0.95 * e.gap + 0.05 * SignedGapTo(*e.neighbour));
                m_cache |= bit;
            }
        }
    UpdateCurveValue();
    if (!m_derailed) {
        const bool editing = m_vehicleWorld && m_vehicleWorld->IsEditing();
        // The back end is checked first, then the front. Both checks are skipped while editing or
        // when the vehicle has no current stretch.
        for (bool front : {false, true}) {
            if (editing || !m_currentStretch)
                break;
            bool apart = false;
            MOVehicle* found = FindNeighbourAtEnd(front, true, apart);
            CheckEnd(found, front, apart);
        }
        // Tested again because the end checks ran in between, and the curvature test must not run
        // for a vehicle that is off the track.
        if (!m_derailed)
            UpdateCouplerPositions();
    }
    UpdateSuspension(dt);
    for (int32_t end : {1, 2}) {
        CouplerEnd& e = End(end);
        if (!e.neighbour)
            continue;
        // A coupling must be known to both sides. If the neighbour has no end that points back
        // here, the link is dropped. If both know it but disagree about being coupled, both ends
        // become coupled.
        const int32_t theirs = e.neighbour->EndOf(this);
        if (!theirs)
            DecoupleFrom(e.neighbour, true);
        else if (e.neighbour->End(theirs).coupled != e.coupled)
            e.coupled = e.neighbour->End(theirs).coupled = true;
    }
}

// Last part of the physics step, called by EndStep once the vehicle has moved. It takes the core's
// speed into m_velocity and m_speed, then checks the ends, the tunnel state and the coupler stress
// at the new place.
void MOVehicle::UpdateAfterPhysics()
{
    if (m_vehicleWorld && m_vehicleWorld->paused)
        return;
    // A frozen train's vehicles keep their speed and checks for when it thaws.
    if (const TrainControls* frozen = GetTrain(); frozen && frozen->IsPhysicsDisabled())
        return;
    // Without a valid track position there is no speed to report, and the end checks below are
    // left out as well.
    if (!MOTrackside::GetTrackpos().IsValid()) {
        m_velocity = m_speed = 0.0f;
        return;
    }
    const TrainCarPhysicsCore* core = GetCore();
    const float v = MOVehicleMotionLocal::Finite(core ? float(core->GetVelocity()) : 0.0f);
    // Small changes are held back so that the reported speed does not flicker: from 5.0, a core
    // speed of 5.2 leaves 5.0 and 5.4 is taken. Below 0.1 the value is taken at once, so that a
    // stop really reaches zero.
    if (std::fabs(v - m_velocity) > 0.3f || std::fabs(v) < 0.1f) {
        m_velocity = v;
        m_speed = std::fabs(v);
    }
    // A derailment spreads through the couplers: both neighbours are derailed and then uncoupled.
    // The neighbour pointer is read into n first, as the link it comes from is being undone.
    if (m_derailed) {
        for (int32_t end : {1, 2})
            if (MOVehicle* n = End(end).neighbour) {
                n->Derail(false, true);
                DecoupleFrom(n, true);
            }
    } else {
        for (bool front : {false, true}) {
            if (!m_currentStretch)
                break;
            bool apart = false;
            MOVehicle* found = FindNeighbourAtEnd(front, false, apart);
            CheckEnd(found, front, apart);
        }
        if (m_currentStretch && m_currentStretch->IsTunnel()) {
            m_controllers.tunnel = 1.0f;
            // Stamped on each step spent in the tunnel, so WasInTunnelRecently counts from the
            // last step inside and not from the entrance.
            m_lastTunnelTime = m_vehicleWorld ? m_vehicleWorld->simulationTime : 0.0;
        } else {
            m_controllers.tunnel = 0.0f;
        }
    }
    TrainControls* train = GetTrain();
    if (train && train->physicsModel == 2 && m_couplerBreakage)
        CheckCouplerStress();
    // Moving off: whatever was loaded or unloaded belonged to the last stop.
    if (std::fabs(v) > 1.0f)
        m_script.loadedThisStop = m_script.unloadedThisStop = false;
}

bool MOVehicle::WasInTunnelRecently() const
{
    const double now = m_vehicleWorld ? m_vehicleWorld->simulationTime : 0.0;
    // True for three seconds of simulation time after the last tunnel stamp: stamped at 100, it
    // holds until just before 103. A vehicle with no current stretch answers false whatever the
    // stamp says.
    return m_currentStretch && m_lastTunnelTime + 3.0 > now;
}

// Keeps the state of one coupler: -1 pushed together, 1 pulled out, 0 without a neighbour. Between
// the two limits the last state is kept, so the sound plays when the coupler reaches the other
// limit and not while it floats in between.
void MOVehicle::RefreshSlack(int32_t end)
{
    CouplerEnd& e = End(end);
    if (!e.neighbour) {
        e.slack = 0;
        return;
    }
    // With less than a millimetre of play the two limits nearly coincide and the state would flip
    // back and forth, so it is left as it is.
    if (m_maxCouplerGap < 0.001f)
        return;
    int32_t slack = e.slack;
    if (e.gap < 0.0001)
        slack = -1;
    else if (e.gap > m_maxCouplerGap - 0.0001)
        slack = 1;
    if (slack != e.slack) {
        e.slack = slack;
        PlaySlackSound();
    }
}

// Refreshes both slack states, then tests whether the curve is too sharp for the speed. Nothing is
// done while paused, on a multiplayer client or with the train's physics disabled. At derail level
// 0 or near standstill it ends after the slack.
void MOVehicle::UpdateCouplerPositions()
{
    TrainControls* train = GetTrain();
    if (!train || (m_vehicleWorld && (m_vehicleWorld->paused || m_vehicleWorld->IsMultiplayerClient())) ||
        train->IsPhysicsDisabled())
        return;
    RefreshSlack(1);
    RefreshSlack(2);
    const int32_t level = m_vehicleWorld ? m_vehicleWorld->derailLevel : 0;
    if (level == 0 || m_speed <= 0.1f)
        return;
    // The curve angle lies between the line from the body to the front end and the line from the
    // back end to the body. On straight track both point the same way and the angle is 0. Heights
    // are dropped so that a change of gradient does not count as a curve.
    WorldCoordinate::Vector a = GetEndPosition(true).Difference(GetBodyPosition());
    WorldCoordinate::Vector b = GetBodyPosition().Difference(GetEndPosition(false));
    a.z = b.z = 0.0f;
    const float la = MOVehicleMotionLocal::Length(a), lb = MOVehicleMotionLocal::Length(b);
    if (la > 1e-6f && lb > 1e-6f) {
        const float dot = (a.x * b.x + a.y * b.y) / (la * lb);
        // Rounding can carry the cosine just past 1 or -1, where acos gives NaN, so the two ends
        // of the range are answered directly.
        m_curveAngle = dot <= -1.0f ? MOVehicleMotionLocal::kPi : (dot >= 1.0f ? 0.0f : std::acos(dot));
    }
    // The autopilot is spared the derailment, but m_curveAngle has been brought up to date by now.
    if (train->IsAutopilotInControl())
        return;
    // Angle in radians times speed: 0.2 at 30 m/s gives 6, which derails at level 2 (above 5) but
    // not at level 1 (above 10). Other levels do not derail here.
    const float x = std::fabs(m_curveAngle * m_speed);
    if ((level == 1 && x > 10.0f) || (level == 2 && x > 5.0f))
        Derail(false, true);
}

// Opens the physics step. It turns the core's speed into a distance and copies that to
// m_slackPosition, which the sub-steps then correct. Run it for the whole train before the first
// StepCouplerSlack, because that reads the neighbours' slack positions too.
void MOVehicle::BeginStep(float dt)
{
    m_ends[0].forceSum = m_ends[1].forceSum = 0.0;
    TrainControls* train = GetTrain();
    if (train && !train->IsPhysicsDisabled()) {
        const TrainCarPhysicsCore* core = GetCore();
        const double v = core ? core->GetVelocity() : 0.0;
        m_displacement += std::isfinite(v) ? v * double(dt) : 0.0;
    }
    m_slackPosition = m_displacement;
}

// One sub-step of the coupler constraint. It finds how far each coupler is pushed past closed or
// pulled past its play, and shares a tenth of that error between the two vehicles by mass. The
// shifts are gathered in m_slackCorrection and take effect in ApplySlackCorrection, so the result
// does not depend on which vehicle is stepped first.
void MOVehicle::StepCouplerSlack()
{
    // Masses are held at 1 or more so that the division by their sum below cannot be by zero.
    const double m = std::max(GetMass(), 1.0);
    const double s = m_maxCouplerGap;
    for (int32_t end : {1, 2}) {
        CouplerEnd& e = End(end);
        MOVehicle* n = e.neighbour;
        if (!n)
            continue;
        // A neighbour facing the other way counts its travel in the opposite sense, so sigma turns
        // its position and its correction into this vehicle's direction.
        const double sigma = e.sameOrientation ? 1.0 : -1.0;
        double x;
        double error = 0.0;
        if (end == 1) {
            // The gap ahead as it would be after both moves: it shrinks as this vehicle advances
            // and grows as the neighbour does. Below 0 the bodies overlap. Beyond the play, a
            // coupler that is not coupled may open freely, so nothing is corrected there.
            x = e.gap - m_slackPosition + sigma * n->m_slackPosition;
            if (x < 0.0)
                error = x;
            else if (x > s && e.coupled)
                error = x - s;
            else
                continue;
        } else {
            // The same gap seen from the back end, where moving forward opens it. The error
            // therefore takes the opposite sign, and a positive one still means that this vehicle
            // must go forward.
            x = m_slackPosition + e.gap - sigma * n->m_slackPosition;
            if (x < 0.0)
                error = -x;
            else if (x > s && e.coupled)
                error = s - x;
            else
                continue;
        }
        // Correcting a tenth at a time lets the error spread along the train over the sub-steps
        // instead of bouncing between neighbours.
        error *= 0.1;
        const double mn = std::max(n->GetMass(), 1.0);
        // The lighter vehicle gives way more. With masses 20000 and 60000 and an overlap of 0.04
        // at the front, the error is -0.004: this vehicle is shifted by -0.003 and a neighbour
        // facing the same way by 0.001, so momentum is kept.
        const double l = error / (m + mn);
        n->m_slackCorrection -= sigma * l * m;
        m_slackCorrection += l * mn;
        // The sign is settled per end so that a pull is positive and a push negative, whichever
        // end it acts on. It is added to both sides of the coupling, and EndStep later divides the
        // sum by the step time.
        const double stress = (end == 1 ? 1.0 : -1.0) * l * m * mn;
        e.forceSum += stress;
        if (const int32_t theirs = n->EndOf(this))
            n->End(theirs).forceSum += stress;
    }
}

// Run after StepCouplerSlack has been done for the whole train. Applied earlier, a vehicle's new
// position would leak into its neighbours' tests within the same sub-step.
void MOVehicle::ApplySlackCorrection()
{
    m_slackPosition += m_slackCorrection;
    m_slackCorrection = 0.0;
}

// Closes the physics step. The corrected distance is limited, moved along the track, shown on the
// wheels and fed back to the core as momentum. Then the vehicle is attached and placed at its new
// position, and the speed and motion figures are taken from the result.
void MOVehicle::EndStep(float dt)
{
    // The negated test also catches a NaN step time. The pending distance is thrown away so that
    // it is not carried into the next step.
    if (!(dt > 0.0f) || m_deletionScheduled) {
        m_displacement = m_slackPosition = 0.0;
        return;
    }
    for (CouplerEnd& e : m_ends)
        e.stress = e.forceSum / double(dt);
    const float d = MOVehicleMotionLocal::Finite(float(m_slackPosition));
    // Cleared before the move, because BeginStep adds to m_displacement and would otherwise count
    // this distance twice.
    m_displacement = m_slackPosition = 0.0;
    const float travel = LimitTravel(d);
    MoveAlongTrack(travel);
    // Wheels whose speed the running gear gives play at it; the others turn
    // as far as the vehicle moved.
    for (oBogey* bogey : m_bogeys) {
        if (bogey->GetWheelSpeed() != 0.0f)
            bogey->AdvanceWheelAnimation(dt);
        else
            bogey->RollWheels(travel);
    }
    if (TrainCarPhysicsCore* core = GetCore()) {
        // The couplers act on the speed through this line. At 10 m/s and a step of 0.02 the
        // vehicle would go 0.2. If the slack takes off 0.01, the momentum becomes mass times 0.19
        // / 0.02, or 9.5 m/s.
        const double momentum = double(d) * GetMass() / double(dt);
        core->momentum = std::isfinite(momentum) ? momentum : 0.0;
    }
    if (!m_derailed) {
        // The attachment goes first, as a derailment on unsuitable track must be known before the
        // body is placed.
        UpdateTrackAttachment();
        UpdatePlacement();
    }
    UpdateAfterPhysics();
    EstimateMotion(dt);
}

// Derives velocity, acceleration and jerk in the body's frame from successive positions, and hands
// their extremes to the train. It measures what the body really did, coupler and placement jumps
// included, and does not use the core's speed.
void MOVehicle::EstimateMotion(float dt)
{
    const WorldCoordinate now = GetPosition();
    // The first call has no earlier position to compare with, so it just records one. A step
    // without time does the same and leaves the estimates as they were.
    if (!m_motionEstimated || !(dt > 0.0f)) {
        m_motionEstimated = true;
        m_estimatePosition = now;
        return;
    }
    const WorldCoordinate::Vector moved = now.Difference(m_estimatePosition);
    m_estimatePosition = now;
    // Into the body's own frame: the inverse of its orientation.
    const Zel::Quaternion& q = GetOrientation();
    // Negating the vector part inverts a quaternion of unit length, which an orientation is.
    const Zel::Quaternion inverse{-q.x, -q.y, -q.z, q.w};
    const Zel::Vector3 local = inverse.RotateVector(Zel::Vector3{moved.x, moved.y, moved.z});
    const float d[3] = {local.x, local.y, local.z};
    float v[3], a[3], j[3];
    float speedSquared = 0.0f, jerkSquared = 0.0f;
    for (int i = 0; i < 3; ++i) {
        v[i] = MOVehicleMotionLocal::Finite(d[i] / dt);
        // Must be worked out before the stored velocity is overwritten below. The same holds for
        // the jerk and the stored acceleration.
        a[i] = MOVehicleMotionLocal::Finite((v[i] - m_estimateVelocity[i]) / dt);
        j[i] = MOVehicleMotionLocal::Finite((a[i] - m_estimateAcceleration[i]) / dt);
        m_estimateVelocity[i] = v[i];
        m_estimateAcceleration[i] = a[i];
        speedSquared += v[i] * v[i];
        jerkSquared += j[i] * j[i];
    }
    if (TrainControls* train = GetTrain())
        train->RecordMotionExtremes(speedSquared, a[0], a[1], jerkSquared);
}

float MOVehicle::LimitTravel(float distance)
{
    TravelLimit& ahead = m_travelLimits[0];
    TravelLimit& behind = m_travelLimits[1];
    // Both distances follow the movement even while their limit is inactive: going forward uses up
    // the one ahead and adds to the one behind.
    ahead.remaining -= distance;
    behind.remaining += distance;
    const bool passesAhead = distance > 0.0f && ahead.active && double(distance) > ahead.remaining;
    const bool passesBehind = distance < 0.0f && behind.active && -double(distance) > behind.remaining;
    if (!passesAhead && !passesBehind)
        return distance;
    const TravelLimit& limit = passesAhead ? ahead : behind;
    // The speed is taken towards the limit, so a threshold means the same for both directions.
    // Below it the train's hand brakes go on and the vehicle is held; at or above it the vehicle
    // derails.
    const float velocity = passesAhead ? m_velocity : -m_velocity;
    if (limit.threshold > velocity) {
        if (TrainControls* train = GetTrain())
            train->SetHandBrakes(true);
        const float held = float(std::fmax(limit.remaining, 0.0));
        return passesAhead ? held : -held;
    }
    Derail(true, true);
    return distance;
}

void MOVehicle::SetTravelLimit(bool forward, bool active, double remaining, float threshold)
{
    TravelLimit& limit = m_travelLimits[forward ? 0 : 1];
    limit.active = active;
    // An infinite distance is stored as 0, not as unlimited. To lift a limit, pass active as
    // false.
    limit.remaining = std::isfinite(remaining) ? remaining : 0.0;
    limit.threshold = std::isfinite(threshold) ? threshold : 0.0f;
}

// Moves the vehicle d along the track and keeps the odometers and gaps in step. Movements of a
// millimetre or less, and a NaN, are ignored. Running out of track derails the vehicle after the
// new position has been stored.
void MOVehicle::MoveAlongTrack(float d)
{
    if (m_derailed || !(std::fabs(d) > 0.001f))
        return;
    Trackpos at = MOTrackside::GetTrackpos();
    const bool moved = at.Advance(d);
    InvalidateCaches();
    StoreTrackposQuietly(at);
    m_odometer += std::fabs(d);
    m_tripMeter += std::fabs(d);
    if (moved) {
        // Going forward closes the front gap and opens the back one. Each vehicle adds its own
        // share to the common gap: if the leader moves 0.20 and the follower 0.19 the same way,
        // the gap between them ends 0.01 wider.
        if (End(1).neighbour)
            SetGapBoth(1, End(1).gap - d);
        if (End(2).neighbour)
            SetGapBoth(2, End(2).gap + d);
        if (TrainControls* train = GetTrain())
            train->ResetStepContact();
    } else {
        Derail(true, true);
    }
}

// Writes a gap to both sides of a coupling, so the two vehicles cannot disagree about it. NaN and
// anything beyond 100 either way are refused and the old gap stays.
void MOVehicle::SetGapBoth(int32_t end, double gap)
{
    if (!(std::fabs(gap) <= 100.0))
        return;
    CouplerEnd& e = End(end);
    e.gap = gap;
    if (e.neighbour)
        if (const int32_t theirs = e.neighbour->EndOf(this))
            e.neighbour->End(theirs).gap = gap;
}

// Estimates the curve under the vehicle as an angle in degrees, from the track direction 5 m
// behind and 5 m ahead of its position. Straight track gives 0.
void MOVehicle::UpdateCurveValue()
{
    if (m_cache & kCacheCurve)
        return;
    // The bit is set and the value zeroed before the early returns, so a vehicle near the end of
    // the track reads 0 and is not worked out again until the cache is cleared.
    m_cache |= kCacheCurve;
    m_curveValue = 0.0;
    Trackpos p = MOTrackside::GetTrackpos();
    if (!p.GetStretch() || !p.Advance(-5.0f))
        return;
    const WorldCoordinate p1 = p.GetSplineCoordinate();
    Trackpos q = p;
    q.Advance(0.5f);
    const WorldCoordinate::Vector d1 = q.GetSplineCoordinate().Difference(p1);
    if (!p.Advance(10.0f))
        return;
    const WorldCoordinate p2 = p.GetSplineCoordinate();
    q = p;
    q.Advance(0.5f);
    const WorldCoordinate::Vector d2 = q.GetSplineCoordinate().Difference(p2);
    // The normals of the two directions meet at the centre of the curve.
    const float n1x = d1.y, n1y = -d1.x, n2x = d2.y, n2y = -d2.x;
    const float det = n1x * (-n2y) - n1y * (-n2x);
    // Parallel directions have normals that never meet: the track is straight and the value stays
    // 0.
    if (std::fabs(det) < 1e-9f)
        return;
    const WorldCoordinate::Vector w = p2.Difference(p1);
    const float t = (w.x * (-n2y) - w.y * (-n2x)) / det;
    const float zx = n1x * t, zy = n1y * t;
    const double r1 = std::sqrt(double(zx) * zx + double(zy) * zy + double(p1.z) * p1.z);
    const double r2 = std::sqrt(double(zx - w.x) * (zx - w.x) + double(zy - w.y) * (zy - w.y) + double(p2.z) * p2.z);
    const double r = (r1 + r2) / 2.0;
    // The angle that a chord of 30.5 (twice 15.25) spans on a circle of radius r. For r = 305 it
    // is 2 * asin(0.05), about 5.7 degrees. At 15.25 or less the chord no longer fits inside the
    // circle and asin would soon fail, so 180 is given.
    m_curveValue = r > 15.25 ? 2.0 * std::asin(15.25 / r) * 180.0 / double(MOVehicleMotionLocal::kPi) : 180.0;
    if (!std::isfinite(m_curveValue))
        m_curveValue = 0.0;
}

// Stands the body on its two bogeys and derives from that its orientation, gradient, current
// stretch, flange sound and track circuits. A vehicle whose track position has become invalid is
// marked as derailed here.
void MOVehicle::UpdatePlacement()
{
    // Set before the early return too, so OnTimeUpdate does not ask again in the same frame.
    m_cache |= kCachePlaced;
    const Trackpos& body = MOTrackside::GetTrackpos();
    if (!body.cel)
        return;
    if (!body.IsValid()) {
        if (!m_derailed)
            MOTrackside::UpdatePlacement();
        m_derailed = true;
        m_bellRinging = false;
    }
    if (!m_derailed && m_spec) {
        const WorldCoordinate bf = GetBogeyPosition(true);
        const WorldCoordinate bb = GetBogeyPosition(false);
        const WorldCoordinate::Vector d = bf.Difference(bb);
        const float oF = m_spec->GetFrontPivot(), oB = m_spec->GetBackPivot();
        // Equal pivots give no ratio: the body stands at the back bogey's place then.
        const float span = oF - oB;
        // The share of the way from the back bogey to the front one at which the body's origin
        // lies. The back pivot is negative when it is behind the origin: pivots of 8 and -6 give 6
        // / 14, about 0.43.
        const float ratio = std::fabs(span) < 1e-4f ? 0.0f : -oB / span;
        WorldCoordinate origin = bb;
        origin.Translate(WorldCoordinate::Vector{d.x * ratio, d.y * ratio, d.z * ratio});
        origin.NormaliseIfNeeded();
        const float length = MOVehicleMotionLocal::Length(d);
        Zel::Quaternion q;
        // The direction is reversed because the mesh's front faces its -y axis. Bogeys that
        // coincide give no direction, so the default orientation is kept.
        if (length > 1e-4f)
            q.LookAlongY(Zel::Vector3{-d.x, -d.y, -d.z}, Zel::Vector3{0.0f, 0.0f, 1.0f});
        // The track's cant leans the body, and its suspension pitches and rolls it.
        if (const float cant = body.GetBankAngle(); cant != 0.0f && std::isfinite(cant))
            q = Zel::Multiply(q, MOVehicleMotionLocal::AboutLength(cant));
        q = Zel::Multiply(q, m_suspensionOrientation);
        float at[3] = {origin.x, origin.y, origin.z};
        if (m_vehicleWorld)
            m_vehicleWorld->ToRender(origin, at);
        StoreTransform(at, q);
        StorePosition(origin);
        UpdateSpatialIndex();
        // Rise over length, positive when the front bogey is the higher one: 0.28 over 14 gives
        // 0.02.
        m_trackGradient = length > 0.0f ? d.z / length : 0.0f;
        // The placement is renewed only when the clock has moved on since it was last taken, when
        // it was never set, or when there is no world to give a time. With the clock stopped the
        // earlier placement stands.
        if (!m_vehicleWorld || m_vehicleWorld->simulationTime > m_loadTime || m_placement.Equals(WorldCoordinate())) {
            m_placement = origin;
            m_placementOrientation = q;
            m_loadTime = m_vehicleWorld ? m_vehicleWorld->simulationTime : 0.0;
        }
        m_currentStretch = body.GetStretch();
        // Flange squeal: tight bogey angles at moderate speed on the vehicle nearest the camera.
        const float kmh = m_speed * 3.6f;
        RefreshBogeyAngleDifference();
        // The angle is in radians, so 0.15 is about 8.6 degrees.
        const bool squeal = m_trackSoundFocus && std::fabs(m_bogeyAngleDifference) > 0.15f && kmh > 10.0f &&
                            kmh < 60.0f && !m_spec->DisablesExtraTrackSounds();
        if (squeal && !m_flangePlayer) {
            m_flangePlayer = MakeSound(true, "MOVehicle::UpdatePlacement", kBuiltInSounds,
                                       "sounds/track/flange_squeal.wav", "a.limfront");
            if (m_flangePlayer) {
                m_flangePlayer->SetPriority(5);
                m_flangePlayer->SetVolume(0.6f);
                m_flangePlayer->Play();
            }
        } else if (!squeal && m_flangePlayer &&
                   (kmh > 60.0f || kmh < 10.0f || std::fabs(m_bogeyAngleDifference) <= 0.15f)) {
            m_flangePlayer->FadeOut(300);
            m_flangePlayer.reset();
        }
        TrainControls* train = GetTrain();
        if (train && m_vehicleWorld && m_vehicleWorld->sanitiseHold == 0 && !IsHidden() && CheckBogeyGeometry())
            Derail(true, true);
    } else if (!m_derailed) {
        m_currentStretch = body.GetStretch();
    }
    for (oBogey* bogey : m_bogeys)
        bogey->Update();
    // The blocks this vehicle occupies now, by name. The set is handed over even when it is empty,
    // as that is how leaving the last block is reported.
    std::set<std::string> inside;
    if (m_currentStretch && m_vehicleWorld && m_vehicleWorld->GetTrackCircuits())
        for (const std::string& name : m_currentStretch->GetCircuitBlocks())
            if (TrackCircuitBlock* block = m_vehicleWorld->GetTrackCircuits()->FindBlock(name))
                if (block->ContainsPosition(body))
                    inside.insert(name);
    SyncCircuits(inside);
}

void MOVehicle::UpdateTrackAttachment()
{
    const Trackpos& body = MOTrackside::GetTrackpos();
    TrackStretch* stretch = body.GetStretch();
    const KUID track = stretch ? MOVehicleMotionLocal::LaidTrack(*stretch) : KUID::Null();
    // Checked only on arriving at a stretch other than the attached one. It has to come before the
    // base call, which is what brings the attachment up to date and would hide the change.
    if (stretch && stretch != GetAttachedStretch() && m_spec && !m_spec->IsCompatibleWithTrack(track)) {
        char text[256];
        std::snprintf(text, sizeof text, "Vehicle incompatible with track: %s", KOBGetAssetName(track).Text());
        VoskLogContext::LogToCurrent(1, text, GetAssetKUID());
        Derail(true, true);
    }
    MOTrackside::UpdateTrackAttachment();
}

// Starts the falling body at the current placement, with the given speed along the way the vehicle
// faces. A negative speed runs backwards.
void MOVehicle::StartFreeBody(float velocity)
{
    m_freeBodyCell = m_vehicleWorld ? m_vehicleWorld->renderOrigin : WorldCoordinate::CellPair{m_placement.cellX, m_placement.cellY};
    // The body lives in the frame of the render origin, which keeps its float coordinates small.
    // The cell difference is taken as a signed number, since the placement may lie on either side
    // of the origin.
    const float x = float(int32_t(m_placement.cellX) - m_freeBodyCell.x) * WorldCoordinate::kCellSize + m_placement.x;
    const float y = float(int32_t(m_placement.cellY) - m_freeBodyCell.y) * WorldCoordinate::kCellSize + m_placement.y;
    // The mesh's front faces its -y axis.
    const Zel::Quaternion& q = m_placementOrientation;
    const Zel::Vector3 ahead = q.RotateVector(Zel::Vector3{0.0f, -1.0f, 0.0f});
    const float v = std::isfinite(velocity) ? velocity : 0.0f;
    m_freeBody = std::make_unique<vx::FreeBody>(vx::Vec3{x, y, m_placement.z}, vx::Quat{q.x, q.y, q.z, q.w},
                                                vx::Vec3{ahead.x * v, ahead.y * v, ahead.z * v});
}

// Records where the body mesh was put, and relative to which render origin. FollowFreeBody
// compares against this to tell its own placing from a move made by something else.
void MOVehicle::NoteBodyPlaced(const MeshObject& body)
{
    m_bodyPlaced.valid = true;
    m_bodyPlaced.at = body.GetWorldPosition();
    if (const MeshObjectWorld* world = body.GetWorld())
        m_bodyPlaced.origin = WorldCoordinate::CellPair{world->renderOriginX, world->renderOriginY};
}

// Steps the falling body of a derailed vehicle and places the vehicle where it has got to.
// Multiplayer clients do not simulate it.
void MOVehicle::FollowFreeBody(float step)
{
    if (!m_derailed || (m_vehicleWorld && m_vehicleWorld->IsMultiplayerClient()))
        return;
    // The body mesh moved by something else (not as the vehicle's meshes
    // last placed it): the placement takes its place, and the body falls
    // afresh from there. Within a millimetre it is where it was put.
    // Compared in the world, as its mesh world's render origin may have
    // moved since.
    const MeshObject* shown = GetScriptMeshObject();
    if (shown && m_bodyPlaced.valid) {
        const Zel::Vector3 now = shown->GetWorldPosition();
        const MeshObjectWorld* meshes = shown->GetWorld();
        const WorldCoordinate::CellPair origin =
            meshes ? WorldCoordinate::CellPair{meshes->renderOriginX, meshes->renderOriginY} : m_bodyPlaced.origin;
        // Both positions are turned into world coordinates with their own origin. Comparing the
        // raw mesh positions would take a shifted render origin for a move.
        WorldCoordinate at(origin.x, origin.y, now.x, now.y, now.z);
        at.NormaliseIfNeeded();
        WorldCoordinate put(m_bodyPlaced.origin.x, m_bodyPlaced.origin.y, m_bodyPlaced.at.x, m_bodyPlaced.at.y,
                            m_bodyPlaced.at.z);
        put.NormaliseIfNeeded();
        const WorldCoordinate::Vector d = at.Difference(put);
        const float moved = std::hypot(d.x, d.y, d.z);
        if (std::isfinite(moved) && moved > 1e-3f) {
            m_placement = at;
            m_bodyPlaced.at = now;
            m_bodyPlaced.origin = origin;
            // StartFreeBody replaces the body and can only give it a speed along its heading. The
            // old velocity, which may point sideways or down, is therefore read first and put back
            // by building the body once more at the new place.
            const vx::Vec3 was = m_freeBody ? m_freeBody->GetVelocity() : vx::Vec3{};
            StartFreeBody(0.0f);
            m_freeBody = std::make_unique<vx::FreeBody>(m_freeBody->GetPosition(), m_freeBody->GetOrientation(), was);
        }
    }
    // A new render origin moves the ground with it: the body starts afresh
    // in its frame, keeping its speed.
    if (!m_freeBody || (m_vehicleWorld && !(m_vehicleWorld->renderOrigin == m_freeBodyCell))) {
        const vx::Vec3 was = m_freeBody ? m_freeBody->GetVelocity() : vx::Vec3{};
        const bool resting = m_freeBody && m_freeBody->IsResting();
        // The first start after a derailment takes over the vehicle's running speed. A restart
        // begins at zero and gets its old velocity back below, unless the body was already
        // resting, which then stays without speed.
        StartFreeBody(m_freeBody ? 0.0f : m_velocity);
        if (!resting && (was.x != 0.0f || was.y != 0.0f || was.z != 0.0f))
            m_freeBody = std::make_unique<vx::FreeBody>(m_freeBody->GetPosition(), m_freeBody->GetOrientation(), was);
    }
    if (m_vehicleWorld) {
        // The body's frame is the render origin's (restarted above when it moves).
        const VehicleWorld& world = *m_vehicleWorld;
        m_freeBody->Step(step, [&world](const vx::Vec3& point, float& height, float& friction) {
            return world.FindGround(point, height, friction);
        });
    } else {
        // Without a world there is no ground to ask for, so an empty query is passed.
        m_freeBody->Step(step, vx::FreeBody::GroundQuery());
    }
    const vx::Vec3& p = m_freeBody->GetPosition();
    WorldCoordinate at(m_freeBodyCell.x, m_freeBodyCell.y, p.x, p.y, p.z);
    at.NormaliseIfNeeded();
    PlaceDerailedAt(at);
}

// Puts a derailed vehicle at a world position, keeping its placement orientation, and updates the
// bogeys so that they follow the body.
void MOVehicle::PlaceDerailedAt(const WorldCoordinate& at)
{
    m_placement = at;
    float render[3] = {at.x, at.y, at.z};
    if (m_vehicleWorld)
        m_vehicleWorld->ToRender(at, render);
    StoreTransform(render, m_placementOrientation);
    StorePosition(at);
    UpdateSpatialIndex();
    for (oBogey* bogey : m_bogeys)
        bogey->Update();
}

bool MOVehicle::OnTimeUpdate(float step)
{
    const bool more = MOTrackside::OnTimeUpdate(step);
    // Remembered before UpdatePlacement, which can itself derail the vehicle. In that case the
    // free body starts on the next frame.
    const bool derailed = m_derailed;
    if (derailed)
        FollowFreeBody(step);
    else
        m_freeBody.reset();
    // A placement made by the physics step this frame is not repeated. The bit is cleared
    // afterwards so that the next frame begins unplaced, which keeps the vehicle placed even when
    // no step runs.
    if (!(m_cache & kCachePlaced))
        UpdatePlacement();
    m_cache &= ~kCachePlaced;
    // Off the track it is placed here every frame, until re-railed.
    return more || derailed;
}

void MOVehicle::UpdateLayerState()
{
    TrainControls* train = GetTrain();
    if (!train) {
        MOTrackside::UpdateLayerState();
        return;
    }
    // A train is hidden or locked whole: by its lead vehicle's layers, or
    // hidden when any vehicle stands on a hidden stretch.
    if (!(train->GetStateFlags() & 1))
        train->UpdateStateFlags();
    const uint8_t flags = train->GetStateFlags();
    SetLayerState((flags & 4) != 0, (flags & 2) != 0);
}

// Moves the whole train to a layer. With flag 0 it is refused for the whole train if any vehicle
// stands on a stretch of a higher layer: asking for layer 3 with one vehicle on a layer 5 stretch
// changes nothing.
void MOVehicle::SetLayer(uint8_t layer, int flag)
{
    TrainControls* train = GetTrain();
    if (!train) {
        MOTrackside::SetLayer(layer, flag);
        return;
    }
    if (layer == GetLayer())
        return;
    std::vector<MOVehicle*> consist;
    for (TrainVehicle* v : train->GetVehicles())
        if (auto* vehicle = dynamic_cast<MOVehicle*>(v))
            consist.push_back(vehicle);
    if (flag == 0)
        for (const MOVehicle* vehicle : consist)
            if (const TrackStretch* stretch = vehicle->GetAttachedStretch(); stretch && stretch->GetLayer() > layer)
                return;
    // The base version is called by name. The vehicle's own SetLayer would start over the whole
    // train again.
    for (MOVehicle* vehicle : consist)
        vehicle->MOTrackside::SetLayer(layer, 1);
    // Covers a vehicle that has a train but is not in that train's list.
    if (std::find(consist.begin(), consist.end(), this) == consist.end())
        MOTrackside::SetLayer(layer, 1);
    train->SetLayer(GetLayer());
}

void MOVehicle::SetSecondaryLayer(uint8_t layer)
{
    TrainControls* train = GetTrain();
    if (!train) {
        MOTrackside::SetSecondaryLayer(layer);
        return;
    }
    if (layer == GetSecondaryLayer())
        return;
    // As in SetLayer, the base version is named so that the call does not spread through the train
    // again.
    for (TrainVehicle* v : train->GetVehicles())
        if (auto* vehicle = dynamic_cast<MOVehicle*>(v))
            vehicle->MOTrackside::SetSecondaryLayer(layer);
}

// Without a world, a layer table or an attached stretch there is nothing that could be hidden, and
// the answer is false.
bool MOVehicle::StandsOnHiddenStretch() const
{
    const LayerTable* layers = GetMapKindWorld() ? GetMapKindWorld()->GetLayers() : nullptr;
    const TrackStretch* stretch = GetAttachedStretch();
    return layers && stretch && !layers->IsVisible(stretch->GetLayer());
}

// True when a bogey stands more than 1 m from where the spec puts it. The back pivot is negative,
// so it is added: a distance of 6 with a pivot of -6 gives 0. UpdatePlacement derails the vehicle
// on a true result.
bool MOVehicle::CheckBogeyGeometry()
{
    if (!m_spec)
        return false;
    const WorldCoordinate body = GetBodyPosition();
    const float df = MOVehicleMotionLocal::Distance(body, GetBogeyPosition(true));
    const float db = MOVehicleMotionLocal::Distance(body, GetBogeyPosition(false));
    return std::fabs(df - m_spec->GetFrontPivot()) > 1.0f || std::fabs(db + m_spec->GetBackPivot()) > 1.0f;
}

// Leaves a position that differs by less than a tenth of a millimetre alone, so the caches survive
// repeated calls. True means that the vehicle is already there, or that the new position is valid.
bool MOVehicle::SetTrackposIfChanged(const Trackpos& trackpos)
{
    const Trackpos& now = MOTrackside::GetTrackpos();
    if (now.cel == trackpos.cel && now.stretchId == trackpos.stretchId && now.forward == trackpos.forward &&
        std::fabs(now.distance - trackpos.distance) < 1e-4f)
        return true;
    InvalidateCaches();
    SetTrackpos(trackpos);
    return MOTrackside::GetTrackpos().IsValid();
}

bool MOVehicle::PlaceEndAt(const Trackpos& trackpos, bool front)
{
    InvalidateCaches();
    Trackpos at = trackpos;
    // The given position is for an end, but the vehicle is stored by its middle: back by the front
    // length from the front end, or forward by the rear length from the rear end. The result is
    // stored even if the track runs out, and false reports that.
    const bool moved = at.Advance(front ? -GetFrontLength() : GetRearLength());
    SetTrackpos(at);
    return moved && MOTrackside::GetTrackpos().IsValid();
}

// Places this vehicle against a neighbour it is already linked with. Both must know each other,
// otherwise nothing is moved.
bool MOVehicle::PlaceAgainstVehicle(MOVehicle& other)
{
    const int32_t mine = EndOf(&other);
    const int32_t theirs = other.EndOf(this);
    if (!mine || !theirs)
        return false;
    Trackpos e = other.GetEndTrackpos(theirs == 1);
    // Like ends meeting (front to front, or back to back) means that the vehicles face opposite
    // ways, so the direction along the track is turned round.
    if (mine == theirs)
        e.Reverse();
    const double gap = End(mine).gap;
    bool ok = e.Advance(float((mine == 1 ? 0.5 : -0.5) * gap));
    ok = ok && e.IsValid();
    InvalidateCaches();
    // The call stands before ok so that the move is made even if an earlier step failed. The other
    // way round, && would skip it.
    ok = e.Advance(mine == 1 ? -GetFrontLength() : GetRearLength()) && ok;
    SetTrackpos(e);
    const double facing = (mine == 1 ? -0.5 : 0.5) * gap;
    SetGapBoth(mine, facing);
    if (TrainControls* train = GetTrain(); train && train == other.GetTrain() && std::fabs(facing) <= 100.0)
        train->ResetStepContact();
    return ok;
}

bool MOVehicle::PlaceAgainst(TrainVehicle& other, int32_t ownEnd, int32_t otherEnd)
{
    auto* vehicle = dynamic_cast<MOVehicle*>(&other);
    if (!vehicle)
        return false;
    if (EndOf(vehicle) && vehicle->EndOf(this))
        return PlaceAgainstVehicle(*vehicle);
    // Not touching yet (a consist being laid): end to end at the named ends.
    if ((ownEnd != 1 && ownEnd != 2) || (otherEnd != 1 && otherEnd != 2))
        return false;
    Trackpos e = vehicle->GetEndTrackpos(otherEnd == 1);
    if (!e.IsValid())
        return false;
    // Own front against the other's back keeps the direction; front against front turns it. After
    // that the move to the middle is the same as in PlaceEndAt.
    if (ownEnd == otherEnd)
        e.Reverse();
    InvalidateCaches();
    const bool ok = e.Advance(ownEnd == 1 ? -GetFrontLength() : GetRearLength());
    // The position is set first and ok tested last, so the vehicle is placed even when the track
    // was too short, and the caller gets false.
    return SetTrackpos(e) && ok;
}

CXRandomGenerator& MOVehicle::ShakeRandom()
{
    // Its id, not the clock: the vehicles of a train shake apart, and the
    // same drive the same way each time.
    if (!m_shakeRandom.IsSeeded())
        m_shakeRandom.MixSeed(int64_t(GetId()));
    return m_shakeRandom;
}

// Moves one axis of the suspension, pitch or roll, towards its input plus a random kick and some
// noise. The value stays within the limit either way.
void MOVehicle::StepSuspensionAxis(float& value, float input, float& rate, float& target, RandomDrift& noise,
                                   float r, float k, float limit, float dt)
{
    const float d = m_spec ? m_spec->GetSuspensionDamping() : 0.4f;
    // The noise is driven by the speed up to 3 and stands still with the vehicle, so that a
    // stopped body can settle.
    noise.rate = std::fmin(m_speed, 3.0f);
    if (m_speed > 0.0f)
        noise.Step(dt, ShakeRandom());
    float x = input + target;
    // Centred by taking off 0.5, and kept small: a limit of 0.02 gives a factor of 0.006, while
    // one of 0.05 is cut to 0.01. Smooth track, with r at 0, adds nothing.
    if (m_speed > 0.0f)
        x += (noise.position - 0.5f) * std::fmin(limit * 0.3f, 0.01f) * r;
    // With damping of 1 or more the rate follows the distance left and has no memory, so the body
    // creeps to its place without swinging. Below 1 the rate carries over, at 0.4 by a factor of
    // 0.96 per step, and the body can swing past.
    if (d >= 1.0f)
        rate = dt * 2.0f / std::exp(d - 1.0f) * (x - value);
    else
        rate = (1.0f - d / 10.0f) * ((x - value) * dt * k * 0.75f + rate);
    value += dt * 25.0f * rate;
    if (value > limit) {
        value = limit;
        // Without this the rate would go on pressing against the limit and hold the body there
        // after the input had gone.
        rate = 0.0f;
    } else if (value < -limit) {
        value = -limit;
        rate = 0.0f;
    }
    // A kick is used up once the body has reached it. The body then swings back towards the plain
    // input until UpdateSuspension draws another kick.
    if ((target >= 0.0f && value >= target) || (target < 0.0f && target >= value))
        target = 0.0f;
    value = MOVehicleMotionLocal::Finite(value);
    rate = MOVehicleMotionLocal::Finite(rate);
}

// Adds the bumps of crossings and trackside objects under the vehicle to the pitch and roll
// inputs. It walks the track from the front end over the vehicle's length. It adds to s[0] and
// s[1], so the caller must zero them first.
void MOVehicle::CollectTrackBumps()
{
    if (!m_spec)
        return;
    const float front = GetFrontLength(), back = GetRearLength();
    const float limit = front + back;
    const Trackpos start = GetEndTrackpos(true);
    if (!start.GetStretch() || !(limit > 0.0f))
        return;
    const bool reversed = IsReversedInTrain();
    struct Record
    {
        float pitch, roll;
    };
    std::map<const void*, Record> now;
    TrackSearch search;
    // From no object: the body itself stands inside the span, not behind the walk.
    search.Init(nullptr, start, start.forward != 0 ? 0 : 1, limit);
    for (TrackObject* o = search.SearchNext(); o; o = search.SearchNext()) {
        const float at = search.GetTravelled();
        if (at > limit)
            break;
        float pitch = 0.0f, roll = 0.0f;
        if (auto* crossing = dynamic_cast<MOCrossing*>(o); crossing && crossing->HasFlagBit(23)) {
            pitch = crossing->GetBumpPitch();
            roll = crossing->GetBumpRoll();
        } else if (auto* trackside = dynamic_cast<MOTrackside*>(o);
                   trackside && trackside != this && trackside->HasFlagBit(0)) {
            pitch = trackside->GetBumpPitch();
            roll = trackside->GetBumpRoll();
        } else {
            continue;
        }
        // At speed an object counts over the whole length, lifting the front until the middle has
        // passed and the back after that. A vehicle reversed in its train sees the roll from the
        // other side.
        if (m_speed > 5.0f) {
            now[o] = Record{at > front ? -pitch : pitch, reversed ? -roll : roll};
            continue;
        }
        // Slowly, only what a bogey stands on lifts the body, as far as that
        // bogey is from the middle.
        for (const oBogey* bogey : m_bogeys) {
            const float offset = bogey->GetPivotOffset();
            const float span = 0.5f * (bogey->Spec().GetFrontHalfLength() + bogey->Spec().GetBackHalfLength());
            // Both distances are from the front end. With a front length of 10 and a bogey offset
            // of 6, the bogey stands at 4, so an object at 4.5 is under it if the span is 1. With
            // a rear length of 10 the pitch is then scaled by 0.6.
            if (std::fabs(at - (front - offset)) < span) {
                now[o] = Record{back > 0.0f ? pitch * (offset / back) : 0.0f, reversed ? -roll : roll};
                break;
            }
        }
    }
    float* s = m_suspension;
    const float pitchLimit = m_spec->GetSuspensionPitchLimit(), rollLimit = m_spec->GetSuspensionRollLimit();
    // Forgetting objects that no longer count lets them act anew. At low speed the same object can
    // thus lift the body once for each bogey that reaches it.
    for (auto it = m_appliedBumps.begin(); it != m_appliedBumps.end();)
        it = now.count(it->first) ? std::next(it) : m_appliedBumps.erase(it);
    for (const auto& [object, record] : now) {
        auto found = m_appliedBumps.find(object);
        if (found == m_appliedBumps.end()) {
            // The amounts are fixed at first contact. Later frames use these and not the new
            // record, even if the object has since passed the middle.
            m_appliedBumps[object] = AppliedBump{record.pitch, record.roll, false};
            s[0] += record.pitch;
            s[1] += record.roll;
            continue;
        }
        AppliedBump& bump = found->second;
        // A spent bump keeps its entry while the object is still under the vehicle, as otherwise
        // it would be taken for a new one on the next frame.
        if (bump.done)
            continue;
        // A part is spent once the body has pitched (rolled) as far, or to its limit.
        if ((bump.pitch > 0.0f && (s[2] >= bump.pitch || s[2] >= pitchLimit)) ||
            (bump.pitch < 0.0f && (s[2] <= bump.pitch || s[2] <= -pitchLimit)))
            bump.pitch = 0.0f;
        if ((bump.roll > 0.0f && (s[3] >= bump.roll || s[3] >= rollLimit)) ||
            (bump.roll < 0.0f && (s[3] <= bump.roll || s[3] <= -rollLimit)))
            bump.roll = 0.0f;
        if (bump.pitch == 0.0f && bump.roll == 0.0f) {
            bump.done = true;
            continue;
        }
        s[0] += bump.pitch;
        s[1] += bump.roll;
    }
}

float MOVehicle::TrackRoughness(const TrackStretch* stretch)
{
    // A stretch whose condition was never set (negative) is of middling quality.
    const float condition = stretch ? stretch->GetTrackCondition() : 0.5f;
    const float quality = std::isfinite(condition) && condition >= 0.0f ? std::fmin(condition, 1.0f) : 0.5f;
    return 1.0f - quality;
}

void MOVehicle::RefreshBogeyAngleDifference()
{
    if (m_bogeys.size() < 2)
        return;
    // A bogey set the other way round heads half a turn about, and headings
    // wrap at a half turn either way: what is left is the bend between them.
    const float difference = m_bogeys.front()->GetTurnAngle() - m_bogeys.back()->GetTurnAngle();
    // The remainder lies within a quarter turn either way: 3.17, from a bogey set the other way
    // round, becomes about 0.03.
    m_bogeyAngleDifference = MOVehicleMotionLocal::Finite(std::remainder(difference, MOVehicleMotionLocal::kPi));
}

// Works out the body's pitch and roll for this frame from bumps, cant, bends and random shaking.
// When they have settled it stops until the vehicle moves again.
void MOVehicle::UpdateSuspension(float dt)
{
    if (!m_spec || !(dt > 0.0f) || !std::isfinite(dt))
        return;
    if (m_suspensionAtRest) {
        if (m_speed < 1e-5f)
            return;
        m_suspensionAtRest = false;
    }
    // pitch input, roll input, pitch, roll, pitch rate, roll rate
    float* s = m_suspension;
    const float r = TrackRoughness(m_currentStretch);
    // How strongly the speed is felt, from 0 to 1. Rougher track reaches the full effect sooner:
    // at 11 m/s for r = 1, at 50 for r = 0.5 and at 89 for r = 0.
    float k = std::fmin(m_speed / ((1.0f - r) * 78.0f + 11.0f), 1.0f);
    const float pitchLimit = m_spec->GetSuspensionPitchLimit(), rollLimit = m_spec->GetSuspensionRollLimit();
    if (r > 0.0f) {
        m_suspensionTimer -= dt;
        if (m_suspensionTimer <= 0.0f) {
            CXRandomGenerator& random = ShakeRandom();
            m_pitchTarget = random.NextFloat(-pitchLimit, pitchLimit) * k * r;
            m_rollTarget = random.NextFloat(-rollLimit, rollLimit) * k * r;
            const float h = (1.0f - r) * 20.0f;
            // The faster the vehicle, the sooner the next kick. With r and k both at 0.5, h is 10
            // and the wait lies between 6.25 and 11.25 seconds.
            m_suspensionTimer = random.NextFloat(h + 1.5f, 2.0f * h + 1.5f) * (1.0f - k) + 0.5f;
        }
    }
    // With k at 0 the spring would have no pull and a leaning body would stay so; this small value
    // lets it come to rest.
    if (m_speed == 0.0f)
        k = 0.02f;
    s[0] = s[1] = 0.0f;
    CollectTrackBumps();
    if (m_pitchBySpeed != 0.0f) {
        s[4] = 0.0f;
        // Pitch tied directly to the speed goes round the spring. The input is set to the same
        // value so that the settled test below can hold.
        s[2] = s[0] = MOVehicleMotionLocal::Finite(m_pitchBySpeed * m_velocity + s[0]);
    } else {
        StepSuspensionAxis(s[2], s[0], s[4], m_pitchTarget, m_pitchNoise, r, k, pitchLimit, dt);
    }
    RefreshBogeyAngleDifference();
    if (m_rollByTrack != 0.0f) {
        const float g = std::clamp(m_bogeyAngleDifference * m_speed * -0.05f * m_cabinSway, -0.1f, 0.1f);
        // A smoothed value: it closes on g at a rate of about one part per second, so the body
        // leans into a bend gradually.
        s[5] = MOVehicleMotionLocal::Finite((1.0f - dt) * s[5] + g * dt);
        s[1] += s[5] * m_rollByTrack;
        s[3] = s[1] = MOVehicleMotionLocal::Finite(s[1]);
    } else {
        const float stiffness = m_spec->GetSuspensionStiffness();
        if (const float cant = MOTrackside::GetTrackpos().GetBankAngle(); cant != 0.0f && std::isfinite(cant))
            s[1] += cant * (1.0f - stiffness);
        if (std::fabs(m_bogeyAngleDifference) > 1e-5f && m_speed > 0.0f)
            s[1] -= (1.0f - stiffness) * m_bogeyAngleDifference * k;
        StepSuspensionAxis(s[3], s[1], s[5], m_rollTarget, m_rollNoise, r, k, rollLimit, dt);
    }
    Zel::Quaternion turn;
    turn.FromEuler(s[2], s[3], 0.0f);
    const Zel::Quaternion& last = m_suspensionOrientation;
    const bool same = std::fabs(turn.x - last.x) <= 1e-4f && std::fabs(turn.y - last.y) <= 1e-4f &&
                      std::fabs(turn.z - last.z) <= 1e-4f && std::fabs(turn.w - last.w) <= 1e-4f;
    // At rest means that the turn hardly changed and both axes have reached their inputs. A body
    // passing slowly through its turning point meets the first but not the second.
    if (same && std::fabs(s[2] - s[0]) <= 1e-4f && std::fabs(s[3] - s[1]) <= 1e-4f) {
        m_suspensionAtRest = true;
    } else {
        m_suspensionOrientation = turn;
        // The body takes its new turn at this frame's placement.
        m_cache &= ~kCachePlaced;
    }
}

void MOVehicle::UpdateControllers()
{
    if (m_derailed)
        return;
    const float speed = std::fabs(GetVelocity());
    m_controllers.velocity = std::isfinite(speed) ? speed : 0.0f;
    const auto* engine = dynamic_cast<const EngineControls*>(GetControls());
    // Without engine controls or fuel the load and throttle keep their last values; the speed
    // above has already been set.
    if (!engine || !(engine->fuel > 0.0))
        return;
    const double maximum = GetMaximumTractiveEffort();
    const double ratio = maximum > 0.0 ? std::fabs(engine->averageForce) / maximum : 0.0;
    // Smoothed over calls: a load of 0.5 with the engine at full effort becomes 0.7, then 0.82.
    const float load = float(0.4 * ratio + 0.6 * double(m_controllers.load));
    m_controllers.load = std::isfinite(load) ? load : 0.0f;
    m_controllers.throttle = engine->appliedThrottle;
}

void MOVehicle::AnimateDrivingWheels(float angle, float rate)
{
    if (m_vehicleWorld && m_vehicleWorld->IsMultiplayerClient())
        return;
    constexpr float kTwoPi = 6.28318531f;
    // Every bogey's wheel animation: a driven one in the realistic model shows
    // the crank's turn; each plays one turn (its frames) for each wheel
    // circumference (its "animdist", signed as the bogey faces) run at the
    // wheel speed: the animation's play rate is its frame rate times the
    // speed, so the speed is the turn's frames over the frame rate and the
    // circumference, times the wheel speed.
    const TrainControls* train = GetTrain();
    const bool realistic = train && train->physicsModel == 2;
    for (oBogey* bogey : m_bogeys) {
        if (!bogey->HasWheelAnimation())
            continue;
        const float circumference = bogey->GetWheelAnimDistance();
        const uint32_t frames = bogey->GetWheelFrames(), perSecond = bogey->GetWheelFramesPerSecond();
        // The crank's angle picks the frame directly: half a turn with 31 frames shows frame 15.
        if (bogey->IsDirectDrive() && realistic && frames > 1)
            bogey->SetWheelFrame(float(frames - 1) * std::fmin(std::fmax(angle / kTwoPi, 0.0f), 1.0f));
        // With 31 frames at 30 per second, a circumference of 2.5 and a rate of 5, the play speed
        // is 2. Where it comes out as 0, EndStep rolls the wheels by the distance moved instead.
        const float speed = circumference != 0.0f && frames > 1 && perSecond > 0
                                ? float(frames - 1) / float(perSecond) * rate / circumference
                                : 0.0f;
        bogey->SetWheelSpeed(std::isfinite(speed) ? speed : 0.0f);
    }
    const oBogey* driven = nullptr;
    for (const oBogey* bogey : m_bogeys)
        if (bogey->IsDirectDrive())
            driven = bogey;
    if (!driven) {
        // Without driven wheels the first animated bogey's wheels are the cycle.
        for (const oBogey* bogey : m_bogeys) {
            if (!bogey->HasWheelAnimation())
                continue;
            const uint32_t frames = bogey->GetWheelFrames();
            m_controllers.cycle = frames < 2 ? 0.0f : bogey->GetWheelFrame() / float(frames - 1);
            m_controllers.cycleSpeed = m_controllers.cycleSpeed2 = std::fabs(bogey->GetWheelSpeed());
            break;
        }
        return;
    }
    float radius = std::fabs(driven->GetWheelAnimDistance()) / kTwoPi;
    // Covers a bogey without a usable circumference, and keeps the division below from being by
    // zero.
    if (!(radius > 0.0f))
        radius = 3.0f;
    const float turn = angle / kTwoPi;
    // Speed over radius is the turning speed in radians per second: a rate of 9 on a radius of 0.9
    // gives 10.
    const float spin = std::fabs(rate) / radius;
    m_controllers.cycle = std::isfinite(turn) ? turn : 0.0f;
    m_controllers.cycleSpeed = std::isfinite(spin) ? spin : 0.0f;
    m_controllers.cycleSpeed2 = m_controllers.cycleSpeed;
}
