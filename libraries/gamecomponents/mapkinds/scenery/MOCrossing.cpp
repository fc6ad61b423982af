/*
 * Runs a level crossing as a timed cycle: 0 open, 1 barriers lowering, 2 closed, 3 barriers
 * rising. OnTrainNear extends a hold time, and OnTimeUpdate compares it with the world clock to
 * post messages and, in automatic mode, to step the state. Timed and scripted changes both go
 * through Enter, which sets the state, the road's blocked flag, the barrier direction and the
 * timer together. UpdateTrackAttachments keeps the list of road stretches that SetBlocked works
 * on. The spec side supplies the trigger distance, the default mesh for older assets and the
 * tracks derived from mesh points.
 */
#include "scenery/MOCrossing.h"

#include "MeshObject.h"

#include "results/VoskLogContext.h"

#include "containers/TagContainer.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "streams/CXStream.h"

#include <cstdio>
#include <mutex>

namespace MOCrossingLocal {

constexpr float kPi = 3.1415927f;

} // namespace MOCrossingLocal

MOCrossingAssetSpec::MOCrossingAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : MOCrossingSpec(kuid, accessor, config), MeshObjectSpecMixin(static_cast<HolvarBaseSpec&>(*this))
{
    SetFlagBit(kBitCrossing, true);
    m_keepTrackNames = false;
}

void MOCrossingAssetSpec::Init()
{
    MOCrossingSpec::Init();
    InitMeshObject(m_config);
    ReadPluginDrawn(*this, m_config);
    ReadSceneryTrackTags(GetConfig(), GetBuild(), this);
    m_triggerDistance = GetConfig().GetFloat(TagContainer::MakeTagName("crossing-trigger-distance"), 200.0f);
}

// An empty m_defaultMesh after ReadDefaultMesh means the asset has no usable "mode0" folder, and
// the common map-object table is used instead.
void MOCrossingAssetSpec::LoadDefaultMeshes()
{
    ReadDefaultMesh(GetConfig());
    if (m_defaultMesh.empty()) {
        LoadMapObjectDefaultMeshes(*this);
        return;
    }
    // Builds in memory the mesh table the asset could have written itself, with one "default"
    // entry, so the old form goes through the same parser as a real table.
    TagContainer entry = TagContainer::MakeNew();
    entry.SetString(TagContainer::MakeTagName("mesh"), Zel::PString(m_defaultMesh.c_str()));
    entry.SetInt(TagContainer::MakeTagName("auto-create"), 1);
    entry.SetString(TagContainer::MakeTagName("anim"), Zel::PString(m_defaultAnimation.c_str()));
    TagContainer table = TagContainer::MakeNew();
    table.SetSoup(TagContainer::MakeTagName("default"), entry);
    ParseMeshTable(table);
    CreateDefaultNameTexts();
}

bool MOCrossingAssetSpec::PrecacheKindData(MeshPrecacheSubject& subject)
{
    const TagContainer& config = GetConfig();
    const KUID track = config.GetAsKUID(TagContainer::MakeTagName("track"), KUID::Null());
    const KUID road = config.GetAsKUID(TagContainer::MakeTagName("road"), KUID::Null());
    // With points a.road0a, a.road0b, a.track0a, a.track0b and a.track1a, the result is road1 and
    // track1: a.track1b is missing, so the track kind stops there. Points count from 0, the names
    // made from them from 1.
    CacheTrackFromMeshes(*this, subject, "MOCrossingSpec", [&](const std::set<std::string>& points) {
        // Pairs "a.road0a" "a.road0b", "a.road1a" ... become road1, road2 ...;
        // the first pair with a point missing ends the kind.
        TagContainer tracks = TagContainer::MakeNew();
        for (const char* kind : {"road", "track"}) {
            for (int32_t n = 0;; ++n) {
                char a[48], b[48], name[48];
                std::snprintf(a, sizeof a, "a.%s%da", kind, n);
                std::snprintf(b, sizeof b, "a.%s%db", kind, n);
                if (points.count(a) == 0 || points.count(b) == 0)
                    break;
                std::snprintf(name, sizeof name, "%s%d", kind, n + 1);
                tracks.SetSoup(TagContainer::MakeTagName(name),
                               MakeTrack(a, b, kind[0] == 'r' ? road : track, true));
            }
        }
        return tracks;
    });
    // Both run, whatever the first answers.
    const bool scenery = BuildSceneryCachedData();
    const bool object = PrecacheMapObjectData();
    return scenery && object;
}

// Applies only to assets below build 3.0 whose mesh table is absent or empty. For "gate" it yields
// gate/gate.im and gate/anim.kin; in the other cases both strings stay empty.
void MOCrossingAssetSpec::ReadDefaultMesh(const TagContainer& config)
{
    m_defaultMesh.clear();
    m_defaultAnimation.clear();
    const TagContainer table = config.GetSoup(TagContainer::MakeTagName("mesh-table"));
    if ((!table.IsNull() && table.GetTagCount() > 0) || BuildHundredths(GetBuild()) >= 300)
        return;
    const std::string text = config.GetString(TagContainer::MakeTagName("mode0")).TextOrEmpty();
    if (text.empty())
        return;
    // The folder is checked on its own: "/gate" names "gate/gate.im".
    const CXString folder = MakeFilePath(text.c_str());
    // A rejected path is logged and leaves the names empty, so LoadDefaultMeshes falls back to the
    // common table.
    if (folder.IsEmpty()) {
        VoskLogContext::LogToCurrent(2, "MOCrossingSpec::LoadDefaultMeshes> not a file of the asset", GetKUID());
        return;
    }
    const std::string name(folder.View());
    m_defaultMesh = name + "/" + name + ".im";
    m_defaultAnimation = name + "/anim.kin";
}

MapKindBase* MOCrossingAssetSpec::ConstructObject(MapKindWorld* world)
{
    return new MOCrossing(world, SpecReference(this));
}

MOCrossing::MOCrossing(MapKindWorld* world, SpecReference spec) : MOSceneryWithTrack(world, spec)
{
    // A spec of another type leaves the trigger distance at its initial value.
    if (const auto* s = dynamic_cast<const MOCrossingAssetSpec*>(GetSpecReference().Get()))
        m_triggerDistance = s->GetTriggerDistance();
    std::vector<float> angles;
    const MarrowinSpec* s = GetSpecReference().Get();
    if (s && s->GetConfig().GetFloatArray(TagContainer::MakeTagName("track-bump-angles"), angles)) {
        // The config gives degrees, the fields hold radians, and the pitch changes sign: angles 2
        // and 1 become a pitch of about -0.0349 and a roll of about 0.0175. A missing entry counts
        // as 0.
        m_bumpPitch = -(angles.size() > 0 ? angles[0] : 0.0f) * MOCrossingLocal::kPi / 180.0f;
        m_bumpRoll = (angles.size() > 1 ? angles[1] : 0.0f) * MOCrossingLocal::kPi / 180.0f;
    }
}

MOCrossing::~MOCrossing()
{
    // The road opens with the crossing gone.
    SetBlocked(false);
}

double MOCrossing::Now() const
{
    return GetMapKindWorld() ? GetMapKindWorld()->GetGlobalTime() : 0.0;
}

// Returns null for the accepted states 0 to 3 and otherwise the message to raise, so the caller
// needs no second lookup.
const char* MOCrossing::RefuseCrossingState(int32_t state)
{
    return state < 0 || state > 3 ? "Crossing.SetCrossingState> Invalid crossing state" : nullptr;
}

// Changes only the kRoadBlocked bit and writes the stretch's other flags back as they were.
// Without a cel nothing happens.
void MOCrossing::SetBlocked(bool blocked)
{
    WorldCel* cel = GetCel();
    for (uint32_t id : m_roadStretches) {
        // Stretches are looked up again: one may have gone since the list was made.
        TrackStretch* s = cel ? cel->GetTrackStretch(id) : nullptr;
        if (!s)
            continue;
        const uint32_t flags = s->GetStateFlags();
        s->SetStateFlags(blocked ? flags | kRoadBlocked : flags & ~kRoadBlocked);
    }
}

// The direction must be stored before AnimateBarriers, which reads it. Resetting the timer makes
// the delays in OnTimeUpdate count from the moment a state is entered.
void MOCrossing::Enter(int32_t state, bool blocked, bool towardLast)
{
    m_state = state;
    SetBlocked(blocked);
    m_towardLast = towardLast;
    m_stateTimer = 0.0f;
    AnimateBarriers();
}

void MOCrossing::AnimateBarriers()
{
    // Mesh 0 carries the barriers: its first frame down, its last raised.
    // Without a mesh object yet, embedding it plays toward the same frame.
    if (MeshObject* mesh = GetMeshObject())
        mesh->SetMeshAnimationState(0, m_towardLast);
}

// The animation calls made before a mesh object existed had no effect, so the stored direction is
// applied once it is there.
void MOCrossing::OnMeshObjectEmbedded()
{
    MOSceneryWithTrack::OnMeshObjectEmbedded();
    AnimateBarriers();
}

void MOCrossing::SetCrossingState(int32_t state)
{
    // Setting the current state again must not restart its timer or animation.
    if (state == m_state)
        return;
    switch (state) {
    case 1:
        Enter(1, false, false);
        break;
    case 2:
        Enter(2, true, false);
        break;
    case 3:
        Enter(3, true, true);
        break;
    // State 0 comes through here: road open, barriers toward the raised frame.
    default:
        Enter(state, false, true);
        break;
    }
}

// There is no matching call for a train that leaves. Each call pushes the end of the hold to
// kNearHold past the current time, and the train counts as gone once the calls stop and the hold
// runs out.
void MOCrossing::OnTrainNear()
{
    m_nearbyTrainUntil = Now() + kNearHold;
    RequestTimeUpdates();
}

bool MOCrossing::HasNearbyTrain() const
{
    return m_nearbyTrainUntil > Now();
}

void MOCrossing::OnCreated()
{
    MOSceneryWithTrack::OnCreated();
    m_towardLast = m_state == 0;
    AnimateBarriers();
    RequestTimeUpdates();
}

bool MOCrossing::OnTimeUpdate(float step)
{
    bool result = MOSceneryWithTrack::OnTimeUpdate(step);
    const bool near = HasNearbyTrain();
    // Posts on a change only, so listeners get one message per arrival or departure and not one
    // per update.
    if (near != m_trainNear) {
        m_trainNear = near;
        PostToSelf("Object", near ? "Enter" : "Leave");
    }
    if (near)
        result = true;
    // A crossing under manual control still posts "Enter" and "Leave", but its state and timer
    // stand still.
    if (!m_automatic)
        return result;
    if (m_state == 0 && near) {
        Enter(1, false, false);
        return true;
    }
    // Tested before the timer below, so a train that leaves while the barriers are still lowering
    // sends the crossing straight from 1 to 3 without passing through 2.
    if ((m_state == 1 || m_state == 2) && !near) {
        Enter(3, true, true);
        return true;
    }
    if (m_state == 1) {
        m_stateTimer += step;
        if (m_stateTimer > kCloseDelay)
            Enter(2, true, false);
        return true;
    }
    // This state does not look at nearby trains: the opening runs its full delay, and a train that
    // arrived meanwhile starts a new closing from state 0 on the next update.
    if (m_state == 3) {
        m_stateTimer += step;
        if (m_stateTimer > kOpenDelay)
            Enter(0, false, true);
        return true;
    }
    return result;
}

// Collects the attached stretches marked as road. If the list was 4 and 7 and becomes 7 and 9
// while the crossing is closed, 4 is released, 7 stays blocked and 9 gets blocked.
void MOCrossing::UpdateTrackAttachments()
{
    MOSceneryWithTrack::UpdateTrackAttachments();
    WorldCel* cel = GetCel();
    std::vector<uint32_t> roads;
    for (size_t k = 0; cel && k < CountStretches(); ++k) {
        // A negative id stands for a position with no stretch and is skipped.
        const int32_t id = GetStretchId(k);
        TrackStretch* s = id >= 0 ? cel->GetTrackStretch(uint32_t(id)) : nullptr;
        TrackSpecMarks marks;
        if (s && s->GetTrackSpecMarks(marks) && marks.isRoad)
            roads.push_back(uint32_t(id));
    }
    // A stretch that is no longer the crossing's road must not stay closed.
    const bool blocked = m_state == 2 || m_state == 3;
    // This has to happen before the list is replaced, because SetBlocked reaches only the
    // stretches in the current list.
    for (uint32_t old : m_roadStretches) {
        bool kept = false;
        for (uint32_t id : roads)
            kept = kept || id == old;
        if (TrackStretch* s = !kept && cel ? cel->GetTrackStretch(old) : nullptr)
            s->SetStateFlags(s->GetStateFlags() & ~kRoadBlocked);
    }
    m_roadStretches = roads;
    // Applied again to the whole list, so a newly attached road takes on the crossing's present
    // state at once.
    SetBlocked(blocked);
}

// The crossing's own part of the record is just the end marker -1; the state, timer and automatic
// flag are not written.
void MOCrossing::Save(CXStream& stream)
{
    MOSceneryWithTrack::Save(stream);
    StreamWriteInt32(stream, -1);
}

void MOCrossing::Load(CXStream& stream)
{
    MOSceneryWithTrack::Load(stream);
    int32_t word = 0;
    // Skips words up to and including the marker, so a record with content before it is passed
    // over: 5, 9, -1 leaves the stream right after the -1. A short read also ends the loop.
    while (stream.ReadBytes(&word, 4) == 4 && word != -1) {
    }
}

// Adds the natives a single time per process, however often it is called.
void MOCrossing::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using Native = GSRuntime::GSCPPNativeFunction<MOCrossing>;
        GSMachine& m = GSMachine::Get();
        const struct
        {
            const char* signature;
            Native::Function function;
        } natives[] = {
            {"$void@Crossing::SetCrossingState(int)", &MOCrossing::NativeSetCrossingState},
            {"$int@Crossing::GetCrossingState()", &MOCrossing::NativeGetCrossingState},
            {"$void@Crossing::SetCrossingAutomatic(bool)", &MOCrossing::NativeSetCrossingAutomatic},
            {"$bool@Crossing::GetCrossingAutomatic()", &MOCrossing::NativeGetCrossingAutomatic},
            {"$bool@Crossing::GetCrossingHasNearbyTrain()", &MOCrossing::NativeGetCrossingHasNearbyTrain},
        };
        for (const auto& n : natives)
            m.AddNative(new Native("Crossing", n.signature, n.function));
    });
}

void MOCrossing::NativeSetCrossingState(GSRuntime::GSStack* stack)
{
    const int32_t state = GSRuntime::GSNativeArgInt(stack, 1);
    if (state == m_state)
        return;
    // A value outside 0 to 3 raises an exception in the calling script thread and leaves the
    // crossing unchanged. SetCrossingState has no range check of its own, so this test must come
    // first.
    if (const char* refused = RefuseCrossingState(state)) {
        GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), refused, false);
        return;
    }
    SetCrossingState(state);
}

void MOCrossing::NativeGetCrossingState(GSRuntime::GSStack* stack)
{
    stack->PushInt(m_state);
}

// Switching to manual freezes the crossing in its current state, even halfway through a closing;
// OnTimeUpdate goes on from there, with the timer kept, when automatic mode returns.
void MOCrossing::NativeSetCrossingAutomatic(GSRuntime::GSStack* stack)
{
    m_automatic = GSRuntime::GSNativeArgInt(stack, 1) != 0;
}

void MOCrossing::NativeGetCrossingAutomatic(GSRuntime::GSStack* stack)
{
    stack->PushInt(m_automatic ? 1 : 0);
}

// Asks the clock directly instead of reading m_trainNear, which changes only in OnTimeUpdate, so
// the answer can be ahead of the posted messages.
void MOCrossing::NativeGetCrossingHasNearbyTrain(GSRuntime::GSStack* stack)
{
    stack->PushInt(HasNearbyTrain() ? 1 : 0);
}
