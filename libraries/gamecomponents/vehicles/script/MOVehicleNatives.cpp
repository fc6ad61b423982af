/*
 * Gives scripts access to vehicles: a table pairs a class name and signature text with a small
 * function, and registration wraps the rows in native objects that it hands to the script machine.
 * When a script calls one, the object is cast to a MOVehicle, and the row's function reads its
 * arguments by index from 1, works on the vehicle, its controls or its train, and pushes any
 * result on the stack. Many setters ask Allowed before they change anything, which consults the
 * host's replication roles. The host is looked up at call time, so it may be set before or after
 * registration.
 */
#include "script/MOVehicleNatives.h"

#include "asset/GSOAsset.h"
#include "assetapi/KOBAssetData.h"
#include "controls/CarControls.h"
#include "controls/EngineControls.h"
#include "frame/GSORaise.h"
#include "frame/GSORestrictedCall.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackStretch.h"
#include "library/GSMachine.h"
#include "manager/KOBSpecLookup.h"
#include "natives/GSNativeFunction.h"
#include "physics/TrainCarPhysicsCore.h"
#include "products/GSOProductFilter.h"
#include "scenery/MOSceneryWithTrack.h"
#include "script/TrainScriptNatives.h"
#include "spec/EngineSpec.h"
#include "spec/EngineSpecCache.h"
#include "specs/MOVehicleAssetSpec.h"
#include "stack/GSStack.h"
#include "train/TrainControls.h"
#include "trackside/MOTracksideSpecParams.h"
#include "values/GSArray.h"
#include "values/GSScriptInstance.h"
#include "values/GSString.h"
#include "vehicle/MOVehicle.h"
#include "vehicle/oBogey.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace MOVehicleNativesLocal {

using GSRuntime::GSStack;
using Fn = void (*)(MOVehicle&, GSStack*);

// Holds a bare pointer that this code does not delete, so whoever sets the host must keep it alive
// while natives can run. The atomic covers swapping the pointer, not the state of the host object
// behind it.
std::atomic<VehicleScriptHost*> g_host{nullptr};
std::atomic<size_t> g_registered{0};

// A native run on the vehicle the script object is.
class VehicleNative : public GSRuntime::GSNativeFunction
{
public:
    // The table's lambdas capture nothing, so they convert to a plain function pointer and one
    // class can serve all the rows.
    VehicleNative(const char* cls, const char* signature, Fn fn) : GSNativeFunction(cls, signature), m_fn(fn) {}
    bool Call(GSRuntime::GSObjectReference* self, GSStack* stack) override
    {
        // The cast tests for a MOVehicle and nothing narrower, so a Locomotive row can also run on
        // a wagon. That is why the rows that need an engine test for engine controls themselves. A
        // null or foreign object answers false and the row's function is not run.
        auto* vehicle = dynamic_cast<MOVehicle*>(self);
        if (!vehicle)
            return false;
        m_fn(*vehicle, stack);
        return true;
    }

private:
    Fn m_fn;
};

// One table row. The two texts together are the key the machine looks the native up by, so
// overloads such as the two Uncouple rows differ in signature alone.
struct Entry
{
    const char* cls;
    const char* signature;
    Fn fn;
};

// Script booleans travel as integers on the stack, so the result is pushed as exactly 1 or 0.
void PushBool(GSStack* s, bool b)
{
    s->PushInt(b ? 1 : 0);
}

float ArgF(GSStack* s, int i)
{
    return GSRuntime::GSNativeArgFloat(s, i);
}

int32_t ArgI(GSStack* s, int i)
{
    return GSRuntime::GSNativeArgInt(s, i);
}

bool ArgB(GSStack* s, int i)
{
    // Any non-zero integer counts as true.
    return GSRuntime::GSNativeArgInt(s, i) != 0;
}

// The native object behind argument i as a T; raises and answers false for
// a null (unless allowed) or a foreign argument.
template <class T>
bool ArgObject(GSStack* s, int i, T*& out, bool allowNull)
{
    // Cleared first, so a caller that gets false, or true for an allowed null, finds a null
    // pointer and not a stale one.
    out = nullptr;
    // A zero slot is the script's null. With allowNull it is a success with out left null, so
    // callers that pass true must cope with a null pointer. After a false answer an exception has
    // been raised, and the calling rows return without pushing a result.
    const uint64_t slot = GSRuntime::GSNativeArg(s, i);
    if (!slot) {
        if (allowNull)
            return true;
        GSORaisef("null object at parameter %d", i);
        return false;
    }
    // The slot refers to a script instance, and the native object is the owner named in its
    // header. The cast both converts and checks the type, so an owner that is no T ends in the
    // parameter type error below.
    out = dynamic_cast<T*>(GSRuntime::GSHeaderOf(slot)->owner);
    if (!out) {
        GSORaisef("incorrect parameter type at parameter %d", i);
        return false;
    }
    return true;
}

// Follows the same contract as ArgObject without the option of a null. It is separate because a
// train is reached through TrainOf, which maps the script object to its TrainControls, where a
// direct cast of the owner would not do.
bool ArgTrain(GSStack* s, int i, TrainControls*& out)
{
    out = nullptr;
    const uint64_t slot = GSRuntime::GSNativeArg(s, i);
    if (!slot) {
        GSORaisef("null object at parameter %d", i);
        return false;
    }
    out = TrainScriptNatives::TrainOf(GSRuntime::GSHeaderOf(slot)->owner);
    if (!out) {
        GSORaisef("incorrect parameter type at parameter %d", i);
        return false;
    }
    return true;
}

std::string ArgText(GSStack* s, int i)
{
    // A missing text becomes an empty string, because constructing a std::string from a null
    // pointer is undefined behaviour.
    const char* text = GSRuntime::GSNativeArgText(s, i);
    return text ? text : "";
}

CarControls* Controls(MOVehicle& v)
{
    return v.GetControls();
}

// Answers null both for a vehicle without controls and for one whose controls are not engine
// controls, so callers need a single test.
EngineControls* Engine(MOVehicle& v)
{
    return dynamic_cast<EngineControls*>(v.GetControls());
}

float Notches(MOVehicle& v)
{
    CarControls* c = Controls(v);
    // The number of throttle steps that converts between the train's throttle fraction and the
    // notch values scripts use. Without controls or a spec it falls back to 8, but a spec's own
    // value is passed on unchecked, so a caller that divides by it must guard against zero.
    return c && c->GetSpec() ? c->GetSpec()->motor.throttleNotches : 8.0f;
}

// The physics core's current speed (the frame's value lags a step behind).
float CoreSpeed(MOVehicle& v)
{
    const TrainCarPhysicsCore* core = v.GetCore();
    return core ? float(core->GetVelocity()) : v.GetVelocity();
}

// Decouples the vehicle from both neighbours before a script moves it.
void DecoupleBoth(MOVehicle& v)
{
    // The neighbour at end 2 is looked up after end 1 has been decoupled, so the second step works
    // on the coupling state the first one left.
    for (int32_t end : {1, 2})
        if (MOVehicle* n = v.GetNeighbourVehicle(end))
            v.DecoupleFrom(n, true);
}

// Places v so that its end "mine" meets end "theirs" of the other vehicle, joins the two and gives
// v the matching speed. Answers true when the bogey geometry is good afterwards. The ends are
// counted from the vehicles themselves, so a caller that starts from a train end has to translate
// it first.
bool RepositionAgainst(MOVehicle& v, MOVehicle& other, int32_t mine, int32_t theirs)
{
    // Bad ends, or a vehicle placed against itself, are refused before anything changes, so v
    // keeps its place and its couplings.
    if (&other == &v || (mine != 1 && mine != 2) || (theirs != 1 && theirs != 2))
        return false;
    // Read before v is decoupled and placed, so the speed handed over is the one the other vehicle
    // had when the script made the call.
    const float speed = CoreSpeed(other);
    VehicleScriptState& state = v.ScriptState();
    // Marks v as being repositioned for the decoupling, the placing and the contact. It is a
    // counter, so nested moves add up. The matching decrement has to be reached on every path; an
    // early return added in between would leave the vehicle marked for good.
    ++state.repositioning;
    DecoupleBoth(v);
    // Old links go first and cached values next, so that placing starts from a vehicle that is on
    // its own. Contact comes last because it joins the ends that PlaceAgainst has just brought
    // together.
    v.InvalidateCaches();
    v.PlaceAgainst(other, mine, theirs);
    v.Contact(other, mine, theirs, true, true);
    --state.repositioning;
    // Facing the other way when coupled front to front or back to back.
    v.SetVelocity(mine == theirs ? -speed : speed);
    // The check answers true for bad geometry.
    return !v.CheckBogeyGeometry();
}

} // namespace MOVehicleNativesLocal

// Accepts null, which removes the host. The natives cope with that: Allowed then answers true and
// GetBogeyList returns an empty array.
void MOVehicleNatives::SetHost(VehicleScriptHost* host)
{
    MOVehicleNativesLocal::g_host.store(host);
}

VehicleScriptHost* MOVehicleNatives::GetHost()
{
    return MOVehicleNativesLocal::g_host.load();
}

// Decides whether a script may change this vehicle. The roles are checked against the vehicle's
// train, so a vehicle without a train, or a session without a host, has nothing to check and the
// change is let through.
bool MOVehicleNatives::Allowed(MOVehicle& vehicle)
{
    TrainControls* train = vehicle.GetTrain();
    VehicleScriptHost* host = GetHost();
    if (!train || !host)
        return true;
    return GSOCheckRestrictedCall(host->GetReplicationRoles(), train, true);
}

// Keeps the digits found among the first eight characters of the text. The limit counts characters
// read, not digits kept: "AB1234567" is cut to "AB123456" and gives "123456". A null text gives an
// empty result.
void MOVehicleNatives::CleanRunningNumber(const char* text, char* out, size_t size)
{
    size_t n = 0;
    for (size_t i = 0; text && text[i] && i < 8; ++i)
        if (text[i] >= '0' && text[i] <= '9' && n + 1 < size)
            out[n++] = text[i];
    if (size)
        out[n] = '\0';
}

size_t MOVehicleNatives::CountRegistered()
{
    // Counts the natives this code added itself. Rows skipped because the machine already had the
    // signature are not included, so the number can be lower than the table's length.
    return MOVehicleNativesLocal::g_registered.load();
}

namespace MOVehicleNativesLocal {

// A float setter's steps: the multiplayer check, the range check with the
// setter's exception text, then the store.
template <typename InRange>
void SetCheckedFloat(MOVehicle& v, GSStack* s, float MOVehicle::*field, InRange inRange, const char* invalid)
{
    // Asked before the argument is read, so a refused call neither checks the range nor touches
    // the field.
    if (!MOVehicleNatives::Allowed(v))
        return;
    const float x = ArgF(s, 1);
    // The callers' tests are written as what is accepted. A NaN fails any comparison, so it is
    // rejected here along with values out of range, and the field keeps its old value.
    if (!inRange(x))
        return GSORaise(invalid);
    v.*field = x;
}

} // namespace MOVehicleNativesLocal

void MOVehicleNatives::RegisterNatives()
{
    // Later calls do nothing, and a call made from another thread while the first is still running
    // waits until the table is registered.
    static std::once_flag once;
    std::call_once(once, [] {
        using namespace MOVehicleNativesLocal;
        // Setters that check a lower bound with their own text.
#define VOSK_RESTRICT(v)                                                                                               \
    if (!MOVehicleNatives::Allowed(v))                                                                                 \
        return;
        // A signature reads as result type, class, method and parameter types, and scripts bind to
        // that exact text. The restriction macro above returns from the lambda without a value, so
        // it suits void methods; rows that owe the script a bool test Allowed themselves and push
        // false. A row that raises returns without a result unless it pushes one explicitly.
        static const Entry entries[] = {
            // Motion, mass and train.
            {"Vehicle", "$float@Vehicle::GetMass()", [](MOVehicle& v, GSStack* s) { s->PushFloat(float(v.GetMass())); }},
            {"Vehicle", "$float@Vehicle::GetLength()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.Spec().GetFrontLength() + v.Spec().GetBackLength()); }},
            {"Vehicle", "$float@Vehicle::GetVelocity()",
             [](MOVehicle& v, GSStack* s) {
                 const TrainCarPhysicsCore* core = v.GetCore();
                 // Speed is momentum divided by mass: 200000 over 50000 gives 4. A vehicle without
                 // a physics core, or with a core of zero mass, reports 0, which avoids the
                 // division. Unlike CoreSpeed, this does not fall back to the frame's velocity.
                 s->PushFloat(core && core->mass != 0.0 ? float(core->momentum / core->mass) : 0.0f);
             }},
            {"Vehicle", "$float@Vehicle::GetTrackGradient()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.GetTrackGradient() * 100.0f); }},
            {"Vehicle", "$Train@Vehicle::GetMyTrain()",
             [](MOVehicle& v, GSStack* s) {
                 // A vehicle without a train gives the script a null object, not an exception.
                 s->PushNativeObject(v.GetTrain() ? TrainScriptNatives::ObjectOf(v.GetTrain()) : nullptr, nullptr);
             }},
            {"Vehicle", "$bool@Vehicle::GetDirectionRelativeToTrain()",
             [](MOVehicle& v, GSStack* s) { PushBool(s, !v.IsReversedInTrain()); }},
            {"Vehicle", "$bool@Vehicle::IsDerailed()", [](MOVehicle& v, GSStack* s) { PushBool(s, v.m_derailed); }},
            {"Vehicle", "$bool@Vehicle::IsInTunnel()",
             [](MOVehicle& v, GSStack* s) {
                 // A derailed vehicle counts as off the track, so its last position is not
                 // consulted. The qualified call picks MOTrackside's own GetTrackpos, whatever
                 // MOVehicle declares under that name.
                 TrackStretch* st = v.m_derailed ? nullptr : v.MOTrackside::GetTrackpos().GetStretch();
                 PushBool(s, st && st->IsTunnel());
             }},
            {"Vehicle", "$bool@Vehicle::IsOnBridge()",
             [](MOVehicle& v, GSStack* s) {
                 TrackStretch* st = v.m_derailed ? nullptr : v.MOTrackside::GetTrackpos().GetStretch();
                 // The tunnel test is repeated here so that a raised stretch that is also a tunnel
                 // counts as a tunnel and not as a bridge. The two queries therefore cannot both
                 // be true for the same stretch.
                 PushBool(s, st && st->IsRaisedStructure() && !st->IsTunnel());
             }},
            {"Vehicle", "$int@Vehicle::GetRelationToTrack(Buildable,string)",
             [](MOVehicle& v, GSStack* s) {
                 // The answer is 1 when the vehicle faces the same way as the named track, -1 when
                 // it faces the other way and 0 when it stands on another line or on none.
                 MOSceneryWithTrack* scenery = nullptr;
                 if (!ArgObject(s, 1, scenery, false))
                     return;
                 std::string name = ArgText(s, 2);
                 // The name is lowered before the lookup, so scripts may use any case. The lambda
                 // takes an unsigned char because std::tolower is undefined for negative values
                 // other than EOF, which a plain char can hold.
                 std::transform(name.begin(), name.end(), name.begin(),
                                [](unsigned char c) { return char(std::tolower(c)); });
                 uint8_t flags = 0;
                 TrackGraphLine* line = scenery->FindAttachedTrack(name, &flags);
                 if (!line) {
                     GSORaise("MOVehicle.GetRelationToTrack> unable to find named track");
                     return;
                 }
                 const Trackpos at = v.MOTrackside::GetTrackpos();
                 TrackStretch* st = at.GetStretch();
                 // Standing elsewhere is an ordinary answer and gives 0. An unknown track name,
                 // just above, is a script error and raises.
                 if (!st || st->GetGraphLine() != line) {
                     s->PushInt(0);
                     return;
                 }
                 // Two directions are combined: the vehicle along its stretch and the stretch
                 // along its line. Facing backwards on a stretch that itself runs against the line
                 // gives false == false, so the vehicle counts as running with the line.
                 const bool withLine = (at.forward != 0) == st->RunsWithLine();
                 // Bit 0 of the flags marks a named track that runs against its line. A vehicle
                 // running with the line then gets -1, and one running against it gets 1.
                 const bool trackWithLine = (flags & 1u) == 0;
                 s->PushInt(withLine == trackWithLine ? 1 : -1);
             }},
            {"Vehicle", "$int@Vehicle::GetEngineType()",
             [](MOVehicle& v, GSStack* s) {
                 CarControls* c = Controls(v);
                 // 0 is no engine, 2 is steam and 1 is any other engine. An engine vehicle whose
                 // controls or spec are absent is reported as 1, since steam cannot be
                 // established.
                 s->PushInt(!v.HasEngine() ? 0 : (c && c->GetSpec() && c->GetSpec()->IsSteam() ? 2 : 1));
             }},
            {"Vehicle", "$int@Vehicle::GetVehicleTypeFlags()",
             [](MOVehicle& v, GSStack* s) {
                 // The answer is a bit set: 1 for an engine, 2 for a tender, 4 for a spec that
                 // names an engine asset. A vehicle with an engine and an engine asset that is no
                 // tender gives 5.
                 int32_t flags = v.HasEngine() ? 1 : 0;
                 if (v.Spec().IsTender())
                     flags |= 2;
                 if (!v.Spec().GetEngineSpecKUID().IsNull())
                     flags |= 4;
                 s->PushInt(flags);
             }},
            {"Vehicle", "$Bogey[]@Vehicle::GetBogeyList()",
             [](MOVehicle& v, GSStack* s) {
                 auto* array = new GSRuntime::GSArray(v.context, true);
                 VehicleScriptHost* host = MOVehicleNatives::GetHost();
                 // Advances only when a reference is stored, so the array has no gaps when a bogey
                 // is null or has no script object. Of three bogeys with the middle one missing,
                 // the script gets indices 0 and 1. Without a host the array stays empty, but it
                 // is still an array and not null.
                 int64_t n = 0;
                 for (oBogey* b : v.GetBogeys()) {
                     GSRuntime::GSObjectReference* object = host && b ? host->GetBogeyObject(*b) : nullptr;
                     const uint64_t ref = object ? object->GetInstance(nullptr) : 0;
                     if (ref)
                         array->SetReference(n++, ref, true, nullptr);
                 }
                 s->PushNewNativeObject(array, nullptr);
             }},
            // Coupling.
            {"Vehicle", "$bool@Vehicle::Couple(Vehicle)",
             [](MOVehicle& v, GSStack* s) {
                 MOVehicle* other = nullptr;
                 if (!ArgObject(s, 1, other, false))
                     return;
                 // Finds which end the other vehicle stands at, with 0 for neither. Coupling works
                 // on an existing neighbour; a vehicle further away is not searched for and the
                 // script gets false.
                 const int32_t end = other == v.GetNeighbourVehicle(1) ? 1 : other == v.GetNeighbourVehicle(2) ? 2 : 0;
                 PushBool(s, end != 0 && v.CoupleEnd(end));
             }},
            {"Vehicle", "$void@Vehicle::Uncouple(Vehicle)",
             [](MOVehicle& v, GSStack* s) {
                 MOVehicle* other = nullptr;
                 if (!ArgObject(s, 1, other, false))
                     return;
                 // A vehicle that is not a neighbour is ignored without an exception, unlike in
                 // GetCouplingStress.
                 if (const int32_t end = other == v.GetNeighbourVehicle(1)   ? 1
                                         : other == v.GetNeighbourVehicle(2) ? 2
                                                                             : 0)
                     v.UncoupleEnd(end, true);
             }},
            {"Vehicle", "$void@Vehicle::Uncouple(int)",
             [](MOVehicle& v, GSStack* s) {
                 const int32_t end = ArgI(s, 1);
                 // End numbers other than 1 and 2 are ignored, so UncoupleEnd does not see them.
                 if (end == 1 || end == 2)
                     v.UncoupleEnd(end, true);
             }},
            {"Vehicle", "$int@Vehicle::GetCouplingDirection(Vehicle)",
             [](MOVehicle& v, GSStack* s) {
                 MOVehicle* other = nullptr;
                 if (!ArgObject(s, 1, other, true))
                     return;
                 s->PushInt(other == v.GetNeighbourVehicle(1) ? 1 : other == v.GetNeighbourVehicle(2) ? 2 : 0);
             }},
            {"Vehicle", "$float@Vehicle::GetCouplingStress(Vehicle)",
             [](MOVehicle& v, GSStack* s) {
                 MOVehicle* other = nullptr;
                 if (!ArgObject(s, 1, other, false))
                     return;
                 const int32_t end = other == v.GetNeighbourVehicle(1) ? 1 : other == v.GetNeighbourVehicle(2) ? 2 : 0;
                 // There is no end to read a stress from, and 0 could be mistaken for a slack
                 // coupling, so this raises where GetCouplingDirection would answer 0.
                 if (!end) {
                     GSORaise("Specified vehicle not coupled here");
                     return;
                 }
                 s->PushFloat(float(v.End(end).stress));
             }},
            {"Vehicle", "$void@Vehicle::SetCouplingMask(int)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 v.m_couplingMask = uint32_t(ArgI(s, 1));
             }},
            {"Vehicle", "$void@Vehicle::SetDecouplingMask(int)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 v.m_decouplingMask = uint32_t(ArgI(s, 1));
             }},
            {"Vehicle", "$void@Vehicle::SetCouplerBreakageEnabled(bool)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 v.m_couplerBreakage = ArgB(s, 1);
             }},
            {"Vehicle", "$bool@Vehicle::GetCouplerBreakageEnabled()",
             [](MOVehicle& v, GSStack* s) { PushBool(s, v.m_couplerBreakage); }},
            {"Vehicle", "$void@Vehicle::RepairCoupler(bool)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 v.RepairCoupler(ArgB(s, 1));
             }},
            {"Vehicle", "$float@Vehicle::GetMaximumCouplerCompressionStress()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.m_maxCompressionStress); }},
            {"Vehicle", "$void@Vehicle::SetMaximumCouplerCompressionStress(float)",
             [](MOVehicle& v, GSStack* s) {
                 // Zero is accepted as a limit; negative values and NaN raise and leave the old
                 // limit in place.
                 SetCheckedFloat(v, s, &MOVehicle::m_maxCompressionStress, [](float x) { return x >= 0.0f; }, "Invalid maximum coupler compression stress parameter");
             }},
            // The vehicle's own limit: the one coupler breakage compares with.
            {"Vehicle", "$float@Vehicle::GetMaximumCouplerExpansionStress()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.m_maxExpansionStress); }},
            {"Vehicle", "$void@Vehicle::SetMaximumCouplerExpansionStress(float)",
             [](MOVehicle& v, GSStack* s) {
                 SetCheckedFloat(v, s, &MOVehicle::m_maxExpansionStress, [](float x) { return x >= 0.0f; }, "Invalid maximum coupler expansion stress parameter");
             }},
            {"Vehicle", "$float@Vehicle::GetMaximumCoupleVelocity()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.m_maxCoupleVelocity); }},
            {"Vehicle", "$void@Vehicle::SetMaximumCoupleVelocity(float)",
             [](MOVehicle& v, GSStack* s) {
                 SetCheckedFloat(v, s, &MOVehicle::m_maxCoupleVelocity, [](float x) { return x >= 0.0f; }, "Invalid maximum couple velocity parameter");
             }},
            {"Vehicle", "$float@Vehicle::GetDefaultMaximumCouplerExpansionStress()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.Spec().GetMaxCouplerExpansionStress()); }},
            {"Vehicle", "$float@Vehicle::GetDefaultMaximumCouplerCompressionStress()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.Spec().GetMaxCouplerCompressionStress()); }},
            {"Vehicle", "$float@Vehicle::GetDefaultMaximumCoupleVelocity()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.Spec().GetMaxCoupleVelocity()); }},
            // Repositioning.
            {"Vehicle", "$bool@Vehicle::Reposition(TrackMark,bool)",
             [](MOVehicle& v, GSStack* s) {
                 MOTrackside* mark = nullptr;
                 if (!ArgObject(s, 1, mark, false))
                     return;
                 // The cast accepts any trackside object, and the flag tells whether it is a track
                 // mark. Others get the same parameter type error as an object of a foreign class.
                 if (!mark->HasFlagBit(MOTracksideSpecParams::kBitTrackMark)) {
                     GSORaisef("incorrect parameter type at parameter %d", 1);
                     return;
                 }
                 // Checked after the arguments, so a wrong argument raises even where the move
                 // itself would be refused. The refusal pushes false because the script expects a
                 // bool.
                 if (!MOVehicleNatives::Allowed(v))
                     return PushBool(s, false);
                 Trackpos at = mark->GetTrackpos();
                 // Passing false for the direction places the vehicle facing against the mark. A
                 // position without a stretch is left as it is, since there is no track to turn
                 // round on.
                 if (!ArgB(s, 2) && at.GetStretch())
                     at.Reverse();
                 // The same sequence as in RepositionAgainst, with a track position as the target:
                 // mark, decouple, drop caches, place, unmark. The speed is not changed here,
                 // because there is no other vehicle to match.
                 ++v.ScriptState().repositioning;
                 DecoupleBoth(v);
                 v.InvalidateCaches();
                 v.PlaceEndAt(at, true);
                 v.m_derailed = false;
                 --v.ScriptState().repositioning;
                 PushBool(s, !v.CheckBogeyGeometry());
             }},
            {"Vehicle", "$bool@Vehicle::Reposition(Vehicle,int,int)",
             [](MOVehicle& v, GSStack* s) {
                 MOVehicle* other = nullptr;
                 if (!ArgObject(s, 1, other, false))
                     return;
                 if (!MOVehicleNatives::Allowed(v))
                     return PushBool(s, false);
                 const bool ok = RepositionAgainst(v, *other, ArgI(s, 2), ArgI(s, 3));
                 v.m_derailed = false;
                 PushBool(s, ok);
             }},
            {"Vehicle", "$bool@Vehicle::Reposition(Train,int,int)",
             [](MOVehicle& v, GSStack* s) {
                 TrainControls* train = nullptr;
                 if (!ArgTrain(s, 1, train))
                     return;
                 if (!MOVehicleNatives::Allowed(v))
                     return PushBool(s, false);
                 const auto& vehicles = train->GetVehicles();
                 // Here 1 means the front of the train and any other number its back. An empty
                 // train, or an end vehicle that is not a MOVehicle, answers false before v is
                 // touched.
                 int32_t theirs = ArgI(s, 3);
                 MOVehicle* other =
                     vehicles.empty() ? nullptr : dynamic_cast<MOVehicle*>(theirs == 1 ? vehicles.front() : vehicles.back());
                 if (!other)
                     return PushBool(s, false);
                 // Turns the train's end into the vehicle's own end. At the back of the train the
                 // outer end is 2, but if the last vehicle is reversed its end 1 points outwards,
                 // and 3 - 2 gives 1. Forcing the value to 1 or 2 first keeps the subtraction
                 // within that range.
                 theirs = theirs == 1 ? 1 : 2;
                 if (other->IsReversedInTrain())
                     theirs = 3 - theirs;
                 const bool ok = RepositionAgainst(v, *other, ArgI(s, 2), theirs);
                 v.m_derailed = false;
                 PushBool(s, ok);
             }},
            {"Vehicle", "$bool@Vehicle::Reverse()",
             [](MOVehicle& v, GSStack* s) {
                 if (!MOVehicleNatives::Allowed(v))
                     return PushBool(s, false);
                 // Read before the turn and set again with the opposite sign, since the vehicle's
                 // front now points the other way. A vehicle moving at 5 continues at -5.
                 const float speed = CoreSpeed(v);
                 v.ReverseVehicle(false);
                 v.SetVelocity(-speed);
                 PushBool(s, true);
             }},
            // Brakes and car controls.
            {"Vehicle", "$void@Vehicle::SetBrokenBrakes(bool)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 // The broken flag lives in the engine controls, so the call has no effect on a
                 // vehicle that has none. The same holds for the throttle, reverser and compressor
                 // rows.
                 if (EngineControls* e = Engine(v))
                     e->brokenBrakes = ArgB(s, 1) ? 1 : 0;
             }},
            {"Vehicle", "$void@Vehicle::SetBrakePipeEfficiency(float)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 if (CarControls* c = Controls(v))
                     c->brakePipeEfficiency = ArgF(s, 1);
             }},
            {"Vehicle", "$void@Vehicle::SetHandBrake(bool)",
             [](MOVehicle& v, GSStack* s) {
                 if (CarControls* c = Controls(v))
                     c->handBrake = ArgB(s, 1) ? 1 : 0;
             }},
            {"Vehicle", "$float@Vehicle::GetBrakeCylinderPressure()",
             [](MOVehicle& v, GSStack* s) {
                 // The three pressure queries answer 0 for a vehicle without controls, so a script
                 // cannot tell that case from an empty reservoir or pipe.
                 CarControls* c = Controls(v);
                 s->PushFloat(c ? float(GetBrakeCylinderPressure(*c)) : 0.0f);
             }},
            {"Vehicle", "$float@Vehicle::GetAuxReservoirPressure()",
             [](MOVehicle& v, GSStack* s) {
                 CarControls* c = Controls(v);
                 s->PushFloat(c ? float(c->auxReservoir.GetPressure()) : 0.0f);
             }},
            {"Vehicle", "$float@Vehicle::GetBrakePipePressure()",
             [](MOVehicle& v, GSStack* s) {
                 CarControls* c = Controls(v);
                 s->PushFloat(c ? float(c->brakePipe.GetPressure()) : 0.0f);
             }},
            {"Locomotive", "$void@Locomotive::SetBrokenThrottle(bool)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 if (EngineControls* e = Engine(v))
                     e->brokenThrottle = ArgB(s, 1) ? 1 : 0;
             }},
            {"Locomotive", "$void@Locomotive::SetBrokenReverser(bool)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 if (EngineControls* e = Engine(v))
                     e->brokenReverser = ArgB(s, 1) ? 1 : 0;
             }},
            {"Locomotive", "$void@Locomotive::SetCompressorEfficiency(float)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 if (EngineControls* e = Engine(v))
                     e->compressorEfficiency = ArgF(s, 1);
             }},
            {"Locomotive", "$void@Locomotive::SetHasDriver(bool)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 const bool on = ArgB(s, 1);
                 // Giving this vehicle the driver takes it from the other vehicles of the train,
                 // so after such a call no other MOVehicle in the train is marked as having one.
                 // Passing false clears this vehicle alone and appoints nobody else.
                 v.m_driverPresent = on;
                 if (on && v.GetTrain())
                     for (TrainVehicle* t : v.GetTrain()->GetVehicles())
                         if (auto* other = dynamic_cast<MOVehicle*>(t); other && other != &v)
                             other->m_driverPresent = false;
             }},
            // Traction tuning.
            {"Vehicle", "$float@Vehicle::GetMaximumTractiveEffort()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.m_maxTractiveEffort); }},
            {"Vehicle", "$void@Vehicle::SetMaximumTractiveEffort(float)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 const float x = ArgF(s, 1);
                 // Written as a negated test so that NaN is rejected together with negative
                 // values.
                 if (!(x >= 0.0f))
                     return GSORaise("Invalid maximum tractive effort parameter");
                 v.m_maxTractiveEffort = x;
                 // The traction multiplier follows the new effort as its share of the spec's
                 // maximum: 150000 against 200000 gives 0.75. It replaces a multiplier set earlier
                 // by a script. When the spec has no maximum, the division is skipped and the old
                 // multiplier stays.
                 const float reference = v.Spec().GetMaxTractiveEffort();
                 if (reference > 0.0f)
                     v.m_tractionMultiplier = x / reference;
             }},
            {"Vehicle", "$float@Vehicle::GetDefaultMaximumTractiveEffort()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.Spec().GetConfiguredTractiveEffort()); }},
            {"Vehicle", "$float@Vehicle::GetWheelslipTractionMultiplier()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.m_wheelslipTraction); }},
            {"Vehicle", "$void@Vehicle::SetWheelslipTractionMultiplier(float)",
             [](MOVehicle& v, GSStack* s) {
                 // Accepts values above 0 and up to 1, so wheelslip can reduce traction but not
                 // raise it: 0.4 is stored, while 0 and 1.2 raise.
                 SetCheckedFloat(v, s, &MOVehicle::m_wheelslipTraction, [](float x) { return x > 0.0f && x <= 1.0f; }, "Invalid wheelslip traction multiplier parameter");
             }},
            {"Vehicle", "$float@Vehicle::GetWheelslipMomentumMultiplier()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.m_wheelslipMomentum); }},
            {"Vehicle", "$void@Vehicle::SetWheelslipMomentumMultiplier(float)",
             [](MOVehicle& v, GSStack* s) {
                 SetCheckedFloat(v, s, &MOVehicle::m_wheelslipMomentum, [](float x) { return x > 0.0f; }, "Invalid wheelslip traction multiplier parameter");
             }},
            {"Vehicle", "$float@Vehicle::GetSandingTractionMultiplier()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.m_sandingTraction); }},
            {"Vehicle", "$void@Vehicle::SetSandingTractionMultiplier(float)",
             [](MOVehicle& v, GSStack* s) {
                 // The lower bound of 1 means that sanding may leave traction as it is or improve
                 // it, but not reduce it.
                 SetCheckedFloat(v, s, &MOVehicle::m_sandingTraction, [](float x) { return x >= 1.0f; }, "Invalid sanding traction multiplier parameter");
             }},
            {"Vehicle", "$float@Vehicle::GetTractionMultiplier()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.m_tractionMultiplier); }},
            {"Vehicle", "$void@Vehicle::SetTractionMultiplier(float)",
             [](MOVehicle& v, GSStack* s) {
                 // Stores the multiplier alone. The maximum tractive effort is not recalculated
                 // from it; the two are linked only when the effort is set.
                 SetCheckedFloat(v, s, &MOVehicle::m_tractionMultiplier, [](float x) { return x > 0.0f; }, "Invalid straction multiplier parameter must be > 0");
             }},
            // Cab, lights and presentation.
            {"Vehicle", "$void@Vehicle::SetCabinSwayAmount(float)",
             [](MOVehicle& v, GSStack* s) {
                 // Has the range check of SetCheckedFloat but not its permission check, so the
                 // value is stored regardless of replication roles.
                 const float x = ArgF(s, 1);
                 if (!(x >= 0.0f))
                     return GSORaise("Invalid cabin sway parameter");
                 v.m_cabinSway = x;
             }},
            {"Vehicle", "$float@Vehicle::GetCabinSwayAmount()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.m_cabinSway); }},
            {"Vehicle", "$float@Vehicle::GetDefaultCabinSwayAmount()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(v.Spec().GetCabinSway()); }},
            {"Vehicle", "$void@Vehicle::SetPitchBasedOnTrack(bool)",
             [](MOVehicle& v, GSStack* s) { v.m_pitchFollowsTrack = ArgB(s, 1); }},
            {"Vehicle", "$void@Vehicle::SetPitchBasedOnSpeed(float)",
             [](MOVehicle& v, GSStack* s) { v.m_pitchBySpeed = ArgF(s, 1); }},
            {"Vehicle", "$void@Vehicle::SetRollBasedOnTrack(float)",
             [](MOVehicle& v, GSStack* s) { v.m_rollByTrack = ArgF(s, 1); }},
            {"Vehicle", "$void@Vehicle::SetHeadlightColor(float,float,float)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 // Only a vehicle with a headlight beam has a colour to set.
                 if (!v.GetHeadlightBeam())
                     return;
                 VehicleScriptState& st = v.ScriptState();
                 // The flag tells a colour chosen by a script from the array's initial contents,
                 // so black can be a real choice. The fourth component is fixed at 1 because the
                 // script passes three.
                 st.hasHeadlightColor = true;
                 st.headlightColor[0] = ArgF(s, 1);
                 st.headlightColor[1] = ArgF(s, 2);
                 st.headlightColor[2] = ArgF(s, 3);
                 st.headlightColor[3] = 1.0f;
             }},
            {"Vehicle", "$void@Vehicle::SetHighBeams(bool)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 v.SetHighBeams(ArgB(s, 1));
             }},
            {"Vehicle", "$bool@Vehicle::GetHighBeams()", [](MOVehicle& v, GSStack* s) { PushBool(s, v.m_highBeams); }},
            {"Vehicle", "$void@Vehicle::SetIsDitchFlashing(bool)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 v.m_ditchFlashing = ArgB(s, 1);
             }},
            {"Vehicle", "$bool@Vehicle::GetIsDitchFlashing()",
             [](MOVehicle& v, GSStack* s) { PushBool(s, v.m_ditchFlashing); }},
            {"Vehicle", "$bool@Vehicle::HasInteriorLight()",
             [](MOVehicle& v, GSStack* s) { PushBool(s, v.Spec().HasInteriorLightTexture()); }},
            {"Vehicle", "$bool@Vehicle::GetInteriorLightState()",
             [](MOVehicle& v, GSStack* s) { PushBool(s, v.ScriptState().interiorLight); }},
            {"Vehicle", "$void@Vehicle::SetInteriorLightState(bool)",
             [](MOVehicle& v, GSStack* s) {
                 // Tested before the permission, so a vehicle with no interior light texture
                 // returns without a replication check.
                 if (!v.Spec().HasInteriorLightTexture())
                     return;
                 VOSK_RESTRICT(v);
                 v.SetInteriorLight(ArgB(s, 1));
             }},
            {"Vehicle", "$bool@Vehicle::HasBell()", [](MOVehicle& v, GSStack* s) { PushBool(s, v.HasBell()); }},
            {"Vehicle", "$bool@Vehicle::GetBellState()", [](MOVehicle& v, GSStack* s) { PushBool(s, v.m_bellRinging); }},
            {"Vehicle", "$void@Vehicle::SetBellState(bool)",
             [](MOVehicle& v, GSStack* s) { v.SetBellRinging(ArgB(s, 1)); }},
            {"Vehicle", "$void@Vehicle::SetAutomaticFiremanState(bool)",
             [](MOVehicle& v, GSStack* s) { v.m_automaticFireman = ArgB(s, 1); }},
            {"Vehicle", "$bool@Vehicle::GetAutomaticFiremanState()",
             [](MOVehicle& v, GSStack* s) { PushBool(s, v.m_automaticFireman); }},
            {"Vehicle", "$void@Vehicle::SetDrainCocks(bool)",
             [](MOVehicle& v, GSStack* s) { v.SetDrainCocks(ArgB(s, 1)); }},
            {"Vehicle", "$bool@Vehicle::GetDrainCocks()",
             [](MOVehicle& v, GSStack* s) { PushBool(s, v.GetDrainCocks()); }},
            {"Vehicle", "$void@Vehicle::ToggleDrainCocks()",
             [](MOVehicle& v, GSStack*) { v.SetDrainCocks(!v.GetDrainCocks()); }},
            // Running numbers.
            {"Vehicle", "$void@Vehicle::SetRunningNumber(string)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 // The cleaning reads at most eight characters, so eight digits and the terminator
                 // fit with room to spare. It also accepts a null text, so the argument needs no
                 // test of its own.
                 char digits[16];
                 MOVehicleNatives::CleanRunningNumber(GSRuntime::GSNativeArgText(s, 1), digits, sizeof digits);
                 v.SetRunningNumberText(digits, false);
             }},
            {"Vehicle", "$string@Vehicle::GetRunningNumber()",
             [](MOVehicle& v, GSStack* s) {
                 Zel::String text;
                 // The number goes in as an argument to a fixed format, so a percent sign in it
                 // would be copied and not read as a conversion.
                 text.Format("%s", v.m_runningNumber.c_str());
                 s->PushStringObject(v.context, text);
             }},
            {"Vehicle", "$bool@Vehicle::HasRandomAutomaticRunningNumberSupport()",
             [](MOVehicle& v, GSStack* s) { PushBool(s, v.Spec().GetRunningNumberCount() > 0); }},
            {"Vehicle", "$bool@Vehicle::HasAutomaticRunningNumber()",
             [](MOVehicle& v, GSStack* s) { PushBool(s, !v.m_runningNumber.empty() && v.m_automaticNumber); }},
            {"Vehicle", "$void@Vehicle::SetRandomAutomaticRunningNumber()",
             [](MOVehicle& v, GSStack*) { v.AssignRandomRunningNumber(true); }},
            // Loads and products.
            {"Vehicle", "$bool@Vehicle::HasLoadedThisStop()",
             [](MOVehicle& v, GSStack* s) { PushBool(s, v.ScriptState().loadedThisStop); }},
            {"Vehicle", "$void@Vehicle::SetHasLoadedThisStop(bool)",
             [](MOVehicle& v, GSStack* s) { v.ScriptState().loadedThisStop = ArgB(s, 1); }},
            {"Vehicle", "$bool@Vehicle::HasUnloadedThisStop()",
             [](MOVehicle& v, GSStack* s) { PushBool(s, v.ScriptState().unloadedThisStop); }},
            {"Vehicle", "$void@Vehicle::SetHasUnloadedThisStop(bool)",
             [](MOVehicle& v, GSStack* s) { v.ScriptState().unloadedThisStop = ArgB(s, 1); }},
            {"Vehicle", "$void@Vehicle::SetProductRestrictionFilter(ProductFilter)",
             [](MOVehicle& v, GSStack* s) {
                 GSOProductFilter* given = nullptr;
                 // Null is allowed because it has a meaning: it leaves the vehicle without a
                 // product filter.
                 if (!ArgObject(s, 1, given, true))
                     return;
                 auto& filter = v.ScriptState().filter;
                 filter.reset();
                 if (given) {
                     filter = std::make_unique<GSOProductFilter>(v.context);
                     filter->CopyFrom(*given);
                 }
             }},
            {"Vehicle", "$ProductFilter@Vehicle::GetProductRestriction()",
             [](MOVehicle& v, GSStack* s) { s->PushNativeObject(v.ScriptState().filter.get(), nullptr); }},
            // Odometer.
            {"Vehicle", "$void@Vehicle::SetOdometerDistance(float)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 v.m_odometer = ArgF(s, 1);
             }},
            {"Vehicle", "$float@Vehicle::GetOdometerDistance()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(float(v.m_odometer)); }},
            {"Vehicle", "$void@Vehicle::SetTripMeterDistance(float)",
             [](MOVehicle& v, GSStack* s) {
                 VOSK_RESTRICT(v);
                 v.m_tripMeter = ArgF(s, 1);
             }},
            {"Vehicle", "$float@Vehicle::GetTripMeterDistance()",
             [](MOVehicle& v, GSStack* s) { s->PushFloat(float(v.m_tripMeter)); }},
            // Engine.
            {"Vehicle", "$Asset@Vehicle::GetEngineAsset()",
             [](MOVehicle& v, GSStack* s) {
                 CarControls* c = Controls(v);
                 // Reports the engine spec the controls use now, which SetEngineAsset can change,
                 // whereas GetDefaultEngineAsset below reads the one named in the vehicle's spec.
                 // Without controls or a spec the script gets a null asset.
                 s->PushValue(c && c->GetSpec() ? GSOAsset::ScriptAsset(v.context, c->GetSpec()->GetKUID()) : 0);
             }},
            {"Vehicle", "$Asset@Vehicle::GetDefaultEngineAsset()",
             [](MOVehicle& v, GSStack* s) {
                 const KUID& kuid = v.Spec().GetEngineSpecKUID();
                 s->PushValue(kuid.IsNull() ? 0 : GSOAsset::ScriptAsset(v.context, kuid));
             }},
            {"Vehicle", "$void@Vehicle::SetEngineAsset(Asset)",
             [](MOVehicle& v, GSStack* s) {
                 GSOAsset* asset = nullptr;
                 if (!ArgObject(s, 1, asset, false))
                     return;
                 const SpecReference& spec = asset->GetSpec();
                 if (!spec)
                     return GSORaise("Vehicle.SetEngineAsset> Failed to load asset");
                 const KUID kuid = spec->GetKUID();
                 // A cached engine spec is taken first. If there is none, the asset's config is
                 // read, and a spec is made from it when its kind is "engine". Any other kind, or
                 // an asset without a config, leaves the pointer null and ends in the exception
                 // below.
                 std::shared_ptr<EngineSpec> engine = EngineSpecCache::Find(kuid);
                 if (!engine) {
                     const TagContainer config = KOBGetAssetConfig(kuid);
                     const Zel::PString kind =
                         config.IsAssigned() ? config.GetString(Zel::PString("kind")) : Zel::PString();
                     if (kind.TextOrEmpty() == std::string_view("engine"))
                         engine = EngineSpecCache::Make(kuid, config, KOBGetConfigBuild(config));
                 }
                 if (!engine)
                     return GSORaise("Vehicle.SetEngineAsset> Specified asset is not a traincar engine");
                 CarControls* c = Controls(v);
                 // Setting the engine already in use returns here, so the existing controls and
                 // the state they hold are not disturbed.
                 if (c && c->GetSpec() == engine)
                     return;
                 // Saved before the new spec is set, because that can leave the vehicle with
                 // different controls. The pointer is written back to whichever controls exist
                 // afterwards, and without it they could lose their link to the train.
                 TrainControlsBase* train = c ? c->train : nullptr;
                 v.SetEngineSpec(engine);
                 if (CarControls* now = Controls(v))
                     now->train = train;
             }},
            {"Vehicle", "$float@Vehicle::GetEngineParam(string)",
             [](MOVehicle& v, GSStack* s) {
                 const std::string name = ArgText(s, 1);
                 CarControls* c = Controls(v);
                 TrainControls* train = v.GetTrain();
                 // Both are required, even for values that live in the controls alone. A vehicle
                 // outside a train therefore reads 0 for any name, and an unknown name does not
                 // raise there.
                 if (!c || !train)
                     return s->PushFloat(0.0f);
                 EngineControls* e = Engine(v);
                 const TrainCarPhysicsCore* core = v.GetCore();
                 float value = 0.0f;
                 // Names are compared exactly, including case. Those listed here take precedence,
                 // and the controls' own GetEngineParam is asked when none of them matches. Values
                 // that belong to an engine read 0 on a car without engine controls.
                 if (name == "main-reservoir-pressure")
                     value = e ? float(e->mainReservoir.GetPressure()) : 0.0f;
                 else if (name == "brake-cylinder-pressure")
                     value = float(GetBrakeCylinderPressure(*c));
                 else if (name == "no3-pipe-pressure")
                     value = float(c->no3Pipe.GetPressure());
                 else if (name == "brake-pipe-pressure")
                     value = float(c->brakePipe.GetPressure());
                 else if (name == "equaliser-pressure")
                     value = e ? float(e->equaliser.GetPressure()) : 0.0f;
                 else if (name == "flow")
                     value = e ? float(e->mainReservoirFlow) : 0.0f;
                 else if (name == "current-drawn")
                     value = e ? float(e->tractionCurrent) : 0.0f;
                 else if (name == "wheelslip")
                     value = train->wheelSlipTally;
                 else if (name == "thrashing")
                     value = 0.0f;
                 else if (name == "horn")
                     value = v.ScriptState().hornValue;
                 else if (name == "throttle-notches")
                     value = Notches(v);
                 else if (name == "max-te")
                     value = v.m_maxTractiveEffort;
                 else if (name == "current-force")
                     value = core ? float(core->currentForce) : 0.0f;
                 else if (name == "applied-force")
                     value = core ? float(core->appliedForce) : 0.0f;
                 else if (!c->GetEngineParam(name, value)) {
                     // Raising does not leave this function, so a result is still pushed. The
                     // value is reset first, so that nothing the failed lookup may have written
                     // reaches the script.
                     GSORaisef("Locomotive.GetEngineParam> Unable to find setting '%s'", name.c_str());
                     value = 0.0f;
                 }
                 s->PushFloat(value);
             }},
            {"Locomotive", "$float@Locomotive::GetEngineSetting(string)",
             [](MOVehicle& v, GSStack* s) {
                 const std::string name = ArgText(s, 1);
                 CarControls* c = Controls(v);
                 TrainControls* train = v.GetTrain();
                 if (!c || !train)
                     return s->PushFloat(0.0f);
                 float value = 0.0f;
                 // The train stores the throttle as a fraction while scripts work in notches: 0.5
                 // with 8 notches reads as 4. Headlights are folded into one number, with 0 for
                 // off, 0.5 for on and 1 for high beam.
                 if (name == "throttle")
                     value = train->throttle * Notches(v);
                 else if (name == "train-auto-brake")
                     value = train->trainBrakeSetting;
                 else if (name == "train-lap-brake")
                     value = float(train->trainBrakeState);
                 else if (name == "loco-auto-brake")
                     value = train->locoBrakeSetting;
                 else if (name == "dynamic-brake")
                     value = float(train->dynamicBrakeMode);
                 else if (name == "pantograph")
                     value = float(train->GetPantographState());
                 else if (name == "headlight")
                     value = !train->GetHeadlight() ? 0.0f : train->GetHighbeam() ? 1.0f : 0.5f;
                 else if (name == "sanding")
                     value = train->sanding ? 1.0f : 0.0f;
                 else if (!c->GetEngineSetting(name, value)) {
                     GSORaisef("Locomotive.GetEngineSetting> Unable to find setting '%s'", name.c_str());
                     value = 0.0f;
                 }
                 s->PushFloat(value);
             }},
            {"Locomotive", "$void@Locomotive::SetEngineSetting(string,float)",
             [](MOVehicle& v, GSStack* s) {
                 const std::string name = ArgText(s, 1);
                 const float value = ArgF(s, 2);
                 CarControls* c = Controls(v);
                 TrainControls* train = v.GetTrain();
                 // A setting has nowhere to go without controls and a train, so the call is
                 // dropped quietly, before the name is looked at.
                 if (!c || !train)
                     return;
                 // Conversions differ by name. The lap brake and dynamic brake values are
                 // truncated, so 1.6 becomes 1, while the pantograph value is rounded by adding a
                 // half, so 1.6 becomes 2. The locomotive brake is held to 0..32: 40 is stored as
                 // 32, and a negative value or NaN as 0.
                 if (name == "throttle") {
                     const float notches = Notches(v);
                     // The inverse of the conversion in GetEngineSetting: notch 4 of 8 is stored
                     // as 0.5. An engine with no notches gets 0, which avoids dividing by zero.
                     train->throttle = notches > 0.0f ? value / notches : 0.0f;
                 } else if (name == "train-auto-brake")
                     train->SetTrainBrakes(value);
                 else if (name == "train-lap-brake")
                     train->SetTrainLapBrake(int32_t(value));
                 else if (name == "dynamic-brake")
                     train->SetDynamicBrakeMode(int32_t(value));
                 else if (name == "loco-auto-brake")
                     train->locoBrakeSetting = value > 0.0f ? std::min(value, 32.0f) : 0.0f;
                 else if (name == "pantograph")
                     train->SetPantographState(int32_t(value + 0.5f));
                 else if (name == "headlight") {
                     train->SetHeadlightState(value != 0.0f);
                     // High beam is changed only while switching the light on. A value of 0.5
                     // gives the normal beam and 1 the high one, matching what GetEngineSetting
                     // reports; 0 switches the light off and leaves the high beam setting alone.
                     if (value != 0.0f)
                         train->SetHighbeamState(value > 0.5f);
                 } else if (name == "sanding")
                     train->SetSanding(value > 0.5f);
                 else if (name == "horn") {
                     // Stored whatever happens to the sound, so that GetEngineParam returns the
                     // script's last value for "horn".
                     v.ScriptState().hornValue = value;
                     // Exactly 1 starts the horn. While the train's horn is sounding, other values
                     // also lead to StartHorn, so a script writing 0 does not silence this vehicle
                     // in the middle of it.
                     if (value == 1.0f || train->IsHornSounding())
                         v.StartHorn();
                     else
                         v.StopHorn();
                 } else if (!c->SetEngineSetting(name, value))
                     GSORaisef("Locomotive.SetEngineSetting> Unable to find setting '%s'", name.c_str());
             }},
        };
#undef VOSK_RESTRICT
        // Stops the build when rows are added or removed without adjusting the two counts in the
        // header. It compares the total, so a row moved from one class to the other is not
        // noticed.
        static_assert(sizeof entries / sizeof entries[0] ==
                      MOVehicleNatives::kVehicleNativeCount + MOVehicleNatives::kLocomotiveNativeCount);
        GSMachine& machine = GSMachine::Get();
        for (const Entry& e : entries) {
            // A signature the machine already knows keeps its existing native; the row here is
            // skipped and not counted.
            if (machine.FindNative(e.cls, e.signature))
                continue;
            // The new object is handed to the machine and no pointer to it is kept here. It copies
            // the function pointer out of the row.
            machine.AddNative(new VehicleNative(e.cls, e.signature, e.fn));
            ++g_registered;
        }
    });
}
