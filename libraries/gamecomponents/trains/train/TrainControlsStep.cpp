/*
 * Advances a train's control state once per step and then runs its vehicles' physics. Update
 * settles speed, limits, throttle, autopilot, signals and brakes in a fixed order, and later
 * stages read what earlier ones stored in the members. It also sets a pending flag that
 * UpdatePhysics consumes, so a physics pass needs an Update before it. Limit monitors compare
 * their thresholds with the extremes gathered by RecordMotionExtremes since the last check.
 * PostUpdate finishes the step with ownership, horn timing and glide. Changes are reported as
 * messages on transitions rather than on every step.
 */
#include "train/TrainControls.h"

#include <algorithm>
#include <cmath>

#include "controls/CarControls.h"
#include "controls/EngineControls.h"
#include "spec/EngineSpec.h"
#include "train/TrainVehicle.h"

namespace TrainControlsStep {

// Applied on both sides of a limit, so the over and under thresholds lie 0.4 apart and a speed
// hovering at the limit does not flood listeners.
constexpr float kLimitMargin = 0.2f;
constexpr double kMessageInterval = 0.3;

} // namespace TrainControlsStep

bool TrainControls::IsPhysicsHeld() const
{
    // The cast gives null when there is no list or it is of another type; the world's own hold
    // then decides alone.
    const auto* list = dynamic_cast<const TrainList*>(GetList());
    return (list && list->IsPhysicsHeld()) || m_world.IsPhysicsHeld();
}

void TrainControls::Update(float dt)
{
    // Returning here also leaves the pending flag unset, so UpdatePhysics has no new pass to run.
    if (IsPhysicsHeld() || m_physicsDisabled)
        return;
    m_settleTimer -= dt;
    m_physicsPassPending = true;
    for (TrainVehicle* v : m_vehicles)
        v->UpdateControllers();
    for (TrainVehicle* v : m_vehicles)
        v->UpdateSoundInputs(dt);

    // The front vehicle speaks for the whole train, with its sign flipped if it stands reversed,
    // so positive means the same direction for the train either way. An empty train reads as 0.
    m_trainVelocity = 0.0f;
    if (!m_vehicles.empty()) {
        const TrainVehicle* front = m_vehicles.front();
        m_trainVelocity = front->IsReversedInTrain() ? -front->GetVelocity() : front->GetVelocity();
    }
    UpdateSpeedLimit();

    const float speed = std::fabs(m_trainVelocity);
    // A limit of zero or less means no limit: the flag drops without an "under" message.
    if (m_speedLimit > 0.0f)
        CheckLimit(speed, m_speedLimit, TrainControlsStep::kLimitMargin, m_overSpeedLimit, "Under speed limit",
                   "Over speed limit");
    else
        m_overSpeedLimit = false;
    if (m_advisoryLimit > 0.0f)
        CheckLimit(speed, m_advisoryLimit, TrainControlsStep::kLimitMargin, m_overAdvisoryLimit,
                   "Under advisory speed limit", "Over advisory speed limit");
    else
        m_overAdvisoryLimit = false;
    const float floating = m_speedLimit + m_floatingOffset;
    if (floating > 0.0f && m_floatingEnabled)
        CheckLimit(speed, floating, TrainControlsStep::kLimitMargin, m_overFloatingLimit,
                   "Under floating speed limit", "Over floating speed limit");
    else
        m_overFloatingLimit = false;
    UpdateLimitMonitors();

    // Stopping needs a run of slow updates: ten raise the counter to 10 and the next one posts.
    // Speeds from 0.1 to 0.13 change nothing, not even the counter, so jitter around the threshold
    // cannot toggle the state.
    if (speed < 0.1f) {
        if (m_slowSteps < 10) {
            ++m_slowSteps;
        } else if (!m_stopped) {
            m_stopped = true;
            PostToSelf("StoppedMoving");
        }
    } else if (speed > 0.13f) {
        m_slowSteps = 0;
        if (m_stopped) {
            m_stopped = false;
            m_hasMoved = true;
            PostToSelf("StartedMoving");
        }
    }

    // Pulling away releases the hand brakes, but only if at least one vehicle has its brake on,
    // which spares a call on every powered update.
    if (throttle > 0.1875f) {
        const bool anyApplied = std::any_of(m_vehicles.begin(), m_vehicles.end(), [](TrainVehicle* v) {
            const CarControls* c = v->GetControls();
            return c && c->handBrake;
        });
        if (anyApplied)
            SetHandBrakes(false);
    }

    const double now = m_world.Now();
    // A change inside the interval is delayed rather than lost, because the comparison is repeated
    // on each update until the light matches.
    if (IsBrakeLightDue() != m_brakeLight && now > m_nextBrakeLightChange) {
        m_brakeLight = !m_brakeLight;
        PostToSelf("BrakeLightChanged");
        m_nextBrakeLightChange = now + TrainControlsStep::kMessageInterval;
    }
    // Compared with the last reported value, not the last update's, so slow drift adds up until it
    // exceeds 0.001 and is reported.
    if (std::fabs(m_lastReportedThrottle - throttle) > 0.001f && now > m_nextThrottleReport) {
        m_lastReportedThrottle = throttle;
        PostToSelf("ThrottleChanged");
        m_nextThrottleReport = now + TrainControlsStep::kMessageInterval;
    }
    // Decays per update, not per second, so the rate follows the step frequency.
    wheelSlipTally *= 0.9f;

    const bool allDerailed =
        std::all_of(m_vehicles.begin(), m_vehicles.end(), [](TrainVehicle* v) { return v->IsDerailed(); });
    if (m_vehicles.empty() || allDerailed) {
        throttle = 0.0f;
        m_autopilotRequested = false;
        m_requestHold = 0.0f;
    }

    // Runs before the autopilot and gentle-stop handling below, so a change made there affects the
    // choice of model on the next update.
    if (m_world.IsLocallyOwned(*this) || m_world.IsServerControlled(*this))
        ChoosePhysicsModel();

    for (TrainVehicle* v : m_vehicles)
        v->SetPantographs((m_pantographState & 1) != 0, (m_pantographState & 2) != 0);

    // Modes 1 and 4 force the autopilot out and modes 2 and 5 force it in. Mode 3 follows the
    // request once the hold has run out, keeping the present state until then. Other values leave
    // control as it is.
    bool inControl = m_autopilotInControl;
    if (m_autopilotMode == 1 || m_autopilotMode == 4) {
        inControl = false;
    } else if (m_autopilotMode == 2 || m_autopilotMode == 5) {
        inControl = true;
    } else if (m_autopilotMode == 3) {
        if (m_requestHold > 0.0f)
            m_requestHold -= dt;
        else
            inControl = m_autopilotRequested;
    }
    if (inControl && !m_autopilotInControl && !m_headlight)
        SetHeadlightState(true);
    m_autopilotInControl = inControl;

    if (stopGently) {
        if (m_stopped) {
            stopGently = 0;
            throttle = 0.0f;
        } else {
            // Halves the throttle every second whatever the step length: 0.8 becomes 0.4 after one
            // second, in one step or in fifty.
            throttle *= std::pow(0.5f, dt);
        }
    }
    if (m_autopilotInControl) {
        DriveAutopilot();
        stopGently = 0;
    }

    // Last step's findings are kept and the current ones emptied before the scans, so a signal no
    // longer found does not linger.
    m_redSignalLast = m_redSignal;
    m_redSignal = nullptr;
    m_signalLast = m_signal;
    m_signal = nullptr;
    for (TrainVehicle* v : m_vehicles)
        v->ClearStopMarks();
    ScanTrack(true);
    ScanTrack(false);
    // Each vehicle stops short of the marks beyond its couplers, or derails
    // running at them too fast; no mark, no limit.
    for (TrainVehicle* v : m_vehicles)
        for (int32_t side : {0, 1}) {
            const TrainVehicle::StopMark& mark = v->GetStopMark(side);
            v->SetTravelLimit(side == 0, mark.set, mark.distance, mark.stopSpeed);
        }
    NoteTrackUnderTrain();
    UpdateTrackLines();

    // Has to follow the throttle changes above and precede the control updates below, which then
    // work with this step's brake settings.
    ApplyAutomaticBraking();

    for (size_t i = 0; i < m_vehicles.size(); ++i) {
        TrainVehicle* v = m_vehicles[i];
        CarControls* c = v->GetControls();
        if (!c)
            continue;
        c->Update(dt);
        for (int32_t end = 1; end <= 2; ++end) {
            TrainVehicle* n = v->GetNeighbour(end);
            // Air passes only between vehicles of this train whose coupling is engaged. A
            // neighbour later in the list has not had its own Update yet in this step.
            CarControls* other = n && n->GetTrain() == this && v->IsCouplingEngaged(*n) ? n->GetControls() : nullptr;
            if (other)
                c->ExchangeAirWithNeighbour(dt, *other);
        }
    }
}

void TrainControls::ChoosePhysicsModel()
{
    const bool simple = m_world.UsesSimplePhysics() || m_autopilotMode == 2 || m_autopilotMode == 4 || stopGently ||
                        m_autopilotInControl;
    const int32_t wanted = simple ? 1 : 2;
    // The brake and throttle adjustments belong to the moment of switching; repeating them each
    // step would override the driver's settings.
    if (wanted != physicsModel) {
        if (wanted == 2) {
            dynamicBrakeMode = 0;
            // Entering model 2 with little throttle starts with the train brakes set and a steam
            // locomotive's reverser centred, so the train does not roll off; with throttle applied
            // it starts released.
            if (throttle < 0.1f) {
                SetTrainBrakes(2.0f);
                TrainVehicle* loco = GetFrontLocomotive();
                if (loco && loco->IsSteam())
                    if (CarControls* c = loco->GetControls())
                        c->SetEngineSetting("reverser", 0.0f);
            } else {
                SetTrainBrakes(0.0f);
            }
        } else {
            if (dynamicBrakeMode == 2)
                throttle = 0.0f;
            dynamicBrakeMode = 0;
        }
    }
    SetPhysicsModel(wanted);
}

void TrainControls::ApplyAutomaticBraking()
{
    if (physicsModel != 1 || !m_world.IsLocallyOwned(*this))
        return;
    // Applies only while the autopilot is not driving: mode 1, or mode 3 without control. A
    // throttle of 0.1 or less brakes, anything above releases.
    if (!(m_autopilotMode == 1 || (m_autopilotMode == 3 && !m_autopilotInControl)))
        return;
    const bool driving = throttle > 0.1f;
    trainBrakeSetting = driving ? 0.0f : 2.0f;
    dynamicBrakeMode = driving ? 0 : 2;
    locoBrakeSetting = 0.0f;
    trainBrakeModeWord = 2;
    trainBrakeState = driving ? 0 : 2;
}

void TrainControls::CheckLimit(float speed, float limit, float margin, bool& over, const char* under,
                               const char* overText)
{
    // With a limit of 20 and a margin of 0.2, the flag sets above 20.2 and clears below 19.8; in
    // between it keeps its value and nothing is broadcast.
    if (over && speed < limit - margin) {
        over = false;
        Broadcast(under);
    } else if (!over && speed > limit + margin) {
        over = true;
        Broadcast(overText);
    }
}

bool TrainControls::IsBrakeLightDue() const
{
    if (physicsModel == 2)
        return trainBrakeSetting >= 1.0f || locoBrakeSetting > 0.001f || dynamicBrakeMode == 2;
    return m_stopped || stopGently || m_slowingForTarget || std::fabs(throttle) < 0.01f;
}

void TrainControls::SetLimitMonitor(const void* object, float speed, float accelerationY, float accelerationX,
                                    float jerk, const std::string& major)
{
    LimitMonitor m;
    m.object = object;
    // Speed and jerk are stored squared to match the squared extremes, which avoids square roots.
    // A threshold of zero is never tested, so callers can watch just some of the quantities.
    m.speedSquared = speed * speed;
    m.accelerationY = accelerationY;
    m.accelerationX = accelerationX;
    m.jerkSquared = jerk * jerk;
    m.major = major;
    m_monitors.push_back(std::move(m));
}

void TrainControls::ClearLimitMonitors(const void* object, const std::string* major)
{
    // A null argument matches everything: passing only an object drops all its monitors, and two
    // nulls empty the list.
    m_monitors.erase(std::remove_if(m_monitors.begin(), m_monitors.end(),
                                    [&](const LimitMonitor& m) {
                                        return (!object || m.object == object) && (!major || m.major == *major);
                                    }),
                     m_monitors.end());
}

void TrainControls::RecordMotionExtremes(float speedSquared, float accelerationX, float accelerationY,
                                         float jerkSquared)
{
    // Slots hold squared speed, squared jerk, then Y and X acceleration by magnitude.
    // UpdateLimitMonitors relies on this order, which differs from the parameter order.
    m_extremes[0] = std::max(m_extremes[0], speedSquared);
    m_extremes[1] = std::max(m_extremes[1], jerkSquared);
    m_extremes[2] = std::max(m_extremes[2], std::fabs(accelerationY));
    m_extremes[3] = std::max(m_extremes[3], std::fabs(accelerationX));
}

void TrainControls::UpdateLimitMonitors()
{
    for (auto it = m_monitors.begin(); it != m_monitors.end();) {
        // Monitors whose script object is gone are dropped before anything is posted to it.
        if (!m_world.ScriptObjectExists(it->object)) {
            it = m_monitors.erase(it);
            continue;
        }
        LimitMonitor& m = *it;
        const bool over = (m.speedSquared > 0.0f && m.speedSquared < m_extremes[0]) ||
                          (m.jerkSquared > 0.0f && m.jerkSquared < m_extremes[1]) ||
                          (m.accelerationY > 0.0f && m.accelerationY < m_extremes[2]) ||
                          (m.accelerationX > 0.0f && m.accelerationX < m_extremes[3]);
        if (over != m.over) {
            m.over = over;
            TrainMessage message;
            message.major = m.major;
            message.minor = over ? "over-limit" : "under-limit";
            message.source = this;
            message.toObject = m.object;
            m_world.Post(message);
        }
        ++it;
    }
    // Starting again from zero lets a monitor return to "under-limit" once a later interval stays
    // below its thresholds.
    std::fill(std::begin(m_extremes), std::end(m_extremes), 0.0f);
}

void TrainControls::AdjustThrottle(float delta)
{
    TrainVehicle* loco = GetFrontLocomotive();
    const CarControls* c = loco ? loco->GetControls() : nullptr;
    const EngineSpec* spec = c ? c->GetSpec().get() : nullptr;
    // Delta counts notches: with 8 notches, a delta of 1 moves the throttle by 0.125. Without a
    // usable notch count, 1 spans the full range.
    const float notches = spec && spec->motor.throttleNotches > 0.0f ? spec->motor.throttleNotches : 1.0f;
    if (!loco)
        return;
    throttle = std::clamp(throttle + delta / notches, 0.0f, 1.0f);
    stopGently = 0;
}

void TrainControls::SetAutopilotRequested(bool requested)
{
    // Repeating the same request does not restart the hold, so it cannot postpone the handover
    // indefinitely.
    if (requested == m_autopilotRequested)
        return;
    m_autopilotRequested = requested;
    m_requestHold = 4.0f;
}

void TrainControls::UpdatePhysics(float dt)
{
    if (IsPhysicsHeld() || m_physicsDisabled || !m_physicsPassPending)
        return;
    m_physicsPassPending = false;
    m_breakHoldOff = m_breakHoldOff > dt ? m_breakHoldOff - dt : 0.0f;
    // Stops at the maximum, since overflowing a signed integer is undefined.
    if (m_stepContact < INT32_MAX)
        ++m_stepContact;
    // Iterating over a copy keeps the loops valid if a pass changes the train's vehicle list.
    // Every vehicle finishes pass 1 before any starts pass 2.
    const std::vector<TrainVehicle*> copy = m_vehicles;
    for (TrainVehicle* v : copy)
        v->RunPhysicsPass(1, dt);
    for (TrainVehicle* v : copy)
        v->RunPhysicsPass(2, dt);
}

void TrainControls::UpdateOwner()
{
    if (!m_world.HasAuthority(*this) || !m_world.IsRegisteredForReplication(*this))
        return;
    std::string owner;
    // An active driver takes precedence; the local player's name is used only for driverless
    // trains, and only if the world allows it.
    if (const TrainDriver* driver = GetActiveDriver())
        owner = driver->GetOwnerName();
    else if (m_world.DriverlessTrainsBelongToPlayer())
        owner = m_world.GetLocalPlayerName();
    m_world.SetReplicationOwner(*this, owner);
}

void TrainControls::PostUpdate(float dt)
{
    if (m_followedByCamera)
        UpdateCameraFocus(dt);
    if (m_consistChanged) {
        // Cleared before posting, so a change flagged during the post is kept for the next call.
        m_consistChanged = false;
        PostToSelf("ConsistChanged");
    }
    UpdateOwner();
    if (m_hornTimeLeft > 0.0f)
        m_hornTimeLeft = std::max(0.0f, m_hornTimeLeft - dt);
    else
        m_hornSounding = false;
    UpdateWheelClang(dt);
    if (m_glideTimeLeft > 0.0 && m_glideVelocity != 0.0) {
        // The last step counts only the time left: with 0.01 remaining and a dt of 0.03, velocity
        // is added for 0.01, so the total gain does not depend on step length.
        const double e = std::min(m_glideTimeLeft, double(dt));
        m_glideTimeLeft -= dt;
        for (TrainVehicle* v : m_vehicles)
            v->AddVelocity(float(v->IsReversedInTrain() ? -m_glideVelocity * e : m_glideVelocity * e));
    }
    RecomputeBrakingMass();
}
