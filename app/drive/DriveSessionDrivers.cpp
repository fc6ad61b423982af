#include "DriveSessionDrivers.h"

#include "DriveTrainWorld.h"
#include "assetapi/KOBAssetData.h"
#include "commands/DriverScheduleDisplay.h"
#include "driver/DriverDestination.h"
#include "graph/JunctionBase.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/TrackGraphLine.h"
#include "graph/Trackpos.h"
#include "log/ZelLogChannel.h"
#include "objects/MapKindBase.h"
#include "trackside/MOTrackside.h"
#include "vehicle/MOVehicle.h"
#include "world/GSOWorldDriverLists.h"
#include "containers/TagContainer.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace drive {

namespace drivers {

// A drive-to order's train arrives at no more than 2 m/s and counts as there
// within 6 m of the object's place on the track (a vehicle's middle stands
// above the rails).
constexpr float kArrivalSpeed = 2.0f;
constexpr float kArrivalDistance = 5.0f;

// A drive-to route's junction is set once the train's front is within this
// many metres of it (about the autopilot's stopping distance from the
// train's top speed), not when the order is given: a junction the route
// meets twice gets each of its directions in turn.
constexpr float kJunctionReach = 150.0f;
// A turn-around at a junction: the train's front has been at the junction
// when it comes within this many metres of it, and the train is past it
// once its front is its length and this clearance beyond it in a straight
// line (never more than along the track), or once it stands beyond it.
constexpr float kAtJunction = 10.0f;
constexpr float kTurnClearance = 15.0f;
// A train braked on a gradient creeps at about a centimetre a second: below
// this (m/s) it stands for its turn.
constexpr float kTurnStandingSpeed = 0.05f;

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// One of the drive's own orders in a driver's queue. It has no driver
// command asset, so the order bar shows the built-in order icon.
class DriveOrder final : public DriverScheduleCommand
{
public:
    DriveOrder(DriveDrivers& host, std::string name, MapKindBase* destination = nullptr)
        : m_host(host), m_name(std::move(name)), m_destination(destination)
    {
    }

    KUID GetCommandKUID() const override { return KUID::Null(); }
    TagContainer GetProperties() const override
    {
        TagContainer properties = TagContainer::MakeNew();
        properties.SetString(Tag("order"), Zel::PString(m_name.c_str()));
        return properties;
    }
    void SetProperties(const TagContainer&) override {}
    bool BeginExecute(DriverScript& driver) override
    {
        if (m_name == kDriveOrderManual) {
            m_host.HandToPlayer(driver);
            return true;
        }
        if (m_name == kDriveOrderDriveTo) {
            if (m_destination)
                m_host.DriveTo(driver, *m_destination);
            return true;
        }
        driver.CallBeginIssueSchedule();
        if (m_name == kDriveOrderDriveOn)
            driver.CallDriveForever();
        driver.CallIssueSchedule();
        return true;
    }
    bool EndExecute(DriverScript&) override { return true; }
    bool GetTooltip(std::string& text) override
    {
        text = m_name;
        return true;
    }
    const std::string& Name() const { return m_name; }

private:
    DriveDrivers& m_host;
    std::string m_name;
    MapKindBase* m_destination;
};

} // namespace drivers

bool IsDriveOrder(const std::string& name)
{
    return name == kDriveOrderManual || name == kDriveOrderDriveOn || name == kDriveOrderStop ||
           name == kDriveOrderDriveTo;
}

DriveDrivers::DriveDrivers(W2WorldState* world, DriveTrainWorld& trains, TrainList& list)
    : ReplicatedDriverWorld<DriverScheduleHost>(list), m_world(world), m_trains(trains),
      m_commands([](const KUID&) { return std::shared_ptr<DriverCommand>(); })
{
    // Made last, as this host is whole: the world's replication finds its slot.
    m_list = std::make_unique<DriverCharacterList>(*this, *this, world);
    // The world's scripts (its driver commands' orders) reach these drivers.
    if (m_world)
        GSOWorldDriverLists::SetDriverList(*m_world, m_list.get());
}

DriveDrivers::~DriveDrivers()
{
    // No train keeps an aim of this host's.
    for (auto& [driver, route] : m_routes)
        ResetRoute(*const_cast<DriverScript*>(driver), route);
    if (m_world && GSOWorldDriverLists::GetDriverList(*m_world) == m_list.get())
        GSOWorldDriverLists::SetDriverList(*m_world, nullptr);
    // The drivers leave their trains and vehicles while this host still answers.
    m_list.reset();
}

DriverCommandList* DriveDrivers::GetCommandList()
{
    DriverCommandList* world = m_world ? GSOWorldDriverLists::GetCommandList(*m_world) : nullptr;
    return world ? world : &m_commands;
}

DriverScript* DriveDrivers::Seat(const KUID& kuid, TrainControls& train, std::string& error)
{
    TrainVehicle* seat = DriverSeat(train);
    if (!seat) {
        error = "the train has no vehicle for its driver";
        return nullptr;
    }
    return SeatDriver(*m_list, kuid, *seat, error);
}

bool DriveDrivers::GiveDriveTo(DriverScript& driver, MapKindBase& destination)
{
    if (!driver.GetVehicle())
        return false;
    driver.AddDriverScheduleCommand(std::make_shared<drivers::DriveOrder>(*this, kDriveOrderDriveTo, &destination));
    return true;
}

bool DriveDrivers::GiveOrder(DriverScript& driver, const std::string& order)
{
    // A drive-to order needs its object (GiveDriveTo).
    if (!IsDriveOrder(order) || order == kDriveOrderDriveTo || !driver.GetVehicle())
        return false;
    driver.AddDriverScheduleCommand(std::make_shared<drivers::DriveOrder>(*this, order));
    return true;
}

bool DriveDrivers::GiveWayToQueued(DriverScript& driver)
{
    DriverCommands& queue = driver.GetCommands();
    if (queue.Count() < 2)
        return false;
    const auto* front = dynamic_cast<const drivers::DriveOrder*>(queue.GetEntries().front().command.get());
    if (!front || front->Name() != kDriveOrderManual)
        return false;
    queue.RemoveCommand(DriverCommandsPosition(queue, 0));
    return true;
}

void DriveDrivers::Arrange(DriverScript& driver, const std::vector<uint32_t>& numbers)
{
    DriverCommands& queue = driver.GetCommands();
    std::vector<uint32_t> wanted;
    for (uint32_t number : numbers) {
        const bool queued = std::any_of(queue.GetEntries().begin(), queue.GetEntries().end(),
                                        [number](const DriverScheduleEntry& e) { return e.number == number; });
        if (queued && std::find(wanted.begin(), wanted.end(), number) == wanted.end())
            wanted.push_back(number);
    }
    // Those not wanted go, the back ones first, so the front changes at most once here.
    for (int32_t i = int32_t(queue.Count()) - 1; i >= 0; --i)
        if (std::find(wanted.begin(), wanted.end(), queue.GetEntries()[size_t(i)].number) == wanted.end())
            queue.RemoveCommand(DriverCommandsPosition(queue, i));
    // Then each wanted one moves to its place.
    for (size_t i = 0; i < wanted.size(); ++i) {
        const std::vector<DriverScheduleEntry>& entries = queue.GetEntries();
        size_t at = i;
        while (at < entries.size() && entries[at].number != wanted[i])
            ++at;
        if (at == i || at >= entries.size())
            continue;
        const DriverScheduleEntry moving = entries[at];
        queue.RemoveCommand(DriverCommandsPosition(queue, int32_t(at)));
        queue.InsertCommand(moving, DriverCommandsPosition(queue, int32_t(i)));
    }
}

void DriveDrivers::StepBeforeBrakes(DriverScript& driver, TrainControls* train, DriverSchedule& schedule)
{
    const auto found = m_routes.find(&driver);
    if (found == m_routes.end() || !found->second.target || !train)
        return;
    Route& route = found->second;
    SetDueJunction(*train, route, schedule);
    if (!train->GetAutopilotTarget().IsSet() && !OnDestinationTrack(*train, route)) {
        // Near the object but on another track (a parallel one): it aims again and drives on.
        TrainTarget aim;
        aim.object = route.target.get();
        train->SetAutopilotTarget(aim, drivers::kArrivalSpeed, drivers::kArrivalDistance);
    }
    if (!train->GetAutopilotTarget().IsSet()) {
        // Arrived: the driver stops the train there and the order ends.
        route.target.reset();
        route.destination = nullptr;
        train->SetAutopilotMode(1);
        schedule.running = false;
        schedule.ended = true;
        schedule.stopping = true;
    }
}

void DriveDrivers::StepAfterBrakes(DriverScript& driver, TrainControls* train, DriverSchedule& schedule)
{
    const auto found = m_routes.find(&driver);
    if (found == m_routes.end() || !train)
        return;
    Route& route = found->second;
    // Stood past the junction of a turn-around on the route: it turns
    // round and drives on for the object, through the junction set the
    // other way.
    if (route.turnStage == 2 && route.target && std::fabs(train->GetVelocityOfTrain()) < drivers::kTurnStandingSpeed) {
        schedule.stopping = false;
        route.turnStage = 0;
        ++route.nextTurn;
        train->Reverse(false);
        DriveOn(*train);
        route.leftLastJunction = true;
        SetDueJunction(*train, route, schedule);
    }
}

void DriveDrivers::Collect(const std::vector<const TrainControls*>& trains, std::vector<DriveDriverView>& views) const
{
    views.clear();
    m_list->ForEach([&](WorldListItem* item) {
        auto* driver = dynamic_cast<DriverScript*>(item);
        if (!driver)
            return;
        DriveDriverView view;
        view.id = driver->GetId();
        view.kuid = driver->GetAssetKUID();
        view.name = driver->GetLocalisedName();
        view.executing = driver->IsExecuting();
        view.repeat = driver->GetCommands().GetRepeat();
        for (size_t t = 0; driver->GetVehicle() && t < trains.size(); ++t) {
            if (!trains[t])
                continue;
            const std::vector<TrainVehicle*>& in = trains[t]->GetVehicles();
            for (size_t i = 0; i < in.size(); ++i)
                if (in[i] == driver->GetVehicle()) {
                    view.train = int32_t(t);
                    view.place = int32_t(i);
                }
        }
        view.vehicle = view.train == 0 ? view.place : -1;
        const TrainControls* train = driver->GetTrain();
        view.driving = train && train->IsAutopilotInControl();
        const DriverScheduleCommandRef& current = driver->GetCurrentCommand();
        for (const DriverScheduleEntry& entry : driver->GetCommands().GetEntries()) {
            DriveOrderView order;
            order.number = entry.number;
            if (const auto* own = dynamic_cast<const drivers::DriveOrder*>(entry.command.get()))
                order.name = own->Name();
            else if (entry.command) {
                entry.command->GetTooltip(order.tooltip);
                order.command = entry.command->GetCommandKUID();
            }
            // The icon the order bar asks for: the order's own asset's, else the built-in one.
            DriverScheduleIconEntry icon(entry.command);
            icon.GetIcon([&order](const KUID& asset, int32_t) {
                order.icon = asset;
                return DriverIconHandle();
            });
            if (current && entry.command == current && view.current < 0)
                view.current = int32_t(view.orders.size());
            view.orders.push_back(std::move(order));
        }
        views.push_back(std::move(view));
    });
}

TrainVehicle* DriveDrivers::FindVehicle(uint32_t id) const
{
    return m_trains.FindVehicle(id);
}

std::string DriveDrivers::GetVehicleName(const TrainVehicle& vehicle) const
{
    // The drive names no vehicle: each goes by its asset's name and its id.
    const TagContainer config = KOBGetAssetConfig(vehicle.GetVehicleKUID());
    std::string name = config.IsAssigned() ? config.GetString(drivers::Tag("username")).TextOrEmpty() : "";
    return name + " " + std::to_string(vehicle.GetVehicleId());
}

void DriveDrivers::SetVehicleDriver(TrainVehicle& vehicle, DriverScript* driver)
{
    if (auto* own = dynamic_cast<MOVehicle*>(&vehicle))
        own->SetDriverCharacter(driver);
    if (driver)
        m_seated[&vehicle] = driver;
    else
        m_seated.erase(&vehicle);
}

double DriveDrivers::Now() const
{
    return m_trains.Now();
}

void DriveDrivers::ResetRoute(DriverScript& driver, Route& route)
{
    TrainControls* train = driver.GetTrain();
    if (route.target && train && train->GetAutopilotTarget().object == route.target.get())
        train->SetAutopilotTarget(TrainTarget{}, 0.0f, 0.0f);
    route = Route{};
}

void DriveDrivers::Reset(DriverScript& driver)
{
    ResetRoute(driver, m_routes[&driver]);
    ScheduleOf(driver) = DriverSchedule{};
}

bool DriveDrivers::DriveTo(DriverScript& driver, MapKindBase& destination)
{
    auto* onTrack = dynamic_cast<TrackObject*>(&destination);
    m_pending = {&driver, &destination};
    DriverDestination to;
    to.object = onTrack;
    const bool issued = onTrack && driver.ExecDriveTo(to);
    m_pending = {nullptr, nullptr};
    if (issued)
        return true;
    // No route: the order ends, the train where it is.
    Zel::LogWarning("DriveDrivers::DriveTo> no route to %s", destination.GetAssetKUID().ToString().TextOrEmpty());
    Reset(driver);
    ScheduleOf(driver).ended = true;
    return false;
}

uint32_t DriveDrivers::GetKindFlags(const TrackObject& object) const
{
    uint32_t kinds = 0;
    if (const auto* trackside = dynamic_cast<const MOTrackside*>(&object)) {
        kinds |= uint32_t(trackside->GetFlags()) & (DriverKind::kTrackMark | DriverKind::kVehicle);
        if (trackside->GetTrackpos().IsValid())
            kinds |= DriverKind::kTrackAttached;
    }
    return kinds;
}

TrackStretch* DriveDrivers::GetObjectStretch(const TrackObject& object) const
{
    const auto* trackside = dynamic_cast<const MOTrackside*>(&object);
    return trackside && trackside->GetTrackpos().IsValid() ? trackside->GetTrackpos().GetStretch() : nullptr;
}

std::string DriveDrivers::GetObjectName(TrackObject& object) const
{
    const auto* placed = dynamic_cast<const MapKindBase*>(&object);
    return placed ? placed->GetName() : std::string();
}

WorldCoordinate DriveDrivers::TrackTarget::GetTargetPosition() const
{
    const auto* trackside = dynamic_cast<const MOTrackside*>(&m_object);
    if (trackside && trackside->GetTrackpos().IsValid())
        return trackside->GetTrackpos().GetRaisedWorldCoordinate();
    return m_object.GetPosition();
}

void DriveDrivers::HandToPlayer(DriverScript& driver)
{
    Reset(driver);
    ScheduleOf(driver).running = true;
    TrainControls* train = driver.GetTrain();
    if (!train)
        return;
    train->SetAutopilotMode(1);
    train->SetTrainBrakes(0.0f);
    train->SetReverser(2);
}

bool DriveDrivers::CallScript(DriverScript& driver, const DriverScriptCall& call, bool* result)
{
    const char* s = call.signature;
    if (std::strcmp(s, kDriverCallNotifyRemoveDriver) == 0) {
        m_routes.erase(&driver);
    } else if (std::strcmp(s, kDriverCallBeginIssueSchedule) == 0) {
        // A drive-to order names its object before its schedule begins.
        Route& route = m_routes[&driver];
        ResetRoute(driver, route);
        route.destination = m_pending.first == &driver ? m_pending.second : nullptr;
    } else if (std::strcmp(s, kDriverCallTurnAround) == 0) {
        // Before the route's first junction the train turns at issue; after
        // one it turns where the route goes back through it.
        Route& route = m_routes[&driver];
        if (ScheduleOf(driver).building && !route.junctions.empty()) {
            route.pendingTurn = true;
            return true;
        }
    } else if (std::strcmp(s, kDriverCallIssueSchedule) == 0) {
        // A turn-around no junction followed: at issue, as before the route.
        Route& route = m_routes[&driver];
        if (route.pendingTurn) {
            route.pendingTurn = false;
            ScheduleOf(driver).turnAround = true;
        }
    }
    return ReplicatedDriverWorld<DriverScheduleHost>::CallScript(driver, call, result);
}

bool DriveDrivers::CallOther(DriverScript& driver, const DriverScriptCall& call, DriverSchedule& schedule)
{
    // The rest of a schedule's calls (track marks, couplings) are for
    // drive-to orders the drive does not give.
    if (std::strcmp(call.signature, kDriverCallTakeJunction) != 0)
        return false;
    Route& route = m_routes[&driver];
    if (schedule.building && call.object) {
        auto* junction = const_cast<JunctionBase*>(static_cast<const JunctionBase*>(call.object));
        // Back through the junction just taken: the turn comes before this entry.
        if (route.pendingTurn) {
            route.pendingTurn = false;
            if (!route.junctions.empty() && route.junctions.back().first == junction) {
                Zel::LogProgress("DriveDrivers::CallScript> the route turns round past its junction %zu",
                                 route.junctions.size() - 1);
                route.turns.push_back(route.junctions.size());
            } else {
                schedule.turnAround = true;
            }
        }
        route.junctions.emplace_back(junction, call.number);
    }
    return true;
}

bool DriveDrivers::OnDestinationTrack(const TrainControls& train, const Route& route) const
{
    const auto* object = dynamic_cast<const TrackObject*>(route.destination);
    const TrackStretch* stretch = object ? GetObjectStretch(*object) : nullptr;
    const TrackGraphLine* line = stretch ? stretch->GetGraphLine() : nullptr;
    // Without the object's track the autopilot's word stands.
    if (!line)
        return true;
    std::vector<TrackGraphLine*> lines;
    Trackpos front, rear;
    if (train.GetFrontEndPosition(front) && front.GetStretch())
        lines.push_back(front.GetStretch()->GetGraphLine());
    if (train.GetRearEndPosition(rear) && rear.GetStretch())
        lines.push_back(rear.GetStretch()->GetGraphLine());
    train.CollectOccupiedTrackLines(lines);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool DriveDrivers::TurnAtJunction(TrainControls& train, Route& route, DriverSchedule& schedule)
{
    if (route.nextTurn >= route.turns.size() || route.turns[route.nextTurn] != route.nextJunction ||
        route.nextJunction == 0)
        return false;
    const JunctionBase& junction = *route.junctions[route.nextJunction - 1].first;
    const TrackVertex* vertex = junction.GetVertex();
    Trackpos front;
    if (route.turnStage < 2 && vertex && train.GetFrontEndPosition(front)) {
        const WorldCoordinate::Vector d = vertex->GetPosition().Difference(front.GetRaisedWorldCoordinate());
        const float away = std::sqrt(d.x * d.x + d.y * d.y);
        const bool standing = std::fabs(train.GetVelocityOfTrain()) < drivers::kTurnStandingSpeed;
        const bool past = away > train.GetTrainLength() + drivers::kTurnClearance;
        if (route.turnStage == 0 && away <= drivers::kAtJunction) {
            route.turnStage = 1;
        } else if (route.turnStage == 1 && (past || (standing && away > drivers::kAtJunction))) {
            // Past the junction: the train is braked to a stand (Update turns it).
            Zel::LogProgress("DriveDrivers::TurnAtJunction> past junction %zu of the route: the train stops to turn",
                             route.nextJunction - 1);
            Brake(train);
            schedule.stopping = true;
            route.turnStage = 2;
        }
    }
    return true;
}

void DriveDrivers::SetDueJunction(TrainControls& train, Route& route, DriverSchedule& schedule)
{
    Trackpos front;
    if (TurnAtJunction(train, route, schedule))
        return;
    if (route.nextJunction >= route.junctions.size() || !train.GetFrontEndPosition(front))
        return;
    const WorldCoordinate at = front.GetRaisedWorldCoordinate();
    const auto reach = [&at](const JunctionBase& junction) {
        const TrackVertex* vertex = junction.GetVertex();
        if (!vertex)
            return true;
        WorldCoordinate::Vector d = vertex->GetPosition().Difference(at);
        return d.x * d.x + d.y * d.y <= drivers::kJunctionReach * drivers::kJunctionReach;
    };
    if (route.nextJunction > 0 && !reach(*route.junctions[route.nextJunction - 1].first))
        route.leftLastJunction = true;
    const auto& [junction, direction] = route.junctions[route.nextJunction];
    const bool again = route.nextJunction > 0 && route.junctions[route.nextJunction - 1].first == junction;
    if ((again && !route.leftLastJunction) || !reach(*junction))
        return;
    junction->SetDirection(direction);
    ++route.nextJunction;
    route.leftLastJunction = false;
}

bool DriveDrivers::IssueOwn(DriverScript& driver, TrainControls& train, DriverSchedule& schedule)
{
    const auto found = m_routes.find(&driver);
    if (found == m_routes.end() || !found->second.destination)
        return false;
    Route& route = found->second;
    // A turn-around before the route is made at once, moving or not.
    if (schedule.turnAround)
        train.Reverse(false);
    // The route's junctions are set as the train reaches them (the first
    // at once when it is within reach), the autopilot aims for the object.
    route.nextJunction = 0;
    route.leftLastJunction = true;
    SetDueJunction(train, route, schedule);
    route.target = std::make_unique<TrackTarget>(*route.destination);
    TrainTarget aim;
    aim.object = route.target.get();
    train.SetAutopilotTarget(aim, drivers::kArrivalSpeed, drivers::kArrivalDistance);
    DriveOn(train);
    schedule.running = true;
    return true;
}

} // namespace drive
