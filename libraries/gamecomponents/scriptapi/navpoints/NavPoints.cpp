/*
 * Holds the sets of navigation points of a world and moves them between scripts, arriving trains
 * and saved records. Script calls enter through a table of natives, whose handlers read the
 * arguments and hand over to plain operations such as CreateSet and SetPointComplete; a refusal
 * comes back as text for the handler to raise. Arrivals enter through NotifyObjectReached. Both
 * ways mark points complete and post driver messages, which may run scripts that change the sets
 * in mid-call. A locked, process-wide map leads from a world to its object, and the script
 * context's static factory looks there when a script names the class.
 */
#include "navpoints/NavPoints.h"

#include "args/GSNativeArgs.h"
#include "containers/TagContainer.h"
#include "frame/GSORaise.h"
#include "context/GSContext.h"
#include "library/GSClass.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "soup/GSOSoup.h"
#include "stack/GSStack.h"
#include "startup/GSScriptClasses.h"
#include "startup/GSScriptStartup.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"
#include "values/GSArray.h"
#include "values/GSScriptInstance.h"
#include "values/GSString.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

namespace NavPointsLocal {

// Null until LoadScriptClasses finds the class, and null again if a later load fails; ScriptClass
// then falls back on GSScriptClasses.
std::atomic<GSRuntime::GSClass*> g_class{nullptr};
// Counts what RegisterNatives added itself; signatures the machine already knew are left out.
std::atomic<size_t> g_registered{0};

// The navigation points of each world.
struct Worlds
{
    std::mutex lock;
    // The pointers are not owned: a NavPoints enters itself in its constructor and takes itself
    // out in its destructor.
    std::map<const W2WorldState*, NavPoints*> points;
};

Worlds& WorldPoints()
{
    // Built on the first call, so the map exists however early a NavPoints is made.
    static Worlds worlds;
    return worlds;
}

using Native = GSRuntime::GSCPPNativeFunction<NavPoints>;

const struct
{
    const char* signature;
    Native::Function method;
} kNatives[] = {
    {"$bool@NavPoints::CreateNavigationPointSetInternal(string,int,Soup,string[])",
     &NavPoints::NativeCreateNavigationPointSetInternal},
    {"$void@NavPoints::SetNavigationPointComplete(string,int,bool)", &NavPoints::NativeSetNavigationPointComplete},
    {"$void@NavPoints::SetNavigationPointSetVisible(string,bool)", &NavPoints::NativeSetNavigationPointSetVisible},
    {"$void@NavPoints::ClearNavigationPointSet(string)", &NavPoints::NativeClearNavigationPointSet},
    {"$bool@NavPoints::IsNavigationPointSetComplete(string)", &NavPoints::NativeIsNavigationPointSetComplete},
    {"$string@NavPoints::GetNavigationPointIconDisplayName(int)", &NavPoints::NativeGetNavigationPointIconDisplayName},
};
// A row added to or taken from the table without changing kNativeCount stops the build here.
static_assert(sizeof kNatives / sizeof kNatives[0] == NavPoints::kNativeCount);

constexpr const char* kNoDriverCreate = "NavPoints.CreateNavigationPointSet> Invalid state, no Driver instance found";
constexpr const char* kNoDriverComplete =
    "NavPoints.SetNavigationPointComplete> Invalid state, no Driver instance found";
constexpr const char* kNoDriverVisible =
    "NavPoints.SetNavigationPointSetVisible> Invalid state, no Driver instance found";
constexpr const char* kNoDriverClear = "NavPoints.ClearNavigationPointSet> Invalid state, no Driver instance found";
constexpr const char* kNoDriverIsComplete =
    "NavPoints.IsNavigationPointSetComplete> Invalid state, no Driver instance found";

// The formatted text of the last refusal, for the natives to raise.
thread_local char t_message[256];

// Answers a pointer into the thread's one buffer, so the text holds only until the next call on
// the same thread and has to be raised or copied before that. Formats without a %d leave index
// unused, and text beyond 255 bytes is cut.
const char* Message(const char* format, const char* id, int32_t index = 0)
{
    std::snprintf(t_message, sizeof t_message, format, id, index);
    return t_message;
}

void WriteText(CXStream& stream, const std::string& text)
{
    stream.WriteString(text.c_str(), text.size());
}

// Reads the record's fields; after the first short or damaged field every
// read gives 0, false or the empty text and the record ends.
struct RecordReader
{
    CXStream& stream;
    // Once set it stays set, so a caller can read several fields in a row and test it once at the
    // end.
    bool failed = false;

    uint32_t U32()
    {
        uint32_t value = 0;
        if (failed || stream.ReadBytes(&value, 4) != 4) {
            failed = true;
            return 0;
        }
        return value;
    }
    bool Flag()
    {
        uint8_t value = 0;
        if (failed || stream.ReadBytes(&value, 1) != 1) {
            failed = true;
            return false;
        }
        return value != 0;
    }
    // u32 length + 1, the bytes, a zero byte.
    std::string Text()
    {
        const uint32_t field = U32();
        // The stored number counts the closing zero: "abc" has 4 and the empty text has 1, so 0
        // can only be damage. Comparing with the bytes left before the string is made keeps a
        // damaged length from asking for a huge allocation.
        if (failed || field == 0 || uint64_t(field) > stream.GetBytesLeft()) {
            failed = true;
            return std::string();
        }
        std::string text(field - 1, '\0');
        uint8_t terminator = 0;
        // With a field of 1 there are no text bytes, and only the terminator is read.
        if ((field > 1 && stream.ReadBytes(text.data(), field - 1) != field - 1) ||
            stream.ReadBytes(&terminator, 1) != 1) {
            failed = true;
            return std::string();
        }
        // Cuts at the first zero byte within the text; without one, find gives npos and substr
        // keeps it all.
        return text.substr(0, text.find('\0'));
    }
};

void WriteU32(CXStream& stream, uint32_t value)
{
    stream.Write(&value, 4);
}

// Argument i as a string (the argument readers raise for null or empty).
bool ArgString(GSRuntime::GSStack* stack, int i, std::string& out)
{
    Zel::PString text;
    if (!GSNativeArgs(stack).GetString(i, text, false))
        return false;
    out = text.TextOrEmpty();
    return true;
}

} // namespace NavPointsLocal

// One vehicle with a wanted name is enough, compared exactly. An unknown train (null) passes only
// a set that names no vehicles.
bool NavigationPointSet::AcceptsTrain(const NavTrain* train) const
{
    if (vehicleNames.empty())
        return true;
    if (!train)
        return false;
    for (const std::string& name : train->vehicleNames)
        for (const std::string& wanted : vehicleNames)
            if (name == wanted)
                return true;
    return false;
}

// A set without points counts as complete, because no point speaks against it.
bool NavigationPointSet::IsComplete() const
{
    for (const NavigationPoint& p : points)
        if (!p.complete)
            return false;
    return true;
}

NavPoints::NavPoints(NavPointsHost& host, const W2WorldState* world) : m_host(host), m_world(world)
{
    if (GSRuntime::GSClass* cls = ScriptClass())
        SetScriptClass(cls, nullptr);
    if (m_world) {
        NavPointsLocal::Worlds& w = NavPointsLocal::WorldPoints();
        std::lock_guard<std::mutex> hold(w.lock);
        // A second NavPoints for the same world takes over the entry. The destructor therefore
        // erases it only while it still points to itself, or the older object would remove the
        // newer one on its way out.
        w.points[m_world] = this;
    }
}

NavPoints::~NavPoints()
{
    // The world's script context may outlive the points: it forgets them.
    LeaveContext();
    if (!m_world)
        return;
    NavPointsLocal::Worlds& w = NavPointsLocal::WorldPoints();
    std::lock_guard<std::mutex> hold(w.lock);
    const auto it = w.points.find(m_world);
    if (it != w.points.end() && it->second == this)
        w.points.erase(it);
}

NavPoints* NavPoints::Find(const W2WorldState* world)
{
    if (!world)
        return nullptr;
    NavPointsLocal::Worlds& w = NavPointsLocal::WorldPoints();
    // The lock covers the lookup alone and not the life of the object answered, so the pointer
    // must not be used once that NavPoints is destroyed.
    std::lock_guard<std::mutex> hold(w.lock);
    const auto it = w.points.find(world);
    return it == w.points.end() ? nullptr : it->second;
}

void NavPoints::RegisterNatives()
{
    static std::once_flag once;
    // Later calls do nothing, and a signature already present is passed over, so no native is
    // added twice from here.
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        for (const auto& n : NavPointsLocal::kNatives) {
            if (machine.FindNative("NavPoints", n.signature))
                continue;
            machine.AddNative(new NavPointsLocal::Native("NavPoints", n.signature, n.method));
            ++NavPointsLocal::g_registered;
        }
    });
}

size_t NavPoints::CountRegistered()
{
    return NavPointsLocal::g_registered.load();
}

bool NavPoints::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("NavPoints.gsl", "NavPoints", cls);
    NavPointsLocal::g_class.store(found ? cls : nullptr);
    if (!found)
        VoskLog::LogToCurrent(3, "NavPoints::LoadScriptClasses> Failed to load NavPoints.gsl");
    return found;
}

void NavPoints::RegisterStaticFactory(GSRuntime::GSContext* context, const W2WorldState& world)
{
    GSRuntime::GSClass* cls = ScriptClass();
    if (!context || !cls)
        return;
    // The factory keeps the world's address and uses it only as the key for Find. It does not keep
    // the NavPoints, which may be made, replaced or destroyed between registration and the moment
    // a script asks.
    const W2WorldState* owner = &world;
    context->RegisterStaticClassFactory(
        cls, [owner](GSRuntime::GSClass* named, GSRuntime::GSContext* asking) -> GSRuntime::GSObject* {
            NavPoints* points = Find(owner);
            // Made before the world's script context, the points take their
            // instance in it when a script first names them. The class is a
            // plain script object (no game object's messages), so it binds
            // as one.
            if (!points || (!points->instance && !points->GSRuntime::GSObject::SetScriptClass(named, asking)))
                return nullptr;
            // The context keeps the count it is handed; the points keep their own.
            GSRuntime::GSAddReference(points->instance);
            return points;
        });
}

void NavPoints::LeaveContext()
{
    if (!instance)
        return;
    // The class is read from the instance header, so this has to come before ReleaseInstance at
    // the end.
    GSRuntime::GSScriptInstance* header = Header();
    GSRuntime::GSClass* cls = header ? header->scriptClass : nullptr;
    if (context && cls) {
        // The context's static slot gives back the count it was handed.
        GSRuntime::GSContext::GSLibraryContext* library = context->GetLibraryContext(cls->library);
        // The slot is emptied only if it holds this very object; the context may never have asked
        // for it, or may hold another object of the class. Clearing the slot and giving back its
        // count go together, since the factory raised the count for that slot.
        if (library && cls->index < library->staticObjects.size() && library->staticObjects[cls->index] == this) {
            library->staticObjects[cls->index] = nullptr;
            GSRuntime::GSReleaseReference(instance);
        }
    }
    ReleaseInstance();
}

GSRuntime::GSClass* NavPoints::ScriptClass()
{
    if (GSRuntime::GSClass* cls = NavPointsLocal::g_class.load())
        return cls;
    return GSScriptClasses::Find("NavPoints");
}

// Compares ids exactly and answers null for an unknown one. The sets are held by unique_ptr, so
// the pointer survives growth of m_sets, but not the clearing of its own set.
NavigationPointSet* NavPoints::FindSet(const std::string& id) const
{
    for (const auto& set : m_sets)
        if (set->id == id)
            return set.get();
    return nullptr;
}

// The first match wins. As the host lists track marks and triggers before vehicles, a trigger
// named "Yard" is chosen over a vehicle of that name.
uint32_t NavPoints::ResolveByName(const std::string& name, const std::vector<NavTarget>& candidates) const
{
    if (name.empty())
        return kNavNoTarget;
    for (const NavTarget& t : candidates)
        if (t.name == name)
            return t.id;
    return kNavNoTarget;
}

const char* NavPoints::CreateSet(const std::string& id, int32_t mode, const TagContainer& points,
                                 const std::vector<std::string>& vehicleNames)
{
    if (FindSet(id))
        return NavPointsLocal::Message("NavPoints.CreateNavigationPointSet> ERROR: Duplicate id '%s'", id.c_str());
    // Null here looks the same to the caller as success, which is why the native tests the mode
    // itself before it calls.
    if (mode < 0 || mode > 2)
        return nullptr;
    std::vector<NavTarget> candidates;
    // Collected once, so that all points of the set are resolved against the same list of objects.
    m_host.CollectTargets(candidates);
    auto set = std::make_unique<NavigationPointSet>();
    set->id = id;
    set->mode = mode;
    set->vehicleNames = vehicleNames;
    const uint64_t count = points.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        // The order of the tags becomes the order of the points, on which modes 0 and 1 depend.
        TagContainer child = points.GetSoup(points.GetTagName(i));
        NavigationPoint p;
        const Zel::PString target = child.GetString(Zel::PString("tobj"));
        // A name that matches nothing does not drop the point: it stays with kNavNoTarget, which
        // no arrival can match, and a script can still complete it by index.
        p.targetId = ResolveByName(target.TextOrEmpty(), candidates);
        p.icon = child.GetInt(Zel::PString("icon"), 0);
        // A point with an icon or style out of range is left out and the later ones move up. Of
        // three entries where the second has icon 12, the third ends at index 1, and scripts must
        // use that index.
        if (p.icon < 0 || p.icon > 9)
            continue;
        p.style = child.GetInt(Zel::PString("style"), 0);
        if (p.style < 0 || p.style > 2)
            continue;
        p.caption = child.GetString(Zel::PString("text")).TextOrEmpty();
        // The limit counts bytes: a caption of 30 bytes keeps its first 25.
        if (p.caption.size() > kMaxCaption)
            p.caption.resize(kMaxCaption);
        set->points.push_back(std::move(p));
    }
    m_sets.push_back(std::move(set));
    return nullptr;
}

// In modes 0 and 1 a completed point takes all earlier ones with it: index 2 completes 0, 1 and 2.
// In mode 2 it stands alone. The index must be in range, which both callers see to.
void NavPoints::CompletePoint(NavigationPointSet& set, size_t index)
{
    set.points[index].complete = true;
    if (set.mode == 0 || set.mode == 1)
        for (size_t j = 0; j < index; ++j)
            set.points[j].complete = true;
}

// Answers null when done, or the refusal text from Message. Setting a point to the state it
// already has is logged but not refused, so completing a complete point posts its messages again,
// only without the sound.
const char* NavPoints::SetPointComplete(const std::string& id, int32_t index, bool complete)
{
    NavigationPointSet* set = FindSet(id);
    if (!set)
        return NavPointsLocal::Message("NavPoints.SetNavigationPointComplete> Nav point set %s not found", id.c_str());
    if (index < 0 || size_t(index) >= set->points.size())
        return NavPointsLocal::Message("NavPoints.SetNavigationPointComplete> Nav point set %s contains no index %d",
                                       id.c_str(), index);
    NavigationPoint& p = set->points[size_t(index)];
    char line[256];
    if (p.complete == complete) {
        std::snprintf(line, sizeof line, "NavPoints::NativeSetNavPointComplete> Nav point %s-%d is already %s",
                      id.c_str(), index, complete ? "complete" : "incomplete");
        VoskLog::LogToCurrent(2, line);
    }
    // Tested before the assignment below, while p still holds the old state.
    if (!p.complete && complete)
        m_host.TriggerSoundEvent("navpoint-complete");
    p.complete = complete;
    // Taking completion back touches this point alone and posts nothing; earlier points keep their
    // state in every mode.
    if (!complete)
        return nullptr;
    CompletePoint(*set, size_t(index));
    // The set's message comes first here.
    if (set->IsComplete())
        m_host.PostDriverMessage("nav-set-complete", id.c_str());
    // For set "yard" and index 2 this gives "yard-2". From here on only id and index are used, not
    // set, since scripts run by the message before may have cleared it.
    std::snprintf(line, sizeof line, "%s-%d", id.c_str(), index);
    m_host.PostDriverMessage("nav-point-reached", line);
    return nullptr;
}

// Hiding a set also stops arrivals from completing its points, as NotifyObjectReached passes over
// hidden sets; scripts can still complete them. An unknown id is ignored.
void NavPoints::SetSetVisible(const std::string& id, bool visible)
{
    if (NavigationPointSet* set = FindSet(id))
        set->visible = visible;
}

// An unknown id is ignored. The loop ends right after the erase, which leaves its iterator
// invalid.
void NavPoints::ClearSet(const std::string& id)
{
    for (auto it = m_sets.begin(); it != m_sets.end(); ++it) {
        if ((*it)->id != id)
            continue;
        // The markers must not keep points of the set that goes.
        const NavigationPointSet* gone = it->get();
        std::erase_if(m_displayed, [gone](const Marker& m) { return m.set == gone; });
        m_sets.erase(it);
        return;
    }
}

// An unknown id answers false, the same as a set with points still open.
bool NavPoints::IsSetComplete(const std::string& id) const
{
    const NavigationPointSet* set = FindSet(id);
    return set && set->IsComplete();
}

std::string NavPoints::GetIconDisplayName(int32_t icon)
{
    char key[64];
    // Icon 3 asks for "$navpoint_icon_3_name"; a number outside 0 to 9 gets the text of the
    // invalid key instead of an error.
    if (icon >= 0 && icon <= 9)
        std::snprintf(key, sizeof key, "$navpoint_icon_%d_name", icon);
    else
        std::snprintf(key, sizeof key, "$navpoint_icon_invalid_name");
    return m_host.GetInterfaceText(key);
}

// Walks the visible sets that accept the train and completes the points aimed at the object. In
// mode 0 a set's walk ends at its first incomplete point: with A done and B open, reaching C
// changes nothing. In mode 1 reaching C completes A and B too, and in mode 2 each point is judged
// alone.
void NavPoints::NotifyObjectReached(uint32_t objectId, const NavTrain* train, bool stopped)
{
    if (!m_host.IsDriverModuleRunning() || objectId == kNavNoTarget)
        return;
    // A message may run scripts that change the sets: walk by index.
    for (size_t s = 0; s < m_sets.size(); ++s) {
        NavigationPointSet* set = m_sets[s].get();
        if (!set->visible || !set->AcceptsTrain(train))
            continue;
        // Copied because a message may free the set while its id is still needed for the lookup
        // and the second message.
        const std::string id = set->id;
        for (size_t i = 0; i < set->points.size(); ++i) {
            NavigationPoint& p = set->points[i];
            // Style 0 completes on any arrival, style 2 only when the train has stopped, and style
            // 1 not at all here.
            if (!p.complete && p.targetId == objectId && (p.style == 0 || (p.style == 2 && stopped))) {
                p.complete = true;
                m_host.TriggerSoundEvent("navpoint-complete");
                // Mode 0 needs no such call, because its walk gets to a point only when all
                // earlier ones are complete.
                if (set->mode == 1)
                    CompletePoint(*set, i);
                char minor[256];
                std::snprintf(minor, sizeof minor, "%s-%d", id.c_str(), int(i));
                // The point's message goes out before the set's, the reverse of SetPointComplete.
                m_host.PostDriverMessage("nav-point-reached", minor);
                // The old pointer is only compared here, not followed. If the set is no longer in
                // its place, the whole walk ends, later sets included.
                if (s >= m_sets.size() || m_sets[s].get() != set)
                    return;
                const NavigationPointSet* first = FindSet(id);
                if (first && first->IsComplete()) {
                    m_host.PostDriverMessage("nav-set-complete", id.c_str());
                    break;
                }
                if (s >= m_sets.size() || m_sets[s].get() != set)
                    return;
            }
            if (!set->points[i].complete && set->mode == 0)
                break;
        }
    }
}

// The point itself stays, so the indexes scripts use do not shift; it merely can no longer be
// reached by an arrival.
void NavPoints::OnObjectDeleted(uint32_t objectId)
{
    if (objectId == kNavNoTarget)
        return;
    for (auto& set : m_sets)
        for (NavigationPoint& p : set->points)
            if (p.targetId == objectId)
                p.targetId = kNavNoTarget;
}

bool NavPoints::IsNavigationTarget(uint32_t objectId) const
{
    if (objectId == kNavNoTarget || !m_host.IsDriverModuleRunning() || !m_host.IsInterfaceDisplayOn())
        return false;
    // Each marker leads through its raw set pointer, so any code that removes a set must first
    // drop the markers that name it, as ClearSet does.
    for (const Marker& m : m_displayed)
        if (m.Point().targetId == objectId)
            return true;
    return false;
}

void NavPoints::Clear()
{
    // Markers go first because they point into the sets.
    m_displayed.clear();
    m_sets.clear();
}

// The order and width of the fields are the record format: a change here needs the same change in
// Load and another kRecordVersion.
void NavPoints::Save(CXStream& stream) const
{
    using namespace NavPointsLocal;
    WriteU32(stream, kRecordVersion);
    WriteU32(stream, uint32_t(m_sets.size()));
    for (const auto& set : m_sets) {
        WriteText(stream, set->id);
        WriteU32(stream, uint32_t(set->mode));
        stream.WriteByte(set->visible ? 1 : 0);
        WriteU32(stream, uint32_t(set->vehicleNames.size()));
        for (const std::string& name : set->vehicleNames)
            WriteText(stream, name);
        WriteU32(stream, uint32_t(set->points.size()));
        for (const NavigationPoint& p : set->points) {
            NavTarget target;
            // The target is stored by its present name, not its id, and Load looks the name up
            // again in the world it finds. A target that is gone is stored as the empty text and
            // comes back as kNavNoTarget.
            const bool found = p.targetId != kNavNoTarget && m_host.FindTarget(p.targetId, target);
            WriteText(stream, found ? target.name : std::string());
            WriteU32(stream, uint32_t(p.icon));
            WriteU32(stream, uint32_t(p.style));
            WriteText(stream, p.caption);
            stream.WriteByte(p.complete ? 1 : 0);
        }
    }
}

void NavPoints::Load(CXStream& stream)
{
    Clear();
    NavPointsLocal::RecordReader in{stream};
    // The failed test is needed beside the version: an empty stream reads as 0, which equals
    // kRecordVersion. The old sets are gone by now, so a refused record leaves none.
    if (in.U32() != kRecordVersion || in.failed)
        return;
    std::vector<NavTarget> candidates;
    m_host.CollectTargets(candidates);
    const uint32_t sets = in.U32();
    // Testing failed on each round ends the loop at the first short read, however large a damaged
    // count may be.
    for (uint32_t s = 0; s < sets && !in.failed; ++s) {
        auto set = std::make_unique<NavigationPointSet>();
        set->id = in.Text();
        set->mode = int32_t(in.U32());
        set->visible = in.Flag();
        const uint32_t names = in.U32();
        for (uint32_t n = 0; n < names && !in.failed; ++n)
            set->vehicleNames.push_back(in.Text());
        const uint32_t points = in.U32();
        for (uint32_t n = 0; n < points && !in.failed; ++n) {
            NavigationPoint p;
            p.targetId = ResolveByName(in.Text(), candidates);
            p.icon = int32_t(in.U32());
            p.style = int32_t(in.U32());
            p.caption = in.Text();
            p.complete = in.Flag();
            // A point whose fields were not all read is dropped, since its later ones would be
            // mere defaults.
            if (!in.failed)
                set->points.push_back(std::move(p));
        }
        // A set cut short is kept with what was read whole.
        m_sets.push_back(std::move(set));
    }
}

void NavPoints::NativeCreateNavigationPointSetInternal(GSRuntime::GSStack* stack)
{
    using namespace NavPointsLocal;
    if (!m_host.IsDriverModuleRunning()) {
        GSORaise(kNoDriverCreate);
        return;
    }
    std::string id;
    if (!ArgString(stack, 1, id))
        return;
    // CreateSet makes this test too; here it comes before the other arguments are read, so a
    // duplicate id is reported ahead of a bad soup or array.
    if (FindSet(id)) {
        GSORaisef("NavPoints.CreateNavigationPointSet> ERROR: Duplicate id '%s'", id.c_str());
        return;
    }
    const int32_t mode = GSRuntime::GSNativeArgInt(stack, 2);
    if (mode < 0 || mode > 2)
        return;
    const uint64_t soupSlot = GSRuntime::GSNativeArg(stack, 3);
    TagContainer points;
    if (!soupSlot) {
        GSNativeArgs::Raise("null object at parameter %d", 3);
        return;
    }
    if (!GSOSoup::ReadScriptSoup(soupSlot, points)) {
        GSNativeArgs::Raise("incorrect parameter type at parameter %d", 3);
        return;
    }
    std::vector<std::string> names;
    // A null array is allowed and leaves names empty, which lets the set accept every train.
    // Something that is not an array is refused.
    if (const uint64_t arraySlot = GSRuntime::GSNativeArg(stack, 4)) {
        auto* array = dynamic_cast<GSRuntime::GSArray*>(GSRuntime::GSHeaderOf(arraySlot)->owner);
        if (!array) {
            GSNativeArgs::Raise("incorrect parameter type at parameter %d", 4);
            return;
        }
        for (int32_t i = 0; i < array->length; ++i)
            if (GSRuntime::GSString* text = GSRuntime::GSString::FromReference(array->items[i]))
                names.emplace_back(text->text.Text() ? text->text.Text() : "");
    }
    if (const char* refused = CreateSet(id, mode, points, names)) {
        GSORaise(refused);
        return;
    }
    stack->PushInt(1);
}

void NavPoints::NativeSetNavigationPointComplete(GSRuntime::GSStack* stack)
{
    if (!m_host.IsDriverModuleRunning()) {
        GSORaise(NavPointsLocal::kNoDriverComplete);
        return;
    }
    std::string id;
    if (!NavPointsLocal::ArgString(stack, 1, id))
        return;
    if (const char* refused =
            SetPointComplete(id, GSRuntime::GSNativeArgInt(stack, 2), GSRuntime::GSNativeArgInt(stack, 3) != 0))
        GSORaise(refused);
}

void NavPoints::NativeSetNavigationPointSetVisible(GSRuntime::GSStack* stack)
{
    if (!m_host.IsDriverModuleRunning()) {
        GSORaise(NavPointsLocal::kNoDriverVisible);
        return;
    }
    std::string id;
    if (NavPointsLocal::ArgString(stack, 1, id))
        SetSetVisible(id, GSRuntime::GSNativeArgInt(stack, 2) != 0);
}

void NavPoints::NativeClearNavigationPointSet(GSRuntime::GSStack* stack)
{
    if (!m_host.IsDriverModuleRunning()) {
        GSORaise(NavPointsLocal::kNoDriverClear);
        return;
    }
    std::string id;
    if (NavPointsLocal::ArgString(stack, 1, id))
        ClearSet(id);
}

void NavPoints::NativeIsNavigationPointSetComplete(GSRuntime::GSStack* stack)
{
    if (!m_host.IsDriverModuleRunning()) {
        GSORaise(NavPointsLocal::kNoDriverIsComplete);
        return;
    }
    std::string id;
    if (NavPointsLocal::ArgString(stack, 1, id))
        stack->PushInt(IsSetComplete(id) ? 1 : 0);
}

void NavPoints::NativeGetNavigationPointIconDisplayName(GSRuntime::GSStack* stack)
{
    Zel::String text;
    // Passed through "%s" so that a percent sign in the localised text is copied and not read as a
    // format.
    text.Format("%s", GetIconDisplayName(GSRuntime::GSNativeArgInt(stack, 1)).c_str());
    stack->PushStringObject(context, text);
}
