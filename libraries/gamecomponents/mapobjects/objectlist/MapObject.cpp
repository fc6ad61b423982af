/*
 * Runs a placed object's life: product queues built from the asset's config, a script started in
 * stages, and placement edits that are stored and then applied to the scene. Joining a list either
 * marks the object as having no script to start or makes it a client of the script context;
 * DelayedInitStage2 then creates the script instance, and DelayedInitStage3 routes it, runs Init
 * and hands over the stored properties. initFlags and m_scriptFailed record how far that got, and
 * later property exchange is gated on them through IsScriptRunning. Placement setters store their
 * values first and end in OnTransformChanged, which works from the stored state.
 */
#include "MapObject.h"

#include "MapObjectAssetSpec.h"
#include "Objects.h"
#include "MapObjectRules.h"
#include "MeshObject.h"
#include "MeshObjectSpatialNode.h"
#include "geo/GlobalCoordinates.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "context/HolvarScriptContext.h"
#include "objects/MapKindWorld.h"
#include "items/WorldList.h"
#include "library/GSClass.h"
#include "log/ZelLogChannel.h"
#include "objects/GSPropertySoup.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "spec/HolvarBaseSpec.h"
#include "coordinates/WorldBox.h"
#include "files/TagDatabaseFile.h"
#include "helpers/KOBKUIDLists.h"
#include "kuids/GSOKUIDList.h"
#include "values/GSScriptInstance.h"
#include "streams/CXStream.h"
#include "interface/RenderInterfaceValues.h"
#include "math/ZelHSV.h"
#include "system/CXRandomGenerator.h"
#include "text/CXString.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace MapObjectLocal
{

// A short read yields 0, so a partly filled value is never returned.
uint32_t ReadU32(CXStream& stream)
{
    uint32_t v = 0;
    if (stream.ReadBytes(&v, 4) != 4)
        v = 0;
    return v;
}

// Called from the constructor's initialiser list before the base is built, so it works from the
// spec alone. A spec without a MapKindSpec part gives default parameters.
MapKindSpecParams ParamsOf(const SpecReference& spec)
{
    if (const MapKindSpec* part = MapKindSpec::Of(spec))
        return part->GetParams();
    return MapKindSpecParams();
}

} // namespace MapObjectLocal

MapObject::MapObject(MapKindWorld* world, SpecReference spec)
    : MapKindBase(world, spec, MapObjectLocal::ParamsOf(spec))
{
    SetFlagBit(kBitFullObject, true);
    if (const MapObjectAssetSpec* own = GetAssetSpec()) {
        const TagContainer records = own->GetConfig().GetSoup(TagContainer::MakeTagName("queues"));
        // Names are taken only from assigned sub-soups, in record order. A null container counts
        // as zero records.
        for (uint64_t i = 0, n = records.IsNull() ? 0 : records.GetTagCount(); i < n; ++i)
            if (records.GetSoupAt(i).IsAssigned())
                m_queueNames.emplace_back(records.GetTagName(i).TextOrEmpty());
        if (!m_queueNames.empty()) {
            // Names and queues are matched by index, and later loops dereference the queues
            // without a null check. So if three names come back with two queues, or with a null
            // among three, the whole set is replaced by plain queues rather than patched.
            m_queues = world ? world->CreateProductQueues(records) : MapKindWorld::CreatePlainProductQueues(records);
            // One a record, or plain ones.
            if (m_queues.size() != m_queueNames.size() ||
                std::find(m_queues.begin(), m_queues.end(), nullptr) != m_queues.end())
                m_queues = MapKindWorld::CreatePlainProductQueues(records);
        }
    }
}

// Ownership stays with m_queues; an index past the end gives null.
ProductQueue* MapObject::GetQueue(size_t index) const
{
    return index < m_queues.size() ? m_queues[index].get() : nullptr;
}

// With duplicate names the first one wins. Both vectors bound the loop, so a result other than -1
// is a valid index for GetQueue.
int32_t MapObject::FindQueue(const std::string& name) const
{
    for (size_t i = 0; i < m_queueNames.size() && i < m_queues.size(); ++i)
        if (m_queueNames[i] == name)
            return int32_t(i);
    return -1;
}

// Withdraws this object from each holder it registered with (world, script context, router,
// ground) while its members still exist.
MapObject::~MapObject()
{
    if (MapKindWorld* world = GetMapKindWorld())
        for (const std::unique_ptr<ProductQueue>& queue : m_queues)
            world->DetachProductQueue(*queue);
    if (m_scriptContext)
        m_scriptContext->RemoveClient(this);
    if (router)
        router->RemoveNode(this);
    // The hole was registered under the MapKindBase pointer in OnTransformChanged, so the same
    // cast is needed to name it here.
    if (m_digHoleGround)
        m_digHoleGround->RemoveDigHole(static_cast<const MapKindBase*>(this));
    RemoveMeshObject();
}

// A false result makes OnAddToList mark all stages done at once. A script, a script name, an
// interior, one of the listed kinds or a datum text on the mesh is each enough for true.
bool MapObject::NeedsScriptStart() const
{
    const MapObjectAssetSpec* spec = GetAssetSpec();
    if (!spec)
        return false;
    if (spec->SuppliesOwnScript() || !GetScriptName().empty() || spec->HasInterior())
        return true;
    // Vehicles, industries, triggers, track marks, junction levers and trackside kinds.
    for (const int bit : {18, 12, 14, 17, 21, 0})
        if (HasFlagBit(bit))
            return true;
    const MeshObject* meshes = GetMeshObject();
    return meshes && (meshes->GetStateFlags() & MeshObject::kDatumNameText) != 0;
}

// The stage bit is set on entry to DelayedInitStage3, so the failure flag, the instance and the
// class have to be tested as well.
bool MapObject::IsScriptRunning() const
{
    return IsStageDone(kStage3Done) && !m_scriptFailed && instance && const_cast<MapObject*>(this)->ScriptClass();
}

// The base call comes first because the queues attach under the list id. The loop stops at 255
// queues so that i + 1 fits a byte: queue 0 becomes sub 1 and queue 254 becomes sub 255.
void MapObject::OnAddToList()
{
    MapKindBase::OnAddToList();
    // Its queues replicate under its list id, queue i as sub i + 1.
    if (MapKindWorld* world = GetMapKindWorld())
        for (size_t i = 0; i < m_queues.size() && i < 0xFF; ++i)
            world->AttachProductQueue(*this, *m_queues[i], uint8_t(i + 1));
    if (IsStageDone(kStage3Done)) {
        // Back in a list (a new id): its running script is routed again.
        if (IsScriptRunning() && m_scriptContext && !router && m_scriptContext->Router() &&
            m_scriptContext->Router()->AddNode(this))
            SubscribeEmitterMessages();
        return;
    }
    if (!NeedsScriptStart()) {
        initFlags |= kAllStagesDone;
        return;
    }
    W2WorldState* world = GetList() ? GetList()->GetOwner() : nullptr;
    HolvarScriptContext* context = world ? FindScriptContext(*world) : nullptr;
    // An object that already belongs to one script context is not registered with a different one.
    if (!context || (m_scriptContext && m_scriptContext != context))
        return;
    m_scriptContext = context;
    context->AddClient(this);
}

void MapObject::OnRemoveFromList()
{
    // Only an object still waiting for stage 3 is withdrawn here. m_scriptContext is kept, so a
    // later OnAddToList can compare against it and route a running script again.
    if (m_scriptContext && !IsStageDone(kStage3Done))
        m_scriptContext->RemoveClient(this);
    // The router forgets the node's subscriptions with it.
    if (router && router->RemoveNode(this))
        ForgetEmitterSubscription();
    if (MapKindWorld* world = GetMapKindWorld())
        for (const std::unique_ptr<ProductQueue>& queue : m_queues)
            world->DetachProductQueue(*queue);
    MapKindBase::OnRemoveFromList();
}

// Nothing in these methods clears the failure flag, so one failure keeps the script from running
// for the rest of the object's life.
void MapObject::FailScript(const char* where, const char* what)
{
    m_scriptFailed = true;
    const auto* base = dynamic_cast<const HolvarBaseSpec*>(GetSpecReference().Get());
    const CXString asset = base ? base->GetDescription() : CXString("<no spec>");
    Zel::LogWarning("MapObject::%s> %s %s", where, asset.Text() ? asset.Text() : "", what);
}

void MapObject::DelayedInitStage2()
{
    // Set before the early returns, so an object that fails still counts as past this stage.
    initFlags |= kStage2Done;
    if (m_scriptFailed || !m_scriptContext)
        return;
    const MapObjectAssetSpec* spec = GetAssetSpec();
    auto* base = dynamic_cast<HolvarBaseSpec*>(GetSpecReference().Get());
    GSRuntime::GSClass* cls = base ? base->GetGSClass() : nullptr;
    if (!cls) {
        // A named object of an asset without a script has nothing to start.
        if (spec && spec->SuppliesOwnScript())
            FailScript("DelayedInitStage2", "has no script class");
        else
            m_scriptFailed = true;
        return;
    }
    if (!cls->IsA("MapObject") || cls->IsA("Trackside")) {
        FailScript("DelayedInitStage2", "names a script class that is no MapObject");
        return;
    }
    // An instance that already has the right class is kept; otherwise SetScriptClass has to
    // succeed before stage 3 can go on.
    if ((!instance || ScriptClass() != cls) && !SetScriptClass(cls, m_scriptContext))
        FailScript("DelayedInitStage2", "could not make its script instance");
}

// Dereferences m_scriptContext, so the caller must have checked it, as DelayedInitStage3 does.
bool MapObject::CallScriptInit()
{
    return MapKindBase::CallScriptInit(*this, ScriptClass(), *m_scriptContext, GetSpecReference());
}

void MapObject::DelayedInitStage3()
{
    initFlags |= kStage3Done;
    if (m_scriptFailed || !m_scriptContext || !instance || !ScriptClass())
        return;
    GSRouter* r = m_scriptContext->Router();
    // Routing comes before Init so that the script already has its router when Init posts
    // messages. A node that is already routed is not added twice.
    if (!router && (!r || !r->AddNode(this))) {
        FailScript("DelayedInitStage3", "could not join the script router");
        return;
    }
    if (!CallScriptInit()) {
        FailScript("DelayedInitStage3", "failed in its script's Init");
        return;
    }
    // Handed over after Init, so stored values are applied on top of whatever Init set up.
    if (!m_properties.IsNull())
        GSPropertySoup::HandToScript(*this, m_scriptContext, m_properties);
    SubscribeEmitterMessages();
    // What Init posted is handled now, not a frame later.
    Update(0.0f);
}

// The soup is stored in every case. If the script is not running yet, stage 3 passes it on later.
void MapObject::SetProperties(const TagContainer& properties)
{
    m_properties = properties;
    if (IsScriptRunning())
        GSPropertySoup::HandToScript(*this, m_scriptContext, properties);
}

void MapObject::OnCreated()
{
    MapKindBase::OnCreated();
    const MapObjectAssetSpec* own = GetAssetSpec();
    // Called for its effect; the result is not used.
    if (own && own->GetInteriorSpec().As<HolvarBaseSpec>())
        GetInteriorCameraTarget();
    if (own) {
        const MapObjectPlacement& rules = own->GetPlacement();
        Zel::HSV hsb;
        // Each channel is drawn separately between the asset's low and high values, in HSV, and
        // converted to RGBA before packing.
        hsb.hue = CXRandomFloat(rules.colourLow[0], rules.colourHigh[0]);
        hsb.saturation = CXRandomFloat(rules.colourLow[1], rules.colourHigh[1]);
        hsb.value = CXRandomFloat(rules.colourLow[2], rules.colourHigh[2]);
        float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        Zel::HSVToRGBA(hsb, rgba);
        // Without render utilities m_collateColour keeps its previous value.
        if (const E2::RenderUtilities* packing = E2::RenderUtilities::Get())
            m_collateColour = packing->PackColour(rgba[0], rgba[1], rgba[2], rgba[3]);
        if (MeshObject* meshes = GetMeshObject())
            meshes->RefreshCollateColour();
    }
}

// Null when the reference is empty or the spec is of another type, so callers have to test the
// result.
const MapObjectAssetSpec* MapObject::GetAssetSpec() const
{
    return dynamic_cast<const MapObjectAssetSpec*>(GetSpecReference().Get());
}

// A name or a script name rules a stub out, whatever the spec says.
bool MapObject::CanBeStub() const
{
    if (!GetName().empty() || !GetScriptName().empty())
        return false;
    const MapObjectAssetSpec* spec = GetAssetSpec();
    return !spec || spec->IsSimple();
}

void MapObject::Load(CXStream& stream)
{
    const uint32_t version = MapObjectLocal::ReadU32(stream);
    // Fills m_properties as part of the head; if that fails, the rest of the record is left
    // unread.
    if (!LoadRecordHead(stream, version, m_properties))
        return;
    LoadAfterRecordHead(stream);
}

void MapObject::Save(CXStream& stream)
{
    // Pulls the script's current values first, so the record holds live state. Without a running
    // script the last stored soup is written again.
    if (IsScriptRunning())
        GSPropertySoup::ReadFromScript(*this, m_scriptContext, m_properties);
    SaveNamedRecord(stream, m_properties);
}

void MapObject::CollectDependencies(KUIDSet& set, uint32_t)
{
    const KUID asset = GetAssetKUID();
    if (!asset.IsNull())
        AddKUIDToSet(asset, set);
    // The script names what else it needs in a new list of its own.
    GSRuntime::GSClass* cls = instance && m_scriptContext ? ScriptClass() : nullptr;
    // Scripts that do not define the call add nothing beyond the asset's own KUID.
    if (!cls || !cls->FindFunctionInHierarchy(kAppendDependenciesCall, nullptr, nullptr, nullptr))
        return;
    const uint64_t list = GSOKUIDList::NewReference(m_scriptContext, nullptr);
    if (!list)
        return;
    GSRuntime::GSAddReference(list); // the call takes one count, this keeps the other
    // The list is read only if the call succeeded, but our own count is released either way, and
    // only after the KUIDs have been copied out.
    if (GSRuntime::GSCallScriptFunction(cls, Header(), m_scriptContext, kAppendDependenciesCall, list))
        if (const auto* kuids = dynamic_cast<const GSOKUIDList*>(GSRuntime::GSOwnerOf(list)))
            kuids->KUIDs().ForEach([&](const KUID& kuid) {
                if (!kuid.IsNull())
                    AddKUIDToSet(kuid, set);
            });
    GSRuntime::GSReleaseReference(list);
}

void MapObject::GetBounds(WorldBox& box) const
{
    WorldCoordinate at = GetPosition();
    const MapObjectAssetSpec* spec = GetAssetSpec();
    // Flag 29 takes precedence over the spec's radius: with it set, a spec radius of 5 still gives
    // 16000. The 2.0 applies only when there is neither flag nor spec.
    const float r = HasFlagBit(29) ? 16000.0f : spec ? spec->GetRadius() : 2.0f;
    box.InitAround(at, r);
}

void MapObject::OnTransformChanged()
{
    // A non-null spec doubles as the switch for floating: without the flag no float height is
    // passed and m_afloat is left alone.
    const MapObjectAssetSpec* spec = HasFlagBit(kBitFloating) ? GetAssetSpec() : nullptr;
    const float floatHeight = spec ? spec->GetPlacement().floatHeight : 0.0f;
    bool afloat = false;
    if (Objects::StandOnGround(*this, spec ? &floatHeight : nullptr, &afloat) && spec) {
        m_afloat = afloat;
        MeshObject* meshes = GetMeshObject();
        if (afloat && meshes)
            meshes->RegisterTimeUpdater();
    }
    if (HasFlagBit(kBitDigHole))
        if (Ground* ground = Objects::FindGroundOf(*this)) {
            // After a move to another ground the old one must drop its hole first, because only
            // the latest ground is remembered for removal.
            if (m_digHoleGround && m_digHoleGround != ground)
                m_digHoleGround->RemoveDigHole(static_cast<const MapKindBase*>(this));
            ground->UpdateDigHole(static_cast<const MapKindBase*>(this), GetPosition(), GetSpecParams().digHole);
            m_digHoleGround = ground;
        }
    // Re-places the embedded mesh object too.
    PlaceFromOwnPosition();
    if (const MeshObject* meshes = GetMeshObject(); meshes && (meshes->GetStateFlags() & MeshObject::kDatumNameText))
        UpdateDatumText(nullptr);
    Objects::OnObjectPlaced(*this);
}

// A null origin means the world origin marker is looked up instead.
void MapObject::UpdateDatumText(const WorldCoordinate* origin)
{
    MeshObject* meshes = GetMeshObject();
    if (!meshes)
        return;
    static const Zel::PString kDatum("datum");
    WorldCoordinate from;
    bool found = origin != nullptr;
    if (origin)
        from = *origin;
    const WorldList* list = GetList();
    W2WorldState* world = list ? list->GetOwner() : GetWorld();
    // The origin id is an index into the Objects list, so it is used only if this object lives in
    // that same list.
    if (!found && list && world)
        if (Objects* objects = Objects::Find(world); objects && &objects->GetList() == list)
            if (const int32_t id = objects->GetWorldOriginId(); id != -1)
                if (const auto* marker = dynamic_cast<const MapKindBase*>(list->GetItem(uint32_t(id)))) {
                    from = marker->GetPosition();
                    found = true;
                }
    if (!found) {
        // Clears the text, so that no coordinates from an earlier origin stay on show.
        meshes->SetFXNameText(kDatum, Zel::PString(""));
        return;
    }
    GroundWorldMember* ground = world ? GroundWorldMember::Find(*world) : nullptr;
    GlobalCoordinates place = ground ? GlobalCoordinates(ground->WorldOrigin()) : GlobalCoordinates();
    const WorldCoordinate::Vector d = GetPosition().Difference(from);
    const float delta[3] = {d.x, d.y, d.z};
    // A given distance east spans more longitude away from the equator, about twice as much at 60
    // degrees, so the starting latitude goes in with the offset.
    place.Offset(delta, place.Latitude());
    meshes->SetFXNameText(kDatum, place.ToText());
}

bool MapObject::UpdateOwnerTime(MeshObject& object, float step)
{
    const MeshObjectSpatialNode* node = GetSpatialNode();
    const bool afloat = m_afloat && node && node->IsShownOrQueued();
    // The base call stands on the left of the || so that it runs even when the object is afloat.
    return MapKindBase::UpdateOwnerTime(object, step) || afloat;
}

WorldCoordinate MapObject::SnappedPosition(const WorldCoordinate& position) const
{
    WorldCoordinate at = position;
    const MapObjectAssetSpec* spec = GetAssetSpec();
    if (!spec)
        return at;
    const MapObjectPlacement& rules = spec->GetPlacement();
    const float grid = rules.snapGrid;
    // Mode 1 rounds to grid points and mode 2 moves to cell centres. With a grid of 10, an x of 27
    // becomes 30 in mode 1; in mode 2 it is floored to 20 and shifted by 5 to 25. The half-cell
    // shift leaves height out.
    if (grid > 0.0f && rules.snapMode == 1) {
        at.SnapRound(grid);
    } else if (grid > 0.0f && rules.snapMode == 2) {
        at.SnapFloor(grid);
        at.TranslateXYZ(grid * 0.5f, grid * 0.5f, 0.0f);
    }
    return at;
}

void MapObject::SetPosition(const WorldCoordinate& position)
{
    if (!HasFlagBit(kBitPositionEditable))
        return;
    StorePosition(SnappedPosition(position));
    OnTransformChanged();
}

// Rounds to the nearest step. With a step of 15, a yaw of 50 gives floor(3.33 + 0.5) = 3 and so
// 45; fine mode uses a step of 1.5 and gives 49.5.
float MapObject::SnappedYaw(float yaw, bool fine) const
{
    const MapObjectAssetSpec* spec = GetAssetSpec();
    float step = spec ? spec->GetPlacement().rotStep : 0.0f;
    if (fine)
        step *= 0.1f;
    // Written as a negation so that zero, negative and NaN steps all return the yaw untouched,
    // before the division.
    if (!(step > 0.0f))
        return yaw;
    return std::floor(yaw / step + 0.5f) * step;
}

// Each half is applied only if its own flag allows it, and both are stored before a single
// refresh.
void MapObject::SetPositionAndYaw(const WorldCoordinate& position, float yaw)
{
    const bool movable = HasFlagBit(kBitPositionEditable);
    const bool rotatable = HasFlagBit(2);
    if (movable)
        StorePosition(SnappedPosition(position));
    if (rotatable)
        StoreAngles(SnappedYaw(yaw, false), GetRoll());
    if (movable || rotatable)
        OnTransformChanged();
}

// Applies no flag check and no snapping. The parameters come as roll, yaw, while StoreAngles takes
// yaw first.
void MapObject::SetOrientation(float roll, float yaw)
{
    StoreAngles(yaw, roll);
    OnTransformChanged();
}

void MapObject::SetYaw(float yaw, bool fine)
{
    if (!HasFlagBit(2))
        return;
    StoreAngles(SnappedYaw(yaw, fine), GetRoll());
    OnTransformChanged();
}

void MapObject::SetRoll(float roll)
{
    if (!HasFlagBit(3))
        return;
    float value = roll;
    if (const MapObjectAssetSpec* spec = GetAssetSpec()) {
        const MapObjectPlacement& rules = spec->GetPlacement();
        // Step and limits come from the asset; without an asset spec the roll is stored as given.
        value = SteppedRoll(roll, rules.rollStep, rules.rollMin, rules.rollMax);
    }
    StoreAngles(GetYaw(), value);
    OnTransformChanged();
}

// force bypasses only the edit flag; rounding and limits still apply.
void MapObject::SetHeightOffset(float offset, bool force)
{
    if (!HasFlagBit(5) && !force)
        return;
    // Rounds to hundredths: 1.237 becomes floor(123.7 + 0.5) = 124, so 1.24. The limits are
    // applied afterwards, so a bound that is not a multiple of 0.01 is still kept exactly.
    float value = std::floor(offset / 0.01f + 0.5f) * 0.01f;
    if (const MapObjectAssetSpec* spec = GetAssetSpec()) {
        const MapObjectPlacement& rules = spec->GetPlacement();
        if (value < rules.heightMin)
            value = rules.heightMin;
        else if (value > rules.heightMax)
            value = rules.heightMax;
    }
    StoreHeightOffset(value);
    OnTransformChanged();
}

// Copies stored values as they are, without edit flags, snapping or limits, so the result matches
// the source even where this asset's own rules differ. One refresh follows once everything is
// stored.
void MapObject::CopyPlacementFrom(const MapKindBase& other)
{
    StorePosition(other.GetPosition());
    StoreAngles(other.GetYaw(), other.GetRoll());
    StoreHeightOffset(other.GetHeightOffset());
    SetLayer(other.GetLayer(), 0);
    OnTransformChanged();
}

// Without a running script m_properties keeps its last contents.
void MapObject::ReadProfilePropertiesFromScript()
{
    if (IsScriptRunning())
        GSPropertySoup::ReadFromScript(*this, m_scriptContext, m_properties);
}

void MapObject::HandProfilePropertiesToScript()
{
    // A null soup is not handed over, so the script keeps its current values.
    if (IsScriptRunning() && !m_properties.IsNull())
        GSPropertySoup::HandToScript(*this, m_scriptContext, m_properties);
}
