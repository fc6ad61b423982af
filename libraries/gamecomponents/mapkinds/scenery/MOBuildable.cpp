/*
 * Reads the build stages and product queues from an asset's config, then runs a build as a small
 * state machine: 0 not started, 1 building, 2 complete. StartBuild moves 0 to 1, OnTimeUpdate adds
 * to the progress on the side with authority, and Complete ends it. ShowStage turns state and
 * progress into one stage index, and ShowStageMesh shows that stage's mesh and hides the others.
 * Clients get the same fields through ReadReplicationState and redraw the stage from them.
 * MarkDirty tells the world that the replicated fields changed. Saves, context menu items and
 * script natives work on the same fields.
 */
#include "scenery/MOBuildable.h"

#include "MeshObject.h"

#include "containers/TagContainer.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "streams/CXStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace MOBuildableLocal {

// The result is the tag's position in the table, which the stage list later uses as a mesh
// instance index. A null table or an unknown name gives -1; with duplicate names the first one
// wins.
int32_t MeshIndex(const TagContainer& table, const std::string& name)
{
    const uint64_t n = table.IsNull() ? 0 : table.GetTagCount();
    for (uint64_t i = 0; i < n; ++i)
        if (name == table.GetTagName(i).TextOrEmpty())
            return int32_t(i);
    return -1;
}

// A failed read also writes false to the value, so a caller that ignores the result ends up with
// false and not with the old value.
bool ReadU8(CXStream& stream, bool& value)
{
    uint8_t byte = 0;
    const bool read = stream.ReadBytes(&byte, 1) == 1;
    value = read && byte != 0;
    return read;
}

// Copying the bytes is the well-defined way to view a float as an integer; a pointer cast would
// break the aliasing rules. 1.0f gives 0x3F800000, which the loaders read straight back into a
// float.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

} // namespace MOBuildableLocal

void MOBuildableSpecParams::ReadBuildTags(const TagContainer& config)
{
    using MOBuildableLocal::MeshIndex;
    // Cleared first, so that reading the tags a second time replaces the lists instead of
    // appending to them.
    m_stageMeshes.clear();
    m_queues.clear();
    const TagContainer queues = config.GetSoup(TagContainer::MakeTagName("queues"));
    m_queueRecords = queues;
    for (uint64_t i = 0, n = queues.IsNull() ? 0 : queues.GetTagCount(); i < n; ++i) {
        const TagContainer q = queues.GetSoupAt(i);
        // A tag that is no container defines no queue.
        if (!q.IsAssigned())
            continue;
        QueueDef def;
        def.name = queues.GetTagName(i).TextOrEmpty();
        def.size = q.GetInt(TagContainer::MakeTagName("size"), 0);
        def.product = q.GetAsKUID(TagContainer::MakeTagName("product-kuid"), KUID::Null());
        m_queues.push_back(def);
    }
    const TagContainer table = config.GetSoup(TagContainer::MakeTagName("mesh-table"));
    const int32_t potential = MeshIndex(table, "potential");
    // Leaving here keeps the stage list empty, which CountStages reports as 0 and the object
    // treats as not buildable. The queues are read before this point, so such an asset still has
    // them.
    if (potential < 0)
        return;
    const TagContainer cost = config.GetSoup(TagContainer::MakeTagName("building-cost"));
    m_buildDuration = cost.IsNull() ? 0.0f : cost.GetFloat(TagContainer::MakeTagName("duration"), 0.0f);
    m_stageMeshes.push_back(potential);
    // The first missing number ends the run: with building-0, building-1 and building-3 in the
    // table, the search for building-2 fails and building-3 is never a stage.
    for (int n = 0;; ++n) {
        const int32_t index = MeshIndex(table, "building-" + std::to_string(n));
        if (index < 0)
            break;
        m_stageMeshes.push_back(index);
    }
    // Pushed even when it is -1, so the last stage always stands for the finished look. A
    // buildable asset therefore has at least two stages.
    m_stageMeshes.push_back(MeshIndex(table, "default"));
}

MOBuildableAssetSpec::MOBuildableAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor,
                                           const TagContainer& config)
    : MOBuildableSpec(kuid, accessor, config), MeshObjectSpecMixin(static_cast<HolvarBaseSpec&>(*this))
{
    SetFlagBit(MapKindBase::kBitReceivesClicks, true);
    SetFlagBit(35, true);
}

void MOBuildableAssetSpec::Init()
{
    MOBuildableSpec::Init();
    InitMeshObject(m_config);
    ReadPluginDrawn(*this, m_config);
    ReadSceneryTrackTags(GetConfig(), GetBuild(), this);
    // Fills the stages, duration and queues that the MOBuildable constructor reads, so it has to
    // run before an object is constructed from this spec.
    ReadBuildTags(GetConfig());
}

MapKindBase* MOBuildableAssetSpec::ConstructObject(MapKindWorld* world)
{
    return new MOBuildable(world, SpecReference(this));
}

// An object with stages starts at state 0 with no progress; one without keeps the field defaults,
// complete at progress 1. The rate is progress per unit of step time: a duration of 20 gives 0.05,
// so a step of 0.5 adds 0.025.
MOBuildable::MOBuildable(MapKindWorld* world, SpecReference spec) : MOSceneryWithTrack(world, spec)
{
    m_buildSpec = dynamic_cast<const MOBuildableSpecParams*>(MapKindSpec::Of(GetSpecReference()));
    // A null build spec counts as no stages, so the spec can be used inside this branch without
    // another test.
    if (CountStages() > 0) {
        m_state = 0;
        m_progress = 0.0f;
        const float duration = m_buildSpec->GetBuildDuration();
        // A build of no duration has no rate: it completes on its first update.
        m_rate = duration > 0.0f && std::isfinite(duration) ? 1.0f / duration : 0.0f;
    }
    if (m_buildSpec) {
        m_queues = MapKindWorld::MakeOwnerQueues(world, m_buildSpec->GetQueueRecords(), m_buildSpec->GetQueues().size());
    }
}

MOBuildable::~MOBuildable()
{
    // Its queues' visuals go while the queues and meshes stand.
    RemoveMeshObject();
    // The world was given references to queues that m_queues owns. They are detached here, in the
    // destructor body, because the members are freed right after it.
    if (MapKindWorld* world = GetMapKindWorld()) {
        for (const std::unique_ptr<ProductQueue>& queue : m_queues)
            world->DetachProductQueue(*queue);
        world->RemoveReplicationNode(*this);
    }
}

void MOBuildable::OnAddToList()
{
    MOSceneryWithTrack::OnAddToList();
    MapKindWorld* world = GetMapKindWorld();
    // The sub id is a single byte, so the loop stops before kQueueSubBase + i would reach 0x100
    // and wrap round to a low id. Queues past that limit are not attached.
    for (size_t i = 0; world && i < m_queues.size() && i < 0x100 - MapKindWorld::kQueueSubBase; ++i)
        world->AttachProductQueue(*this, *m_queues[i], uint8_t(MapKindWorld::kQueueSubBase + i));
}

void MOBuildable::OnRemoveFromList()
{
    // Mirrors OnAddToList in reverse: the queues leave first, then the base class handles the
    // removal.
    if (MapKindWorld* world = GetMapKindWorld())
        for (const std::unique_ptr<ProductQueue>& queue : m_queues)
            world->DetachProductQueue(*queue);
    MOSceneryWithTrack::OnRemoveFromList();
}

// Searches the spec's definitions, not the queue objects, and returns a position in spec order.
// Names must match exactly, case included; the first of two equal names is found.
int32_t MOBuildable::FindQueue(const std::string& name) const
{
    if (!m_buildSpec)
        return -1;
    const auto& defs = m_buildSpec->GetQueues();
    for (size_t i = 0; i < defs.size(); ++i)
        if (defs[i].name == name)
            return int32_t(i);
    return -1;
}

// An object outside a world counts as its own authority, so its build still advances.
bool MOBuildable::HasAuthority() const
{
    return !GetMapKindWorld() || GetMapKindWorld()->HasAuthority();
}

void MOBuildable::MarkDirty()
{
    if (GetMapKindWorld())
        GetMapKindWorld()->MarkReplicationDirty(*this);
}

void MOBuildable::ShowStage()
{
    ChooseStage();
    ShowStageMesh();
}

// Applies the stage already chosen without choosing again. OnMeshObjectEmbedded calls it too: a
// stage picked before the mesh object existed is skipped here and takes effect once the object is
// embedded.
void MOBuildable::ShowStageMesh()
{
    MeshObject* mesh = GetMeshObject();
    const int32_t shown = GetShownMesh();
    if (!mesh || !m_buildSpec)
        return;
    // Only the stages' meshes whose shown state changes; other meshes stay as they are.
    auto show = [mesh](int32_t index, bool on) {
        // Index -1 marks a stage whose mesh is absent from the table and is passed over. If the
        // chosen stage is such a one, the others are hidden and nothing is shown in its place.
        const MeshInstance* m = index >= 0 ? mesh->GetInstance(uint32_t(index)) : nullptr;
        if (m && m->Has(MeshInstance::kShown) != on)
            mesh->SetMeshVisible(uint32_t(index), on, 0.0f);
    };
    for (const int32_t stage : m_buildSpec->GetStageMeshes())
        if (stage != shown)
            show(stage, false);
    show(shown, true);
}

// State 0 shows stage 0; otherwise progress picks one of stages 1 to n - 1. With five stages,
// progress 0 gives trunc(4 * 0) + 1 = 1, the first construction mesh, 0.5 gives 3, and 0.75 gives
// 4, the last stage.
void MOBuildable::ChooseStage()
{
    const size_t n = CountStages();
    if (n == 0)
        return;
    if (m_state == 0) {
        m_shownStage = 0;
        return;
    }
    // NaN or infinity has no meaningful integer conversion, so it counts as finished.
    const float p = std::isfinite(m_progress) ? m_progress : 1.0f;
    int64_t i = int64_t(std::trunc(float(n - 1) * p)) + 1;
    if (i < 1)
        i = 1;
    // Needed at full progress: with five stages, 1.0 gives 4 + 1 = 5, one past the end, and is
    // brought back to 4.
    if (i > int64_t(n) - 1)
        i = int64_t(n) - 1;
    m_shownStage = int32_t(i);
}

int32_t MOBuildable::GetShownMesh() const
{
    return m_shownStage >= 0 && size_t(m_shownStage) < CountStages() ? m_buildSpec->GetStageMeshes()[size_t(m_shownStage)]
                                                                      : -1;
}

void MOBuildable::OnCreated()
{
    MOSceneryWithTrack::OnCreated();
    ShowStage();
}

// Pins the progress to exactly 1, since the last step usually overshoots. It neither redraws nor
// marks the object dirty; OnTimeUpdate does both right after the call.
void MOBuildable::Complete()
{
    m_progress = 1.0f;
    m_state = 2;
    PostToSelf("Build", "Completed");
}

bool MOBuildable::OnTimeUpdate(float step)
{
    const bool result = MOSceneryWithTrack::OnTimeUpdate(step);
    // Without authority the progress is not advanced locally; it arrives through
    // ReadReplicationState.
    if (!HasAuthority())
        return result;
    if (m_state == 1 && !m_paused) {
        if (m_rate > 0.0f) {
            m_progress += step * m_rate;
            // The test is strict, so a progress of exactly 1 stays in state 1 until the next
            // unpaused step carries it over.
            if (m_progress > 1.0f)
                Complete();
        } else {
            Complete();
        }
        ShowStage();
        MarkDirty();
    }
    // Stays true while state 1 lasts, paused or not; the state is read again here because Complete
    // may just have changed it.
    return m_state == 1 ? true : result;
}

// Mind the sense of the result: false means the build was started now, true that it was not in
// state 0 and nothing changed. The stage and the replication mark follow from the first unpaused
// OnTimeUpdate.
bool MOBuildable::StartBuild()
{
    if (m_state != 0)
        return true;
    m_state = 1;
    PostToSelf("Build", "Started");
    RequestTimeUpdates();
    return false;
}

// Only a build in state 1 can be cancelled; a finished one stays finished. The rate is kept, so a
// later start runs at the same speed.
bool MOBuildable::CancelBuild()
{
    if (m_state != 1)
        return false;
    m_state = 0;
    m_progress = 0.0f;
    ShowStage();
    MarkDirty();
    PostToSelf("Build", "Cancelled");
    return true;
}

// Stores the value and marks it for replication. Unlike StartBuild and CancelBuild it posts no
// message.
void MOBuildable::SetBuildState(int32_t state)
{
    m_state = state;
    MarkDirty();
}

void MOBuildable::SetBuildProgress(float progress)
{
    m_progress = progress;
    MarkDirty();
}

// Ignored unless a build is running, so the flag cannot be set ahead of a start.
void MOBuildable::SetPaused(bool paused)
{
    if (m_state != 1)
        return;
    m_paused = paused;
    RequestTimeUpdates();
    MarkDirty();
}

void MOBuildable::EnableUserStart(bool allowed)
{
    m_userMayStart = allowed;
    MarkDirty();
}

void MOBuildable::EnableUserCancel(bool allowed)
{
    m_userMayCancel = allowed;
    MarkDirty();
}

// Build and cancel need different states, so at most one of them is offered at a time.
std::vector<MapKindBase::ContextMenuItem> MOBuildable::GetContextMenuItems(bool driverInside) const
{
    std::vector<ContextMenuItem> items;
    if (m_state == 0 && m_userMayStart) {
        items.push_back({"build", "$drvr_buildable_menu_build"});
        items.push_back({"-", "-"});
    }
    if (m_state == 1 && m_userMayCancel) {
        items.push_back({"cancel-build", "$drvr_buildable_menu_cancel"});
        items.push_back({"-", "-"});
    }
    items.push_back({"view-details", "$drvr_vehicle_menu_view"});
    if (driverInside)
        items.push_back({"get-out", "$drvr_vehicle_menu_get_out"});
    return items;
}

// The permission is tested again when the item is chosen, as it may have changed while the menu
// was open. StartBuild and CancelBuild test the state themselves, so a stale choice is consumed
// without effect. A refused id goes on to the base handler.
bool MOBuildable::OnContextMenuItem(const std::string& id)
{
    if (id == "build" && m_userMayStart) {
        StartBuild();
        return true;
    }
    if (id == "cancel-build" && m_userMayCancel) {
        CancelBuild();
        return true;
    }
    return MapKindBase::OnContextMenuItem(id);
}

// Compares squared distances and so needs no square root. The limit is exclusive: a receiver
// exactly 2500 away is not relevant. Without a receiver position the object counts as relevant.
bool MOBuildable::IsRelevantTo(const WorldCoordinate* receiver) const
{
    if (!receiver)
        return true;
    const WorldCoordinate::Vector d = receiver->Difference(GetPosition());
    return d.x * d.x + d.y * d.y + d.z * d.z < kRelevantRange * kRelevantRange;
}

// Field order and widths must match ReadReplicationState: 4 + 1 + 1 + 1 + 4 = 11 bytes. Here the
// state comes before the progress, the reverse of the order in Save.
bool MOBuildable::WriteReplicationState(uint32_t source, uint32_t type, CXStream& stream) const
{
    if (type != kReplicationType || (source != 0x1001 && source != 0x1003))
        return false;
    StreamWriteInt32(stream, m_state);
    stream.WriteByte(m_userMayStart ? 1 : 0);
    stream.WriteByte(m_userMayCancel ? 1 : 0);
    stream.WriteByte(m_paused ? 1 : 0);
    StreamWriteInt32(stream, int32_t(MOBuildableLocal::FloatBits(m_progress)));
    return true;
}

bool MOBuildable::ReadReplicationState(uint32_t source, uint32_t type, CXStream& stream)
{
    if (type != kReplicationType || (source != 0x1001 && source != 0x1003))
        return false;
    // Read into locals first, so that a record cut short leaves the object as it was instead of
    // half updated.
    int32_t state = 0;
    bool start = false, cancel = false, paused = false;
    float progress = 0.0f;
    if (stream.ReadBytes(&state, 4) != 4 || !MOBuildableLocal::ReadU8(stream, start) ||
        !MOBuildableLocal::ReadU8(stream, cancel) || !MOBuildableLocal::ReadU8(stream, paused) ||
        stream.ReadBytes(&progress, 4) != 4)
        return false;
    m_state = state;
    m_userMayStart = start;
    m_userMayCancel = cancel;
    m_paused = paused;
    m_progress = progress;
    ShowStage();
    return true;
}

void MOBuildable::Save(CXStream& stream)
{
    MOSceneryWithTrack::Save(stream);
    StreamWriteInt32(stream, int32_t(kRecordVersion));
    StreamWriteInt32(stream, int32_t(MOBuildableLocal::FloatBits(m_progress)));
    StreamWriteInt32(stream, m_state);
    StreamWriteInt32(stream, int32_t(MOBuildableLocal::FloatBits(m_rate)));
    stream.WriteByte(m_userMayStart ? 1 : 0);
    stream.WriteByte(m_userMayCancel ? 1 : 0);
    stream.WriteByte(m_paused ? 1 : 0);
}

void MOBuildable::Load(CXStream& stream)
{
    MOSceneryWithTrack::Load(stream);
    uint32_t version = 0;
    // For another version none of the fields below are read, and the object keeps its constructed
    // values.
    if (stream.ReadBytes(&version, 4) == 4 && (version == 0 || version == 1)) {
        float progress = 0.0f;
        int32_t state = 0;
        if (stream.ReadBytes(&progress, 4) != 4)
            progress = 0.0f;
        if (stream.ReadBytes(&state, 4) != 4)
            state = 0;
        m_progress = progress;
        m_state = state;
        // Version 0 holds no rate or flags, so the rate stays the one the constructor derived from
        // the spec's duration.
        if (version == 1) {
            float rate = 0.0f;
            if (stream.ReadBytes(&rate, 4) != 4)
                rate = 0.0f;
            // A NaN, infinite or negative rate becomes 0, which OnTimeUpdate treats as a build
            // that completes on its next unpaused step.
            m_rate = std::isfinite(rate) && rate >= 0.0f ? rate : 0.0f;
            MOBuildableLocal::ReadU8(stream, m_userMayStart);
            MOBuildableLocal::ReadU8(stream, m_userMayCancel);
            MOBuildableLocal::ReadU8(stream, m_paused);
        }
    }
    // The spec overrules the record: an asset with no stages cannot be half built, whatever was
    // saved.
    if (CountStages() == 0) {
        m_state = 2;
        m_progress = 1.0f;
        m_rate = 0.0f;
    }
    ShowStage();
    // A build restored in state 1 never passes through StartBuild, so its updates are requested
    // here.
    if (m_state == 1)
        RequestTimeUpdates();
}

// The once flag makes repeated calls harmless: the natives are added to the machine a single time
// per process. Each signature must agree with its handler in the value pushed and the argument
// read.
void MOBuildable::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using Native = GSRuntime::GSCPPNativeFunction<MOBuildable>;
        GSMachine& m = GSMachine::Get();
        const struct
        {
            const char* signature;
            Native::Function function;
        } natives[] = {
            {"$int@Buildable::GetBuildingState()", &MOBuildable::NativeGetBuildingState},
            {"$float@Buildable::GetBuildingProgress()", &MOBuildable::NativeGetBuildingProgress},
            {"$void@Buildable::SetBuildingState(int)", &MOBuildable::NativeSetBuildingState},
            {"$void@Buildable::SetBuildingProgress(float)", &MOBuildable::NativeSetBuildingProgress},
            {"$void@Buildable::SetBuildingPaused(bool)", &MOBuildable::NativeSetBuildingPaused},
            {"$bool@Buildable::StartBuild()", &MOBuildable::NativeStartBuild},
            {"$bool@Buildable::CancelBuild()", &MOBuildable::NativeCancelBuild},
            {"$void@Buildable::EnableUserStartBuild(bool)", &MOBuildable::NativeEnableUserStartBuild},
            {"$void@Buildable::EnableUserCancelBuild(bool)", &MOBuildable::NativeEnableUserCancelBuild},
        };
        for (const auto& n : natives)
            m.AddNative(new Native("Buildable", n.signature, n.function));
    });
}

void MOBuildable::NativeGetBuildingState(GSRuntime::GSStack* stack)
{
    stack->PushInt(m_state);
}

void MOBuildable::NativeGetBuildingProgress(GSRuntime::GSStack* stack)
{
    stack->PushFloat(m_progress);
}

void MOBuildable::NativeSetBuildingState(GSRuntime::GSStack* stack)
{
    SetBuildState(GSRuntime::GSNativeArgInt(stack, 1));
}

void MOBuildable::NativeSetBuildingProgress(GSRuntime::GSStack* stack)
{
    SetBuildProgress(GSRuntime::GSNativeArgFloat(stack, 1));
}

// Script booleans arrive as integers; any nonzero value counts as true.
void MOBuildable::NativeSetBuildingPaused(GSRuntime::GSStack* stack)
{
    SetPaused(GSRuntime::GSNativeArgInt(stack, 1) != 0);
}

// Passes on StartBuild's sense: the script gets 0 when the build was started and 1 when nothing
// was done.
void MOBuildable::NativeStartBuild(GSRuntime::GSStack* stack)
{
    stack->PushInt(StartBuild() ? 1 : 0);
}

void MOBuildable::NativeCancelBuild(GSRuntime::GSStack* stack)
{
    stack->PushInt(CancelBuild() ? 1 : 0);
}

void MOBuildable::NativeEnableUserStartBuild(GSRuntime::GSStack* stack)
{
    EnableUserStart(GSRuntime::GSNativeArgInt(stack, 1) != 0);
}

void MOBuildable::NativeEnableUserCancelBuild(GSRuntime::GSStack* stack)
{
    EnableUserCancel(GSRuntime::GSNativeArgInt(stack, 1) != 0);
}
