/*
 * Gives a placed map object its shared behaviour: script start, emitters and sounds, name label,
 * layer visibility and saved record. Entering a list queues the script start in a script context,
 * whose delayed initialisation calls back into StartKindScript; the router joined there brings the
 * messages that switch emitters. Creating the meshes starts emitters and sounds, and destroying
 * them stops both. Layers and thinning are folded into one visibility value, which decides whether
 * the mesh's leaf is registered in the spatial hierarchy. The world pointer may be null and is
 * tested before use.
 */
#include "objects/MapKindBase.h"
#include "undo/UndoItemRefList.h"
#include "objects/MapKindWorld.h"

#include "MeshObject.h"
#include "MeshObjectSpatialNode.h"
#include "objects/MapKindSpec.h"
#include "products/ProductQueue.h"
#include "objects/GSPropertySoup.h"
#include "objects/MapKindProfile.h"

#include "containers/TagContainer.h"
#include "context/GSContext.h"
#include "context/HolvarScriptContext.h"
#include "init/DelayedInitClient.h"
#include "items/WorldList.h"
#include "index/AssetIndex.h"
#include "library/GSClass.h"
#include "log/ZelLogChannel.h"
#include "spec/HolvarBaseSpec.h"
#include "files/TagDatabaseFile.h"
#include "filters/KOBMatchListFilter.h"
#include "graph/LayerOperation.h"
#include "manager/KOBSpecLookup.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"
#include "graph/LayerTable.h"
#include "graph/TriggerBase.h"
#include "items/WorldItemLoadContext.h"
#include "router/GSRouter.h"
#include "router/GSMessage.h"
#include "streams/CXStream.h"
#include "text/CXString.h"
#include "values/GSScriptInstance.h"
#include "values/GSString.h"

#include <algorithm>
#include <climits>
#include <set>
#include <atomic>
#include <cmath>
#include <cstdio>

// Reads signed indexes out of free text, in order and with duplicates kept. With 3 emitters, "+0
// -2 5 +7" gives (0, on) and (2, off): the 5 has no sign, and 7 is out of range. Null text gives
// an empty list.
std::vector<std::pair<uint32_t, bool>> ParseEmitterSwitches(const char* text, uint32_t emitterCount)
{
    std::vector<std::pair<uint32_t, bool>> out;
    if (!text)
        return out;
    const char* p = text;
    while (*p) {
        if (*p != '+' && *p != '-') {
            ++p;
            continue;
        }
        const bool on = *p == '+';
        ++p;
        while (*p == ' ')
            ++p;
        // A sign without a number is dropped, and the character after it is looked at afresh, so
        // "+-2" switches emitter 2 off.
        if (*p < '0' || *p > '9')
            continue;
        uint32_t n = 0;
        while (*p >= '0' && *p <= '9') {
            const uint32_t digit = uint32_t(*p - '0');
            // A number too large for 32 bits sticks at UINT32_MAX instead of wrapping round to a
            // small valid index. The range test below then rejects it, as no count is above that
            // value.
            n = n > (UINT32_MAX - digit) / 10 ? UINT32_MAX : n * 10 + digit;
            ++p;
        }
        if (n < emitterCount)
            out.emplace_back(n, on);
    }
    return out;
}

const KUID MapKindBase::kThinningPlugin(401543, 1077, 0);
const KUID MapKindBase::kThinnedRoute(453099, 99013, 0);

// A repeatable pseudo-random value from the position alone, so the same object is thinned in the
// same way each time. Both remainders lie in 0 up to but not including 0.5, so the sum stays below
// 1. For x = 1, y = 0 they are 0 and 0.3, which gives 0.3.
float ThinningValue(float x, float y)
{
    return std::fmod(std::fabs(y * 254.15f + x * 17.5f), 0.5f) + std::fmod(std::fabs(x * 0.3f + y * 0.7f), 0.5f);
}

// The density is roughly the share of objects kept: a value of 0.3 is hidden at density 0.25 and
// kept at 0.4. At 1 or more nothing is hidden.
bool IsThinnedOut(float x, float y, float density)
{
    return density < 1.0f && ThinningValue(x, y) > density;
}

float DensityForDetail(int32_t detail)
{
    switch (detail) {
    case 1:
        return 0.25f;
    case 2:
        return 0.4f;
    case 3:
        return 0.6f;
    default:
        return 1.0f;
    }
}

// Sorts layers into two usable ranges: 0 to 63 give 1, 128 to 191 give 2, and the rest give 0,
// which the setters treat as no valid layer. SetName uses the session tables for kind 2 and the
// route tables otherwise.
int MapKindLayerKind(uint8_t layer)
{
    if (layer < 64)
        return 1;
    if (layer >= 128 && layer < 192)
        return 2;
    return 0;
}

namespace MapKindBaseLocal {

std::atomic<MapKindBase::ScriptContextFinder> g_contextFinder{nullptr};

} // namespace MapKindBaseLocal

// The kind's script start while it waits in a context's delayed
// initialisation, and what became of it.
class MapKindBase::KindScriptStart final : public DelayedInitClient
{
public:
    explicit KindScriptStart(MapKindBase& owner) : m_owner(owner) {}
    // The context keeps a plain pointer to this client, so it must be withdrawn before the memory
    // goes.
    ~KindScriptStart() override
    {
        if (context)
            context->RemoveClient(this);
    }
    void DelayedInitStage3() override
    {
        initFlags |= kStage3Done;
        m_owner.StartKindScript();
    }

    // The context this start was first queued or run in. It stays set after the object leaves its
    // list, and a different context is refused from then on.
    HolvarScriptContext* context = nullptr;
    // Stays true when the object leaves its list, so that coming back joins the router again
    // without a second Init.
    bool started = false;
    // Set when the class, the router or Init refused the start. The start is not tried again for
    // this object.
    bool failed = false;

private:
    MapKindBase& m_owner;
};

MapKindBase::MapKindBase(MapKindWorld* world, SpecReference spec, const MapKindSpecParams& params)
    : m_world(world), m_spec(std::move(spec)), m_params(params)
{
}

namespace {

std::atomic<MapKindInteriorView::Maker> g_interiorViewMaker{nullptr};

} // namespace

void MapKindInteriorView::InstallMaker(Maker maker)
{
    g_interiorViewMaker.store(maker);
}

MapKindInteriorView::Maker MapKindInteriorView::GetMaker()
{
    return g_interiorViewMaker.load();
}

MapKindInteriorView* MapKindBase::GetInteriorCameraTarget()
{
    if (!m_interiorViewAsked) {
        // Set before the maker runs, so the maker is called at most once per object, even if it
        // returns nothing or asks for the target itself.
        m_interiorViewAsked = true;
        if (MapKindInteriorView::Maker maker = MapKindInteriorView::GetMaker())
            m_interiorView = maker(*this);
    }
    return m_interiorView.get();
}

// Looks at an interior view that already exists and doesn't make one, so asking has no side
// effect.
bool MapKindBase::IsExteriorPointHidden() const
{
    return m_interiorView && m_interiorView->IsInteriorInUse() && !m_interiorView->IsOutsideVisibleFromCabin();
}

MapKindBase::~MapKindBase()
{
    // The target goes first: its cameras are told while the object still stands.
    m_interiorView.reset();
    // The overlay holds a pointer to this object's label node, and the world's lists hold the
    // object itself; all of them must let go before the members are destroyed.
    ShowNameLabel(false);
    if (m_world) {
        m_world->CancelTimeUpdates(this);
        m_world->LeaveNameLabels(this);
        m_world->LeaveThinning(this);
    }
}

void MapKindBase::OnAddToList()
{
    // Comes before the world test because the script's world is found through the list, not
    // through m_world.
    JoinKindScript();
    if (!m_world)
        return;
    m_world->AddReplicationNode(*this);
    if (TakesPartInNameLabels())
        m_world->JoinNameLabels(this);
}

void MapKindBase::OnRemoveFromList()
{
    ShowNameLabel(false);
    LeaveKindScript();
    if (!m_world)
        return;
    m_world->RemoveReplicationNode(*this);
    m_world->LeaveNameLabels(this);
}

// Swaps the finder atomically and returns the previous one, so a caller can put it back later.
// While none is installed, FindScriptContext gives null and no kind script starts.
MapKindBase::ScriptContextFinder MapKindBase::InstallScriptContextFinder(ScriptContextFinder finder)
{
    return MapKindBaseLocal::g_contextFinder.exchange(finder);
}

HolvarScriptContext* MapKindBase::FindScriptContext(const W2WorldState& world)
{
    const ScriptContextFinder finder = MapKindBaseLocal::g_contextFinder.load();
    return finder ? finder(world) : nullptr;
}

// Runs the first Init found in the class hierarchy, with the MapObject signature tried before the
// HolvarGameObject one, and not both. The class must not be null.
bool MapKindBase::CallScriptInit(GSRuntime::GSGameObject& object, GSRuntime::GSClass* cls,
                                 HolvarScriptContext& context, const SpecReference& spec)
{
    for (const char* init : {"$void@MapObject::Init(Asset)", "$void@HolvarGameObject::Init(Asset)"}) {
        if (!cls->FindFunctionInHierarchy(init, nullptr, nullptr, nullptr))
            continue;
        const uint64_t asset = context.GetScriptAssetFromSpec(spec);
        return GSRuntime::GSCallScriptFunction(cls, object.Header(), &context, init, asset);
    }
    // A class without Init has nothing to run.
    return true;
}

W2WorldState* MapKindBase::GetKindScriptWorld() const
{
    return GetList() ? GetList()->GetOwner() : nullptr;
}

// Queues the script start, or routes a script that already ran. It does nothing without a list, a
// world or a context, and nothing after a failed start.
void MapKindBase::JoinKindScript()
{
    if (!RunsKindScript())
        return;
    W2WorldState* world = GetKindScriptWorld();
    HolvarScriptContext* context = world ? FindScriptContext(*world) : nullptr;
    if (!context)
        return;
    if (!m_scriptStart)
        m_scriptStart = std::make_unique<KindScriptStart>(*this);
    KindScriptStart& start = *m_scriptStart;
    if (start.context && start.context != context)
        return;
    if (start.started) {
        // Back in a list (a new id): its running script is routed again.
        if (!router && context->Router() && context->Router()->AddNode(this))
            SubscribeEmitterMessages();
        return;
    }
    if (start.failed)
        return;
    start.context = context;
    // From here the context's delayed initialisation reaches StartKindScript through
    // DelayedInitStage3.
    context->AddClient(&start);
}

// Undoes JoinKindScript but keeps the start record with its started and failed marks, which a
// later join reads.
void MapKindBase::LeaveKindScript()
{
    if (!m_scriptStart)
        return;
    if (m_scriptStart->context)
        m_scriptStart->context->RemoveClient(m_scriptStart.get());
    // The router forgets the node's subscriptions with it.
    if (router && router->RemoveNode(this))
        ForgetEmitterSubscription();
}

void MapKindBase::OnMeshesCreated(MeshObject& object)
{
    const MapKindSpec* spec = MapKindSpec::Of(m_spec);
    const MeshObjectWorld* world = object.GetWorld();
    // An object drawn without distance detail (owner flag 8) makes neither.
    m_meshesShown = &object;
    if (!spec || !world || object.GetOwnerFlags() & MeshObject::kNoDistanceLOD)
        return;
    if (world->particles && !spec->GetEmitterSpecIds().empty()) {
        m_emitters.Start(
            *world->particles, world->renderWorld, spec->GetEmitterSpecIds(), object,
            [&object](const Zel::PString& name) { return object.FindAttachmentPoint(name); }, nullptr,
            object.GetActorId());
        // The script may have been routed before the meshes existed, in which case this is the
        // first moment at which both conditions for subscribing hold.
        SubscribeEmitterMessages();
    }
    if (world->sounds && !spec->GetSoundScript().GetEntries().empty()) {
        m_sounds = std::make_unique<SoundScriptObject>();
        m_sounds->Init(world->sounds, world->renderWorld, 0, this, &spec->GetSoundScript());
        std::vector<Zel::PString> pending;
        // Events that were sounding when the last meshes went are taken out of the list and
        // triggered again, each once, after Init has set up the new sound object.
        pending.swap(m_pendingSoundEvents);
        for (const Zel::PString& name : pending)
            m_sounds->TriggerEvent(name);
    }
}

void MapKindBase::OnMeshesDestroyed(MeshObject&)
{
    m_emitters.Stop();
    if (m_sounds) {
        std::set<Zel::PString> playing;
        // What is playing must be collected before the sound object is dropped, so that the next
        // meshes can resume it.
        m_sounds->CollectActiveTriggers(playing);
        m_pendingSoundEvents.assign(playing.begin(), playing.end());
        m_sounds.reset();
    }
    m_meshesShown = nullptr;
}

// Needs both a router and emitters, which can arrive in either order. It is therefore called from
// the mesh side and the script side, and the flag keeps it to one subscription.
void MapKindBase::SubscribeEmitterMessages()
{
    if (!m_pfxSubscribed && router && !m_emitters.GetKeys().empty())
        m_pfxSubscribed = router->SubscribeByName(this, "pfx");
}

void MapKindBase::PlaySoundScriptEvent(const Zel::PString& name)
{
    if (m_sounds)
        m_sounds->TriggerEvent(name);
}

// A stop is sent as the event name with a slash in front, so "engine" becomes "/engine". While no
// sound object exists, the name is taken off the pending list instead, or the sound would start
// again with the next meshes.
void MapKindBase::StopSoundScriptEvent(const Zel::PString& name)
{
    if (m_sounds) {
        m_sounds->TriggerEvent(Zel::PString(("/" + std::string(name.TextOrEmpty())).c_str()));
        return;
    }
    m_pendingSoundEvents.erase(std::remove(m_pendingSoundEvents.begin(), m_pendingSoundEvents.end(), name),
                               m_pendingSoundEvents.end());
}

W2AttachmentPoint* MapKindBase::GetAttachmentPoint()
{
    // Seen from its own cab, the outside is not there unless the cab shows it.
    return IsExteriorPointHidden() ? nullptr : m_meshesShown;
}

W2AttachmentPoint* MapKindBase::FindAttachmentPoint(const char* name)
{
    return m_meshesShown && name ? m_meshesShown->FindAttachmentPoint(Zel::PString(name)) : nullptr;
}

// Returns how many emitters accepted the switch. The indexes count through the emitter keys.
size_t MapKindBase::SwitchEmitters(const char* text)
{
    size_t switched = 0;
    for (const auto& [index, on] : ParseEmitterSwitches(text, uint32_t(m_emitters.GetKeys().size())))
        switched += m_emitters.SetEnabledAt(index, on) ? 1 : 0;
    return switched;
}

// The minor name of a "pfx" message is the switch text itself, such as "+0-1". With emitters
// present it ends here; without them it goes on to the base class like other messages.
bool MapKindBase::HandleMessage(GSRuntime::GSMessage* message)
{
    if (message && router && !m_emitters.GetKeys().empty() &&
        std::string(router->GetMessageName(message->major).Text()) == "pfx") {
        SwitchEmitters(router->GetMessageName(message->minor).Text());
        return true;
    }
    return GSRuntime::GSGameObject::HandleMessage(message);
}

bool MapKindBase::UpdateOwnerTime(MeshObject&, float)
{
    if (!m_sounds)
        return false;
    m_sounds->Update();
    return true;
}

namespace MapKindBaseLocal {

// The record's parts of a placed object: its soup and its own queues.
class KindProfile final : public MapObjectProfileParts
{
public:
    KindProfile(TagContainer& properties, const MapKindBase& owner, MapKindWorld* world)
        : m_properties(properties), m_owner(owner), m_world(world)
    {
    }
    TagContainer GetProperties() override { return m_properties; }
    void SetProperties(const TagContainer& properties) override { m_properties = properties; }
    uint32_t QueueCount() override
    {
        // Counts up to the first missing queue, so each index below the result has a queue.
        // WriteQueue and ReadQueue rely on that and use the pointer untested.
        uint32_t n = 0;
        while (n < m_owner.CountQueues() && m_owner.GetQueue(n))
            ++n;
        return n;
    }
    void WriteQueue(uint32_t index, CXStream& stream) override { m_owner.GetQueue(index)->Write(stream); }
    bool ReadQueue(uint32_t index, CXStream& stream) override { return m_owner.GetQueue(index)->Read(stream); }
    // A queue of the world's kind reads the saved record (the records of the
    // scripts' queues carry their filters) and drops it.
    bool SkipQueue(CXStream& stream) override
    {
        // One scratch queue is made on first need and reused for further skipped records. Reading
        // the record in full is what moves the stream on to the next one.
        if (!m_scratch) {
            TagContainer one = TagContainer::MakeNew();
            one.GetOrAddSoup(TagContainer::MakeTagName("scratch"));
            std::vector<std::unique_ptr<ProductQueue>> made =
                m_world ? m_world->CreateProductQueues(one) : MapKindWorld::CreatePlainProductQueues(one);
            if (made.empty() || !made[0])
                return false;
            m_scratch = std::move(made[0]);
        }
        return m_scratch->Read(stream);
    }
    // Each read ends by refreshing its queue.
    void RefreshQueues() override {}

private:
    TagContainer& m_properties;
    const MapKindBase& m_owner;
    MapKindWorld* m_world;
    std::unique_ptr<ProductQueue> m_scratch;
};

} // namespace MapKindBaseLocal

void MapKindBase::LoadProfileData(CXStream& stream)
{
    MapKindBaseLocal::KindProfile parts(ProfileProperties(), *this, m_world);
    LoadMapObjectProfile(stream, HasFlagBit(kBitProfileData), parts);
    // Reaches the script only if it has started. For one still waiting, StartKindScript hands the
    // properties over after Init.
    HandProfilePropertiesToScript();
}

void MapKindBase::SaveProfileData(CXStream& stream)
{
    // The script may have changed its properties since loading, so they are fetched before the
    // soup is written. Without a running script the soup is saved as it stands.
    ReadProfilePropertiesFromScript();
    MapKindBaseLocal::KindProfile parts(ProfileProperties(), *this, m_world);
    SaveMapObjectProfile(stream, parts);
}

void MapKindBase::ReadProfilePropertiesFromScript()
{
    if (m_scriptStart && m_scriptStart->started && m_scriptStart->context && instance)
        GSPropertySoup::ReadFromScript(*this, m_scriptStart->context, m_profileProperties);
}

void MapKindBase::HandProfilePropertiesToScript()
{
    if (m_scriptStart && m_scriptStart->started && m_scriptStart->context && instance && !m_profileProperties.IsNull())
        GSPropertySoup::HandToScript(*this, m_scriptStart->context, m_profileProperties);
}

bool MapKindBase::IntersectPickRay(const Zel::Ray& ray, float& distance)
{
    MeshObject* mesh = GetMeshObject();
    return mesh && mesh->IntersectRay(ray, distance, nullptr, -1);
}

bool MapKindBase::IsKindScriptQueued() const
{
    return m_scriptStart && m_scriptStart->IsStageDone(DelayedInitClient::kQueued);
}

// Starts the script or routes it again; true means it is running and in the router. It can be
// reached from the delayed initialisation or called directly ahead of it, and a repeated call
// after success just returns true.
bool MapKindBase::StartKindScript()
{
    if (!RunsKindScript())
        return false;
    if (router && m_scriptStart && m_scriptStart->started)
        return true;
    W2WorldState* world = GetKindScriptWorld();
    HolvarScriptContext* context = world ? FindScriptContext(*world) : nullptr;
    GSRouter* r = context ? context->Router() : nullptr;
    if (!r)
        return false;
    if (!m_scriptStart)
        m_scriptStart = std::make_unique<KindScriptStart>(*this);
    KindScriptStart& start = *m_scriptStart;
    if (start.failed || (start.context && start.context != context))
        return false;
    // Started now, it waits no more (inside the context's run the entry is only nulled).
    if (start.context)
        start.context->RemoveClient(&start);
    start.context = context;
    // Marks all stages done, so this client no longer counts as waiting for any of them.
    start.initFlags |= DelayedInitClient::kAllStagesDone;
    // Init ran during an earlier stay in a list, so joining the router is all that is left to do.
    if (start.started)
        return router || r->AddNode(this);
    // The asset's own class, else its kind's.
    auto* base = dynamic_cast<HolvarBaseSpec*>(m_spec.Get());
    GSRuntime::GSClass* cls = base ? base->GetGSClass() : nullptr;
    // Named by its shown name, else by its asset.
    std::string shown = GetDisplayName();
    if (shown.empty()) {
        const CXString asset = base ? base->GetDescription() : CXString("<no spec>");
        shown = asset.Text() ? asset.Text() : "";
    }
    // The class is null here when the spec has none, and this test also has to decide that case
    // before the class is used.
    if (!AcceptsKindScriptClass(cls)) {
        start.failed = true;
        Zel::LogWarning("MapKindBase::StartKindScript> %s has no script class its kind takes", shown.c_str());
        return false;
    }
    // The node joins the router before Init runs, so the script can already use messages there. A
    // failing Init takes it out again below.
    if (!SetScriptClass(cls, context) || !r->AddNode(this)) {
        start.failed = true;
        Zel::LogWarning("MapKindBase::StartKindScript> %s could not join the script router", shown.c_str());
        return false;
    }
    if (!CallScriptInit(*this, cls, *context, m_spec)) {
        start.failed = true;
        Zel::LogWarning("MapKindBase::StartKindScript> %s failed in its script's Init", shown.c_str());
        r->RemoveNode(this);
        return false;
    }
    // Must be set before the properties are handed over, because HandProfilePropertiesToScript
    // does nothing until it is.
    start.started = true;
    HandProfilePropertiesToScript();
    SubscribeEmitterMessages();
    OnKindScriptStarted();
    return true;
}

namespace MapKindBaseLocal {

// A routed script whose class declares the method; nothing is made before
// this holds, as a reference handed to a call that cannot start would never
// be released.
bool CanCallKindScript(GSRuntime::GSGameObject& object, const char* signature)
{
    GSRuntime::GSClass* cls = object.ScriptClass();
    int32_t area = 0;
    int32_t method = -1;
    return object.router && object.context && cls && object.Header() &&
           cls->FindFunctionInHierarchy(signature, &area, &method, nullptr) && method >= 0;
}

} // namespace MapKindBaseLocal

// Calls a script method that answers with a soup. False before or during the call leaves the
// result untouched. A null answer is a success with an empty result, and a soup that can't be read
// gives false with an empty result.
bool MapKindBase::CallKindScriptSoup(const char* signature, TagContainer& result)
{
    const GSRuntime::GSContext::PayloadReader read = GSRuntime::GSContext::GetPayloadReader();
    if (!read || !MapKindBaseLocal::CanCallKindScript(*this, signature))
        return false;
    uint64_t answer = 0;
    if (!GSRuntime::GSCallScriptFunction(ScriptClass(), Header(), context, signature, &answer))
        return false;
    result = TagContainer();
    if (!answer)
        return true;
    // The script may keep the soup it answered: the object reads a copy.
    TagContainer shared;
    const bool ok = read(answer, shared);
    // Released before the outcome of the read is looked at, so that a failed read gives the
    // answer's reference back as well.
    GSRuntime::GSReleaseReference(answer);
    if (!ok)
        return false;
    if (!shared.IsNull())
        result.CopyFrom(shared);
    return true;
}

bool MapKindBase::CallKindScriptWithText(const char* signature, const std::string& text)
{
    if (!MapKindBaseLocal::CanCallKindScript(*this, signature))
        return false;
    // Made after the check has passed, since the string's reference is given to the call and not
    // released here.
    const uint64_t handed = (new GSRuntime::GSString(context, text.c_str()))->GetInstance(nullptr);
    return GSRuntime::GSCallScriptFunction(ScriptClass(), Header(), context, signature, handed);
}

bool MapKindBase::RunsStandardScriptClass() const
{
    const auto* base = dynamic_cast<const HolvarBaseSpec*>(m_spec.Get());
    return base && ScriptClass() && (base->GetScriptFlags() & HolvarBaseSpec::kScriptCoreLibrary);
}

std::vector<MapKindBase::ContextMenuItem> MapKindBase::GetContextMenuItems(bool driverInside) const
{
    std::vector<ContextMenuItem> items;
    if (HasFlagBit(kBitContextMenu))
        items.push_back({"view-details", "$drvr_vehicle_menu_view"});
    if (driverInside)
        items.push_back({"get-out", "$drvr_vehicle_menu_get_out"});
    return items;
}

// Vehicles have a menu whenever the flag or a driver allows one. Other kinds also need a script
// class of their own, one that is not from the core library.
bool MapKindBase::HasContextMenu(bool driverInside) const
{
    if (!HasFlagBit(kBitContextMenu) && !driverInside)
        return false;
    if (HasFlagBit(kBitVehicleKind))
        return true;
    auto* base = dynamic_cast<HolvarBaseSpec*>(m_spec.Get());
    if (!base || !base->GetGSClass() || (base->GetScriptFlags() & HolvarBaseSpec::kScriptCoreLibrary))
        return false;
    return !GetContextMenuItems(driverInside).empty();
}

bool MapKindBase::OnContextMenuItem(const std::string& id)
{
    // "get-out" is not handled here: it returns false, which leaves that item to the caller.
    if (id != "view-details")
        return false;
    PostToSelf("MapObject", "View-Details");
    return true;
}

void MapKindBase::OnOwnerAnimationEvent(MeshObject& object, uint32_t kind, const Zel::PString& name)
{
    (void)object;
    // Kind 0 names an event of its sound script; the others are its script's.
    if (kind == 0)
        PlaySoundScriptEvent(name);
    else
        PostToSelf("Animation-Event", name.TextOrEmpty());
}

// Posts with the object's own node as both sender and receiver. The message is silently dropped
// without a world, a router or a trigger router for it.
void MapKindBase::PostToSelf(const char* major, const char* minor)
{
    MapKindWorld* world = GetMapKindWorld();
    if (world && HasRouter())
        if (TriggerRouter* r = world->GetTriggerRouter(router))
            r->Post(GetScriptNode(), GetScriptNode(), major, minor);
}

bool MapKindBase::TakesPartInNameLabels() const
{
    return m_spec && !DrawsOwnLabel() && (HasFlagBit(kBitKindLabel) || HasFlagBit(kBitNameLabel));
}

// Only stamps the time. StepNameLabel treats the label as wanted for 0.25 after that, so a caller
// that wants it to stay must keep asking.
void MapKindBase::RequestNameLabel()
{
    if (m_world)
        m_labelTime = m_world->GetGlobalTime();
}

void MapKindBase::ShowNameLabel(bool shown)
{
    if (shown == m_labelShown)
        return;
    // The world lets its overlay go after its objects; one it no longer has is not touched.
    if (m_labels && m_world && m_world->GetLabelOverlay() == m_labels)
        m_labels->RemoveProvider(m_labelKey);
    m_labels = nullptr;
    m_labelShown = shown;
    if (!shown) {
        m_labelAlpha = 0.0f;
        return;
    }
    m_labels = m_world ? m_world->GetLabelOverlay() : nullptr;
    // The key is remembered because the object's id can change while the label is up (see
    // RemapIds), and removal must use the key it was added under.
    m_labelKey = int32_t(GetId());
    if (m_labels)
        m_labels->AddProvider(m_labelKey, &m_labelNode);
}

// Fades the label in or out by 3 times the step and tells whether anything changed. With steps of
// 0.1 the alpha goes 0.3, 0.6, 0.9 and then stops at 1.
bool MapKindBase::StepNameLabel(float step)
{
    if (!m_world)
        return false;
    const float before = m_labelAlpha;
    const bool wasShown = m_labelShown;
    if (!IsInView()) {
        // Out of view the label goes at once, without fading.
        ShowNameLabel(false);
        return wasShown;
    }
    bool wanted = false;
    // An object with just the name flag needs a name to show; one with the kind flag is eligible
    // without.
    if (m_spec && (HasFlagBit(kBitKindLabel) || (HasFlagBit(kBitNameLabel) && !GetDisplayName().empty()))) {
        const MapKindLabelOptions& options = m_world->GetLabelOptions();
        wanted = m_labelTime > m_world->GetGlobalTime() - 0.25 ||
                 ((HasFlagBit(kBitTrigger) || HasFlagBit(kBitTrackMark)) && options.triggers) ||
                 ((HasFlagBit(kBitJunctionLever) || HasFlagBit(kBitLabelledKind)) && options.junctions) ||
                 (HasFlagBit(kBitVehicleKind) && options.vehicles);
    }
    if (wanted) {
        m_labelAlpha = std::min(m_labelAlpha + 3.0f * step, 1.0f);
        ShowNameLabel(true);
    } else if (m_labelShown) {
        m_labelAlpha -= 3.0f * step;
        if (m_labelAlpha < 0.0f)
            ShowNameLabel(false);
    }
    return m_labelAlpha != before || m_labelShown != wasShown;
}

void MapKindBase::OnEnterView(MeshObject&)
{
    m_inView = true;
}

void MapKindBase::OnLeaveView(MeshObject&)
{
    m_inView = false;
    ShowNameLabel(false);
}

void MapKindBase::NameLabelNode::DrawLabels(LabelCanvas& canvas, const W2Vec3&)
{
    if (m_owner.m_labels)
        m_owner.DrawNameLabel(*m_owner.m_labels, canvas);
}

bool MapKindBase::DrawNameLabel(const LabelOverlay& overlay, LabelCanvas& canvas) const
{
    if (!m_labelShown || !HasFlagBit(kBitNameLabel) || !m_world)
        return false;
    const std::string name = GetDisplayName();
    if (name.empty())
        return false;
    float at[3];
    m_world->ToRender(m_position, at);
    const W2Quaternion& camera = overlay.GetCameraOrientation();
    // A vehicle's label clears its roof.
    const float rise = HasFlagBit(kBitVehicleKind) ? 6.0f : 3.0f;
    // One label over a point: sized and faded by the point's depth.
    const auto draw = [&](const W2Vec3& base, W2ScreenPoint& point, float& p) {
        W2ScreenPoint centre;
        overlay.ProjectToScreen(centre, base, camera);
        p = centre.depth;
        // Written as a negated comparison so that a depth that is not a number is refused too.
        if (!(p > 0.003f))
            return false;
        // The size is a third between depths 0.005 and 0.01, shrinks below that and grows above it
        // to 1. A depth of 0.02 gives 0.1 + 0.333 = 0.433.
        float g = 1.0f / 3.0f;
        if (p > 0.01f)
            g = std::min(1.0f, (p - 0.01f) * 10.0f + 1.0f / 3.0f);
        else if (p < 0.005f)
            g = p / 0.005f / 3.0f;
        if (!overlay.ProjectToScreen(point, W2Vec3{base.x, base.y, base.z + rise}, camera))
            return false;
        // Fades out towards the 0.003 limit: a depth of 0.004 gives half the label's alpha.
        const float a = (p > 0.005f ? 1.0f : (p - 0.003f) / 0.002f) * m_labelAlpha;
        const float white[4] = {1.0f, 1.0f, 1.0f, a};
        overlay.DrawLabel(canvas, point, g, name.c_str(), white, nullptr);
        return true;
    };
    W2ScreenPoint point;
    float p = 0.0f;
    if (!draw(W2Vec3{at[0], at[1], at[2]}, point, p))
        return false;
    float radius = 0.0f;
    if (HasFlagBit(kBitTrigger) && !HasFlagBit(kBitJunctionLever) && p > 0.01f && GetLabelTriggerRadius(radius) &&
        overlay.GetViewHeight() > 0) {
        // The radius text grows from nothing at depth 0.01 to at most 0.5, so a depth of 0.02
        // gives 0.3.
        const float size = std::min(0.5f, (p - 0.01f) * 30.0f);
        const float a = (p > 0.005f ? 1.0f : (p - 0.003f) / 0.002f) * m_labelAlpha;
        const float white[4] = {1.0f, 1.0f, 1.0f, a};
        char text[48];
        std::snprintf(text, sizeof text, "(%.2fm)", double(radius));
        W2ScreenPoint below = point;
        // Moves down by 0.6 of the scaled line height, divided by the view height because v is a
        // fraction of the view and not pixels.
        below.v += 0.6f * canvas.GetLineHeight() * size / float(overlay.GetViewHeight());
        overlay.DrawLabel(canvas, below, size, text, white, nullptr);
    }
    float alongY = 0.0f;
    if (GetSecondNameLabelShift(alongY) && std::isfinite(alongY)) {
        W2ScreenPoint second;
        float q = 0.0f;
        // The result is ignored: the first label was drawn, so the method reports true whether or
        // not the second one shows.
        draw(W2Vec3{at[0], at[1] + alongY, at[2]}, second, q);
    }
    return true;
}

W2WorldState* MapKindBase::GetWorld() const
{
    return m_world ? m_world->GetWorldState() : nullptr;
}

KUID MapKindBase::GetAssetKUID() const
{
    return m_spec ? m_spec->GetKUID() : KUID::Null();
}

// Null means no filter and matches everything, while an empty text matches nothing. Any other text
// is a match list tested against the asset's name.
bool MapKindBase::MatchesAssetFilter(const char* text) const
{
    if (!text)
        return true;
    if (!*text)
        return false;
    const CXString name = KOBGetAssetName(GetAssetKUID());
    return KOBMatchListFilter(name.View(), text);
}

void MapKindBase::SetFlagBit(int bit, bool on)
{
    if (on)
        m_params.flags |= uint64_t(1) << bit;
    else
        m_params.flags &= ~(uint64_t(1) << bit);
}

void MapKindBase::StoreTransform(const float renderPosition[3], const Zel::Quaternion& orientation)
{
    for (int i = 0; i < 3; ++i)
        m_renderPosition[i] = renderPosition[i];
    m_orientation = orientation;
}

// Works out the render transform from position, roll and yaw. The spatial index and the placement
// hook come after it is stored, so they see the new place. Without a world the position within the
// cell is used as it is.
void MapKindBase::PlaceFromOwnPosition()
{
    Zel::Quaternion q;
    q.FromEuler(0.0f, m_roll, m_yaw);
    float at[3] = {m_position.x, m_position.y, m_position.z};
    if (m_world)
        m_world->ToRender(m_position, at);
    StoreTransform(at, q);
    UpdateSpatialIndex();
    OnPlacementChanged();
}

bool MapKindBase::EmbedMeshObject(const SpecReference& spec, MeshObjectWorld& world, SpatialManager& spatial)
{
    if (!m_meshes.Embed(spec, world, spatial, m_position, GetMeshHeading()))
        return false;
    m_meshes.GetSpatialNode()->SetEditorOnly(HasFlagBit(MapKindSpec::kBitPlannerOnly));
    // A hidden object (its layer, or thinned out) keeps its leaf out of the hierarchy.
    UpdateSpatialRegistration();
    // The new leaf comes into view once the hierarchy shows it.
    m_inView = false;
    OnMeshObjectEmbedded();
    // Queues are linked once the mesh object exists, and RemoveMeshObject unlinks them while it
    // still does. Missing queues are skipped.
    if (m_world)
        for (size_t i = 0; i < CountQueues(); ++i)
            if (ProductQueue* queue = GetQueue(i))
                m_world->LinkProductQueue(*this, *queue);
    return true;
}

void MapKindBase::OnEditorModeChanged()
{
    if (MeshObjectSpatialNode* node = m_meshes.GetSpatialNode())
        node->OnEditorModeChanged();
}

void MapKindBase::RemoveMeshObject()
{
    // Without a mesh object there is nothing to unlink and no hook to call, but the holder is
    // still told to remove what it has.
    if (!m_meshes.GetMeshObject()) {
        m_meshes.Remove();
        return;
    }
    if (m_world)
        for (size_t i = 0; i < CountQueues(); ++i)
            if (ProductQueue* queue = GetQueue(i))
                m_world->UnlinkProductQueue(*queue);
    OnMeshObjectRemoving();
    m_meshes.Remove();
    OnMeshObjectRemoved();
}

// A layer outside both ranges becomes 0, so 70 and 200 are stored as 0. If nothing changes, the
// visibility is kept.
void MapKindBase::SetLayer(uint8_t layer, int)
{
    if (MapKindLayerKind(layer) == 0)
        layer = 0;
    if (layer == m_layer)
        return;
    // A secondary layer equal to the main one follows it; one that was set apart stays. This must
    // be compared before m_layer changes.
    if (m_secondaryLayer == m_layer)
        m_secondaryLayer = layer;
    m_layer = layer;
    // Zero clears the evaluated mark, which makes the registration below work out hiding and
    // locking again.
    m_visibility = 0;
    UpdateSpatialRegistration();
}

void MapKindBase::SetSecondaryLayer(uint8_t layer)
{
    if (layer == m_secondaryLayer)
        return;
    // An invalid secondary layer falls back to the main layer, not to 0.
    m_secondaryLayer = MapKindLayerKind(layer) == 0 ? m_layer : layer;
    m_visibility = 0;
    UpdateSpatialRegistration();
}

void MapKindBase::UpdateLayerState()
{
    // Set first, because UpdateSpatialRegistration at the end would otherwise call back into this
    // method without end.
    m_visibility = kVisibilityEvaluated;
    if (const LayerTable* layers = m_world ? m_world->GetLayers() : nullptr) {
        // Either layer being hidden hides the object, and either being locked locks it.
        if (!layers->IsVisible(m_layer) || !layers->IsVisible(m_secondaryLayer))
            m_visibility |= kVisibilityHidden;
        if (layers->IsLocked(m_layer) || layers->IsLocked(m_secondaryLayer))
            m_visibility |= kVisibilityLocked;
    }
    if (m_world && HasFlagBit(kBitPluginDrawn))
        m_world->JoinThinning(this);
    const float density = GetDensity();
    // Thinning never hides what the editor may still work on.
    if (density < 1.0f && (IsLocked() || !(m_world && m_world->IsEditing()))) {
        WorldCoordinate at = m_position;
        // Normalised on a copy, so that the same place gives the same thinning value however its
        // cell and offset were split, and the stored position stays untouched.
        at.Normalise();
        if (IsThinnedOut(at.x, at.y, density))
            m_visibility |= kVisibilityHidden;
    }
    UpdateSpatialRegistration();
}

int32_t MapKindBase::GetPluginDetailSetting()
{
    static const int32_t detail = KOBGetSettingInt("render", "speedtree_detail", 2);
    return detail;
}

// Returns 1, meaning no thinning, unless the object is plugin-drawn, the detail is below 4 and the
// loaded route is the thinned one. At the default detail of 2 the density there is 0.4.
float MapKindBase::GetDensity() const
{
    if (!HasFlagBit(kBitPluginDrawn))
        return 1.0f;
    const int32_t detail = GetPluginDetailSetting();
    if (detail >= 4)
        return 1.0f;
    const W2WorldState* world = GetWorld();
    const W2WorldStateLoadSave* files = world ? world->GetLoadSave() : nullptr;
    const KUID route = files ? files->GetRouteKUID() : KUID::Null();
    // The route's version does not count.
    if (route.userId != kThinnedRoute.userId || route.contentId != kThinnedRoute.contentId)
        return 1.0f;
    return DensityForDetail(detail);
}

// Registers the leaf or takes it out to match the visibility. Without a spatial node nothing is
// evaluated yet; EmbedMeshObject calls this again once there is one.
void MapKindBase::UpdateSpatialRegistration()
{
    if (!m_meshes.GetSpatialNode())
        return;
    if (!(m_visibility & kVisibilityEvaluated)) {
        // Evaluating registers again at its end.
        UpdateLayerState();
        return;
    }
    m_meshes.SetRegistered(!IsHidden());
}

namespace MapKindBaseLocal {

// The world's four name tables: route names, route renames, session names,
// session renames. Null outside a world.
W2WorldState::StringTables* NameTables(const MapKindBase& object)
{
    W2WorldState* world = object.GetWorld();
    return world ? world->GetStringTables() : nullptr;
}

void KeepName(TagContainer& table, const std::string& keyName, const std::string& name)
{
    const Zel::PString key = TagContainer::MakeTagName(keyName.c_str());
    if (key.Text() && *key.Text())
        table.SetString(key, Zel::PString(name.c_str()));
}

} // namespace MapKindBaseLocal

void MapKindBase::SetName(const std::string& name)
{
    using namespace MapKindBaseLocal;
    W2WorldState::StringTables* tables = NameTables(*this);
    // The tables come in pairs of names and renames, so 0 or 2 picks the pair and names + 1 the
    // renames in it.
    const size_t names = MapKindLayerKind(m_layer) == 2 ? 2 : 0;
    // While script name and shown name agree, both change together. Once they differ, the script
    // name stays as the key and the new name is kept as its rename: script "Depot", shown "Lager",
    // SetName("Yard") stores Depot to Yard. The test must come before m_name is replaced.
    if (m_scriptName == m_name) {
        SetScriptName(name);
        if (tables)
            KeepName(tables->tables[names], name, name);
    } else if (tables) {
        KeepName(tables->tables[names + 1], m_scriptName, name);
    }
    m_name = name;
    OnNameChanged();
}

// A record holds the script name. The shown name comes from the world's string tables, or is the
// same name when they have no entry.
void MapKindBase::TakeRecordName(const std::string& name)
{
    SetScriptName(name);
    CXString shown;
    const W2WorldState::StringTables* tables = MapKindBaseLocal::NameTables(*this);
    if (tables && W2WorldStateLoadSave::LookupStringTable(*tables, name.c_str(), shown))
        m_name = shown.Text() ? shown.Text() : "";
    else
        m_name = name;
}

// Tells two record forms apart by the first byte: the nameless flag, or the low byte of a 32-bit
// head version. The flag must therefore differ from the low byte of any head version in use. False
// means the head was refused, with the stream already part read.
bool MapKindBase::LoadNamedRecord(CXStream& stream, TagContainer& soup)
{
    uint8_t first = 0;
    if (stream.ReadBytes(&first, 1) != 1)
        first = 0;
    if (first == kNamelessRecordFlag && LoadListFormat() >= 8) {
        LoadAfterRecordFlag(stream, first);
        return true;
    }
    uint8_t rest[3] = {0, 0, 0};
    if (stream.ReadBytes(rest, 3) != 3)
        rest[0] = rest[1] = rest[2] = 0;
    // The first byte is already consumed, so the version is put together by hand, lowest byte
    // first: 2, 0, 0, 0 gives version 2.
    const uint32_t version = uint32_t(first) | uint32_t(rest[0]) << 8 | uint32_t(rest[1]) << 16 | uint32_t(rest[2]) << 24;
    if (!LoadRecordHead(stream, version, soup))
        return false;
    LoadAfterRecordHead(stream);
    return true;
}

void MapKindBase::LoadAfterRecordHead(CXStream& stream)
{
    // The qualified call runs this class's own Load, not a derived override.
    MapKindBase::Load(stream);
    CXString name;
    stream.ReadString(name);
    // A yaw that is not a number would spoil the orientation, so it becomes 0 and the roll is
    // kept.
    if (std::isnan(GetYaw()))
        StoreAngles(0.0f, GetRoll());
    TakeRecordName(name.Text() ? std::string(name.Text()) : std::string());
}

// Writes head, placement and script name in the order LoadNamedRecord reads them; a change here
// needs the same change there.
void MapKindBase::SaveNamedRecord(CXStream& stream, const TagContainer& soup)
{
    SaveRecordHead(stream, soup);
    MapKindBase::Save(stream);
    stream.WriteString(CXString(GetScriptName().c_str()));
}

void MapKindBase::SetScriptName(const std::string& name)
{
    m_scriptName = name;
    if (router)
        router->SetNodeName(this, name.c_str());
}

Zel::PString MapKindBase::GetNodeName()
{
    return m_scriptName.empty() ? Zel::PString() : Zel::PString(m_scriptName.c_str());
}

// The fields depend on the version: 0 has none, 1 the soup mark, 2 four unused bytes and the mark,
// 3 just the four bytes, and later ones both again. A version above the current one is refused.
// The soup is left alone when the record has none.
bool MapKindBase::LoadRecordHead(CXStream& stream, uint32_t version, TagContainer& soup)
{
    if (version > kRecordHeadVersion)
        return false;
    uint32_t unused = 0;
    if (version >= 2 && stream.ReadBytes(&unused, 4) != 4)
        unused = 0;
    uint8_t hasSoup = 0;
    if (version != 0 && version != 3 && stream.ReadBytes(&hasSoup, 1) != 1)
        hasSoup = 0;
    if (hasSoup == 1) {
        TagContainer read;
        TagDatabaseFile::ReadBinary(read, stream);
        soup = read;
    }
    return true;
}

void MapKindBase::SaveRecordHead(CXStream& stream, const TagContainer& soup)
{
    // This writes both the unused bytes and the soup mark, so the constant must name a version for
    // which LoadRecordHead reads both.
    const uint32_t version = kRecordHeadVersion;
    const uint32_t unused = 0;
    stream.Write(&version, 4);
    stream.Write(&unused, 4);
    const bool hasSoup = !soup.IsNull();
    stream.WriteByte(hasSoup ? 1 : 0);
    if (hasSoup)
        TagDatabaseFile::WriteBinary(soup, stream);
}

bool MapKindBase::OnTimeUpdate(float)
{
    return false;
}

void MapKindBase::RequestTimeUpdates()
{
    if (m_world)
        m_world->RequestTimeUpdates(this);
}

// Moves the object to its id in the operation's map. False means that it has no id, that the map
// has none for it, or that ChangeId refused.
bool MapKindBase::RemapIds(const LayerOperation& operation)
{
    const uint32_t id = GetId();
    if (id == kWorldNoId)
        return false;
    const int32_t mapped = operation.Map(LayerOperation::kObject, int32_t(id));
    return mapped != -1 && ChangeId(uint32_t(mapped));
}

void MapKindBase::CollectUndoItems(const UndoItemRef& self, UndoItemRefList& out) const
{
    out.Append(self);
}

uint32_t MapKindBase::GetCategoryMask() const
{
    const uint32_t profile = HasFlagBit(kBitProfileData) ? kWorldCategoryProfile : 0u;
    switch (MapKindLayerKind(m_layer)) {
    case 1:
        return 1 | 8 | profile;
    case 2:
        return 1 | 16 | profile;
    default:
        return 1 | profile;
    }
}

int32_t MapKindBase::LoadListFormat()
{
    // Version 0 with no world being loaded means no list load is running, so the current format
    // applies. During a load, 0 is taken as a real, old version.
    const int32_t version = WorldItemLoadContext::DataVersion();
    return version == 0 && !WorldItemLoadContext::World() ? kCurrentListFormat : version;
}

void MapKindBase::Load(CXStream& stream)
{
    uint8_t flag = 0;
    // Formats before 8 have no flag byte. The flag then stays 0, and no layer is read either.
    if (LoadListFormat() >= 8 && stream.ReadBytes(&flag, 1) != 1)
        flag = 0;
    LoadAfterRecordFlag(stream, flag);
}

// Reads what follows the flag: two cell numbers, six floats and, for a flag other than 0, the
// layer. It is separate from Load because LoadNamedRecord has already consumed the flag byte.
void MapKindBase::LoadAfterRecordFlag(CXStream& stream, uint8_t flag)
{
    int16_t cells[2] = {0, 0};
    for (int16_t& c : cells)
        if (stream.ReadBytes(&c, 2) != 2)
            c = 0;
    float values[6];
    for (float& v : values)
        StreamReadFloat(stream, v);
    m_position = WorldCoordinate(cells[0], cells[1], values[0], values[1], values[2], false);
    m_yaw = values[3];
    m_roll = values[4];
    m_heightOffset = values[5];
    if (flag != 0) {
        uint8_t layer = 0;
        if (stream.ReadBytes(&layer, 1) != 1)
            layer = 0;
        // Goes through SetLayer so that an invalid stored layer becomes 0 and the visibility is
        // evaluated again.
        SetLayer(layer, 0);
    }
    SetFlagBit(kBitParamsLoaded, true);
}

void MapKindBase::Save(CXStream& stream)
{
    // Brings the position to its normal cell and offset before writing, which may alter the member
    // itself.
    m_position.NormaliseIfNeeded();
    // The flag 1 announces the layer byte at the end; the fields between must keep the order
    // LoadAfterRecordFlag reads.
    stream.WriteByte(1);
    stream.Write(&m_position.cellX, 2);
    stream.Write(&m_position.cellY, 2);
    StreamWriteFloat(stream, m_position.x);
    StreamWriteFloat(stream, m_position.y);
    StreamWriteFloat(stream, m_position.z);
    StreamWriteFloat(stream, m_yaw);
    StreamWriteFloat(stream, m_roll);
    StreamWriteFloat(stream, m_heightOffset);
    stream.WriteByte(m_layer);
}
