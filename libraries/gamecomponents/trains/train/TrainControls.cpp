/*
 * Keeps a train's ordered vehicle list and the state that must agree with it: the vehicles' back
 * pointers, the engine count, the cached measures, the locomotive speeds and the two focus points.
 * AddVehicle and RemoveVehicle change that list and update the dependent state in the same call.
 * Cached values are set to 0 on a change and worked out again when next read. The other methods
 * derive answers from the list, such as velocity, state flags and distances, or glide the camera
 * focus towards the active one. Notices leave as messages posted through the world.
 */
#include "train/TrainControls.h"

#include <algorithm>
#include <cmath>

#include "controls/CarControls.h"
#include "items/WorldList.h"
#include "physics/TrainCarPhysicsCore.h"
#include "script/TrainScriptNatives.h"
#include "services/TrainsText.h"
#include "spec/EngineSpec.h"
#include "train/TrainVehicle.h"

TrainControls::TrainControls(TrainWorld& world, uint8_t layer) : m_world(world), m_layer(layer)
{
    physicsModel = world.UsesSimplePhysics() ? 1 : 2;
    // Only the request is made here. m_autopilotInControl is still false, so in mode 3 the plain
    // AllowsUserControl check keeps returning true until the autopilot takes over.
    if (world.UnattendedTrainsDriveThemselves()) {
        m_autopilotMode = 3;
        m_autopilotRequested = true;
    }
}

TrainControls::~TrainControls()
{
    // Leaving the list here, while this is still a train, lets it unregister itself.
    if (WorldList* list = GetList())
        list->Remove(this);
    TrainScriptNatives::UnbindTarget(this);
    m_monitors.clear();
    FadeOutClang();
    m_lines.clear();
    // The vehicles stay where they are, but none keeps a pointer to a train that is gone.
    for (TrainVehicle* v : m_vehicles) {
        v->m_train = nullptr;
        if (CarControls* c = v->GetControls())
            c->train = nullptr;
    }
}

void TrainControls::PostToSelf(const char* minor, bool immediate)
{
    TrainMessage m;
    m.major = "Train";
    m.minor = minor;
    m.source = this;
    m.toTrain = this;
    m.immediate = immediate;
    m_world.Post(m);
}

void TrainControls::SendToSelf(const char* major, const char* minor)
{
    TrainMessage m;
    m.major = major;
    m.minor = minor;
    m.source = this;
    m.toTrain = this;
    m.immediate = true;
    m_world.Post(m);
}

// Leaves toTrain at its default, unlike PostToSelf, so the message names its sender without being
// addressed to this train.
void TrainControls::Broadcast(const char* minor)
{
    TrainMessage m;
    m.major = "Train";
    m.minor = minor;
    m.source = this;
    m_world.Post(m);
}

void TrainControls::SetLayer(uint8_t layer)
{
    if (layer != m_layer)
        m_layer = layer;
}

uint32_t TrainControls::GetCategoryMask() const
{
    // Bit 0 is set in every answer; layers 0 to 63 add 8 and layers 128 to 191 add 16. Layer 64,
    // for example, falls in neither range and gives 1.
    if (m_layer <= 63)
        return 9;
    if (m_layer >= 128 && m_layer <= 191)
        return 17;
    return 1;
}

void TrainControls::CollectDependencies(KUIDSet& set, uint32_t mask)
{
    for (TrainVehicle* v : m_vehicles)
        v->CollectDependencies(set, mask);
}

void TrainControls::OnAddToList()
{
    m_world.OnTrainEntersList(*this);
}

void TrainControls::OnRemoveFromList()
{
    m_world.OnTrainLeavesList(*this);
}

void TrainControls::OnScriptInit()
{
    // Set before the call, so anything the script's Init triggers already finds the train
    // initialised.
    m_initialised = true;
    m_world.CallScriptVoid(*this, "$void@Train::Init()");
}

bool TrainControls::MayChangeConsist(Caller caller) const
{
    return !m_world.IsMultiplayerConnected() || m_world.IsServer() || caller == Caller::ReplicationManager;
}

// Zero is the mark for "not worked out yet", which the getters test with <= 0. The braking mass is
// not part of this scheme: it changes when RecomputeBrakingMass runs.
void TrainControls::MarkCachesStale()
{
    m_trainLength = 0.0f;
    m_crawlDistance = 0.0f;
    m_stopDistance = 0.0f;
    m_cautionMultiplier = 0.0f;
}

// A refused or repeated add returns silently, so a caller that must know checks the vehicle's
// train afterwards.
void TrainControls::AddVehicle(TrainVehicle* vehicle, Caller caller)
{
    if (!vehicle || !MayChangeConsist(caller))
        return;
    // A second entry would count the vehicle's length, mass and engine twice.
    if (std::find(m_vehicles.begin(), m_vehicles.end(), vehicle) != m_vehicles.end())
        return;
    // The vehicle leaves its old train before anything is set here, because RemoveVehicle clears
    // the same back pointers and engine mark. The replication caller is passed since permission
    // was already checked above; otherwise the vehicle could end up in two trains.
    if (TrainControls* old = vehicle->GetTrain())
        old->RemoveVehicle(vehicle, Caller::ReplicationManager);
    m_consistChanged = true;
    m_breakHoldOff = kBreakHoldOff;
    MarkCachesStale();
    // Remembers what was counted, so RemoveVehicle takes back exactly that even if HasEngine
    // answers differently by then.
    vehicle->m_countedAsEngine = vehicle->HasEngine();
    if (vehicle->m_countedAsEngine)
        ++m_locomotiveCount;

    bool atFront = false;
    if (m_vehicles.size() >= 2) {
        // A vehicle not coupled to the front one goes to the rear, which includes one coupled to
        // nothing.
        atFront = vehicle->GetCoupledEnd(m_vehicles.front()) != 0;
    } else if (m_vehicles.size() == 1) {
        // A lone vehicle is front and rear at once, so its own direction decides. End 1 leads when
        // it runs forward and end 2 when it is reversed: a newcomer on end 2 of a reversed vehicle
        // becomes the new front.
        const TrainVehicle* only = m_vehicles.front();
        const bool onlyForward = !only->IsReversedInTrain();
        atFront =
            (only->GetNeighbour(1) == vehicle && onlyForward) || (only->GetNeighbour(2) == vehicle && !onlyForward);
    }
    // The first vehicle defines the train's forward direction and is never reversed. Later ones
    // are set against their neighbour: facing the same way as a reversed neighbour gives reversed,
    // facing against it gives forward.
    bool reversed = false;
    if (!m_vehicles.empty()) {
        const TrainVehicle* neighbour = atFront ? m_vehicles.front() : m_vehicles.back();
        const bool same = vehicle->FacesSameWay(*neighbour);
        reversed = same ? neighbour->IsReversedInTrain() : !neighbour->IsReversedInTrain();
    }
    if (atFront)
        m_vehicles.insert(m_vehicles.begin(), vehicle);
    else
        m_vehicles.push_back(vehicle);

    vehicle->m_train = this;
    if (CarControls* controls = vehicle->GetControls())
        controls->train = this;
    vehicle->SetReversedInTrain(reversed);
    vehicle->SetPhysicsModel(physicsModel);

    for (TrainVehicle* v : m_vehicles)
        v->RefreshDisplayState();
    m_physicsPassPending = true;
    m_settleTimer = 2.0f;
    // Walks m_vehicles and reads each engine's spec, so it has to follow the insertion.
    RecomputeLocomotiveSpeeds();
}

void TrainControls::RemoveVehicle(TrainVehicle* vehicle, Caller caller)
{
    if (!vehicle || !MayChangeConsist(caller))
        return;
    const auto it = std::find(m_vehicles.begin(), m_vehicles.end(), vehicle);
    if (it == m_vehicles.end())
        return;
    m_consistChanged = true;
    if (m_viewedCabVehicle == vehicle)
        m_viewedCabVehicle = nullptr;
    // The focus points are told while the vehicle is still in the list and still has its train, so
    // its place in the consist can still be looked up.
    m_activeFocus.OnVehicleRemoved(vehicle, *this);
    m_cameraFocus.OnVehicleRemoved(vehicle, *this);
    // Searched afresh, so the erase does not rely on an iterator taken before the focus calls.
    m_vehicles.erase(std::find(m_vehicles.begin(), m_vehicles.end(), vehicle));
    if (vehicle->m_countedAsEngine)
        --m_locomotiveCount;
    vehicle->m_countedAsEngine = false;
    if (m_vehicles.empty())
        m_lines.clear(); // an empty train leaves every track line
    vehicle->m_train = nullptr;
    if (CarControls* controls = vehicle->GetControls())
        controls->train = nullptr;
    m_physicsPassPending = true;
    RecomputeLocomotiveSpeeds();
    MarkCachesStale();
}

// With deleteVehicles the vehicles are only asked to go: they stay in the train and an immediate
// "Cleanup" follows. Without it the train is emptied first and each vehicle is then destroyed at
// once.
void TrainControls::DestroyTrain(bool deleteVehicles)
{
    // Both branches walk this copy, because the calls on the vehicles may change m_vehicles, and
    // the second branch empties it.
    const std::vector<TrainVehicle*> copy = m_vehicles;
    if (deleteVehicles) {
        for (TrainVehicle* v : copy)
            v->RequestDelete();
        PostToSelf("Cleanup", true);
        return;
    }
    while (!m_vehicles.empty()) {
        TrainVehicle* front = m_vehicles.front();
        RemoveVehicle(front, Caller::ReplicationManager);
        // Makes sure each round shortens the list; if the front vehicle were still there, the loop
        // would never end.
        if (!m_vehicles.empty() && m_vehicles.front() == front)
            m_vehicles.erase(m_vehicles.begin());
    }
    for (TrainVehicle* v : copy)
        v->DestroyNow();
}

TrainVehicle* TrainControls::GetFrontLocomotive() const
{
    for (TrainVehicle* v : m_vehicles)
        if (v->HasEngine())
            return v;
    return nullptr;
}

// The first entry of m_drivers is the active driver. Newcomers are appended, so boarding never
// displaces the one already driving.
void TrainControls::AddDriver(TrainDriver* driver, bool inLocomotive)
{
    if (!driver)
        return;
    std::vector<TrainDriver*>& list = inLocomotive ? m_drivers : m_otherDrivers;
    if (std::find(list.begin(), list.end(), driver) == list.end())
        list.push_back(driver);
    if (m_tailLightState == 0)
        UpdateTailLights();
}

void TrainControls::RemoveDriver(TrainDriver* driver)
{
    auto other = std::find(m_otherDrivers.begin(), m_otherDrivers.end(), driver);
    if (other != m_otherDrivers.end()) {
        m_otherDrivers.erase(other);
    } else if (auto it = std::find(m_drivers.begin(), m_drivers.end(), driver); it != m_drivers.end()) {
        // Read before the erase, which invalidates the iterator. With drivers A and B, removing A
        // makes B active and tells it so; removing B notifies nobody.
        const bool wasActive = it == m_drivers.begin();
        m_drivers.erase(it);
        if (wasActive && !m_drivers.empty())
            m_drivers.front()->OnBecameActiveDriver(*this);
    }
    if (m_tailLightState == 0)
        UpdateTailLights();
}

int32_t TrainControls::GetDriverCount(bool includeOthers) const
{
    return int32_t(m_drivers.size() + (includeOthers ? m_otherDrivers.size() : 0));
}

std::string TrainControls::GetDisplayName() const
{
    if (const TrainDriver* driver = GetActiveDriver()) {
        if (m_world.IsMultiplayerConnected())
            return driver->GetName() + " (" + driver->GetOwnerName() + ")";
        return driver->GetName();
    }
    std::string text = TrainsText::Get("$mmap_fmt_consist");
    TrainsText::ReplaceAll(text, "$(CONSIST_ID)", std::to_string(GetId()));
    return text;
}

void TrainControls::SetTrainPhysicsModel(int32_t model)
{
    physicsModel = model;
    for (TrainVehicle* v : m_vehicles)
        v->SetPhysicsModel(model);
}

void TrainControls::SetPhysicsDisabled(bool disabled)
{
    // Enabling physics that is already enabled must not restart the break hold-off, or repeated
    // calls would keep stretched couplers from breaking.
    if (disabled == m_physicsDisabled)
        return;
    m_physicsDisabled = disabled;
    if (!disabled)
        m_breakHoldOff = kBreakHoldOff;
}

double TrainControls::GetTrainVelocity() const
{
    // Momentum is kept in each vehicle's own direction, so reversed ones change sign. Two vehicles
    // of mass 10 with momentum 20 and -20, the second reversed, give 40 / 20 = 2. A vehicle
    // without a core adds mass but no momentum.
    double momentum = 0.0, mass = 0.0;
    for (const TrainVehicle* v : m_vehicles) {
        if (const TrainCarPhysicsCore* core = v->GetCore())
            momentum += v->IsReversedInTrain() ? -core->momentum : core->momentum;
        mass += v->GetMass();
    }
    // Guards the division; an empty or nearly massless train counts as standing still.
    if (m_vehicles.empty() || mass < 0.001)
        return 0.0;
    return momentum / mass;
}

bool TrainControls::AllowsUserControl(bool requireOwnership) const
{
    if (requireOwnership && !m_world.IsLocallyOwned(*this))
        return false;
    if (m_autopilotMode == 1 || m_autopilotMode == 4)
        return true;
    return m_autopilotMode == 3 && !m_autopilotInControl;
}

bool TrainControls::IsTrainBusy()
{
    bool result = false;
    // A failed script call reads as not busy, whatever it left in result.
    return m_world.CallScriptBool(*this, "$bool@Train::IsBusy()", result) && result;
}

bool TrainControls::HasTrainTimetable()
{
    bool result = false;
    return m_world.CallScriptBool(*this, "$bool@Train::HasTimetable()", result) && result;
}

void TrainControls::UpdateStateFlags()
{
    const uint8_t old = m_stateFlags;
    uint8_t flags = 1;
    if (m_vehicles.empty()) {
        // Up to date and inactive together, 1 + 4: an empty train has no vehicle whose layer could
        // be checked.
        flags = 5;
    } else {
        const TrainVehicle* front = m_vehicles.front();
        // Visibility and locks are judged by the front vehicle's two layers alone, while a hidden
        // stretch under any vehicle marks the train inactive. A visible but locked front layer
        // with no hidden stretch gives 1 + 2 = 3.
        const uint8_t a = front->GetLayer(0), b = front->GetLayer(1);
        if (m_world.IsLayerVisible(a) && m_world.IsLayerVisible(b)) {
            for (const TrainVehicle* v : m_vehicles) {
                if (v->StandsOnHiddenStretch()) {
                    flags |= 4;
                    break;
                }
            }
        } else {
            flags |= 4;
        }
        if (m_world.IsLayerLocked(a) || m_world.IsLayerLocked(b))
            flags |= 2;
    }
    m_stateFlags = flags;
    // Redraws only on a change. m_stateFlags starts at 0 and bit 0 is set in every result, so the
    // first call refreshes all vehicles.
    if (flags != old)
        for (TrainVehicle* v : m_vehicles)
            v->RefreshDisplayState();
}

void TrainControls::SetActiveVehicle(TrainVehicle* vehicle, bool keepCamera)
{
    m_activeFocus.SetToVehicle(vehicle);
    // The camera jumps to the vehicle at once. With keepCamera it stays behind, and
    // UpdateCameraFocus glides it there over the next steps.
    if (!keepCamera)
        m_cameraFocus = m_activeFocus;
}

TrainVehicle* TrainControls::GetActiveVehicle()
{
    // A time of zero lets the focus points be seated on the train without moving the camera. An
    // empty train leaves the vehicle null, so callers must expect that.
    if (!m_activeFocus.vehicle)
        UpdateCameraFocus(0.0f);
    return m_activeFocus.vehicle;
}

void TrainControls::UpdateCameraFocus(float t)
{
    if (m_vehicles.empty())
        return;
    if (!m_cameraFocus.IsOnTrain(this))
        m_cameraFocus.SetToVehicle(m_vehicles.front());
    if (!m_activeFocus.IsOnTrain(this))
        m_activeFocus = m_cameraFocus;
    // Positive when the active focus lies further back from the train's front than the camera.
    const float d = m_activeFocus.DistanceFromFront() - m_cameraFocus.DistanceFromFront();
    float& speed = m_focusGlideSpeed;
    if (t > 0.0f) {
        const float travel = t * speed;
        // The present speed would overshoot in this step, so it drops to cover a fifth of the gap
        // per step: a gap of 2 with t = 0.1 gives 2 / 0.1 / 5 = 4. The test on t above keeps this
        // division from zero.
        if ((travel > 0.0f && d > 0.0f && travel > d) || (travel < 0.0f && d < 0.0f && travel < d))
            speed = d / t / 5.0f;
    }
    // Within a metre the speed only dies away, to a thousandth after one second. This also keeps a
    // gap of 0 out of the division below.
    if (std::fabs(d) < 1.0f) {
        speed *= std::pow(0.001f, t);
    } else {
        // Works out to 10 times the root of the gap, with the gap's sign, so the glide slows as it
        // nears. A gap of 4 gives 20; from rest with t = 0.1 the speed rises by 10 to 10, and the
        // camera moves 1.
        const float h = d * 100.0f / std::sqrt(std::fabs(d * 100.0f));
        const float step = 100.0f * t;
        if (speed < h)
            speed = std::min(speed + step, h);
        else if (speed > h)
            speed = std::max(speed - step, h);
    }
    float m = speed * t;
    // Never moves past the target in one step, in either direction.
    if ((d >= 0.0f && m > d) || (d < 0.0f && m < d))
        m = d;
    // The gap is measured backwards from the front, so the sign is turned for MoveAlong.
    m_cameraFocus.MoveAlong(-m);
}

float TrainControls::GetDistanceToVehicle(const TrainVehicle* vehicle, bool includeVehicle, bool half,
                                          GapTerm gap) const
{
    // Without includeVehicle the gap in front of the vehicle is left out, and half has no effect.
    // For three 10 m vehicles with coupler gaps of 1.0 and the default gap term, the third is at
    // 10 + 10.5 = 20.5, and its middle at 20.5 + 0.5 + 5 = 26. A vehicle not in the train gives
    // the sum over the whole train.
    float sum = 0.0f;
    const TrainVehicle* previous = nullptr;
    for (const TrainVehicle* v : m_vehicles) {
        float gapTerm = 0.0f;
        if (previous)
            gapTerm = gap == GapTerm::HalfOwnCouplerGap ? v->GetCouplerGap() * 0.5f : v->GetCouplingGap(previous);
        if (v == vehicle) {
            if (includeVehicle)
                sum += gapTerm + (half ? v->GetLength() * 0.5f : v->GetLength());
            return sum;
        }
        sum += v->GetLength() + gapTerm;
        previous = v;
    }
    return sum;
}

// Counts from one end up to the first engine. An engine followed by two wagons gives 0 from the
// front and 2 from the rear; without an engine the whole train is counted from either end.
int32_t TrainControls::CountNonEngineVehicles(bool fromFront) const
{
    int32_t count = 0;
    auto count_run = [&count](auto begin, auto end) {
        for (auto it = begin; it != end && !(*it)->HasEngine(); ++it)
            ++count;
    };
    if (fromFront)
        count_run(m_vehicles.begin(), m_vehicles.end());
    else
        count_run(m_vehicles.rbegin(), m_vehicles.rend());
    return count;
}

float TrainControls::GetTrainLength()
{
    // An empty train has length 0, which is also the stale mark, so it is summed again on each
    // call at no real cost.
    if (m_trainLength <= 0.0f) {
        float sum = 0.0f;
        const TrainVehicle* previous = nullptr;
        for (const TrainVehicle* v : m_vehicles) {
            sum += v->GetLength();
            if (previous)
                sum += v->GetCouplingGap(previous);
            previous = v;
        }
        m_trainLength = sum;
    }
    return m_trainLength;
}

namespace {

// The mean of a spec value over the vehicles (a vehicle without a spec gives the default).
template <typename Get>
float MeanOver(const std::vector<TrainVehicle*>& vehicles, float fallback, Get get)
{
    if (vehicles.empty())
        return fallback;
    double sum = 0.0;
    for (const TrainVehicle* v : vehicles) {
        const CarControls* c = v->GetControls();
        // Vehicles without a spec still count in the divisor. Values of 10 and 30 plus one vehicle
        // without a spec and a fallback of 5 give 45 / 3 = 15.
        sum += c && c->GetSpec() ? get(*c->GetSpec()) : fallback;
    }
    return float(sum / double(vehicles.size()));
}

} // namespace

float TrainControls::GetAutopilotCrawlDistance()
{
    if (m_crawlDistance <= 0.0f)
        m_crawlDistance = MeanOver(m_vehicles, 20.0f, [](const EngineSpec& s) { return s.autopilotCrawlDistance; });
    return m_crawlDistance;
}

float TrainControls::GetAutopilotStopDistance()
{
    if (m_stopDistance <= 0.0f)
        m_stopDistance = MeanOver(m_vehicles, 5.0f, [](const EngineSpec& s) { return s.autopilotStopDistance; });
    return m_stopDistance;
}

float TrainControls::GetAutopilotCautionSpeedMultiplier()
{
    if (m_cautionMultiplier <= 0.0f)
        m_cautionMultiplier =
            MeanOver(m_vehicles, 0.5f, [](const EngineSpec& s) { return s.autopilotCautionSpeedMultiplier; });
    return m_cautionMultiplier;
}

void TrainControls::RecomputeLocomotiveSpeeds()
{
    double sum = 0.0;
    float highest = 0.0f;
    int32_t count = 0;
    for (const TrainVehicle* v : m_vehicles) {
        if (!v->HasEngine())
            continue;
        const CarControls* c = v->GetControls();
        // An engine without a spec counts as 0 and pulls the mean down: 30 and a missing spec give
        // a mean of 15 and a highest of 30. With no engine at all both figures are 50.
        const float speed = c && c->GetSpec() ? c->GetSpec()->motor.maxspeed : 0.0f;
        sum += speed;
        highest = count == 0 ? speed : std::max(highest, speed);
        ++count;
    }
    meanLocoMaxSpeed = count ? float(sum / count) : 50.0f;
    maxLocoMaxSpeed = count ? highest : 50.0f;
}

void TrainControls::RecomputeBrakingMass()
{
    double sum = 0.0;
    for (TrainVehicle* v : m_vehicles) {
        // A reversed vehicle sees the slope the other way round, so its sign is turned to the
        // train's direction.
        const double g = v->GetGradient() * (v->IsReversedInTrain() ? -1.0 : 1.0);
        // The gradient weights each mass within fixed bounds: 0.6 gives a factor of 0.7, while -3
        // would give 2.5 and is held at 2.0.
        sum += v->GetMass() * std::clamp(1.0 - g * 0.5, 0.5, 2.0);
    }
    // Without a locomotive the whole sum is kept, which also avoids dividing by zero.
    m_brakingMassPerLoco = m_locomotiveCount != 0 ? sum / m_locomotiveCount : sum;
}

void TrainControls::SetSanding(bool on)
{
    // The base class acts first, so whoever hears the notice finds its work done. The notice goes
    // out on every call, even when the setting stays the same.
    TrainControlsBase::SetSanding(on);
    Broadcast("NotifySanding");
}

WorldCoordinate TrainControls::GetPosition()
{
    // Follows the gliding camera focus rather than the active vehicle, so the view moves smoothly
    // when the active vehicle changes. The lift is applied to a local copy and does not build up
    // from call to call.
    WorldCoordinate p = m_cameraFocus.GetPosition();
    p.z += 2.0f;
    return p;
}

Zel::Quaternion TrainControls::GetOrientation()
{
    return m_cameraFocus.GetOrientation();
}
