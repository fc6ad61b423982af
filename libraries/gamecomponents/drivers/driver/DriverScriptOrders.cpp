/*
 * Translates queue changes and menu actions into calls on the driver's script. A schedule is sent
 * as a bracket: the begin call, any number of steps, then the issue call, and an empty bracket
 * leaves the script with nothing to do. The shared state is m_current, the order whose EndExecute
 * is still owed, m_executing, whether the queue is being worked through, and m_driveForever, which
 * outlives the call so that driving can resume after a load. Queue edits arrive through the
 * observer calls, which end the old order before the change and start the front one after it.
 */
#include <algorithm>
#include <mutex>

#include "driver/DriverScript.h"

// The order cycle of a driver: the front order of its queue is begun, kept as
// the current command while the driver's script says one is running, and
// ended when the script asks for the next. Front changes of the queue end
// the current command and hand the script an empty schedule first.
namespace DriverScriptOrdersLocal {

// One lock for every driver's insert position: the order menu sets it and
// the world thread uses it once.
std::mutex& InsertPositionLock()
{
    static std::mutex lock;
    return lock;
}

// The parameter list in a signature must agree with the fields its wrapper fills in: flag for
// bool, number for int, text for string and object for a game object.
constexpr const char* kBeginIssueSchedule = "$void@DriverCharacter::DriverBeginIssueSchedule()";
constexpr const char* kDriveForever = "$void@DriverCharacter::DriverDriveForever()";
constexpr const char* kIssueSchedule = "$void@DriverCharacter::DriverIssueSchedule()";
constexpr const char* kIsRunningCommand = "$bool@DriverCharacter::IsRunningCommand()";
constexpr const char* kNullCommand = "$void@DriverCharacter::DriverNullCommand()";
constexpr const char* kSetAllowCoupling = "$void@DriverCharacter::DriverSetAllowCoupling(bool,Train)";
constexpr const char* kTakeJunction = "$void@DriverCharacter::DriverTakeJunction(JunctionBase,int)";
constexpr const char* kThroughTrackMark = "$void@DriverCharacter::DriverThroughTrackMark(TrackMark)";
constexpr const char* kVisitTrackMark = "$void@DriverCharacter::DriverVisitTrackMark(TrackMark)";
constexpr const char* kCoupleVehicle = "$void@DriverCharacter::DriverCoupleVehicle(Vehicle)";
constexpr const char* kTurnAround = "$void@DriverCharacter::DriverTurnAround(bool)";
constexpr const char* kVisitScenery = "$void@DriverCharacter::DriverVisitScenery(string)";
constexpr const char* kVisitTrack = "$void@DriverCharacter::DriverVisitTrack(Track)";
constexpr const char* kCompleteJunctions = "$void@DriverCharacter::DriverCompleteJunctions()";
constexpr const char* kNotifyRemoveDriver = "$void@DriverCharacter::NotifyRemoveDriver()";

} // namespace DriverScriptOrdersLocal

bool DriverScript::Call(const char* signature, DriverScriptCall call, bool* result)
{
    if (!m_world.HasScriptInstance(*this))
        return false;
    call.signature = signature;
    return m_world.CallScript(*this, call, result);
}

// --- schedule calls ---

void DriverScript::CallBeginIssueSchedule()
{
    if (!MayAct())
        return;
    // Cleared even when the script is not ready, so CallDriveForever has to come after this call
    // or its flag is lost.
    m_driveForever = false;
    if (m_world.IsScriptReady(*this))
        Call(DriverScriptOrdersLocal::kBeginIssueSchedule);
}

void DriverScript::CallDriveForever()
{
    if (!MayAct())
        return;
    Call(DriverScriptOrdersLocal::kDriveForever);
    m_driveForever = true;
}

void DriverScript::CallIssueSchedule()
{
    if (m_world.IsScriptReady(*this) && MayAct())
        Call(DriverScriptOrdersLocal::kIssueSchedule);
}

bool DriverScript::CallIsRunningCommand()
{
    // A script that can't be asked counts as running, so StartNextCommand then leaves things as
    // they are instead of starting an order on top of another.
    bool running = true;
    if (!Call(DriverScriptOrdersLocal::kIsRunningCommand, DriverScriptCall(), &running))
        return true;
    return running;
}

void DriverScript::CallNullCommand()
{
    if (MayAct())
        Call(DriverScriptOrdersLocal::kNullCommand);
}

void DriverScript::CallSetAllowCoupling(const TrainControls* train)
{
    if (!MayAct())
        return;
    DriverScriptCall call;
    call.flag = true;
    call.object = train;
    Call(DriverScriptOrdersLocal::kSetAllowCoupling, call);
}

void DriverScript::CallTakeJunction(const void* junction, int32_t direction)
{
    if (!MayAct() || !junction)
        return;
    DriverScriptCall call;
    call.object = junction;
    call.number = direction;
    Call(DriverScriptOrdersLocal::kTakeJunction, call);
}

void DriverScript::CallThroughTrackMark(const void* mark)
{
    if (!MayAct() || !mark)
        return;
    DriverScriptCall call;
    call.object = mark;
    Call(DriverScriptOrdersLocal::kThroughTrackMark, call);
}

void DriverScript::CallVisitTrackMark(const void* mark)
{
    if (!MayAct() || !mark)
        return;
    DriverScriptCall call;
    call.object = mark;
    Call(DriverScriptOrdersLocal::kVisitTrackMark, call);
}

void DriverScript::CallCoupleVehicle(const TrainVehicle* vehicle)
{
    if (!MayAct() || !vehicle)
        return;
    DriverScriptCall call;
    call.object = vehicle;
    Call(DriverScriptOrdersLocal::kCoupleVehicle, call);
}

void DriverScript::CallTurnAround(bool flag)
{
    if (!MayAct())
        return;
    DriverScriptCall call;
    call.flag = flag;
    Call(DriverScriptOrdersLocal::kTurnAround, call);
}

void DriverScript::CallVisitScenery(const std::string& name)
{
    if (!MayAct())
        return;
    DriverScriptCall call;
    call.text = name;
    Call(DriverScriptOrdersLocal::kVisitScenery, call);
}

void DriverScript::CallVisitTrack(const void* line)
{
    if (!MayAct() || !line)
        return;
    DriverScriptCall call;
    call.object = line;
    Call(DriverScriptOrdersLocal::kVisitTrack, call);
}

void DriverScript::CallCompleteJunctions()
{
    if (MayAct())
        Call(DriverScriptOrdersLocal::kCompleteJunctions);
}

void DriverScript::CallNotifyRemoveDriver()
{
    // Not gated by MayAct, unlike the schedule calls, so the script is also told when the driver
    // may not act.
    Call(DriverScriptOrdersLocal::kNotifyRemoveDriver);
}

// --- the order cycle ---

void DriverScript::AddDriverScheduleCommand(DriverScheduleCommandRef command)
{
    if (!command || !HasVehicleAndMayAct())
        return;
    // Read before the insert, since afterwards the queue could no longer show that this order was
    // its first.
    const bool wasEmpty = m_commands->IsEmpty();
    const DriverScheduleEntry entry(std::move(command), m_commands->TakeNumber());
    InsertScheduleCommand(entry);
    if (wasEmpty)
        StartNextCommand();
}

void DriverScript::InsertScheduleCommand(const DriverScheduleEntry& entry)
{
    DriverCommandsPosition at;
    {
        // The position is good for one insert, so it is copied and reset under one lock. The queue
        // is changed only after the lock is released: the mutex is not recursive, and a callback
        // that set a new position would otherwise deadlock.
        std::lock_guard<std::mutex> hold(DriverScriptOrdersLocal::InsertPositionLock());
        at = m_insertPosition;
        m_insertPosition.Reset();
    }
    // A position that names a queue decides where the order goes, even if that is not this
    // driver's own queue.
    if (DriverCommands* queue = at.GetQueue())
        queue->InsertCommand(entry, at);
    else
        m_commands->AddCommand(entry);
}

void DriverScript::SetInsertPosition(const DriverCommandsPosition& position)
{
    std::lock_guard<std::mutex> hold(DriverScriptOrdersLocal::InsertPositionLock());
    m_insertPosition = position;
}

void DriverScript::ClearInsertPosition()
{
    std::lock_guard<std::mutex> hold(DriverScriptOrdersLocal::InsertPositionLock());
    m_insertPosition.Reset();
}

void DriverScript::StartNextCommand()
{
    if (CallIsRunningCommand())
        return;
    EndCurrentCommand(false);
    if (!m_commands->IsEmpty())
        StartCommand(m_commands->GetEntries().front());
    else
        m_executing = false;
}

void DriverScript::StartCommand(const DriverScheduleEntry& entry)
{
    if (!MayAct())
        return;
    m_executing = true;
    // Holds its own handle, because entry can refer to the front of the queue, which may change
    // while the command begins.
    DriverScheduleCommandRef command = entry.command;
    if (!command)
        return;
    if (!command->BeginExecute(*this))
        return;
    // A command that leaves nothing running is ended at once and never becomes current; one that
    // refused to begin gets no EndExecute at all.
    if (CallIsRunningCommand())
        m_current = std::move(command);
    else
        command->EndExecute(*this);
}

void DriverScript::EndCurrentCommand(bool keepAlert)
{
    if (!m_current || !MayAct())
        return;
    // Moved out of m_current before EndExecute, so that a nested call finds nothing to end and the
    // command is not ended twice.
    DriverScheduleCommandRef ending = std::move(m_current);
    m_current.reset();
    ending->EndExecute(*this);
    if (!keepAlert)
        m_alertIcon = false;
}

void DriverScript::IssueNextCommand()
{
    if (!Executes())
        return;
    // True from UpdateExecute means the order has more to do and stays current; otherwise it is
    // ended and the queue moves on.
    if (m_current && m_current->UpdateExecute(*this))
        return;
    EndCurrentCommand(false);
    if (m_commands->IsEmpty()) {
        m_executing = false;
        return;
    }
    // The queue's observer calls start the next order.
    m_commands->ProceedToNextCommand();
}

void DriverScript::ReissueLastCommand()
{
    if (!Executes())
        return;
    // True from FailExecute keeps the order current. Otherwise the front order begins again
    // without the queue advancing, and the alert icon stays. With no current order this simply
    // starts the front one, which is how the other methods use it.
    if (m_current && m_current->FailExecute(*this))
        return;
    EndCurrentCommand(true);
    if (!m_commands->IsEmpty())
        StartCommand(m_commands->GetEntries().front());
    else
        m_executing = false;
}

bool DriverScript::IsExecutingCommand()
{
    return CallIsRunningCommand() && Executes();
}

void DriverScript::SetRunningCommands(bool run)
{
    if (run) {
        if (m_commands->IsEmpty() || IsExecutingCommand())
            return;
        // Set before the call, as ReissueLastCommand returns at once unless Executes() holds.
        m_executing = true;
        ReissueLastCommand();
        return;
    }
    EndCurrentCommand(false);
    m_executing = false;
    CallBeginIssueSchedule();
    CallIssueSchedule();
}

void DriverScript::SetDriverCommands(std::shared_ptr<DriverCommands> queue)
{
    if (!queue)
        return;
    // Swapping the pointer notifies nobody, so both observer calls are made by hand: the first
    // while the old queue is still in place, the second once the new one is. The null check above
    // keeps m_commands usable without further tests.
    OnBeforeChange(*m_commands);
    m_commands->RemoveObserver(*this);
    m_commands = std::move(queue);
    m_commands->AddObserver(*this);
    OnAfterChange(*m_commands);
}

void DriverScript::SetDriverCommandFilter(const std::vector<KUID>* filter)
{
    m_filter.clear();
    // A null filter lifts the restriction, while an empty one stays in force with no entries.
    // Duplicates are dropped in order: A, B, A is stored as A, B.
    m_filterInForce = filter != nullptr;
    if (!filter)
        return;
    for (const KUID& k : *filter)
        if (std::find(m_filter.begin(), m_filter.end(), k) == m_filter.end())
            m_filter.push_back(k);
}

// --- the queue's observer calls ---

void DriverScript::OnBeforeChange(DriverCommands&)
{
    // Changes made during loading must not touch the script; ResumeAfterLoad picks up the work
    // later.
    if (m_loading)
        return;
    EndCurrentCommand(false);
    CallBeginIssueSchedule();
    CallIssueSchedule();
}

void DriverScript::OnAfterChange(DriverCommands& queue)
{
    if (m_loading)
        return;
    if (queue.IsEmpty()) {
        // An emptied queue also loses its repeat setting, so orders added later don't inherit it.
        queue.SetRepeat(false);
        m_executing = false;
        return;
    }
    if (Executes())
        ReissueLastCommand();
}

void DriverScript::OnCommandsAvailable(DriverCommands&)
{
    if (m_loading || IsExecutingCommand())
        return;
    m_executing = true;
    ReissueLastCommand();
}

// --- the order menu's actions ---

void DriverScript::Drive()
{
    if (!HasVehicleAndMayAct())
        return;
    // Without orders the train gets an open-ended drive; with orders, the front one is started
    // unless one is already running.
    if (m_commands->IsEmpty()) {
        m_executing = false;
        CallBeginIssueSchedule();
        CallDriveForever();
        CallIssueSchedule();
        return;
    }
    if (IsExecutingCommand())
        return;
    m_executing = true;
    ReissueLastCommand();
}

void DriverScript::Stop()
{
    if (!HasVehicleAndMayAct())
        return;
    EndCurrentCommand(false);
    m_executing = false;
    CallBeginIssueSchedule();
    CallIssueSchedule();
}

void DriverScript::Reverse()
{
    if (!HasVehicleAndMayAct())
        return;
    // Ends the current order but leaves the queue intact; the turn and the open-ended drive then
    // go out as a schedule of their own.
    Stop();
    CallBeginIssueSchedule();
    CallTurnAround(false);
    CallDriveForever();
    CallIssueSchedule();
}

void DriverScript::ResumeAfterLoad()
{
    // Open-ended driving takes precedence over resuming the queue, though Drive itself turns to
    // the queue if it holds orders.
    if (m_driveForever)
        Drive();
    else if (m_resumeAfterLoad)
        StartNextCommand();
}
