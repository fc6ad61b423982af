/*
 * Lets scripts walk along the track from a starting position and ask about the object the walk has
 * stopped at. SearchNextObject advances the walk and records the result, and the getters then
 * answer from that recorded state, so a script calls it before asking for an object or its facing.
 * RegisterNatives publishes the natives to the script machine, while LoadScriptClasses stores the
 * script class that the constructors bind to new searches. That class pointer is shared by all
 * searches, so one built before it is loaded stays without a class.
 */
#include "tracksearch/GSOTrackSearch.h"

#include "context/GSContext.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "library/GSClass.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSRouter.h"
#include "script/TrackScriptNatives.h"
#include "stack/GSStack.h"
#include "startup/GSScriptStartup.h"
#include "trackside/MOTrackside.h"

#include <atomic>
#include <cmath>
#include <mutex>

using GSRuntime::GSStack;

namespace GSOTrackSearchLocal {

std::atomic<GSRuntime::GSClass*> g_class{nullptr};
std::atomic<size_t> g_registered{0};

// Pairs a script signature with the member function that serves it, so registration can run as one
// loop over the table.
struct Entry
{
    const char* signature;
    void (GSOTrackSearch::*method)(GSStack*);
};

// The class's natives in their fixed order.
const Entry kNatives[] = {
    {"$bool@GSTrackSearch::SearchNextObject()", &GSOTrackSearch::NativeSearchNextObject},
    {"$object@GSTrackSearch::GetObject()", &GSOTrackSearch::NativeGetObject},
    {"$Track@GSTrackSearch::GetTrack()", &GSOTrackSearch::NativeGetTrack},
    {"$float@GSTrackSearch::GetDistance()", &GSOTrackSearch::NativeGetDistance},
    {"$bool@GSTrackSearch::GetFacingRelativeToSearchDirection()",
     &GSOTrackSearch::NativeGetFacingRelativeToSearchDirection},
    {"$SceneryWithTrack@GSTrackSearch::GetAttachedTrackParentObject()",
     &GSOTrackSearch::NativeGetAttachedTrackParentObject},
    {"$string@GSTrackSearch::GetAttachedTrackName()", &GSOTrackSearch::NativeGetAttachedTrackName},
    {"$GSTrackSearch@GSTrackSearch::CloneSearch()", &GSOTrackSearch::NativeCloneSearch},
    {"$void@GSTrackSearch::ReverseDirection()", &GSOTrackSearch::NativeReverseDirection},
};

// Ties the table to the count declared in the class, so adding or removing a native without
// updating kNativeCount stops the build.
static_assert(sizeof kNatives / sizeof kNatives[0] == GSOTrackSearch::kNativeCount);

} // namespace GSOTrackSearchLocal

// The starting stretch is recorded here as already entered, so hits on it do not trigger the entry
// calculation in SearchNextObject.
GSOTrackSearch::GSOTrackSearch(GSRuntime::GSContext* owner, const Trackpos& position, const MOTrackside* start,
                               const GSOTrackSearchOwners* owners)
    : m_owners(owners)
{
    m_search.Init(start, position, position.forward, kDistanceLimit);
    m_stretchId = position.stretchId;
    m_entryFromStart = position.GetDistanceFromStart();
    if (GSRuntime::GSClass* cls = ScriptClass(); cls && owner)
        SetScriptClass(cls, owner);
}

// Copies the progress of the walk as well as its last result, so the clone answers the getters as
// the source does at that moment. The owners pointer is shared, not duplicated.
GSOTrackSearch::GSOTrackSearch(GSRuntime::GSContext* owner, const GSOTrackSearch& other)
    : m_search(other.m_search), m_owners(other.m_owners), m_currentNode(other.m_currentNode), m_found(other.m_found),
      m_stretchId(other.m_stretchId), m_entryFromStart(other.m_entryFromStart),
      m_entryTravelled(other.m_entryTravelled)
{
    if (GSRuntime::GSClass* cls = ScriptClass(); cls && owner)
        SetScriptClass(cls, owner);
}

GSOTrackSearch::~GSOTrackSearch() = default;

void GSOTrackSearch::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        for (const GSOTrackSearchLocal::Entry& e : GSOTrackSearchLocal::kNatives) {
            // A signature the machine already knows is left alone and is not counted in
            // g_registered.
            if (machine.FindNative("GSTrackSearch", e.signature))
                continue;
            machine.AddNative(
                new GSRuntime::GSCPPNativeFunction<GSOTrackSearch>("GSTrackSearch", e.signature, e.method));
            ++GSOTrackSearchLocal::g_registered;
        }
    });
}

size_t GSOTrackSearch::CountRegistered()
{
    return GSOTrackSearchLocal::g_registered.load();
}

bool GSOTrackSearch::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("gstracksearch.gsl", "GSTrackSearch", cls);
    // Stored even when the lookup fails, so a failed reload can replace an earlier class with
    // null.
    GSOTrackSearchLocal::g_class.store(cls);
    return found;
}

GSRuntime::GSClass* GSOTrackSearch::ScriptClass()
{
    return GSOTrackSearchLocal::g_class.load();
}

MOTrackside* GSOTrackSearch::SearchNextObject()
{
    TrackObject* next = m_search.SearchNext();
    m_found = next != nullptr;
    auto* object = dynamic_cast<GSRuntime::GSGameObject*>(next);
    // The node id is kept instead of the pointer, and GetCurrentObject looks it up again on each
    // call. A hit that is not a game object gets kNotAttached, although m_found stays true.
    m_currentNode = object ? object->nodeId : GSRuntime::GSNode::kNotAttached;
    // Entering a stretch: the walk came in at the end it now walks away from.
    const Trackpos at = m_search.GetPosition();
    if (at.stretchId != m_stretchId) {
        if (TrackStretch* s = at.GetStretch()) {
            m_stretchId = at.stretchId;
            m_entryFromStart = at.forward ? 0.0f : s->GetLength();
            // Subtracts the part already walked on this stretch from the total. With 80 travelled
            // on a stretch of length 100, a forward walk at 30 from the start gives 80 - 30 = 50;
            // a backward walk at 70 entered at 100, so it gives 80 - 30 = 50 too.
            m_entryTravelled = m_search.GetTravelled() - std::fabs(at.GetDistanceFromStart() - m_entryFromStart);
        }
    }
    return GetCurrentObject();
}

MOTrackside* GSOTrackSearch::GetCurrentObject() const
{
    if (!m_found || m_currentNode == GSRuntime::GSNode::kNotAttached || !context || !context->router)
        return nullptr;
    return dynamic_cast<MOTrackside*>(context->router->GetNode(m_currentNode));
}

// After a hit this is the distance travelled up to the entry of the current stretch, not up to the
// object itself: 50, not 80, in the example above. Without a hit it is the whole distance walked.
float GSOTrackSearch::GetDistance() const
{
    return m_found ? m_entryTravelled : m_search.GetTravelled();
}

TrackStretch* GSOTrackSearch::GetCurrentStretch() const
{
    return m_search.GetPosition().GetStretch();
}

bool GSOTrackSearch::IsCurrentObjectFacingSearch() const
{
    const MOTrackside* object = GetCurrentObject();
    const TrackStretch* here = GetCurrentStretch();
    if (!object || !here)
        return false;
    const Trackpos& own = object->GetTrackpos();
    const Trackpos walk = m_search.GetPosition();
    // On a shared stretch both directions are measured against the same start, so equal flags mean
    // the same heading.
    if (own.stretchId == walk.stretchId)
        return own.forward == walk.forward;
    // On the neighbouring stretch: facing when the two share a vertex.
    const TrackStretch* theirs = own.GetStretch();
    if (!theirs)
        return false;
    for (int32_t a : {here->GetStartVertexId(), here->GetEndVertexId()})
        for (int32_t b : {theirs->GetStartVertexId(), theirs->GetEndVertexId()})
            if (a == b && a >= 0)
                return true;
    return false;
}

void GSOTrackSearch::NativeSearchNextObject(GSStack* stack)
{
    SearchNextObject();
    // Reports the hit itself, so a script can receive true here and still get a null object if the
    // node cannot be resolved as a trackside object.
    stack->PushInt(m_found ? 1 : 0);
}

void GSOTrackSearch::NativeGetObject(GSStack* stack)
{
    stack->PushNativeObject(GetCurrentObject(), nullptr);
}

void GSOTrackSearch::NativeGetTrack(GSStack* stack)
{
    TrackStretch* stretch = GetCurrentStretch();
    TrackGraphLine* line = stretch ? stretch->EnsureGraphLine() : nullptr;
    stack->PushNativeObject(line ? TrackScriptNatives::ObjectOf(line) : nullptr, nullptr);
}

void GSOTrackSearch::NativeGetDistance(GSStack* stack)
{
    stack->PushFloat(GetDistance());
}

void GSOTrackSearch::NativeGetFacingRelativeToSearchDirection(GSStack* stack)
{
    const MOTrackside* object = GetCurrentObject();
    // Junction levers are passed over, so they never face a search.
    if (!object || (object->GetTrackKindBits() & kTrackObjectPassOver))
        return;
    stack->PushInt(IsCurrentObjectFacingSearch() ? 1 : 0);
}

namespace GSOTrackSearchLocal {

// Returns null when either the owners table or the stretch is absent, so a non-null result also
// proves that the stretch exists.
GSRuntime::GSGameObject* OwnerOf(const GSOTrackSearchOwners* owners, const TrackStretch* stretch)
{
    return owners && stretch ? owners->GetStretchOwner(stretch->GetId()) : nullptr;
}

} // namespace GSOTrackSearchLocal

void GSOTrackSearch::NativeGetAttachedTrackParentObject(GSStack* stack)
{
    stack->PushNativeObject(GSOTrackSearchLocal::OwnerOf(m_owners, GetCurrentStretch()), nullptr);
}

void GSOTrackSearch::NativeGetAttachedTrackName(GSStack* stack)
{
    const TrackStretch* stretch = GetCurrentStretch();
    // The name is read only once an owner is found, which guarantees a non-null stretch. A stretch
    // without an owner yields an empty string.
    stack->PushString(context, GSOTrackSearchLocal::OwnerOf(m_owners, stretch) ? stretch->GetName().c_str() : "");
}

void GSOTrackSearch::NativeCloneSearch(GSStack* stack)
{
    auto* clone = new GSOTrackSearch(context, *this);
    // Without a script instance there is nothing to hand over, so the clone is destroyed here and
    // no value is pushed.
    if (!clone->instance) {
        delete clone;
        return;
    }
    // The clone's only count passes to the script.
    stack->PushValue(clone->instance);
}

void GSOTrackSearch::NativeReverseDirection(GSStack*)
{
    ReverseDirection();
}
