/*
 * Answers the drivers' script calls by signature and keeps one DriverSchedule for each driver that
 * has called. CallScript collects flags between the begin and issue calls, and Issue turns them
 * into autopilot, brake and reverse actions on the driver's train. What cannot finish at once,
 * such as braking to a stand, is left as flags in the schedule that Update works off step by step.
 * A schedule that ends only marks itself, and the next order is asked for at the end of an Update.
 * Derived hosts join in through the hooks that Issue, Update and CallScript call.
 */
#include "driver/DriverScheduleHost.h"

#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace DriverScheduleHostLocal {

bool Is(const char* signature, const char* name)
{
    return std::strcmp(signature, name) == 0;
}

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

} // namespace DriverScheduleHostLocal

DriverScheduleHost::DriverScheduleHost(TrainList& trains) : m_trains(trains) {}

DriverScheduleHost::~DriverScheduleHost() = default;

void DriverScheduleHost::Brake(TrainControls& train)
{
    train.SetAutopilotMode(1);
    train.throttle = 0.0f;
    train.SetTrainBrakes(kFullBrake);
}

void DriverScheduleHost::DriveOn(TrainControls& train)
{
    // The autopilot opens the throttle and sets the reverser itself.
    train.SetAutopilotMode(2);
    train.SetTrainBrakes(0.0f);
}

bool DriverScheduleHost::IsMoving(const TrainControls& train)
{
    // Velocity is signed, so a train rolling backwards at -0.5 counts as moving; exactly 0.01
    // still moves.
    return std::fabs(train.GetVelocityOfTrain()) >= kStandingSpeed;
}

TrainVehicle* DriverScheduleHost::DriverSeat(const TrainControls& train)
{
    TrainVehicle* seat = train.GetFrontLocomotive();
    if (!seat && !train.GetVehicles().empty())
        seat = train.GetVehicles().front();
    return seat;
}

DriverScript* DriverScheduleHost::SeatDriver(DriverCharacterList& list, const KUID& kuid, TrainVehicle& seat,
                                             std::string& error)
{
    // The driver enters the list before it is seated, so a refused seat has to take it out again
    // or the list would keep a driver without a vehicle.
    DriverScript* driver = list.AddDriver(kuid);
    if (!driver) {
        error = "the driver " + std::string(kuid.ToString().TextOrEmpty()) + " is no driver character";
        return nullptr;
    }
    if (!driver->SetVehicle(&seat, DriverScript::Source::Local)) {
        list.RemoveDriver(driver);
        error = "the driver may not sit in the train";
        return nullptr;
    }
    return driver;
}

DriverSchedule& DriverScheduleHost::ScheduleOf(const DriverScript& driver)
{
    // References into a std::map stay valid while other drivers' entries come and go; only erasing
    // this driver's entry ends them.
    return m_schedules[&driver];
}

const DriverSchedule* DriverScheduleHost::FindSchedule(const DriverScript& driver) const
{
    const auto found = m_schedules.find(&driver);
    return found == m_schedules.end() ? nullptr : &found->second;
}

bool DriverScheduleHost::HoldsControls(const TrainControls& train) const
{
    // The train is looked up through the driver each time, so the hold follows a driver who has
    // changed trains.
    for (const auto& [driver, schedule] : m_schedules)
        if (schedule.stopping && driver->GetTrain() == &train)
            return true;
    return false;
}

TrainVehicle* DriverScheduleHost::FindVehicle(uint32_t id) const
{
    for (TrainControls* train : m_trains.GetTrains())
        for (TrainVehicle* vehicle : train->GetVehicles())
            if (vehicle->GetVehicleId() == id)
                return vehicle;
    return nullptr;
}

TrainVehicle* DriverScheduleHost::FindVehicleByName(const std::string& name) const
{
    // Names need not be unique: the first match in train order, then vehicle order, wins.
    for (TrainControls* train : m_trains.GetTrains())
        for (TrainVehicle* vehicle : train->GetVehicles())
            if (GetVehicleName(*vehicle) == name)
                return vehicle;
    return nullptr;
}

bool DriverScheduleHost::GetDriverSpec(const KUID& kuid, std::string& name)
{
    using DriverScheduleHostLocal::Tag;
    const TagContainer config = KOBGetAssetConfig(kuid);
    if (!config.IsAssigned() || config.IsNull())
        return NamesUninstalledDriver(kuid, name);
    // An installed asset of another kind is refused here and does not reach
    // NamesUninstalledDriver; name stays as it was.
    if (std::string(config.GetString(Tag("kind")).TextOrEmpty()) != "drivercharacter")
        return false;
    name = config.GetString(Tag("username")).TextOrEmpty();
    return true;
}

bool DriverScheduleHost::CallScript(DriverScript& driver, const DriverScriptCall& call, bool* result)
{
    using DriverScheduleHostLocal::Is;
    const char* s = call.signature;
    // Handled before anything below can touch m_schedules[&driver], which would make a new entry
    // for a driver that is leaving.
    if (Is(s, kDriverCallNotifyRemoveDriver)) {
        m_schedules.erase(&driver);
        return true;
    }
    const bool acts = DriversAct();
    if (Is(s, kDriverCallIsRunningCommand)) {
        // A query uses FindSchedule so that asking makes no entry; a driver without a schedule is
        // not running one.
        const DriverSchedule* schedule = FindSchedule(driver);
        if (result)
            *result = acts && schedule && schedule->running;
        return true;
    }
    const bool plain = Is(s, kDriverCallBeginIssueSchedule) || Is(s, kDriverCallDriveForever) ||
                       Is(s, kDriverCallTurnAround) || Is(s, kDriverCallIssueSchedule);
    // A host whose drivers do not act answers the calls and does nothing.
    if (!acts)
        return plain;
    DriverSchedule& schedule = m_schedules[&driver];
    if (Is(s, kDriverCallBeginIssueSchedule)) {
        // Beginning drops everything the earlier schedule still had pending, including a turn or
        // halt that waited for the train to stand.
        schedule = DriverSchedule{};
        schedule.building = true;
        schedule.begun = true;
        return true;
    }
    if (Is(s, kDriverCallDriveForever)) {
        // Outside a begin and issue pair the call changes nothing; inside it the flag can only be
        // switched on.
        schedule.driveForever = schedule.driveForever || schedule.building;
        return true;
    }
    if (Is(s, kDriverCallTurnAround)) {
        schedule.turnAround = schedule.turnAround || schedule.building;
        return true;
    }
    if (Is(s, kDriverCallIssueSchedule)) {
        Issue(driver, schedule);
        return true;
    }
    return CallOther(driver, call, schedule);
}

void DriverScheduleHost::Issue(DriverScript& driver, DriverSchedule& schedule)
{
    // An issue without a begin, or a second issue after one begin, is ignored because building is
    // already false.
    if (!schedule.building)
        return;
    schedule.building = false;
    TrainControls* train = driver.GetTrain();
    if (train && IssueOwn(driver, *train, schedule))
        return;
    // Without a train moving is false, so the code falls through to the end and the schedule is
    // marked ended at once.
    const bool moving = train && IsMoving(*train);
    if (train && schedule.turnAround && moving) {
        // A moving train is braked to a stand before it turns round (Update turns it).
        Brake(*train);
        schedule.turning = true;
        schedule.stopping = true;
        schedule.running = true;
        return;
    }
    // Only a standing train gets here. With drive-forever it then drives on; otherwise it is
    // braked and the schedule ends at once.
    if (train && schedule.turnAround)
        train->Reverse(false);
    if (train && schedule.driveForever) {
        DriveOn(*train);
        schedule.running = true;
        return;
    }
    // An empty schedule stops the train: it runs (the next order waits)
    // until the train stands, and ends at once for a standing train.
    if (train)
        Brake(*train);
    // At 5 m/s stopping, halting and running become true and ended false; at 0 m/s it is the other
    // way round.
    schedule.stopping = moving;
    schedule.halting = moving;
    schedule.running = moving;
    schedule.ended = !moving;
}

void DriverScheduleHost::Update()
{
    if (!DriversAct())
        return;
    // IssueNextCommand can lead back into CallScript, which adds and erases entries in
    // m_schedules, so it must wait until the loop over the map is done.
    std::vector<DriverScript*> ended;
    for (auto& [constDriver, schedule] : m_schedules) {
        // The map keys its drivers as const; the steps act on them.
        DriverScript& driver = const_cast<DriverScript&>(*constDriver);
        TrainControls* train = driver.GetTrain();
        StepBeforeBrakes(driver, train, schedule);
        if (schedule.stopping && train) {
            // Throttle and brake are set again in each step, so a change made in between does not
            // release the train. The step that finds it standing clears stopping, and the turn or
            // halt below follows in the same Update.
            train->throttle = 0.0f;
            train->SetTrainBrakes(kFullBrake);
            schedule.stopping = IsMoving(*train);
        } else {
            // With no train there is nothing to wait for, and a halt can still end below.
            schedule.stopping = false;
        }
        StepAfterBrakes(driver, train, schedule);
        // Standing now, the train turns round; with drive-forever the driver drives on.
        if (schedule.turning && !schedule.stopping && train) {
            schedule.turning = false;
            train->Reverse(false);
            if (schedule.driveForever) {
                DriveOn(*train);
            } else {
                schedule.running = false;
                schedule.ended = true;
            }
        }
        // An empty schedule runs until its train stands.
        if (schedule.halting && !schedule.stopping) {
            schedule.halting = false;
            schedule.running = false;
            schedule.ended = true;
        }
        if (schedule.ended) {
            // Cleared before the order is asked for, so one ended schedule asks once.
            schedule.ended = false;
            ended.push_back(&driver);
        }
    }
    for (DriverScript* driver : ended)
        driver->IssueNextCommand();
}
