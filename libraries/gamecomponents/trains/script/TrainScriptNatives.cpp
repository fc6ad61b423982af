/*
 * Implements the script natives of Train as a table of signatures paired with small functions.
 * RegisterNatives hands the table to the script machine once; after that a call resolves its
 * script object to a TrainControls through a two-way binding table, runs the row's function, and
 * passes arguments and results over the script stack. Bind must have linked object and train
 * first, or the call fails. A shared, replaceable host supplies script objects for vehicles,
 * drivers and track objects and decides on restricted calls.
 */
#include "script/TrainScriptNatives.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "controls/CarControls.h"
#include "graph/TrackSearch.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "physics/TrainCarPhysicsCore.h"
#include "stack/GSStack.h"
#include "system/VoskLog.h"
#include "train/TrainControls.h"
#include "train/TrainTrackside.h"
#include "train/TrainVehicle.h"
#include "values/GSArray.h"
#include "values/GSScriptInstance.h"

namespace TrainScriptNativesLocal {

using GSRuntime::GSObjectReference;
using GSRuntime::GSStack;

// The two maps are inverses of each other: an object has at most one train and a train at most one
// object. Both change together under the mutex. They hold plain pointers and own neither side, so
// a link has to be removed before its object or train is destroyed.
struct Bindings
{
    std::mutex mutex;
    std::map<GSObjectReference*, TrainControls*> byObject;
    std::map<const TrainControls*, GSObjectReference*> byTrain;
};

// The table is built on first use, which C++ makes thread-safe, so binding does not depend on the
// order of static initialisation.
Bindings& Table()
{
    static Bindings table;
    return table;
}

// Null until SetHost is called. Each native loads it once into a local, so the null test and the
// use see the same host even if another thread swaps it in between.
std::atomic<TrainScriptHost*> g_trainScriptHost{nullptr};
std::atomic<size_t> g_registered{0};

// Control comes back to the caller after the exception is raised, so the natives return by
// themselves straight afterwards and push no result.
void Raise(const char* text)
{
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

// The format must hold exactly one %d, for the parameter number. Text beyond 95 characters is cut
// off by snprintf.
void RaiseAt(const char* format, int i)
{
    char text[96];
    std::snprintf(text, sizeof text, format, i);
    Raise(text);
}

// Script booleans arrive as integers, and any nonzero value counts as true. The natives number
// their parameters from 1, in signature order.
bool ArgBool(GSStack* stack, int i)
{
    return GSRuntime::GSNativeArgInt(stack, i) != 0;
}

// A zero slot is a null script reference and gives null; otherwise the object is reached through
// the owner field of the header that belongs to the slot.
GSObjectReference* ArgObject(GSStack* stack, int i)
{
    const uint64_t slot = GSRuntime::GSNativeArg(stack, i);
    return slot ? GSRuntime::GSHeaderOf(slot)->owner : nullptr;
}

void PushBool(GSStack* stack, bool value)
{
    stack->PushInt(value ? 1 : 0);
}

// Restricted setters run only for the server or the train's owner.
bool Allowed(TrainControls& train)
{
    // With no host there is nobody to ask, so the call is allowed. When the answer is no, the
    // natives drop the call silently instead of raising an exception.
    TrainScriptHost* host = g_trainScriptHost.load();
    return !host || host->CheckRestrictedCall(train);
}

// Pushes a null object when there is no vehicle or no host, so the stack receives a result either
// way.
void PushVehicle(GSStack* stack, TrainVehicle* vehicle)
{
    TrainScriptHost* host = g_trainScriptHost.load();
    stack->PushNativeObject(vehicle && host ? host->GetVehicleObject(*vehicle) : nullptr, nullptr);
}

// Stops at the first vehicle that matches; a train without vehicles gives false.
template <typename Pred>
bool AnyVehicle(const TrainControls& train, Pred pred)
{
    const auto& v = train.GetVehicles();
    return std::any_of(v.begin(), v.end(), pred);
}

// The first vehicle's speed along its own facing; 0 without one or its core.
float FirstVehicleSpeed(const TrainControls& train)
{
    if (train.GetVehicles().empty())
        return 0.0f;
    const TrainCarPhysicsCore* core = train.GetVehicles().front()->GetCore();
    return core ? float(core->GetVelocity()) : 0.0f;
}

// Adapts one table row to the machine's native interface. The function is a plain pointer, so the
// lambdas in the table cannot capture anything and must get their state from the train, the stack
// or the host.
class TrainNative : public GSRuntime::GSNativeFunction
{
public:
    using Function = void (*)(TrainControls&, GSStack*);
    TrainNative(const char* signature, Function function) : GSNativeFunction("Train", signature), m_function(function)
    {
    }
    // Returns false, without touching the stack, when self is null or bound to no train. It
    // returns true once the function has run, even if that function raised a script exception.
    bool Call(GSObjectReference* self, GSStack* stack) override
    {
        TrainControls* train = TrainScriptNatives::TrainOf(self);
        if (!train)
            return false;
        m_function(*train, stack);
        return true;
    }

private:
    Function m_function;
};

// A driving-control native: it also ends a gentle stop.
void Drive(TrainControls& train)
{
    train.stopGently = 0;
}

// A null object is valid here: the default-constructed target is passed on. A non-null object has
// to be accepted by the host as the given kind, otherwise the script gets an exception and the
// current target is left alone.
void SetTarget(TrainControls& train, GSStack* stack, TrainScriptHost::TargetKind kind)
{
    GSObjectReference* object = ArgObject(stack, 1);
    TrainTarget target;
    if (object) {
        TrainScriptHost* host = g_trainScriptHost.load();
        if (!host || !host->GetTarget(object, kind, target)) {
            RaiseAt("incorrect parameter type at parameter %d", 1);
            return;
        }
    }
    train.SetAutopilotTarget(target, 3.0f, 0.0f);
}

// The registration table, in the class's order.
struct Entry
{
    // Holds the return type, the class and method, and the parameter types. Overloads such as the
    // SetAutopilotTarget rows differ only in the parameter list, and the positions and types read
    // by the function must agree with it.
    const char* signature;
    TrainNative::Function function;
};

const Entry kTrainNatives[] = {
    {"$Vehicle[]@Train::GetVehicles()",
     [](TrainControls& t, GSStack* stack) {
         auto* array = new GSRuntime::GSArray(nullptr, true);
         TrainScriptHost* host = g_trainScriptHost.load();
         const auto& vehicles = t.GetVehicles();
         // Sized up front so that the array index equals the vehicle's position in the train.
         array->Resize(int64_t(vehicles.size()));
         for (size_t i = 0; i < vehicles.size(); ++i) {
             GSObjectReference* object = host ? host->GetVehicleObject(*vehicles[i]) : nullptr;
             // A vehicle without a script object is logged and its slot left unset, which keeps
             // later vehicles at their own index. Without a host this happens for each vehicle.
             if (!object) {
                 VoskLog::LogToCurrent(3, "Train.GetVehicles> unable to get script reference for vehicle");
                 continue;
             }
             array->SetReference(int64_t(i), object->GetInstance(nullptr), true, nullptr);
         }
         stack->PushNewArray(array);
     }},
    {"$void@Train::SetAutopilotMode(int)",
     [](TrainControls& t, GSStack* stack) {
         const int32_t m = GSRuntime::GSNativeArgInt(stack, 1);
         // Modes 1 to 4 pass through and anything else becomes 4, so 0, -1 and 7 all select 4, the
         // mode in which GetAllowsUserControl answers false.
         t.SetAutopilotMode(m >= 1 && m <= 4 ? m : 4);
         Drive(t);
     }},
    {"$int@Train::GetAutopilotMode()", [](TrainControls& t, GSStack* stack) { stack->PushInt(t.GetAutopilotMode()); }},
    {"$int@Train::GetPhysicsModel()", [](TrainControls& t, GSStack* stack) { stack->PushInt(t.physicsModel); }},
    {"$void@Train::ShowInConsistMenu(bool)",
     [](TrainControls& t, GSStack* stack) { t.SetShowInConsistMenu(ArgBool(stack, 1)); }},
    {"$void@Train::SetCouplingMask(int)",
     [](TrainControls& t, GSStack* stack) {
         // The cast keeps only the low eight bits of the argument: 0x1FF is stored as 0xFF and 256
         // as 0.
         if (Allowed(t))
             t.SetCouplingMask(uint8_t(GSRuntime::GSNativeArgInt(stack, 1)));
     }},
    {"$void@Train::SetDecouplingMask(int)",
     [](TrainControls& t, GSStack* stack) {
         // The mask is set on the vehicles one by one, whereas the coupling mask above goes to the
         // train as a whole.
         if (Allowed(t))
             for (TrainVehicle* v : t.GetVehicles())
                 v->SetDecouplingMask(uint8_t(GSRuntime::GSNativeArgInt(stack, 1)));
     }},
    {"$float@Train::GetTrainVelocity()",
     [](TrainControls& t, GSStack* stack) {
         // The speed is measured along the first vehicle's own facing, so it is negated when that
         // vehicle is reversed. A reversed first vehicle moving at -5 by its own facing reports 5
         // for the train.
         const float v = FirstVehicleSpeed(t);
         stack->PushFloat(!t.GetVehicles().empty() && t.GetVehicles().front()->IsReversedInTrain() ? -v : v);
     }},
    {"$float@Train::GetVelocity()",
     [](TrainControls& t, GSStack* stack) {
         // Unlike GetTrainVelocity, this leaves the sign in the first vehicle's own facing, and it
         // has the host warn about the call.
         if (TrainScriptHost* host = g_trainScriptHost.load())
             host->WarnObsolete("Train.GetVelocity> do not use this function");
         stack->PushFloat(FirstVehicleSpeed(t));
     }},
    {"$float@Train::GetSmoothedVelocity()",
     [](TrainControls& t, GSStack* stack) { stack->PushFloat(t.GetVelocityOfTrain()); }},
    {"$void@Train::AddVelocity(float)",
     [](TrainControls& t, GSStack* stack) {
         if (!Allowed(t))
             return;
         const float v = GSRuntime::GSNativeArgFloat(stack, 1);
         // The sign follows each vehicle's facing so that the whole train is pushed one way: an
         // argument of 2 adds 2 to a normal vehicle and -2 to a reversed one.
         for (TrainVehicle* vehicle : t.GetVehicles())
             vehicle->AddVelocity(vehicle->IsReversedInTrain() ? -v : v);
     }},
    {"$void@Train::SetVelocity(float)",
     [](TrainControls& t, GSStack* stack) {
         if (!Allowed(t))
             return;
         const float v = GSRuntime::GSNativeArgFloat(stack, 1);
         // Same sign rule as in AddVelocity; one shared value would set reversed vehicles moving
         // against the rest.
         for (TrainVehicle* vehicle : t.GetVehicles())
             vehicle->SetVelocity(vehicle->IsReversedInTrain() ? -v : v);
     }},
    {"$void@Train::SetDCCThrottle(float)",
     [](TrainControls& t, GSStack* stack) {
         const float x = GSRuntime::GSNativeArgFloat(stack, 1);
         // The sign picks the reverser and the size the throttle, capped at 1: -0.4 gives reverser
         // 0 and throttle 0.4, and 1.7 gives reverser 2 and throttle 1. Values within 0.001 of
         // zero, such as 0.0005, select reverser 1 with no throttle. A NaN fails both comparisons
         // and ends there too.
         if (x < -0.001f) {
             t.reverser = 0;
             t.throttle = std::min(-x, 1.0f);
         } else if (x > 0.001f) {
             t.reverser = 2;
             t.throttle = std::min(x, 1.0f);
         } else {
             t.reverser = 1;
             t.throttle = 0.0f;
         }
         Drive(t);
     }},
    {"$float@Train::GetDCCThrottle()", [](TrainControls& t, GSStack* stack) { stack->PushFloat(t.GetDCCThrottle()); }},
    {"$void@Train::StopTrainGently()", [](TrainControls& t, GSStack*) { t.stopGently = 1; }},
    {"$void@Train::SetManualThrottle(int)",
     [](TrainControls& t, GSStack* stack) {
         // One step is an eighth of full throttle, so 3 gives 0.375 and 8 gives 1. The clamp turns
         // 12 into 1 and -2 into 0.
         t.throttle = std::clamp(float(GSRuntime::GSNativeArgInt(stack, 1)) * 0.125f, 0.0f, 1.0f);
         Drive(t);
     }},
    {"$void@Train::SetReverser(int)",
     [](TrainControls& t, GSStack* stack) {
         t.SetReverser(GSRuntime::GSNativeArgInt(stack, 1));
         Drive(t);
     }},
    {"$int@Train::GetReverser()", [](TrainControls& t, GSStack* stack) { stack->PushInt(t.reverser); }},
    {"$void@Train::SetTrainBrakes(float)",
     [](TrainControls& t, GSStack* stack) {
         t.SetTrainBrakes(GSRuntime::GSNativeArgFloat(stack, 1));
         Drive(t);
     }},
    {"$float@Train::GetTrainBrakes()", [](TrainControls& t, GSStack* stack) { stack->PushFloat(t.trainBrakeSetting); }},
    {"$void@Train::SetDynamicBrakeMode(int)",
     [](TrainControls& t, GSStack* stack) {
         t.SetDynamicBrakeMode(GSRuntime::GSNativeArgInt(stack, 1));
         Drive(t);
     }},
    {"$void@Train::Derail()",
     [](TrainControls& t, GSStack*) {
         if (Allowed(t))
             for (TrainVehicle* v : t.GetVehicles())
                 v->Derail();
     }},
    {"$bool@Train::Reposition(TrackMark,bool)", [](TrainControls&, GSStack*) {}},
    {"$void@Train::Turnaround()", [](TrainControls& t, GSStack*) { t.Reverse(true); }},
    {"$void@Train::SetAdvisoryLimit(float)",
     [](TrainControls& t, GSStack* stack) {
         if (Allowed(t))
             t.SetAdvisoryLimit(GSRuntime::GSNativeArgFloat(stack, 1));
     }},
    {"$void@Train::SetAdvisoryLimit2(float)",
     [](TrainControls& t, GSStack* stack) {
         if (Allowed(t))
             t.SetSecondAdvisoryLimit(GSRuntime::GSNativeArgFloat(stack, 1));
     }},
    {"$float@Train::GetSpeedLimit()", [](TrainControls& t, GSStack* stack) { stack->PushFloat(t.GetSpeedLimit()); }},
    {"$float@Train::GetAdvisoryLimit()",
     [](TrainControls& t, GSStack* stack) { stack->PushFloat(t.GetAdvisoryLimit()); }},
    {"$float@Train::GetAdvisoryLimit2()",
     [](TrainControls& t, GSStack* stack) { stack->PushFloat(t.GetSecondAdvisoryLimit()); }},
    {"$void@Train::MarkAdvisoryLimit()",
     [](TrainControls& t, GSStack*) {
         if (Allowed(t))
             t.MarkAdvisoryLimit();
     }},
    {"$void@Train::RevertAdvisoryLimit()",
     [](TrainControls& t, GSStack*) {
         if (Allowed(t))
             t.RevertAdvisoryLimit();
     }},
    {"$Locomotive@Train::GetFrontmostLocomotive()",
     [](TrainControls& t, GSStack* stack) { PushVehicle(stack, t.GetFrontLocomotive()); }},
    {"$Vehicle@Train::GetFrontmostLocomotiveVehicle()",
     [](TrainControls& t, GSStack* stack) { PushVehicle(stack, t.GetFrontLocomotive()); }},
    {"$bool@Train::IsStopped()", [](TrainControls& t, GSStack* stack) { PushBool(stack, t.IsStopped()); }},
    {"$bool@Train::HasMoved()", [](TrainControls& t, GSStack* stack) { PushBool(stack, t.HasMoved()); }},
    {"$int@Train::GetTrackmarkDirection(TrackMark)",
     [](TrainControls& t, GSStack* stack) {
         // A train without vehicles answers 0 before the argument is looked at, so even a null
         // trackmark raises nothing in that case.
         if (t.GetVehicles().empty()) {
             stack->PushInt(0);
             return;
         }
         GSObjectReference* object = ArgObject(stack, 1);
         if (!object) {
             RaiseAt("null object at parameter %d", 1);
             return;
         }
         // A missing host and an object that the host does not know as trackside both leave the
         // mark null and raise the same exception.
         TrainScriptHost* host = g_trainScriptHost.load();
         TrackObject* mark = host ? host->GetTracksideObject(object) : nullptr;
         if (!mark) {
             RaiseAt("incorrect parameter type at parameter %d", 1);
             return;
         }
         // Runs a fresh search in one direction, with a reach of 200, until the mark turns up or
         // the search ends. The distance is written only on a hit, so it may be read only after a
         // true result.
         auto meets = [&](bool forward, float& at) {
             TrackSearch search;
             if (!t.StartTrackSearch(search, forward, 200.0f))
                 return false;
             while (TrackObject* o = search.SearchNext())
                 if (o == mark) {
                     at = search.GetTravelled();
                     return true;
                 }
             return false;
         };
         float at = 0.0f;
         // Ahead is tried first, so a mark reachable both ways, as on a loop, gives 1. Behind, the
         // travelled distance is compared with the train's length: for a train of 150, a mark at
         // 120 gives 2 and one at 180 gives 3. A mark found neither way gives 0.
         if (meets(true, at))
             stack->PushInt(1);
         else if (meets(false, at))
             stack->PushInt(at <= t.GetTrainLength() ? 2 : 3);
         else
             stack->PushInt(0);
     }},
    {"$JunctionBase@Train::GetAutopilotStopJunctionBase()",
     [](TrainControls& t, GSStack* stack) {
         TrackObject* stop = t.GetStopObject();
         TrainScriptHost* host = g_trainScriptHost.load();
         // The kind flags are tested first, so the host is asked for a map object only when the
         // stop object is a junction.
         if (stop && host && (t.GetWorld().GetTrackside().GetKindFlags(*stop) & TrainKind::kJunction))
             stack->PushNativeObject(host->GetMapObject(*stop), nullptr);
     }},
    {"$Train@Train::GetAutopilotStopTrain()",
     [](TrainControls& t, GSStack* stack) {
         TrackObject* stop = t.GetStopObject();
         if (!stop || !(t.GetWorld().GetTrackside().GetKindFlags(*stop) & TrainKind::kVehicle))
             return;
         // ObjectOf gives null for a null or unbound train, so the script gets a null object when
         // the vehicle found has no script-side train.
         TrainVehicle* v = t.GetWorld().GetTrackside().GetVehicle(*stop);
         stack->PushNativeObject(v ? TrainScriptNatives::ObjectOf(v->GetTrain()) : nullptr, nullptr);
     }},
    {"$void@Train::SetFloatingLimit(float,bool)",
     [](TrainControls& t, GSStack* stack) {
         if (!Allowed(t))
             return;
         // Read once because it decides both the limit's state and the message: the message is
         // posted only when the limit is switched off.
         const bool enabled = ArgBool(stack, 2);
         t.SetFloatingLimit(GSRuntime::GSNativeArgFloat(stack, 1), enabled);
         if (!enabled)
             t.PostToSelfMessage("Under floating speed limit");
     }},
    {"$void@Train::EnablePhysics(bool)",
     [](TrainControls& t, GSStack* stack) {
         // The script says whether physics is on while the train stores whether it is off, hence
         // the negation.
         if (Allowed(t))
             t.SetPhysicsDisabled(!ArgBool(stack, 1));
     }},
    {"$bool@Train::GetAllowsUserControl()",
     [](TrainControls& t, GSStack* stack) { PushBool(stack, t.AllowsUserControl(true) && t.GetAutopilotMode() != 4); }},
    {"$bool@Train::IsOwningClient()",
     [](TrainControls& t, GSStack* stack) { PushBool(stack, t.GetWorld().IsLocallyOwned(t)); }},
    {"$bool@Train::TestTrackPermit(Permit,bool)",
     [](TrainControls& t, GSStack* stack) {
         TrainScriptHost* host = g_trainScriptHost.load();
         GSObjectReference* permit = ArgObject(stack, 1);
         // No host, a null permit and a permit without a line all end in a null line and share one
         // exception.
         TrackGraphLine* line = host && permit ? host->GetPermitLine(permit) : nullptr;
         if (!line) {
             Raise("Train.TestTrackPermit> permit does not refer to Track");
             return;
         }
         PushBool(stack, t.TestTrackLine(line, ArgBool(stack, 2)));
     }},
    {"$void@Train::SetHeadlightState(bool)",
     [](TrainControls& t, GSStack* stack) {
         if (Allowed(t))
             t.SetHeadlightState(ArgBool(stack, 1));
     }},
    {"$bool@Train::GetHeadlightState()", [](TrainControls& t, GSStack* stack) { PushBool(stack, t.GetHeadlight()); }},
    {"$bool@Train::HasLights()",
     [](TrainControls& t, GSStack* stack) {
         PushBool(stack, AnyVehicle(t, [](const TrainVehicle* v) { return v->HasLights(); }));
     }},
    {"$bool@Train::IsTailLightLit()",
     [](TrainControls& t, GSStack* stack) {
         // State 2 is lit regardless of the driver, state 0 is lit only while the train has an
         // active driver, and state 1 is unlit.
         PushBool(stack, t.GetTailLightState() == 2 || (t.GetTailLightState() == 0 && t.GetActiveDriver()));
     }},
    {"$void@Train::SetTailLightState(int)",
     [](TrainControls& t, GSStack* stack) {
         if (!Allowed(t))
             return;
         // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is
         // above 2.
         const uint32_t s = uint32_t(GSRuntime::GSNativeArgInt(stack, 1));
         if (s > 2) {
             Raise("Train.SetTailLightState> Invalid state specified. See TAILLIGHT_STATE_* defines.");
             return;
         }
         // The lights are refreshed only on a real change, so repeating the current state costs
         // nothing.
         if (int32_t(s) != t.GetTailLightState()) {
             t.SetTailLightState(int32_t(s));
             t.UpdateTailLights();
         }
     }},
    {"$void@Train::SetDitchlightState(bool)",
     [](TrainControls& t, GSStack* stack) {
         if (Allowed(t))
             t.SetDitchlightState(ArgBool(stack, 1));
     }},
    {"$bool@Train::GetDitchlightState()",
     [](TrainControls& t, GSStack* stack) { PushBool(stack, t.GetDitchlight()); }},
    {"$bool@Train::HasDitchlight()",
     [](TrainControls& t, GSStack* stack) {
         PushBool(stack, AnyVehicle(t, [](const TrainVehicle* v) { return v->HasDitchlight(); }));
     }},
    {"$void@Train::SetInteriorLightState(bool)",
     [](TrainControls& t, GSStack* stack) {
         if (!Allowed(t))
             return;
         const bool on = ArgBool(stack, 1);
         // Each vehicle is switched on its own, then a single message is sent for the whole train.
         for (TrainVehicle* v : t.GetVehicles())
             v->SetInteriorLight(on);
         t.SendToSelf("InteriorLights", on ? "on" : "off");
     }},
    {"$void@Train::SetHighbeamState(bool)",
     [](TrainControls& t, GSStack* stack) {
         if (Allowed(t))
             t.SetHighbeamState(ArgBool(stack, 1));
     }},
    {"$bool@Train::GetHighbeamState()", [](TrainControls& t, GSStack* stack) { PushBool(stack, t.GetHighbeam()); }},
    {"$void@Train::SetPantographState(int)",
     [](TrainControls& t, GSStack* stack) {
         // Out-of-range values are clamped instead of raising an exception: -1 becomes 0 and 7
         // becomes 3.
         const int32_t p = GSRuntime::GSNativeArgInt(stack, 1);
         t.SetPantographState(p < 0 ? 0 : std::min(p, 3));
     }},
    {"$bool@Train::HasPantographs()",
     [](TrainControls& t, GSStack* stack) {
         PushBool(stack, AnyVehicle(t, [](const TrainVehicle* v) { return v->HasPantographs(); }));
     }},
    {"$int@Train::GetPantographState()",
     [](TrainControls& t, GSStack* stack) { stack->PushInt(t.GetPantographState()); }},
    {"$void@Train::SoundHorn()", [](TrainControls& t, GSStack*) { t.SoundHorn(true); }},
    {"$bool@Train::HasHorn()",
     [](TrainControls& t, GSStack* stack) {
         PushBool(stack, AnyVehicle(t, [](const TrainVehicle* v) { return v->HasHorn(); }));
     }},
    {"$void@Train::SetBellState(bool)",
     [](TrainControls& t, GSStack* stack) {
         if (Allowed(t))
             t.SetBellState(ArgBool(stack, 1));
     }},
    {"$bool@Train::HasBell()",
     [](TrainControls& t, GSStack* stack) {
         PushBool(stack, AnyVehicle(t, [](const TrainVehicle* v) { return v->HasBell(); }));
     }},
    {"$bool@Train::GetBellState()", [](TrainControls& t, GSStack* stack) { PushBool(stack, t.IsBellRinging()); }},
    {"$int@Train::GetClassificationSignal()",
     [](TrainControls& t, GSStack* stack) { stack->PushInt(t.GetClassificationSignal()); }},
    {"$void@Train::SetClassificationSignal(int)",
     [](TrainControls& t, GSStack* stack) {
         // As with the tail lights, the cast makes negative values fail the upper bound. Only 0 to
         // 2 get past it, so the later narrowing to eight bits loses nothing.
         const uint32_t value = uint32_t(GSRuntime::GSNativeArgInt(stack, 1));
         if (value > 2) {
             Raise("Train.SetClassificationSignal> Invalid classification signal, use one of Train.CLASSIFICATION_* "
                   "defines");
             return;
         }
         if (value != t.GetClassificationSignal()) {
             t.SetClassificationSignal(uint8_t(value));
             t.UpdateClassificationLights();
         }
     }},
    {"$void@Train::SetBail()", [](TrainControls& t, GSStack*) {
         // Bailing counts as driving, so it ends a gentle stop like the throttle and brake setters
         // do.
         t.SetBail();
         Drive(t);
     }},
    {"$MapObject[]@Train::TrackSearch(bool,float)",
     [](TrainControls& t, GSStack* stack) {
         if (t.GetVehicles().empty())
             return;
         const bool forward = ArgBool(stack, 1);
         float distance = GSRuntime::GSNativeArgFloat(stack, 2);
         // NaN and infinity become 0 before the range is applied, since std::clamp would hand a
         // NaN straight back. A request for 30000 is cut to 25000.
         distance = std::isfinite(distance) ? std::clamp(distance, 0.0f, 25000.0f) : 0.0f;
         TrainScriptHost* host = g_trainScriptHost.load();
         auto* array = new GSRuntime::GSArray(nullptr, true);
         TrackSearch search;
         // A backward search is lengthened by the train's own length, so the requested distance
         // counts from beyond the train: 100 behind a train of 60 searches 160.
         if (t.StartTrackSearch(search, forward, forward ? distance : distance + t.GetTrainLength())) {
             int64_t n = 0;
             // At most 33 objects are returned. The counter moves only when one is stored, so
             // skipped objects do not use up places.
             while (n < 33) {
                 TrackObject* o = search.SearchNext();
                 if (!o)
                     break;
                 TrainVehicle* v = t.GetWorld().GetTrackside().GetVehicle(*o);
                 // The train's own vehicles are left out of the result; vehicles of other trains
                 // are kept.
                 if (v && v->GetTrain() == &t)
                     continue;
                 GSObjectReference* object = host ? host->GetMapObject(*o) : nullptr;
                 if (!object)
                     continue;
                 array->SetReference(n++, object->GetInstance(nullptr), true, nullptr);
             }
         }
         // Also reached when the search could not start or no host is set; the script then gets an
         // array with no objects stored in it.
         stack->PushNewArray(array);
     }},
    {"$void@Train::SetTrainPriorityNumber(int)",
     [](TrainControls& t, GSStack* stack) {
         // Priorities run from 1 to 3, so 0 is stored as 1 and 9 as 3.
         if (Allowed(t))
             t.SetPriority(std::clamp(GSRuntime::GSNativeArgInt(stack, 1), 1, 3));
     }},
    {"$int@Train::GetTrainPriorityNumber()", [](TrainControls& t, GSStack* stack) { stack->PushInt(t.GetPriority()); }},
    {"$void@Train::SetAutopilotTarget(Trackside)",
     [](TrainControls& t, GSStack* stack) { SetTarget(t, stack, TrainScriptHost::TargetKind::Trackside); }},
    {"$void@Train::SetAutopilotTarget(Buildable,string)",
     [](TrainControls& t, GSStack* stack) {
         TrainScriptHost* host = g_trainScriptHost.load();
         GSObjectReference* buildable = ArgObject(stack, 1);
         const char* name = GSRuntime::GSNativeArgText(stack, 2);
         TrainTarget target;
         // Unlike the single-object overloads, a null object is an error here, because the trigger
         // is looked up by name within it. A null name is replaced by an empty string, so the host
         // does not receive a null pointer.
         if (!host || !buildable || !host->GetNamedTrigger(buildable, name ? name : "", target)) {
             Raise("Train.SetAutopilotTarget> named trigger does not exist");
             return;
         }
         t.SetAutopilotTarget(target, 3.0f, 0.0f);
     }},
    {"$void@Train::SetAutopilotTarget(Track)",
     [](TrainControls& t, GSStack* stack) { SetTarget(t, stack, TrainScriptHost::TargetKind::Track); }},
    {"$void@Train::SetAutopilotTarget(JunctionBase)",
     [](TrainControls& t, GSStack* stack) { SetTarget(t, stack, TrainScriptHost::TargetKind::Junction); }},
    {"$void@Train::SetAutopilotTargetMinimumSpeed(float)",
     [](TrainControls& t, GSStack* stack) {
         const float v = GSRuntime::GSNativeArgFloat(stack, 1);
         // The comparison is false for NaN as well as for negative values, so both become 0.
         t.SetAutopilotTargetMinimumSpeed(v > 0.0f ? v : 0.0f);
     }},
    {"$void@Train::SetAutopilotTargetMinimumDistance(float)",
     [](TrainControls& t, GSStack* stack) {
         const float v = GSRuntime::GSNativeArgFloat(stack, 1);
         // Same rule as for the minimum speed: negative values and NaN become 0.
         t.SetAutopilotTargetMinimumDistance(v > 0.0f ? v : 0.0f);
     }},
    {"$bool@Train::GetAutopilotTargetSlowing()",
     [](TrainControls& t, GSStack* stack) { PushBool(stack, t.IsSlowingForTarget()); }},
    {"$string@Train::GetTrainDisplayName()",
     [](TrainControls& t, GSStack* stack) { stack->PushString(nullptr, t.GetDisplayName().c_str()); }},
    {"$DriverCharacter@Train::GetActiveDriver()",
     [](TrainControls& t, GSStack* stack) {
         TrainScriptHost* host = g_trainScriptHost.load();
         TrainDriver* driver = t.GetActiveDriver();
         // Without an active driver or without a host the script gets a null object.
         stack->PushNativeObject(driver && host ? host->GetDriverObject(*driver) : nullptr, nullptr);
     }},
    {"$Vehicle@Train::GetMaximumCouplingStressVehicle()",
     [](TrainControls& t, GSStack* stack) { PushVehicle(stack, t.GetMaxCouplingStress().first); }},
    {"$float@Train::GetAITrainMaxSpeed()", [](TrainControls& t, GSStack* stack) { stack->PushFloat(t.maxLocoMaxSpeed); }},
    {"$bool@Train::GetBrakeLightOn()", [](TrainControls& t, GSStack* stack) { PushBool(stack, t.IsBrakeLightOn()); }},
    {"$void@Train::SetTrainLimitMonitorLinear(GameObject,string,float,float,float,float)",
     [](TrainControls& t, GSStack* stack) {
         const float f1 = GSRuntime::GSNativeArgFloat(stack, 3), f2 = GSRuntime::GSNativeArgFloat(stack, 4),
                     f3 = GSRuntime::GSNativeArgFloat(stack, 5), f4 = GSRuntime::GSNativeArgFloat(stack, 6);
         // At least one of the four limits must be positive, or the call does nothing. With 0, 0,
         // 5, 0 the monitor is set and the zeros are passed on as they are. NaN counts as not
         // positive.
         if (!(f1 > 0.0f) && !(f2 > 0.0f) && !(f3 > 0.0f) && !(f4 > 0.0f))
             return;
         const char* major = GSRuntime::GSNativeArgText(stack, 2);
         t.SetLimitMonitor(ArgObject(stack, 1), f1, f2, f3, f4, major ? major : "");
     }},
    {"$void@Train::ClearTrainLimitMonitor(GameObject,string)",
     [](TrainControls& t, GSStack* stack) {
         const char* text = GSRuntime::GSNativeArgText(stack, 2);
         // The text is copied into a local string because the call below takes a pointer to one;
         // that pointer is valid only until this function returns.
         const std::string major = text ? text : "";
         t.ClearLimitMonitors(ArgObject(stack, 1), &major);
     }},
};

// Adding or removing a row means changing kNativeCount as well; otherwise the build stops here,
// and CountRegistered relies on that number.
static_assert(sizeof kTrainNatives / sizeof kTrainNatives[0] == TrainScriptNatives::kNativeCount);

} // namespace TrainScriptNativesLocal

// Further or simultaneous calls add nothing: call_once runs the loop one time and makes other
// callers wait until it has finished. The natives are allocated here and handed to the machine,
// with no release on this side.
void TrainScriptNatives::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& m = GSMachine::Get();
        for (const TrainScriptNativesLocal::Entry& e : TrainScriptNativesLocal::kTrainNatives)
            m.AddNative(new TrainScriptNativesLocal::TrainNative(e.signature, e.function));
        // Stored after the loop, so a nonzero count means that all rows have been added.
        TrainScriptNativesLocal::g_registered.store(TrainScriptNatives::kNativeCount);
    });
}

// Gives 0 before registration has finished and kNativeCount afterwards, with no value in between.
size_t TrainScriptNatives::CountRegistered()
{
    return TrainScriptNativesLocal::g_registered.load();
}

// Null detaches the host. The pointer is not owned, and a native already running may still hold
// the previous one, so a host must outlive such calls.
void TrainScriptNatives::SetHost(TrainScriptHost* host)
{
    TrainScriptNativesLocal::g_trainScriptHost.store(host);
}

TrainScriptHost* TrainScriptNatives::GetHost()
{
    return TrainScriptNativesLocal::g_trainScriptHost.load();
}

// Links object and train, replacing whatever either was linked to before; a null on either side is
// ignored.
void TrainScriptNatives::Bind(GSRuntime::GSObjectReference* object, TrainControls* train)
{
    if (!object || !train)
        return;
    TrainScriptNativesLocal::Bindings& t = TrainScriptNativesLocal::Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    // Both stale partners have to go before the new pair is written, or the maps would stop being
    // inverses. With A linked to 1 and B to 2, binding A to 2 first drops train 1, then object B,
    // and leaves only A with 2.
    if (const auto old = t.byObject.find(object); old != t.byObject.end())
        t.byTrain.erase(old->second);
    if (const auto old = t.byTrain.find(train); old != t.byTrain.end())
        t.byObject.erase(old->second);
    t.byObject[object] = train;
    t.byTrain[train] = object;
}

// Does nothing for an object that is not bound. After it, natives called on the object fail
// because TrainOf finds no train.
void TrainScriptNatives::Unbind(GSRuntime::GSObjectReference* object)
{
    TrainScriptNativesLocal::Bindings& t = TrainScriptNativesLocal::Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    if (const auto it = t.byObject.find(object); it != t.byObject.end()) {
        // The reverse entry goes first, because its key is read through the iterator, which the
        // next erase invalidates.
        t.byTrain.erase(it->second);
        t.byObject.erase(it);
    }
}

// The counterpart of Unbind for when only the train is known. The pointer serves purely as a key
// and the train itself is not accessed.
void TrainScriptNatives::UnbindTarget(const TrainControls* train)
{
    TrainScriptNativesLocal::Bindings& t = TrainScriptNativesLocal::Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    if (const auto it = t.byTrain.find(train); it != t.byTrain.end()) {
        t.byObject.erase(it->second);
        t.byTrain.erase(it);
    }
}

// The lock covers only the lookup. The returned pointer is not kept alive by the table, so the
// caller must know that the train still exists while using it.
TrainControls* TrainScriptNatives::TrainOf(GSRuntime::GSObjectReference* object)
{
    if (!object)
        return nullptr;
    TrainScriptNativesLocal::Bindings& t = TrainScriptNativesLocal::Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    const auto it = t.byObject.find(object);
    return it == t.byObject.end() ? nullptr : it->second;
}

GSRuntime::GSObjectReference* TrainScriptNatives::ObjectOf(const TrainControls* train)
{
    if (!train)
        return nullptr;
    TrainScriptNativesLocal::Bindings& t = TrainScriptNativesLocal::Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    // Uses find instead of the index operator, which would insert a null object for an unknown
    // train and break the pairing of the maps.
    const auto it = t.byTrain.find(train);
    return it == t.byTrain.end() ? nullptr : it->second;
}
