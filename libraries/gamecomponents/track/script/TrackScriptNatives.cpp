/*
 * Gives scripts access to tracks, junctions and track circuit blocks by registering native
 * functions that each reach a C++ object through a table of bindings. A call arrives with the
 * script object, which is looked up with its expected kind; the matching function then reads its
 * arguments from the stack, calls the track object and pushes any result. Permits, searches, map
 * objects and detector objects come from the installed host. The binding table and the host
 * pointer are process-wide, so bind a script object before its natives are called and unbind it
 * before its track object is destroyed.
 */
#include "script/TrackScriptNatives.h"

#include "graph/JunctionBase.h"
#include "graph/TrackCircuitBlock.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "permits/GameMutex.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "values/GSScriptInstance.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace GSRuntime;

namespace {

// The tag kept beside each untyped pointer. TargetOf compares it before the pointer is cast back,
// so a junction's object passed where a Track is expected gives null instead of a wrong cast.
enum class Kind { Line, Junction, Block, Train };

struct Binding
{
    Kind kind;
    void* target;
};

// The two maps mirror each other: an entry in one has its partner in the other, so a change must
// touch both under the mutex. Neither side is owned, and erasing an entry destroys nothing.
struct Bindings
{
    std::mutex mutex;
    std::map<GSObjectReference*, Binding> byObject;
    std::map<const void*, GSObjectReference*> byTarget;
};

Bindings& Table()
{
    // Built on the first call, so the table can be used even while other static objects are still
    // being initialised.
    static Bindings table;
    return table;
}

// Not owned. It is atomic because it is read and replaced without the bindings' mutex.
std::atomic<TrackScriptHost*> g_host{nullptr};

GSObjectReference* FindObjectOfTarget(const void* target)
{
    Bindings& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    const auto it = t.byTarget.find(target);
    return it == t.byTarget.end() ? nullptr : it->second;
}

// Keeps the bindings one to one by dropping the old partner of each side before the new pair goes
// in. A null on either side leaves the table as it was.
void BindAs(GSObjectReference* object, Kind kind, void* target)
{
    if (!object || !target)
        return;
    Bindings& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    if (const auto old = t.byObject.find(object); old != t.byObject.end())
        t.byTarget.erase(old->second.target);
    if (const auto old = t.byTarget.find(target); old != t.byTarget.end())
        t.byObject.erase(old->second);
    t.byObject[object] = Binding{kind, target};
    t.byTarget[target] = object;
}

void* TargetOf(GSObjectReference* object, Kind kind)
{
    if (!object)
        return nullptr;
    Bindings& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    const auto it = t.byObject.find(object);
    // A wrong kind and a missing binding both give null, so callers cannot tell them apart from
    // the result.
    return it != t.byObject.end() && it->second.kind == kind ? it->second.target : nullptr;
}

// The format must take exactly one int. Callers carry on after this returns, so a native that has
// a result must still push one.
void Raise(const char* format, int i)
{
    char text[96];
    // A longer text is cut to 95 characters plus the terminator.
    std::snprintf(text, sizeof text, format, i);
    GSThread::Exception(GSThread::Current(), text, false);
}

// Argument i as a line: false (with the script exception) when it is an
// object but not a line; a null argument gives a null line.
bool ArgLine(GSStack* stack, int i, TrackGraphLine*& line)
{
    // Cleared first, so the caller holds a null line after a failure as well as after a null
    // argument; only the return value separates the two.
    line = nullptr;
    const uint64_t slot = GSNativeArg(stack, i);
    if (slot == 0)
        return true;
    // The slot is known to be non-zero here, which matters because its header is read to get from
    // the slot to the script object.
    line = TrackScriptNatives::LineOf(GSHeaderOf(slot)->owner);
    if (!line) {
        Raise("incorrect parameter type at parameter %d", i);
        return false;
    }
    return true;
}

// A native of one kind of track object: finds it through the binding.
template <class T>
class BoundNative : public GSNativeFunction
{
public:
    using Function = void (*)(T&, GSStack*);
    // The function is a plain pointer, so the lambdas registered below cannot capture anything;
    // all they need must come from the track object, the stack or process-wide state.
    BoundNative(const char* className, const char* signature, Function function)
        : GSNativeFunction(className, signature), m_function(function)
    {
    }
    bool Call(GSObjectReference* self, GSStack* stack) override
    {
        // The lookup runs on every call, so unbinding takes effect at the next one. When it fails,
        // the stack is left untouched and no result is pushed.
        T* target = Find(self);
        if (!target)
            return false;
        m_function(*target, stack);
        return true;
    }

private:
    // Defined only by the specialisations below. A BoundNative of another type needs its own Find,
    // or the program will not link.
    static T* Find(GSObjectReference* self);
    Function m_function;
};

template <>
TrackGraphLine* BoundNative<TrackGraphLine>::Find(GSObjectReference* self)
{
    return TrackScriptNatives::LineOf(self);
}
template <>
JunctionBase* BoundNative<JunctionBase>::Find(GSObjectReference* self)
{
    return TrackScriptNatives::JunctionOf(self);
}
template <>
TrackCircuitBlock* BoundNative<TrackCircuitBlock>::Find(GSObjectReference* self)
{
    return TrackScriptNatives::BlockOf(self);
}

// Argument i as a train: null (with the script exception) when it is null
// or not a train.
const JunctionTrain* ArgTrain(GSStack* stack, int i)
{
    const uint64_t slot = GSNativeArg(stack, i);
    if (slot == 0) {
        Raise("null object at parameter %d", i);
        return nullptr;
    }
    const JunctionTrain* train = TrackScriptNatives::TrainOf(GSHeaderOf(slot)->owner);
    if (!train)
        Raise("incorrect parameter type at parameter %d", i);
    return train;
}

void PushBool(GSStack* stack, bool value)
{
    stack->PushInt(value ? 1 : 0);
}

// Argument i as a game object's message node. With raise, a null or wrong
// argument is the script exception; without, it only answers false.
bool ArgGameObject(GSStack* stack, int i, bool raise, uint32_t& node)
{
    const uint64_t slot = GSNativeArg(stack, i);
    if (slot == 0) {
        if (raise)
            Raise("null object at parameter %d", i);
        return false;
    }
    // Without a host no object can be recognised, so with raise set even a real game object ends
    // in the "incorrect parameter type" exception.
    TrackScriptHost* host = TrackScriptNatives::GetHost();
    if (host && host->GetGameObjectNode(GSHeaderOf(slot)->owner, node))
        return true;
    if (raise)
        Raise("incorrect parameter type at parameter %d", i);
    return false;
}

// The script takes the permit; null (and the permit goes) without a host.
void PushPermit(GSStack* stack, GamePermit* permit)
{
    // Takes ownership at once, so the permit is deleted on leaving if it was not moved into the
    // host's object. A null permit is allowed and pushes null, which lets callers use this for
    // their failure paths too.
    std::unique_ptr<GamePermit> owned(permit);
    TrackScriptHost* host = TrackScriptNatives::GetHost();
    GSObjectReference* object = owned && host ? host->MakePermitObject(std::move(owned)) : nullptr;
    stack->PushNewNativeObject(object, nullptr);
}

// The origin is handed to the host unchanged and may be null, as it is for searches that begin on
// a Track.
void PushSearch(GSStack* stack, const Trackpos& position, GSObjectReference* origin)
{
    TrackScriptHost* host = TrackScriptNatives::GetHost();
    stack->PushNewNativeObject(host ? host->MakeTrackSearchObject(position, origin) : nullptr, nullptr);
}

// The stretch of a bound junction's vertex in a direction; null when none.
TrackStretch* StretchInDirection(JunctionBase& j, int direction)
{
    TrackVertex* v = j.IsBound() ? j.GetVertex() : nullptr;
    WorldCel* cel = v ? v->GetWorldCel() : nullptr;
    // The id -1 stands for no stretch and must be ruled out before the cast, which would turn it
    // into 4294967295 and look up a stretch of that number.
    const int32_t id = v ? v->GetStretchInDirection(direction) : -1;
    return id != -1 && cel ? cel->GetTrackStretch(uint32_t(id)) : nullptr;
}

bool ArgBool(GSStack* stack, int i)
{
    return GSNativeArgInt(stack, i) != 0;
}

// The line of the junction's stretch in a direction, built when missing.
TrackGraphLine* LineInDirection(JunctionBase& j, int direction)
{
    // Does not ask IsBound, unlike StretchInDirection; both callers check it first. A missing
    // vertex, cel or stretch gives null.
    TrackVertex* v = j.GetVertex();
    WorldCel* cel = v ? v->GetWorldCel() : nullptr;
    const int32_t id = v ? v->GetStretchInDirection(direction) : -1;
    TrackStretch* s = id != -1 && cel ? cel->GetTrackStretch(uint32_t(id)) : nullptr;
    return s ? s->EnsureGraphLine() : nullptr;
}

// In these three register functions, script parameters are read from index 1 up. A native with a
// result pushes one value on every path, including after an exception, while a void native pushes
// none.
void RegisterTrack(GSMachine& m)
{
    using N = BoundNative<TrackGraphLine>;
    const char* c = "Track";
    m.AddNative(new N(c, "$int@Track::GetTrackPriorityNumber()",
                      [](TrackGraphLine& line, GSStack* stack) { stack->PushInt(line.GetPriority()); }));
    m.AddNative(new N(c, "$void@Track::SetTrackPriorityNumber(int)", [](TrackGraphLine& line, GSStack* stack) {
        line.SetPriority(GSNativeArgInt(stack, 1));
    }));
    m.AddNative(new N(c, "$int@Track::GetDirectionToTrack(Track)", [](TrackGraphLine& line, GSStack* stack) {
        TrackGraphLine* other = nullptr;
        const bool ok = ArgLine(stack, 1, other);
        // A null Track argument is not an error and reaches GetDirectionToTrack as a null line; 0
        // is pushed only when the argument has the wrong type.
        stack->PushInt(ok ? line.GetDirectionToTrack(other) : 0);
    }));
    m.AddNative(new N(c, "$Permit@Track::RequestPermit(GameObject)", [](TrackGraphLine& line, GSStack* stack) {
        uint32_t node = 0;
        PushPermit(stack, ArgGameObject(stack, 1, true, node) ? line.RequestPermit(node, 0) : nullptr);
    }));
    m.AddNative(new N(c, "$Permit@Track::RequestPermit(GameObject,bool)", [](TrackGraphLine& line, GSStack* stack) {
        uint32_t node = 0;
        // The top bit is set in both masks, so as int32_t they are negative: -2147483647 for true
        // and -2147483646 for false. The overload without the bool passes 0.
        const int32_t mask = int32_t(ArgBool(stack, 2) ? 0x80000001u : 0x80000002u);
        PushPermit(stack, ArgGameObject(stack, 1, true, node) ? line.RequestPermit(node, mask) : nullptr);
    }));
    m.AddNative(new N(c, "$Permit@Track::RequestPermitForTrain(Train)", [](TrackGraphLine& line, GSStack* stack) {
        const JunctionTrain* train = ArgTrain(stack, 1);
        // ArgTrain has already raised the exception, so only the null result is left to push.
        if (!train) {
            PushPermit(stack, nullptr);
            return;
        }
        // The lines under the train's vehicles, first to last.
        std::vector<TrackGraphLine*> occupied;
        // Without a cel the loop does not run, and the request goes ahead with an empty list.
        WorldCel* cel = line.GetCel();
        for (int i = 0; cel && i < train->CountVehicles(); ++i) {
            const int32_t id = train->GetVehicleStretch(i);
            TrackStretch* s = id != -1 ? cel->GetTrackStretch(uint32_t(id)) : nullptr;
            TrackGraphLine* under = s ? s->EnsureGraphLine() : nullptr;
            // Only neighbouring repeats are dropped. Vehicles on lines A, A, B, A give A, B, A,
            // which keeps the order along the train. A vehicle without a stretch adds nothing, so
            // A, none, A gives a single A.
            if (under && (occupied.empty() || occupied.back() != under))
                occupied.push_back(under);
        }
        PushPermit(stack, line.RequestPermitForTrain(train->GetMessageNode(), occupied));
    }));
    m.AddNative(new N(c, "$GSTrackSearch@Track::BeginTrackSearch(bool)", [](TrackGraphLine& line, GSStack* stack) {
        const bool fromStart = ArgBool(stack, 1);
        // The flag is inverted: true asks for GetEndTrackpos(false), and false asks for
        // GetEndTrackpos(true), which is then reversed.
        Trackpos position = line.GetEndTrackpos(!fromStart);
        // From the end: leaving the line there.
        if (!fromStart)
            position.Reverse();
        PushSearch(stack, position, nullptr);
    }));
    m.AddNative(new N(c, "$GSTrackSearch@Track::BeginTrackSearchInDirection(bool)",
                      [](TrackGraphLine& line, GSStack* stack) {
                          // Picks the same end as BeginTrackSearch but never reverses it, so the
                          // two natives differ only when the argument is false.
                          PushSearch(stack, line.GetEndTrackpos(!ArgBool(stack, 1)), nullptr);
                      }));
}

void RegisterJunction(GSMachine& m)
{
    using N = BoundNative<JunctionBase>;
    const char* c = "JunctionBase";
    m.AddNative(new N(c, "$bool@JunctionBase::SetDirection(int)", [](JunctionBase& j, GSStack* stack) {
        PushBool(stack, j.SetDirection(GSNativeArgInt(stack, 1)));
    }));
    m.AddNative(new N(c, "$int@JunctionBase::GetDirection()",
                      [](JunctionBase& j, GSStack* stack) { stack->PushInt(j.GetDirection()); }));
    m.AddNative(new N(c, "$bool@JunctionBase::SetDefaultDirection(int)", [](JunctionBase& j, GSStack* stack) {
        PushBool(stack, j.SetDefaultDirection(GSNativeArgInt(stack, 1)));
    }));
    m.AddNative(new N(c, "$void@JunctionBase::AllowManualControl(bool)",
                      [](JunctionBase& j, GSStack* stack) { j.SetManualControl(ArgBool(stack, 1)); }));
    m.AddNative(new N(c, "$bool@JunctionBase::GetManualControl()",
                      [](JunctionBase& j, GSStack* stack) { PushBool(stack, j.GetManualControl()); }));
    m.AddNative(new N(c, "$void@JunctionBase::SetAllowsPermitControl(bool)",
                      [](JunctionBase& j, GSStack* stack) { j.SetAllowsPermitControl(ArgBool(stack, 1)); }));
    m.AddNative(new N(c, "$bool@JunctionBase::DoesAllowPermitControl()",
                      [](JunctionBase& j, GSStack* stack) { PushBool(stack, j.DoesAllowPermitControl()); }));
    m.AddNative(new N(c, "$bool@JunctionBase::SwitchForTrain(Train,int)", [](JunctionBase& j, GSStack* stack) {
        const JunctionTrain* train = ArgTrain(stack, 1);
        // A null or wrong train has raised its exception by now; the check stops the junction from
        // being asked with a null train and makes the answer false.
        PushBool(stack, train && j.SwitchForTrain(train, GSNativeArgInt(stack, 2)));
    }));
    m.AddNative(new N(c, "$int@JunctionBase::GetDirectionToTrain(Train)", [](JunctionBase& j, GSStack* stack) {
        const JunctionTrain* train = ArgTrain(stack, 1);
        if (!train || !j.IsBound()) {
            stack->PushInt(kDirectionNone);
            return;
        }
        // The link is a stretch id, not a direction, so it still has to be translated by the
        // vertex. That is why an unbound junction was turned away above.
        const int32_t link = j.FindTrainApproachLink(train, -1);
        stack->PushInt(link == -1 ? kDirectionNone : j.GetVertex()->GetDirectionOfStretch(link));
    }));
    m.AddNative(new N(c, "$void@JunctionBase::ToggleJunction()",
                      [](JunctionBase& j, GSStack*) { j.ToggleJunction(); }));
    m.AddNative(new N(c, "$int@JunctionBase::GetDirectionToTrack(Track)", [](JunctionBase& j, GSStack* stack) {
        TrackGraphLine* line = nullptr;
        // The order decides what raises: a null Track gives kDirectionNone quietly, while an
        // object of the wrong kind raises an exception even when the junction is unbound. Past
        // this point the line is not null, so a direction without a line cannot match it.
        if (GSNativeArg(stack, 1) == 0 || !ArgLine(stack, 1, line) || !j.IsBound()) {
            stack->PushInt(kDirectionNone);
            return;
        }
        int found = kDirectionNone;
        // The lowest direction wins. If the same line lies in directions 0 and 2, as on a loop,
        // the answer is 0. Lines are built along the way where they are missing.
        for (int d = 0; d <= 2 && found == kDirectionNone; ++d)
            if (LineInDirection(j, d) == line)
                found = d;
        stack->PushInt(found);
    }));
    m.AddNative(new N(c, "$Track@JunctionBase::GetTrackInDirection(int)", [](JunctionBase& j, GSStack* stack) {
        TrackGraphLine* line = j.IsBound() ? LineInDirection(j, GSNativeArgInt(stack, 1)) : nullptr;
        // A line can exist without a script object bound to it; the script then gets null, just as
        // for a direction without track.
        stack->PushNativeObject(line ? TrackScriptNatives::ObjectOf(line) : nullptr, nullptr);
    }));
    // A wrong requester gives null without an error here.
    m.AddNative(new N(c, "$Permit@JunctionBase::RequestPermit(GameObject)", [](JunctionBase& j, GSStack* stack) {
        uint32_t node = 0;
        PushPermit(stack, ArgGameObject(stack, 1, false, node) ? j.MakeScriptPermit(node, 0) : nullptr);
    }));
    m.AddNative(new N(c, "$Permit@JunctionBase::RequestPermit(GameObject,int)", [](JunctionBase& j, GSStack* stack) {
        uint32_t node = 0;
        // The requester's result is only kept for later, so an invalid direction raises its
        // exception even when the requester is null or wrong.
        const bool requester = ArgGameObject(stack, 1, false, node);
        const int32_t direction = GSNativeArgInt(stack, 2);
        if (direction < 0 || direction > 2) {
            GSThread::Exception(GSThread::Current(), "JunctionBase.RequestPermit> invalid direction parameter", false);
            PushPermit(stack, nullptr);
            return;
        }
        PushPermit(stack, requester ? j.MakeScriptPermit(node, j.GetPermitMask(direction)) : nullptr);
    }));
    m.AddNative(new N(c, "$Permit@JunctionBase::RequestTrackPermit(GameObject,int)", [](JunctionBase& j, GSStack* stack) {
        uint32_t node = 0;
        // The direction is read only when the requester is valid. A direction without a stretch
        // gives a null permit and no exception.
        TrackStretch* s = ArgGameObject(stack, 1, false, node) ? StretchInDirection(j, GSNativeArgInt(stack, 2)) : nullptr;
        // The vertex needs no check of its own, since StretchInDirection returns a stretch only
        // when the junction has one.
        PushPermit(stack, s ? s->CreatePermit(int32_t(j.GetVertex()->GetId()), node) : nullptr);
    }));
    m.AddNative(new N(c, "$MapObject@JunctionBase::GetMapObject()", [](JunctionBase& j, GSStack* stack) {
        TrackScriptHost* host = TrackScriptNatives::GetHost();
        stack->PushNativeObject(host ? host->GetMapObject(j) : nullptr, nullptr);
    }));
    m.AddNative(new N(c, "$GameObject@JunctionBase::GetGameObject()", [](JunctionBase& j, GSStack* stack) {
        // Bindings are one to one, so this is the object the native was called on for as long as
        // its binding stands.
        stack->PushNativeObject(FindObjectOfTarget(&j), nullptr);
    }));
    m.AddNative(new N(c, "$bool@JunctionBase::JunctionReEnter(int)", [](JunctionBase& j, GSStack* stack) {
        // A junction without a trigger answers false; the same holds for JunctionInnerReEnter
        // below.
        TriggerBase* trigger = j.GetReEnterTrigger();
        PushBool(stack, trigger && trigger->ReEnter(GSNativeArgInt(stack, 1)));
    }));
    m.AddNative(new N(c, "$bool@JunctionBase::JunctionInnerReEnter(int)", [](JunctionBase& j, GSStack* stack) {
        TriggerBase* trigger = j.GetReEnterTrigger();
        PushBool(stack, trigger && trigger->InnerReEnter(GSNativeArgInt(stack, 1)));
    }));
    m.AddNative(new N(c, "$GSTrackSearch@JunctionBase::BeginTrackSearch(int)", [](JunctionBase& j, GSStack* stack) {
        TrackStretch* s = StretchInDirection(j, GSNativeArgInt(stack, 1));
        if (!s) {
            stack->PushNewNativeObject(nullptr, nullptr);
            return;
        }
        // At the junction's end of the stretch, facing away from it.
        const int32_t vertex = int32_t(j.GetVertex()->GetId());
        // The last argument depends on which end of the stretch the junction holds: 1 when its
        // vertex is the start vertex, 0 otherwise.
        const Trackpos position(s->GetWorldCel(), s->GetId(), 0.0f, s->GetStartVertexId() == vertex ? 1 : 0);
        TrackScriptHost* host = TrackScriptNatives::GetHost();
        // The junction's map object becomes the origin of the search. It may be null, and the
        // search is still made if there is a host.
        PushSearch(stack, position, host ? host->GetMapObject(j) : nullptr);
    }));
}

void RegisterBlock(GSMachine& m)
{
    using N = BoundNative<TrackCircuitBlock>;
    const char* c = "TrackCircuitBlock";
    m.AddNative(new N(c, "$bool@TrackCircuitBlock::IsOccupied()",
                      [](TrackCircuitBlock& b, GSStack* stack) { PushBool(stack, b.IsOccupied()); }));
    m.AddNative(new N(c, "$string@TrackCircuitBlock::GetName()", [](TrackCircuitBlock& b, GSStack* stack) {
        stack->PushString(nullptr, b.GetName().c_str());
    }));
    // Of the first detector; null without one.
    m.AddNative(new N(c, "$string@TrackCircuitBlock::GetLocalisedDisplayName()", [](TrackCircuitBlock& b, GSStack* stack) {
        TrackScriptHost* host = TrackScriptNatives::GetHost();
        const TrackCircuitDetector* detector = b.GetFirstDetector();
        if (!host || !detector) {
            // A null string, which a script can tell apart from a detector whose display name is
            // empty.
            stack->PushValue(0);
            return;
        }
        // GetDisplayName returns a temporary string, so its c_str() is valid only until this
        // statement ends and must not be kept.
        stack->PushString(nullptr, host->GetDisplayName(*detector).c_str());
    }));
    m.AddNative(new N(c, "$Trackside@TrackCircuitBlock::GetTrackCircuitDetector()", [](TrackCircuitBlock& b, GSStack* stack) {
        TrackScriptHost* host = TrackScriptNatives::GetHost();
        const TrackCircuitDetector* detector = b.GetFirstDetector();
        stack->PushNativeObject(host && detector ? host->GetDetectorObject(*detector) : nullptr, nullptr);
    }));
}

} // namespace

void TrackScriptNatives::RegisterNatives()
{
    // Repeated calls do nothing, and a call made during the first one from another thread waits
    // until all three classes are registered.
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& m = GSMachine::Get();
        RegisterTrack(m);
        RegisterJunction(m);
        RegisterBlock(m);
    });
}

void TrackScriptNatives::SetHost(TrackScriptHost* host)
{
    // Takes effect for the next GetHost. Objects made by an earlier host are not touched, and
    // bindings stay as they are.
    g_host.store(host);
}

TrackScriptHost* TrackScriptNatives::GetHost()
{
    return g_host.load();
}

void TrackScriptNatives::Bind(GSObjectReference* object, TrackGraphLine* line)
{
    BindAs(object, Kind::Line, line);
}

void TrackScriptNatives::Bind(GSObjectReference* object, JunctionBase* junction)
{
    BindAs(object, Kind::Junction, junction);
}

void TrackScriptNatives::Bind(GSObjectReference* object, TrackCircuitBlock* block)
{
    BindAs(object, Kind::Block, block);
}

void TrackScriptNatives::Bind(GSObjectReference* object, const JunctionTrain* train)
{
    // The table holds plain void pointers for all kinds, so const is removed here and put back by
    // TrainOf, the only function that reads this kind.
    BindAs(object, Kind::Train, const_cast<JunctionTrain*>(train));
}

const JunctionTrain* TrackScriptNatives::TrainOf(GSObjectReference* object)
{
    return static_cast<const JunctionTrain*>(TargetOf(object, Kind::Train));
}

void TrackScriptNatives::Unbind(GSObjectReference* object)
{
    Bindings& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    if (const auto it = t.byObject.find(object); it != t.byObject.end()) {
        // byTarget goes first because its key is read through the iterator, which the erase on the
        // next line makes invalid.
        t.byTarget.erase(it->second.target);
        t.byObject.erase(it);
    }
}

// Matches by address alone, whatever the kind. The pointer must be the one Bind stored: for a
// class with several bases, the address of another base can differ and would find nothing. An
// unknown target is ignored.
void TrackScriptNatives::UnbindTarget(const void* target)
{
    Bindings& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    if (const auto it = t.byTarget.find(target); it != t.byTarget.end()) {
        t.byObject.erase(it->second);
        t.byTarget.erase(it);
    }
}

TrackGraphLine* TrackScriptNatives::LineOf(GSObjectReference* object)
{
    return static_cast<TrackGraphLine*>(TargetOf(object, Kind::Line));
}

JunctionBase* TrackScriptNatives::JunctionOf(GSObjectReference* object)
{
    return static_cast<JunctionBase*>(TargetOf(object, Kind::Junction));
}

TrackCircuitBlock* TrackScriptNatives::BlockOf(GSObjectReference* object)
{
    return static_cast<TrackCircuitBlock*>(TargetOf(object, Kind::Block));
}

GSObjectReference* TrackScriptNatives::ObjectOf(const TrackGraphLine* line)
{
    return FindObjectOfTarget(line);
}

GSObjectReference* TrackScriptNatives::ObjectOfTarget(const void* target)
{
    return FindObjectOfTarget(target);
}

size_t TrackScriptNatives::CountBindings()
{
    Bindings& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    // Counts all kinds together, trains included. The one to one rule means byTarget has the same
    // size.
    return t.byObject.size();
}
