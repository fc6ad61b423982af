/*
 * Lets scripts call DriverCharacter and DriverCommands methods that run in C++. RegisterNatives
 * hands tables of signature and function pairs to the script machine. When a script makes a call,
 * its object is looked up in one of two binding tables, and the function found reads its arguments
 * from the script stack, works on the driver or queue and pushes any result. An object therefore
 * has to be bound before its calls reach anything. Turning other script objects, such as vehicles,
 * orders and KUIDs, into engine ones is the work of a shared host pointer, which may be null, so
 * natives that need it have a path without it.
 */
#include "script/DriverScriptNatives.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "driver/DriverDestination.h"
#include "driver/DriverScript.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeBindings.h"
#include "stack/GSStack.h"
#include "train/TrainVehicle.h"
#include "values/GSArray.h"
#include "values/GSScriptInstance.h"

namespace DriverScriptNativesLocal {

using GSRuntime::GSObjectReference;
using GSRuntime::GSStack;
using Host = DriverScriptHost;

// The table is a function-local static, built on first use, so bindings can be made during
// start-up whatever order other statics are initialised in.
GSRuntime::GSObjectBindings<DriverScript>& Drivers()
{
    static GSRuntime::GSObjectBindings<DriverScript> table;
    return table;
}

// A queue is held weakly: its order list owns it, and a native keeps it for
// the length of one call only.
struct QueueBindings
{
    // Guards queues for the length of a lookup or change only. It is not recursive, so holding it
    // while a native runs would deadlock as soon as that native bound or looked up another queue.
    std::mutex mutex;
    // Keyed by object address. An entry outlives its queue until Unbind or a new Bind, so an
    // object has to be unbound before its address can be used again for another.
    std::map<GSObjectReference*, std::weak_ptr<DriverCommands>> queues;
};

QueueBindings& Queues()
{
    static QueueBindings table;
    return table;
}

// Not owned: nothing here deletes the host. Each function loads it once into a local, so that its
// null check and its later use see the same pointer even if SetHost runs in between.
std::atomic<DriverScriptHost*> g_host{nullptr};
std::atomic<size_t> g_registered{0};

// The format must take exactly one %d, the parameter number: "null object at parameter %d" with 1
// gives "null object at parameter 1". Text beyond 95 characters is cut. Raising does not leave the
// native, so callers return straight after it.
void RaiseAt(const char* format, int i)
{
    char text[96];
    std::snprintf(text, sizeof text, format, i);
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

void Raise(const std::string& text)
{
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text.c_str(), false);
}

// Arguments count from 1. The slot holds a reference to an instance, and the instance's header
// leads to the object that the binding tables and the host know. A null reference gives null,
// tested first because an empty slot has no header to read.
GSObjectReference* ArgObject(GSStack* stack, int i)
{
    const uint64_t slot = GSRuntime::GSNativeArg(stack, i);
    return slot ? GSRuntime::GSHeaderOf(slot)->owner : nullptr;
}

// Script booleans travel as integers: any non-zero value reads as true here, while PushBool writes
// exactly 1 or 0.
bool ArgBool(GSStack* stack, int i)
{
    return GSRuntime::GSNativeArgInt(stack, i) != 0;
}

void PushBool(GSStack* stack, bool value)
{
    stack->PushInt(value ? 1 : 0);
}

// Asks the host whether a restricted call may go ahead; without a host every call may.
// SetLocalisedName asks with a null driver, so a host must accept null here.
bool Allowed(DriverScript* driver)
{
    Host* host = g_host.load();
    return !host || host->CheckRestrictedCall(driver);
}

using DriverNative = GSRuntime::GSBoundNativeFunction<DriverScript>;

// Queue counterpart of DriverNative. It has its own class because a queue is bound weakly and has
// to be locked into a shared pointer before use.
class QueueNative : public GSRuntime::GSNativeFunction
{
public:
    using Function = void (*)(DriverCommands&, GSStack*);
    QueueNative(const char* signature, Function function)
        : GSNativeFunction("DriverCommands", signature), m_function(function)
    {
    }
    bool Call(GSObjectReference* self, GSStack* stack) override
    {
        // This shared pointer keeps the queue alive until the function returns, even if the
        // function makes its owner let go of it.
        const std::shared_ptr<DriverCommands> queue = DriverScriptNatives::QueueOf(self);
        // Reached both for an object that was never bound and for one whose queue is gone; the
        // function is not run in either case.
        if (!queue)
            return false;
        m_function(*queue, stack);
        return true;
    }

private:
    Function m_function;
};

// The drive-to natives: argument 1 of the named class, for industries a
// track name in argument 2, for vehicles an approach end from argument 2.
enum class DriveKind
{
    Industry,
    Vehicle,
    VehicleSide,
    Trackside,
    ThroughTrackside
};

// Common body of the ten NavigateTo, NavigateThrough, DriveTo and DriveThrough methods, whose two
// families differ only in the navigate flag. It builds a destination from the arguments and passes
// it to ExecDriveTo. With no host, a null object or an object the host finds no destination for,
// it ends before the driver is asked.
void DriveTo(DriverScript& d, GSStack* stack, DriveKind kind, bool navigate)
{
    Host* host = g_host.load();
    const Host::DestinationClass cls = kind == DriveKind::Industry ? Host::DestinationClass::Industry
                                       : kind == DriveKind::Vehicle || kind == DriveKind::VehicleSide
                                           ? Host::DestinationClass::Vehicle
                                           : Host::DestinationClass::Trackside;
    GSObjectReference* object = ArgObject(stack, 1);
    TrackObject* target = host && object ? host->GetDestination(object, cls) : nullptr;
    if (!target)
        return;
    DriverDestination destination;
    destination.object = target;
    destination.navigate = navigate;
    // False for ThroughTrackside alone; the other four kinds ask for a stop at the target.
    destination.stop = kind != DriveKind::ThroughTrackside;
    if (kind == DriveKind::Industry) {
        const char* name = GSRuntime::GSNativeArgText(stack, 2);
        if (!name) {
            RaiseAt("incorrect parameter type at parameter %d", 2);
            return;
        }
        destination.trackName = name;
    }
    // Both vehicle kinds mean coupling. The train to couple to is looked up from the target and
    // stays null when the world has no vehicle for it.
    if (kind == DriveKind::Vehicle || kind == DriveKind::VehicleSide) {
        destination.couple = true;
        TrainVehicle* vehicle = d.GetWorld().GetVehicleOf(*target);
        destination.coupleTrain = vehicle ? vehicle->GetTrain() : nullptr;
        // True selects side -1 and false side 1. The overload without the bool leaves approachSide
        // at the destination's own default, so the two overloads need separate kinds.
        if (kind == DriveKind::VehicleSide)
            destination.approachSide = ArgBool(stack, 2) ? -1 : 1;
    }
    PushBool(stack, d.ExecDriveTo(destination));
}

using DriverEntry = DriverNative::Entry;

// Each function reads its arguments by position, so a change to a signature's parameters must be
// matched in its body. Overloads, such as the two NavigateToVehicle entries, are told apart by
// their parameter lists.
const DriverEntry kDriverNatives[] = {
    {"$void@DriverCharacter::ReissueLastCommand()", [](DriverScript& d, GSStack*) { d.ReissueLastCommand(); }},
    {"$void@DriverCharacter::IssueNextCommand()", [](DriverScript& d, GSStack*) { d.IssueNextCommand(); }},
    {"$void@DriverCharacter::SetLocation(GameObject)",
     [](DriverScript& d, GSStack* stack) {
         // Checked before the argument is looked at, so a refused call neither moves the driver
         // nor raises an exception about its parameter.
         if (!Allowed(&d))
             return;
         GSObjectReference* object = ArgObject(stack, 1);
         TrainVehicle* vehicle = nullptr;
         Host* host = g_host.load();
         // A null object is accepted and leaves vehicle null, which takes the driver out of its
         // vehicle. Any other object must be known to the host, so without a host it raises.
         if (object && (!host || !host->GetMapObject(object, vehicle))) {
             RaiseAt("incorrect parameter type at parameter %d", 1);
             return;
         }
         d.SetVehicle(vehicle, DriverScript::Source::Local);
     }},
    {"$GameObject@DriverCharacter::GetLocation()",
     [](DriverScript& d, GSStack* stack) {
         Host* host = g_host.load();
         stack->PushNativeObject(d.GetVehicle() && host ? host->GetVehicleObject(*d.GetVehicle()) : nullptr, nullptr);
     }},
    {"$void@DriverCharacter::AddDriverScheduleCommand(DriverScheduleCommand)",
     [](DriverScript& d, GSStack* stack) {
         Host* host = g_host.load();
         GSObjectReference* object = ArgObject(stack, 1);
         // An object the host makes no order of is ignored quietly, whereas the DriverCommands
         // method of the same name raises an exception.
         if (DriverScheduleCommandRef command = host && object ? host->GetScheduleCommand(object) : nullptr)
             d.AddDriverScheduleCommand(std::move(command));
     }},
    {"$bool@DriverCharacter::NavigateToIndustry(Industry,string)",
     [](DriverScript& d, GSStack* s) { DriveTo(d, s, DriveKind::Industry, true); }},
    {"$bool@DriverCharacter::NavigateToVehicle(Vehicle)",
     [](DriverScript& d, GSStack* s) { DriveTo(d, s, DriveKind::Vehicle, true); }},
    {"$bool@DriverCharacter::NavigateToVehicle(Vehicle,bool)",
     [](DriverScript& d, GSStack* s) { DriveTo(d, s, DriveKind::VehicleSide, true); }},
    {"$bool@DriverCharacter::NavigateToTrackside(Trackside)",
     [](DriverScript& d, GSStack* s) { DriveTo(d, s, DriveKind::Trackside, true); }},
    {"$bool@DriverCharacter::NavigateThroughTrackside(Trackside)",
     [](DriverScript& d, GSStack* s) { DriveTo(d, s, DriveKind::ThroughTrackside, true); }},
    {"$bool@DriverCharacter::DriveToIndustry(Industry,string)",
     [](DriverScript& d, GSStack* s) { DriveTo(d, s, DriveKind::Industry, false); }},
    {"$bool@DriverCharacter::DriveToVehicle(Vehicle)",
     [](DriverScript& d, GSStack* s) { DriveTo(d, s, DriveKind::Vehicle, false); }},
    {"$bool@DriverCharacter::DriveToVehicle(Vehicle,bool)",
     [](DriverScript& d, GSStack* s) { DriveTo(d, s, DriveKind::VehicleSide, false); }},
    {"$bool@DriverCharacter::DriveToTrackside(Trackside)",
     [](DriverScript& d, GSStack* s) { DriveTo(d, s, DriveKind::Trackside, false); }},
    {"$bool@DriverCharacter::DriveThroughTrackside(Trackside)",
     [](DriverScript& d, GSStack* s) { DriveTo(d, s, DriveKind::ThroughTrackside, false); }},
    {"$string@DriverCharacter::GetLocalisedName()",
     [](DriverScript& d, GSStack* stack) { stack->PushString(nullptr, d.GetLocalisedName().c_str()); }},
    {"$void@DriverCharacter::SetLocalisedName(string)",
     [](DriverScript& d, GSStack* stack) {
         if (!Allowed(nullptr))
             return;
         // A null name leaves the present one in place.
         if (const char* name = GSRuntime::GSNativeArgText(stack, 1))
             d.SetLocalisedName(name);
     }},
    {"$void@DriverCharacter::SetAlertIcon(bool)",
     [](DriverScript& d, GSStack* stack) { d.SetAlertIcon(ArgBool(stack, 1)); }},
    {"$DriverCommands@DriverCharacter::GetDriverCommands()",
     [](DriverScript& d, GSStack* stack) {
         Host* host = g_host.load();
         stack->PushNativeObject(host ? host->GetQueueObject(d.GetDriverCommandsRef()) : nullptr, nullptr);
     }},
    {"$void@DriverCharacter::SetDriverCommands(DriverCommands)",
     [](DriverScript& d, GSStack* stack) {
         // The driver receives a shared pointer, not the weak binding. A null argument finds no
         // queue, since Bind stores no null key, and the driver then keeps the queue it has.
         if (std::shared_ptr<DriverCommands> queue = DriverScriptNatives::QueueOf(ArgObject(stack, 1)))
             d.SetDriverCommands(std::move(queue));
     }},
    {"$void@DriverCharacter::SetRunningCommands(bool)",
     [](DriverScript& d, GSStack* stack) { d.SetRunningCommands(ArgBool(stack, 1)); }},
    {"$void@DriverCharacter::SetDriverCommandFilter(KUID[])",
     [](DriverScript& d, GSStack* stack) {
         GSObjectReference* object = ArgObject(stack, 1);
         // A null array reaches the driver as a null filter, while an empty array reaches it as a
         // filter with no entries, so the two remain distinct.
         if (!object) {
             d.SetDriverCommandFilter(nullptr);
             return;
         }
         auto* array = dynamic_cast<GSRuntime::GSArray*>(object);
         if (!array) {
             RaiseAt("incorrect parameter type at parameter %d", 1);
             return;
         }
         Host* host = g_host.load();
         std::vector<KUID> filter;
         for (int32_t i = 0; i < array->length; ++i) {
             const uint64_t item = array->items[i];
             KUID kuid;
             // The tests run in this order because the header may be read only for a non-zero item
             // in an array of references. Items that yield no KUID are skipped: a KUID, a null and
             // another KUID make a filter of two.
             if (item && host && array->holdsReferences &&
                 host->GetKUID(GSRuntime::GSHeaderOf(item)->owner, kuid))
                 filter.push_back(kuid);
         }
         d.SetDriverCommandFilter(&filter);
     }},
    {"$KUID[]@DriverCharacter::GetDriverCommandFilter()",
     [](DriverScript& d, GSStack* stack) {
         if (!d.IsFilterInForce())
             return;
         Host* host = g_host.load();
         auto* array = new GSRuntime::GSArray(nullptr, true);
         const std::vector<KUID>& filter = d.GetCommandFilter();
         // Sized to the whole filter first, so that each KUID keeps its index even if an object
         // for an earlier one could not be made.
         array->Resize(int64_t(filter.size()));
         for (size_t i = 0; i < filter.size(); ++i)
             if (const uint64_t kuid = host ? host->NewKUIDObject(filter[i]) : 0)
                 array->SetReference(int64_t(i), kuid, false, nullptr);
         stack->PushNewArray(array);
     }},
    {"$bool@DriverCharacter::SetOwnerPlayer(string)",
     [](DriverScript& d, GSStack* stack) {
         Host* host = g_host.load();
         // Only a host that denies authority raises. With no host at all the call goes on and
         // answers false below.
         if (host && !host->HasAuthority(d)) {
             Raise("DriverCharacter.SetOwnerPlayer() should not be called on Game Clients.");
             return;
         }
         const char* owner = GSRuntime::GSNativeArgText(stack, 1);
         // Evaluated left to right: the owner is set only when there is a host with a replication
         // manager. A null name is passed on as an empty one.
         PushBool(stack, host && host->HasReplicationManager() && host->SetNodeOwner(d, owner ? owner : ""));
     }},
    {"$string@DriverCharacter::GetOwnerPlayer()",
     [](DriverScript& d, GSStack* stack) { stack->PushString(nullptr, d.GetOwnerName().c_str()); }},
    {"$bool@DriverCharacter::IsLocalPlayerOwner()",
     [](DriverScript& d, GSStack* stack) {
         Host* host = g_host.load();
         // Without replication there are no other players to own a driver, so the local player
         // counts as the owner.
         if (!host || !host->HasReplicationManager()) {
             PushBool(stack, true);
             return;
         }
         const std::string owner = d.GetOwnerName();
         // The empty test matters when the local player's name is empty as well: two empty names
         // would compare equal and make an unowned driver look like the local player's.
         PushBool(stack, !owner.empty() && owner == host->GetLocalPlayerName());
     }},
};

// The schedule a driver's driving follows, as a script builds it: each call
// goes to the driver's own schedule call (DriverScript::Call*), which hands it
// to the side that drives the driver's train. A call made while one of this
// driver's is under way on the thread (a world that answers the call through
// the same script method) does nothing, so the two never chase each other.
thread_local const DriverScript* t_scheduling = nullptr;

// Runs body with the driver marked as scheduling on this thread. The previous mark is saved and
// put back: if A's body schedules B, the mark returns to A once B is done, and a repeated call for
// A is still ignored.
template <typename Body>
void Schedule(DriverScript& d, Body body)
{
    if (t_scheduling == &d)
        return;
    const DriverScript* outer = t_scheduling;
    t_scheduling = &d;
    body();
    t_scheduling = outer;
}

// Further DriverCharacter methods, registered in the same way as kDriverNatives. The five schedule
// calls go through Schedule; adding an order does not, as it only hands the order to the driver.
const DriverEntry kInstalledNatives[] = {
    {"$void@DriverCharacter::DriverBeginIssueSchedule()",
     [](DriverScript& d, GSStack*) { Schedule(d, [&d] { d.CallBeginIssueSchedule(); }); }},
    {"$void@DriverCharacter::DriverDriveForever()",
     [](DriverScript& d, GSStack*) { Schedule(d, [&d] { d.CallDriveForever(); }); }},
    {"$void@DriverCharacter::DriverTurnAround(bool)",
     [](DriverScript& d, GSStack* stack) {
         // Read before Schedule and captured by value, so the body does not depend on the stack.
         const bool flag = ArgBool(stack, 1);
         Schedule(d, [&d, flag] { d.CallTurnAround(flag); });
     }},
    {"$void@DriverCharacter::DriverNullCommand()",
     [](DriverScript& d, GSStack*) { Schedule(d, [&d] { d.CallNullCommand(); }); }},
    {"$void@DriverCharacter::DriverIssueSchedule()",
     [](DriverScript& d, GSStack*) { Schedule(d, [&d] { d.CallIssueSchedule(); }); }},
    // The installed class names the order class after its own (the compiler
    // reads no class ahead), so it declares the order a GSObject: the same
    // native, which takes only what the host turns into an order.
    {"$void@DriverCharacter::AddDriverScheduleCommand(GSObject)",
     [](DriverScript& d, GSStack* stack) {
         Host* host = g_host.load();
         GSObjectReference* object = ArgObject(stack, 1);
         if (DriverScheduleCommandRef command = host && object ? host->GetScheduleCommand(object) : nullptr)
             d.AddDriverScheduleCommand(std::move(command));
     }},
};

struct QueueEntry
{
    const char* signature;
    QueueNative::Function function;
};

const QueueEntry kQueueNatives[] = {
    {"$void@DriverCommands::AddDriverScheduleCommand(DriverScheduleCommand)",
     [](DriverCommands& q, GSStack* stack) {
         // Tested apart from the conversion below, which would also end in null, so that a script
         // can tell a missing order from an object of the wrong class.
         if (!GSRuntime::GSNativeArg(stack, 1)) {
             RaiseAt("null object at parameter %d", 1);
             return;
         }
         Host* host = g_host.load();
         DriverScheduleCommandRef command = host ? host->GetScheduleCommand(ArgObject(stack, 1)) : nullptr;
         if (!command) {
             RaiseAt("incorrect parameter type at parameter %d", 1);
             return;
         }
         q.QueueNew(std::move(command));
     }},
    {"$DriverScheduleCommand[]@DriverCommands::GetDriverScheduleCommands()",
     [](DriverCommands& q, GSStack* stack) {
         Host* host = g_host.load();
         auto* array = new GSRuntime::GSArray(nullptr, true);
         const auto& entries = q.GetEntries();
         // Slot i belongs to queue entry i. An entry without a script object leaves its slot unset
         // and does not shift the later ones.
         array->Resize(int64_t(entries.size()));
         for (size_t i = 0; i < entries.size(); ++i)
             if (GSObjectReference* object = host ? host->GetScheduleCommandObject(entries[i].command) : nullptr)
                 array->SetReference(int64_t(i), object->GetInstance(nullptr), true, nullptr);
         stack->PushNewArray(array);
     }},
    {"$void@DriverCommands::ClearDriverScheduleCommands()",
     [](DriverCommands& q, GSStack*) {
         q.Clear();
         // The insert position is reset along with the entries, so that it does not go on
         // referring to a place in the list just emptied.
         q.SetInsertPosition(DriverCommandsPosition());
     }},
    {"$bool@DriverCommands::GetDriverScheduleRepeat()",
     [](DriverCommands& q, GSStack* stack) { PushBool(stack, q.GetRepeat()); }},
    {"$void@DriverCommands::SetDriverScheduleRepeat(bool)",
     [](DriverCommands& q, GSStack* stack) { q.SetRepeat(ArgBool(stack, 1)); }},
    {"$void@DriverCommands::ProceedToNextCommand()", [](DriverCommands& q, GSStack*) { q.ProceedToNextCommand(); }},
};

} // namespace DriverScriptNativesLocal

void DriverScriptNatives::RegisterNatives()
{
    // Later calls do nothing, and a call made while the first is still running waits for it, so no
    // signature is added twice.
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& m = GSMachine::Get();
        for (const DriverScriptNativesLocal::DriverEntry& e : DriverScriptNativesLocal::kDriverNatives)
            m.AddNative(new DriverScriptNativesLocal::DriverNative("DriverCharacter", e.signature,
                                                                   &DriverScriptNatives::DriverOf, e.function));
        for (const DriverScriptNativesLocal::DriverEntry& e : DriverScriptNativesLocal::kInstalledNatives)
            m.AddNative(new DriverScriptNativesLocal::DriverNative("DriverCharacter", e.signature,
                                                                   &DriverScriptNatives::DriverOf, e.function));
        for (const DriverScriptNativesLocal::QueueEntry& e : DriverScriptNativesLocal::kQueueNatives)
            m.AddNative(new DriverScriptNativesLocal::QueueNative(e.signature, e.function));
        // Stored last, after all three tables are added: a count other than zero means that
        // registration is complete.
        DriverScriptNativesLocal::g_registered.store(std::size(DriverScriptNativesLocal::kDriverNatives) +
                                                     std::size(DriverScriptNativesLocal::kInstalledNatives) +
                                                     std::size(DriverScriptNativesLocal::kQueueNatives));
    });
}

size_t DriverScriptNatives::CountRegistered()
{
    return DriverScriptNativesLocal::g_registered.load();
}

// Null takes the host away. Natives then use their paths without one: GetLocation pushes null, for
// example, and IsLocalPlayerOwner answers true.
void DriverScriptNatives::SetHost(DriverScriptHost* host)
{
    DriverScriptNativesLocal::g_host.store(host);
}

void DriverScriptNatives::Bind(GSRuntime::GSObjectReference* object, DriverScript* driver)
{
    DriverScriptNativesLocal::Drivers().Bind(object, driver);
}

void DriverScriptNatives::Bind(GSRuntime::GSObjectReference* object, const std::shared_ptr<DriverCommands>& queue)
{
    // A null queue does not clear an earlier binding; that takes Unbind.
    if (!object || !queue)
        return;
    DriverScriptNativesLocal::QueueBindings& t = DriverScriptNativesLocal::Queues();
    std::lock_guard<std::mutex> hold(t.mutex);
    // Binding an object again replaces its earlier queue. Only a weak pointer is stored, so the
    // binding does not prolong the queue's life.
    t.queues[object] = queue;
}

// Clears both tables, so the caller need not know whether the object stood for a driver or a
// queue. Erasing an object with no queue entry does nothing.
void DriverScriptNatives::Unbind(GSRuntime::GSObjectReference* object)
{
    DriverScriptNativesLocal::Drivers().Unbind(object);
    DriverScriptNativesLocal::QueueBindings& t = DriverScriptNativesLocal::Queues();
    std::lock_guard<std::mutex> hold(t.mutex);
    t.queues.erase(object);
}

// Removes bindings by driver instead of by script object, for a driver that goes away first.
// Queues need no counterpart, because their weak pointers expire by themselves.
void DriverScriptNatives::UnbindTarget(const DriverScript* driver)
{
    DriverScriptNativesLocal::Drivers().UnbindTarget(driver);
}

// Passed to each DriverNative at registration as the way from the calling script object to its
// driver.
DriverScript* DriverScriptNatives::DriverOf(GSRuntime::GSObjectReference* object)
{
    return DriverScriptNativesLocal::Drivers().Find(object);
}

// Null means either no binding or a queue that no longer exists. The weak pointer is locked while
// the mutex is held, and the result keeps the queue alive for as long as the caller holds it.
std::shared_ptr<DriverCommands> DriverScriptNatives::QueueOf(GSRuntime::GSObjectReference* object)
{
    DriverScriptNativesLocal::QueueBindings& t = DriverScriptNativesLocal::Queues();
    std::lock_guard<std::mutex> hold(t.mutex);
    const auto it = t.queues.find(object);
    return it == t.queues.end() ? nullptr : it->second.lock();
}
