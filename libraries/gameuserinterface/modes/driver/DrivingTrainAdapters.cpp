/*
 * Presents a TrainControls and its cars to the driving module as a driving train with driving
 * vehicles. Sync is the centre: it matches the adapters to the train's current cars, and the
 * lookups run it first, so coupling and uncoupling need no notification. m_adapters owns the
 * adapters and m_vehicles lists the current ones in train order. Adapters of departed cars stay
 * allocated, so pointers the module still holds remain valid while the train adapter lives. The
 * TrainControls is held by reference and must outlive it.
 */
#include "driver/DrivingTrainAdapters.h"

#include "controls/CarControls.h"
#include "spec/EngineSpec.h"
#include "train/TrainControls.h"
#include "train/TrainVehicle.h"
#include "train/TrainWorld.h"

#include <algorithm>
#include <cmath>

DrivingVehicleOverTrainVehicle::DrivingVehicleOverTrainVehicle(DrivingTrainOverTrainControls& owner,
                                                               TrainVehicle& vehicle)
    : m_owner(owner), m_vehicle(&vehicle)
{
}

// A null m_vehicle marks a detached adapter, which belongs to no train. The other methods test for
// it too and answer with false, null or an empty value.
DrivingTrain* DrivingVehicleOverTrainVehicle::GetTrain()
{
    return m_vehicle ? &m_owner : nullptr;
}

bool DrivingVehicleOverTrainVehicle::IsSteamLocomotive() const
{
    // Controls and spec may each be null, so both are tested before IsSteam is asked.
    const CarControls* controls = m_vehicle ? m_vehicle->GetControls() : nullptr;
    return m_vehicle && m_vehicle->HasEngine() && controls && controls->GetSpec() && controls->GetSpec()->IsSteam();
}

bool DrivingVehicleOverTrainVehicle::IsPoweredEngine() const
{
    return m_vehicle && m_vehicle->HasEngine();
}

// The running number is preferred; a car without one is named by the text of its KUID, and a
// detached adapter gives an empty string.
std::string DrivingVehicleOverTrainVehicle::GetDescription() const
{
    if (!m_vehicle)
        return std::string();
    if (m_vehicle->CarriesRunningNumber())
        return m_vehicle->GetRunningNumber();
    return m_vehicle->GetVehicleKUID().ToString().TextOrEmpty();
}

bool DrivingVehicleOverTrainVehicle::IsInEnclosedTunnel() const
{
    return m_vehicle && m_vehicle->StandsOnHiddenStretch();
}

WorldCoordinate DrivingVehicleOverTrainVehicle::GetPosition() const
{
    return m_vehicle ? m_vehicle->GetOwnPosition() : WorldCoordinate{};
}

DrivingVehicle* DrivingVehicleOverTrainVehicle::GetNeighbour(int32_t link)
{
    // Links 0 and 1 are the vehicle's front (end 1) and rear (end 2).
    if (!m_vehicle || link < 0 || link > 1)
        return nullptr;
    // The lookup goes through the owner, so the result is the same adapter that GetVehicles lists,
    // or null when there is no neighbour in this train. It also runs Sync, which rebuilds that
    // list.
    return m_owner.FindVehicle(m_vehicle->GetNeighbour(link + 1));
}

bool DrivingVehicleOverTrainVehicle::IsReversed() const
{
    return m_vehicle && m_vehicle->IsReversedInTrain();
}

bool DrivingVehicleOverTrainVehicle::IsLinkReversed() const
{
    // The front link leads away from the train's front when the vehicle is turned.
    return IsReversed();
}

bool DrivingVehicleOverTrainVehicle::GetHighBeam() const
{
    return m_vehicle && m_owner.GetTrainControls().GetHighbeam();
}

// The state belongs to the train's controls, not to this car: setting it through one vehicle sets
// it for the whole train. The ditch lights work the same way.
void DrivingVehicleOverTrainVehicle::SetHighBeam(bool on)
{
    if (m_vehicle)
        m_owner.GetTrainControls().SetHighbeamState(on);
}

bool DrivingVehicleOverTrainVehicle::GetDitchFlash() const
{
    return m_vehicle && m_owner.GetTrainControls().GetDitchlight();
}

void DrivingVehicleOverTrainVehicle::SetDitchFlash(bool on)
{
    if (m_vehicle)
        m_owner.GetTrainControls().SetDitchlightState(on);
}

DrivingTrainOverTrainControls::DrivingTrainOverTrainControls(TrainControls& train, JunctionSwitch switchJunction)
    : m_train(train), m_switchJunction(std::move(switchJunction))
{
    Sync();
}

DrivingTrainOverTrainControls::~DrivingTrainOverTrainControls() = default;

// Rebuilds m_vehicles in the train's order and reuses the adapter of each known car, so a car
// keeps its identity for the module. If B leaves A, B, C, m_vehicles becomes A, C while m_adapters
// still owns three, with B's detached.
void DrivingTrainOverTrainControls::Sync()
{
    const std::vector<TrainVehicle*>& cars = m_train.GetVehicles();
    m_vehicles.clear();
    for (TrainVehicle* car : cars) {
        auto found = std::find_if(m_adapters.begin(), m_adapters.end(),
                                  [car](const auto& a) { return a->GetTrainVehicle() == car; });
        if (found == m_adapters.end()) {
            m_adapters.push_back(std::make_unique<DrivingVehicleOverTrainVehicle>(*this, *car));
            // push_back may reallocate and invalidate found, so it is taken again. The adapters
            // themselves do not move, as the vector holds only their unique pointers.
            found = m_adapters.end() - 1;
        }
        m_vehicles.push_back(found->get());
    }
    // Vehicles that left the train keep their adapters, detached.
    for (auto& adapter : m_adapters)
        if (adapter->GetTrainVehicle() && std::find(cars.begin(), cars.end(), adapter->GetTrainVehicle()) == cars.end())
            adapter->Detach();
    // An active vehicle that has left is forgotten, and GetActiveVehicle falls back to its default
    // choice.
    if (m_active && std::find(m_vehicles.begin(), m_vehicles.end(), m_active) == m_vehicles.end())
        m_active = nullptr;
}

DrivingVehicle* DrivingTrainOverTrainControls::FindVehicle(const TrainVehicle* vehicle)
{
    if (!vehicle)
        return nullptr;
    Sync();
    // The cast holds because Sync puts nothing but DrivingVehicleOverTrainVehicle objects into
    // m_vehicles.
    for (DrivingVehicle* v : m_vehicles)
        if (static_cast<DrivingVehicleOverTrainVehicle*>(v)->GetTrainVehicle() == vehicle)
            return v;
    return nullptr;
}

uint32_t DrivingTrainOverTrainControls::GetId() const
{
    return m_train.GetId();
}

std::string DrivingTrainOverTrainControls::GetDisplayName() const
{
    return m_train.GetDisplayName();
}

// The reference is to the member that the next Sync clears and refills. Copy the list before
// looping over it with calls such as GetNeighbour or GetActiveVehicle, which run Sync.
const std::vector<DrivingVehicle*>& DrivingTrainOverTrainControls::GetVehicles()
{
    Sync();
    return m_vehicles;
}

// The fallback is not stored in m_active, so it is worked out anew on each call and follows
// changes in the train. An empty train gives null.
DrivingVehicle* DrivingTrainOverTrainControls::GetActiveVehicle()
{
    Sync();
    if (m_active)
        return m_active;
    // The front locomotive, else the front vehicle.
    if (DrivingVehicle* loco = FindVehicle(m_train.GetFrontLocomotive()))
        return loco;
    return m_vehicles.empty() ? nullptr : m_vehicles.front();
}

void DrivingTrainOverTrainControls::SetActiveVehicle(DrivingVehicle* vehicle, bool /*copySummary*/)
{
    Sync();
    // Null drops the explicit choice. A vehicle that is not in this train is ignored and the
    // earlier choice stays.
    if (!vehicle || std::find(m_vehicles.begin(), m_vehicles.end(), vehicle) != m_vehicles.end())
        m_active = vehicle;
}

bool DrivingTrainOverTrainControls::IsDrivableByPlayer() const
{
    return m_train.AllowsUserControl();
}

int32_t DrivingTrainOverTrainControls::GetControlMode() const
{
    // Physics model 1 is the simple (DCC) one; every other model has a cab.
    return m_train.physicsModel == 1 ? 1 : 2;
}

TrainControlsBase& DrivingTrainOverTrainControls::GetControls()
{
    return m_train;
}

// Only the sign of direction counts, not its size: 4 adjusts by 1.0 and -4 by -1.0.
void DrivingTrainOverTrainControls::StepThrottle(int32_t direction)
{
    m_train.AdjustThrottle(direction > 0 ? 1.0f : -1.0f);
}

float DrivingTrainOverTrainControls::GetSpeed() const
{
    return float(m_train.GetTrainVelocity());
}

// One applied brake is enough to answer true; cars without controls are passed over.
bool DrivingTrainOverTrainControls::AnyHandbrakeOn() const
{
    for (TrainVehicle* car : m_train.GetVehicles())
        if (const CarControls* c = car->GetControls(); c && c->handBrake)
            return true;
    return false;
}

void DrivingTrainOverTrainControls::SetHandbrakes(bool applied)
{
    m_train.SetHandBrakes(applied);
}

bool DrivingTrainOverTrainControls::GetHeadlights() const
{
    return m_train.GetHeadlight();
}

void DrivingTrainOverTrainControls::SetHeadlights(bool on)
{
    m_train.SetHeadlightState(on);
}

int32_t DrivingTrainOverTrainControls::GetPantographState() const
{
    return m_train.GetPantographState();
}

void DrivingTrainOverTrainControls::SetPantographState(int32_t state)
{
    m_train.SetPantographState(state);
}

void DrivingTrainOverTrainControls::ToggleBell()
{
    m_train.ToggleBell();
}

void DrivingTrainOverTrainControls::SoundHorn(bool on)
{
    m_train.SoundHorn(on);
}

void DrivingTrainOverTrainControls::TurnAround()
{
    m_train.Reverse(false);
    // Brings the vehicle list into line with the order the train has after the reversal.
    Sync();
}

// False covers three cases: no switch function, no junction found that way, or a switch function
// that itself returned false.
bool DrivingTrainOverTrainControls::ToggleNextJunction(bool forward)
{
    if (!m_switchJunction)
        return false;
    TrackObject* junction = m_train.FindNextJunction(forward);
    return junction && m_switchJunction(*junction);
}

// The train is both source and receiver, so the message is addressed to itself by way of the
// world's Post.
void DrivingTrainOverTrainControls::PostMessage(const std::string& major, const std::string& minor)
{
    TrainMessage message;
    message.major = major;
    message.minor = minor;
    message.source = &m_train;
    message.toTrain = &m_train;
    m_train.GetWorld().Post(message);
}
