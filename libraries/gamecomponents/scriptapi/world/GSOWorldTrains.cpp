/*
 * Creates, deletes and looks up trains for scripts. The creating natives share one path: check the
 * replication roles, read the arguments, turn the KUID array into consist entries, find a front
 * place on the track, have the host's TrainList create the train, then tell the host before the
 * train's script object is pushed. They differ in where the front place comes from: a mark, a
 * track search or a named track on a buildable. A step that fails pushes a null object in place of
 * the train. Deleting pushes nothing, and the two lookups read the same TrainList.
 */
#include "args/GSNativeArgs.h"
#include "context/GSContext.h"
#include "frame/GSORaise.h"
#include "frame/GSORestrictedCall.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackSearch.h"
#include "graph/TrackStretch.h"
#include "graph/Trackpos.h"
#include "kuids/GSOKUID.h"
#include "log/ZelLogChannel.h"
#include "natives/GSNativeFunction.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindWorld.h"
#include "graph/WorldCel.h"
#include "router/GSRouter.h"
#include "script/TrainScriptNatives.h"
#include "stack/GSStack.h"
#include "trackside/MOTrackside.h"
#include "trackside/MOTracksideSpecParams.h"
#include "train/TrainControls.h"
#include "train/TrainVehicle.h"
#include "train/TrainList.h"
#include "tracksearch/GSOTrackSearch.h"
#include "values/GSArray.h"
#include "values/GSScriptInstance.h"
#include "world/GSOTrainRoom.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldHost.h"

#include <cmath>
#include <vector>

using GSRuntime::GSStack;

namespace GSOWorldTrainsLocal {

// The vehicle list of a script's KUID array: elements that are no KUID are
// skipped; a KUID whose vehicle spec does not load stops the whole list
// (false, nothing to create).
bool BuildVehicleList(GSOWorldHost& host, GSRuntime::GSArray& array, std::vector<TrainConsistEntry>& out,
                      std::vector<GSOWorldHost::VehicleSize>* sizes = nullptr)
{
    // Only out is cleared. The sizes are appended, so a caller has to pass that vector empty to
    // keep sizes[i] matched with out[i]. An array that is empty or holds no KUIDs still returns
    // true, which is why callers also test entries.empty().
    out.clear();
    for (int32_t i = 0; i < array.length; ++i) {
        const uint64_t slot = array.items[i];
        // A slot of 0 has no owner to look up, so it is tested before the cast; an object of
        // another type casts to null. Both are skipped: null, KUID, KUID gives two entries.
        auto* kuid = slot ? dynamic_cast<GSOKUID*>(GSRuntime::GSOwnerOf(slot)) : nullptr;
        if (!kuid)
            continue;
        GSOWorldHost::VehicleSize size;
        // On false, out may still hold the vehicles that came before the failing one, so callers
        // must not use it.
        if (!host.GetVehicleSpecSize(kuid->Value(), size))
            return false;
        out.push_back({kuid->Value(), std::string(), true});
        if (sizes)
            sizes->push_back(size);
    }
    return true;
}

bool IsTrackMark(const MOTrackside& object)
{
    return object.HasFlagBit(MOTracksideSpecParams::kBitTrackMark);
}

// Room for the consist behind the front place: turned about one vehicle
// ahead, the place can go back and forth over the consist's length on the
// way the junctions are set, and no vehicle stands within that length.
bool HasRoom(const Trackpos& front, const std::vector<GSOWorldHost::VehicleSize>& sizes)
{
    // The first element of sizes is read at once, so the vector must not be empty. All moves are
    // made on copies, and the caller's front place stays where it was.
    Trackpos turned = front;
    turned.Advance(sizes[0].front + sizes[0].rear);
    turned.Reverse();
    float length = 0.0f;
    // Sums each vehicle's front and rear, plus half its spacing for all but the first. Two
    // vehicles of 5 + 5 with spacing 1 need 10 + 10 + 0.5 = 20.5.
    for (size_t i = 0; i < sizes.size(); ++i)
        length += sizes[i].front + sizes[i].rear + (i > 0 ? sizes[i].spacing * 0.5f : 0.0f);
    Trackpos moved = turned;
    if (!moved.Advance(-length, 1) || !moved.Advance(length, 1))
        return false;
    // Both moves can succeed and still end on another piece of track, so the end of the round trip
    // is compared with its start.
    if (!GSOTrainRoom::IsSameSpot(moved, turned))
        return false;
    TrackSearch search;
    search.Init(nullptr, turned, turned.forward, length);
    // A vehicle that is found does not matter if it lies at the consist's length or farther.
    return !search.SearchNextVehicle() || search.GetTravelled() >= length;
}


// Creates the train at the mark, facing the mark's way or against it; the
// train's object (null when none was made) is pushed.
void CreateAtMark(GSOWorld& world, GSStack* stack, GSRuntime::GSArray& vehicles, const MOTrackside& mark,
                  bool facing)
{
    GSOWorldHost& host = world.Host();
    TrainList* list = host.GetTrainList();
    std::vector<TrainConsistEntry> entries;
    // The order of these tests counts: entries is filled by BuildVehicleList, so it can be tested
    // for being empty only afterwards.
    if (!list || !GSOWorldTrainsLocal::BuildVehicleList(host, vehicles, entries) || entries.empty())
        return stack->PushNativeObject(nullptr, nullptr);
    Trackpos front = mark.GetTrackpos();
    // Without a stretch the mark is not on any track, and there is no place to put the train.
    if (!front.GetStretch())
        return stack->PushNativeObject(nullptr, nullptr);
    if (!facing)
        front.Reverse();
    // The layer is the mark's own here; the search and buildable natives take it from the stretch
    // under the front place.
    TrainControls* train = list->CreateTrain(entries, front, mark.GetLayer(), host.IsEditorModuleRunning());
    if (!train)
        return stack->PushNativeObject(nullptr, nullptr);
    host.OnScriptTrainCreated(*train);
    stack->PushNativeObject(TrainScriptNatives::ObjectOf(train), nullptr);
}

} // namespace GSOWorldTrainsLocal

void GSOWorld::NativeCreateTrainAtMark(GSStack* stack)
{
    if (!GSOCheckRestrictedCall(m_host.GetReplicationRoles(), nullptr, true))
        return stack->PushNativeObject(nullptr, nullptr);
    GSNativeArgs args(stack);
    GSRuntime::GSArray* vehicles = nullptr;
    MOTrackside* mark = nullptr;
    if (!args.GetObject(1, vehicles, false) || !args.GetObject(2, mark, false))
        return stack->PushNativeObject(nullptr, nullptr);
    // The flag is read from the low byte alone: 1 and 255 are true, 0 and 256 are false. The other
    // creating natives read their flags in the same way.
    GSOWorldTrainsLocal::CreateAtMark(*this, stack, *vehicles, *mark, (GSRuntime::GSNativeArgInt(stack, 3) & 0xff) != 0);
}

// Looks the mark up by name through the router, then continues in CreateAtMark like the native
// above. With no context or no router the node is null, which ends in the same warning as an
// unknown name.
void GSOWorld::NativeCreateTrainAtNamedMark(GSStack* stack)
{
    if (!GSOCheckRestrictedCall(m_host.GetReplicationRoles(), nullptr, true))
        return stack->PushNativeObject(nullptr, nullptr);
    GSNativeArgs args(stack);
    GSRuntime::GSArray* vehicles = nullptr;
    Zel::String name;
    if (!args.GetObject(1, vehicles, false) || !args.GetStringValue(2, name, false))
        return stack->PushNativeObject(nullptr, nullptr);
    GSRuntime::GSNode* node = context && context->router ? context->router->FindNodeByName(name.Text()) : nullptr;
    auto* mark = dynamic_cast<MOTrackside*>(node);
    // A name can belong to another kind of node, so the one found must be a trackside object and
    // also carry the track mark flag. The cast leaves a null node null, so a failed lookup is
    // caught here too.
    if (!mark || !GSOWorldTrainsLocal::IsTrackMark(*mark)) {
        Zel::LogWarning("World.CreateTrainName> named object was not a trackmark");
        return stack->PushNativeObject(nullptr, nullptr);
    }
    GSOWorldTrainsLocal::CreateAtMark(*this, stack, *vehicles, *mark, (GSRuntime::GSNativeArgInt(stack, 3) & 0xff) != 0);
}

// The train's front is placed where the track search stands at the time of the call. The vehicle
// sizes are collected along with the entries because HasRoom needs them.
void GSOWorld::NativeCreateTrainAtSearch(GSStack* stack)
{
    if (!GSOCheckRestrictedCall(m_host.GetReplicationRoles(), nullptr, true))
        return stack->PushNativeObject(nullptr, nullptr);
    GSNativeArgs args(stack);
    GSRuntime::GSArray* vehicles = nullptr;
    GSOTrackSearch* search = nullptr;
    if (!args.GetObject(1, vehicles, false) || !args.GetObject(2, search, false))
        return stack->PushNativeObject(nullptr, nullptr);
    const bool checkRoom = (GSRuntime::GSNativeArgInt(stack, 3) & 0xff) != 0;
    TrainList* list = m_host.GetTrainList();
    std::vector<TrainConsistEntry> entries;
    std::vector<GSOWorldHost::VehicleSize> sizes;
    if (!list || !GSOWorldTrainsLocal::BuildVehicleList(m_host, *vehicles, entries, &sizes) || entries.empty())
        return stack->PushNativeObject(nullptr, nullptr);
    const Trackpos front = search->GetPosition();
    const TrackStretch* stretch = front.GetStretch();
    // The stretch is tested first, so HasRoom starts from a place on a track, and it runs only if
    // the script asked for it. The entries are known not to be empty by now, and so neither are
    // the sizes.
    if (!stretch || (checkRoom && !GSOWorldTrainsLocal::HasRoom(front, sizes)))
        return stack->PushNativeObject(nullptr, nullptr);
    TrainControls* train = list->CreateTrain(entries, front, stretch->GetLayer(), m_host.IsEditorModuleRunning());
    if (!train)
        return stack->PushNativeObject(nullptr, nullptr);
    m_host.OnScriptTrainCreated(*train);
    stack->PushNativeObject(TrainScriptNatives::ObjectOf(train), nullptr);
}

// Goes from the track's name to a stretch, from there to its graph line, then to one end of that
// line and along it by the distance. A track that is not found or a distance that cannot be used
// raises a script error, and the null object is still pushed after it.
void GSOWorld::NativeCreateTrainOnBuildable(GSStack* stack)
{
    if (!GSOCheckRestrictedCall(m_host.GetReplicationRoles(), nullptr, true))
        return stack->PushNativeObject(nullptr, nullptr);
    GSNativeArgs args(stack);
    GSRuntime::GSArray* vehicles = nullptr;
    MapKindBase* buildable = nullptr;
    Zel::String name;
    if (!args.GetObject(1, vehicles, false) || !args.GetObject(2, buildable, false) ||
        !args.GetStringValue(3, name, false))
        return stack->PushNativeObject(nullptr, nullptr);
    const float distance = GSRuntime::GSNativeArgFloat(stack, 4);
    const bool direction = (GSRuntime::GSNativeArgInt(stack, 5) & 0xff) != 0;
    uint32_t stretchId = 0;
    bool reversed = false;
    TrackStretch* stretch = nullptr;
    // The stretch stays null if the name is unknown or if the buildable has no world kind or no
    // cel, so the single test of line below covers all these cases.
    if (m_host.FindNamedTrack(*buildable, name.Text(), stretchId, reversed))
        if (MapKindWorld* kinds = buildable->GetMapKindWorld(); kinds && kinds->GetWorldCel())
            stretch = kinds->GetWorldCel()->GetTrackStretch(stretchId);
    TrackGraphLine* line = stretch ? stretch->EnsureGraphLine() : nullptr;
    if (!line) {
        GSORaise("World.CreateTrain> unable to find named track on buildable");
        return stack->PushNativeObject(nullptr, nullptr);
    }
    // From the track's far end (its near one when the stretch runs against
    // it), moved along it by the distance.
    Trackpos front = line->GetEndTrackpos(!reversed);
    constexpr float kMaxDistance = 20000.0f;
    // NaN would pass the comparison with the limit, so finiteness is tested on its own. Advance
    // comes last because it moves front, and it is reached only with a distance from -20000 to
    // 20000.
    if (!std::isfinite(distance) || std::fabs(distance) > kMaxDistance || !front.Advance(distance)) {
        GSORaise("World.CreateTrain> invalid distance along track");
        return stack->PushNativeObject(nullptr, nullptr);
    }
    // Turned only after the move, so the distance is measured the same way along the track
    // whichever way the train is to face.
    if (!direction)
        front.Reverse();
    TrainList* list = m_host.GetTrainList();
    std::vector<TrainConsistEntry> entries;
    // The move may have carried front onto another stretch, so the layer comes from the one now
    // under it and not from the named one.
    const TrackStretch* under = front.GetStretch();
    if (!list || !under || !GSOWorldTrainsLocal::BuildVehicleList(m_host, *vehicles, entries) || entries.empty())
        return stack->PushNativeObject(nullptr, nullptr);
    TrainControls* train = list->CreateTrain(entries, front, under->GetLayer(), m_host.IsEditorModuleRunning());
    if (!train)
        return stack->PushNativeObject(nullptr, nullptr);
    m_host.OnScriptTrainCreated(*train);
    stack->PushNativeObject(TrainScriptNatives::ObjectOf(train), nullptr);
}

// Resolves the script object to its TrainControls first; an object with no train behind it is
// reported as a wrong parameter type and nothing is deleted.
void GSOWorld::NativeDeleteTrain(GSStack* stack)
{
    if (!Allowed())
        return;
    GSRuntime::GSObjectReference* object = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, object, false))
        return;
    TrainControls* train = TrainScriptNatives::TrainOf(object);
    if (!train)
        return GSORaise("incorrect parameter type at parameter 1");
    // The world deletes the vehicles it keeps as map objects (out of the
    // train at once, gone after the step); the others are marked as it goes.
    const std::vector<TrainVehicle*> vehicles = train->GetVehicles();
    // The loop walks a copy of the list, because DeleteVehicle takes vehicles out of the train
    // while it runs and would change the train's own list underneath it.
    for (TrainVehicle* vehicle : vehicles)
        if (auto* mapObject = dynamic_cast<MapKindBase*>(vehicle))
            m_host.DeleteVehicle(*mapObject);
    // Comes after the loop, so that it deals with what the world has not already taken.
    train->DestroyTrain(true);
}

// Gives null unless the driver module is running, the host reports a focused train and the list
// holds a train with that id.
void GSOWorld::NativeGetCurrentTrain(GSStack* stack)
{
    TrainList* list = m_host.IsDriverModuleRunning() ? m_host.GetTrainList() : nullptr;
    const uint32_t id = m_host.GetDriverFocusTrainId();
    TrainControls* found = nullptr;
    if (list && id != GSOWorldHost::kNoFocusTrain)
        for (TrainControls* train : list->GetTrains())
            if (train->GetId() == id)
                found = train;
    stack->PushNativeObject(found ? TrainScriptNatives::ObjectOf(found) : nullptr, nullptr);
}

// With no train list the result is null, but with no trains to show it is an empty array. Hidden
// trains are left out only while the driver module runs; otherwise they are listed too.
void GSOWorld::NativeGetTrainList(GSStack* stack)
{
    TrainList* list = m_host.GetTrainList();
    if (!list)
        return stack->PushNativeObject(nullptr, nullptr);
    const bool driving = m_host.IsDriverModuleRunning();
    auto* array = new GSRuntime::GSArray(context, true);
    int64_t n = 0;
    for (TrainControls* train : list->GetTrains()) {
        if (driving) {
            // Hidden: a vehicle's layer not visible or a stretch under it hidden.
            if (!(train->GetStateFlags() & 1))
                train->UpdateStateFlags();
            // The flag of value 4 marks a hidden train. It is read only after the update above,
            // which runs when the flag of value 1 is not set.
            if (train->GetStateFlags() & 4)
                continue;
        }
        GSRuntime::GSObjectReference* object = TrainScriptNatives::ObjectOf(train);
        if (!object)
            continue;
        // The index moves on only when a train is stored, so the array has no gaps: if the second
        // of three trains is hidden, the other two get 0 and 1.
        array->SetReference(n++, object->GetInstance(nullptr), true, nullptr);
    }
    stack->PushNewArray(array);
}
