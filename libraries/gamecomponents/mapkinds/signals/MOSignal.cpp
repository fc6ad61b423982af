/*
 * Carries a signal from its script's result to its lights. The world's signal list drives
 * UpdateSignal, which either runs the script through PerformLogic or imposes a requested state
 * again. Both routes end in the two stored state bytes, from which ComputeLights works out one
 * brightness per light and ShowLightsOnCoronas hands them to the live coronas. PostStateChanged
 * tells the trigger router, the track-graph observers and, with authority, replication;
 * SetReplicationData feeds received bytes into the same steps. The size of m_brightness is the
 * light count used throughout, so UpdateLights has to run before coronas are made.
 */
#include "signals/MOSignal.h"
#include "signals/MOSignalAssetSpec.h"

#include "MeshObject.h"
#include "geometry/ZelGeometry.h"
#include "containers/TagContainer.h"
#include "items/WorldList.h"
#include "library/GSClass.h"
#include "results/VoskLogContext.h"
#include "streams/CXStream.h"
#include "strings/InterfaceTextDB.h"
#include "system/CXRandomGenerator.h"

#include <cmath>
#include <cstdio>

namespace MOSignalLocal {

constexpr double kTwoPi = 6.283185307179586;

bool ReadByte(CXStream& stream, uint8_t& value)
{
    // A short read gives false, so a caller can tell a record that ended from a byte that is zero.
    return stream.ReadBytes(&value, 1) == 1;
}

} // namespace MOSignalLocal

MOSignal::MOSignal(MapKindWorld* world, SpecReference spec) : MOTrackside(world, spec)
{
    // The cast gives null for a spec of another type. UpdateLights then does nothing, m_brightness
    // stays empty and the signal counts no lights.
    m_spec = dynamic_cast<MOSignalAssetSpec*>(spec.Get());
    if (world)
        world->Signals().Link(&m_listNode);
    // No meshes exist yet, so this only sizes and fills m_brightness, which OnMeshesCreated and
    // GetLightCorona rely on.
    UpdateLights();
}

MOSignal::~MOSignal()
{
    // Its meshes go while it is still a signal, so its coronas go first.
    RemoveMeshObject();
    // Calling this again after the meshes have gone is harmless: the first call leaves an empty
    // list and a null effects pointer.
    ReleaseCoronas();
    UnregisterReplication();
    // The node holds a plain pointer to this signal and the world's list calls through it, so it
    // must leave the list before the signal is gone.
    m_listNode.Unlink();
    StopObservingAll();
}

std::string MOSignal::GetDefaultName() const
{
    char text[40];
    std::snprintf(text, sizeof text, "Signal %d", int32_t(GetId()));
    return text;
}

void MOSignal::OnCreated()
{
    MOTrackside::OnCreated();
    UpdateLights();
}

bool MOSignal::AcceptScriptClass(const GSRuntime::GSClass* cls)
{
    return cls && cls->IsA("Signal");
}

bool MOSignal::HasLightTable() const
{
    return m_spec && m_spec->HasLightTable();
}

bool MOSignal::HasAuthority() const
{
    // A signal without a world counts as having authority, so its state can still be set.
    return !GetMapKindWorld() || GetMapKindWorld()->HasAuthority();
}

void MOSignal::RegisterReplication()
{
    // The flag keeps the node from being added twice. Without a world it stays false, so a later
    // call can still register.
    if (m_replicationRegistered || !GetMapKindWorld())
        return;
    GetMapKindWorld()->AddReplicationNode(*this);
    m_replicationRegistered = true;
}

void MOSignal::UnregisterReplication()
{
    // Both leaving the list and the destructor come here; the flag turns the second call into
    // nothing.
    if (!m_replicationRegistered)
        return;
    m_replicationRegistered = false;
    if (GetMapKindWorld())
        GetMapKindWorld()->RemoveReplicationNode(*this);
}

int32_t MOSignal::DerivedState(int32_t extended)
{
    // Zero and everything outside 0 to 39 are red. For example 4 gives 1, 5 falls through both
    // tests and gives 2, and 40 gives 0.
    if (extended < 0 || extended > 39 || extended == 0)
        return 0;
    if ((extended >= 1 && extended <= 4) || extended == 7 || (extended >= 11 && extended <= 20) ||
        (extended >= 31 && extended <= 33))
        return 1;
    return 2;
}

void MOSignal::DeriveSignalState()
{
    // Only the state byte changes: it is derived from the full requested value, while the extended
    // byte is written back as stored.
    StoreSignalState(uint8_t(DerivedState(m_requestedStateEx)), uint8_t(GetSignalStateEx()));
}

// Steps the signal by one frame. A requested state of -1 leaves it to the script, -2 fixes the
// extended state and derives the other, and other values are stored as the state itself. The
// result is true only when a logic run was due.
bool MOSignal::UpdateSignal(float step)
{
    bool worked = false;
    if (m_requestedState == -1) {
        m_logicTimer += step;
        // The timer keeps growing while no flag is set, so after a quiet spell the first change is
        // handled on the next step. Changes that come sooner wait with their flags kept.
        if (m_logicTimer > kLogicInterval && TrackGraphObserver::GetFlags() != 0) {
            // Cleared before the run, so a change flagged while the script works is kept and leads
            // to another run.
            TrackGraphObserver::ClearFlags();
            PerformLogic();
            // Starting below zero lengthens the next wait: a draw of 0.06 means 0.56 s must pass.
            // This spreads out signals that were flagged together.
            m_logicTimer = -CXRandomFloat(0.0f, kLogicJitter);
            worked = true;
        }
    } else {
        // Already past the interval, so once the state is released to the script the first flagged
        // step runs the logic without waiting.
        m_logicTimer = 1.0f;
        const int32_t state = m_requestedState == -2 ? DerivedState(m_requestedStateEx) : m_requestedState;
        StoreSignalState(uint8_t(state), uint8_t(m_requestedStateEx));
    }
    // Flashing lights change with the clock, not with events.
    if (HasFlashingLight())
        UpdateLights();
    return worked;
}

void MOSignal::PerformLogic()
{
    // Leaves before anything is cleared, so a machine that only follows keeps the hints and reason
    // it received.
    if (!HasAuthority())
        return;
    // Hints and reason belong to one run. What the script doesn't name again is gone, even if the
    // call then fails; the state bytes are not touched in that case.
    m_autopilotHintObject = -1;
    m_autopilotJunction = MapKindReplicationId();
    m_reason.clear();
    MapKindWorld* world = GetMapKindWorld();
    if (!world)
        return;
    // The old registrations are dropped first, so the signal ends up observing only what this
    // run's searches pass.
    StopObservingAll();
    TagContainer result;
    // The previous observer is put back after the call, so a run started inside another observer's
    // search doesn't take over its registrations.
    TrackGraphObserver* previous = TrackGraphObserver::GetCurrent();
    TrackGraphObserver::SetCurrent(this);
    const bool called = world->CallScriptSoup(*this, kLogicSignature, result);
    TrackGraphObserver::SetCurrent(previous);
    if (!called || result.IsNull())
        return;
    m_requestedStateEx = result.GetInt(TagContainer::MakeTagName("state"), 0);
    StoreReason(result.GetString(TagContainer::MakeTagName("reason")).TextOrEmpty());
    if (m_requestedStateEx != int32_t(GetSignalStateEx())) {
        // An extended state outside 0 to 39 is kept as its byte, which the
        // lights and the derived state treat as no state.
        StoreSignalState(uint8_t(GetSignalState()), uint8_t(m_requestedStateEx));
        // Must follow the store above, because it reads the new extended byte back and replaces
        // the old state that was stored with it.
        DeriveSignalState();
        PostStateChanged();
        UpdateLights();
    }
}

void MOSignal::StoreReason(const std::string& reason)
{
    // A leading dollar sign marks a key into the interface texts; other text is shown as it is.
    if (!reason.empty() && reason[0] == '$')
        m_reason = InterfaceTextDB::GetString(reason.c_str(), true).TextOrEmpty();
    else
        m_reason = reason;
}

// Sets a plain state from 0 to 2 and picks an extended state to match. Without a light table the
// extended state stays as it was. False means refused or nothing changed, and in both cases nobody
// is notified.
bool MOSignal::ApplySignalState(int32_t state)
{
    if (!HasAuthority() || state < 0 || state > 2)
        return false;
    const int32_t oldState = GetSignalState();
    const int32_t oldEx = int32_t(GetSignalStateEx());
    int32_t extended = oldEx;
    if (HasLightTable()) {
        // Only extended states that mean the fixed state: the preferred one
        // of each, else the first defined one that means it, else the
        // preferred one dark.
        const int32_t preferred[3][2] = {{0, 0}, {4, 1}, {8, 8}};
        extended = preferred[state][0];
        bool found = false;
        // For orange, 4 is tried, then 1. If neither has a light set, the loop below takes the
        // lowest defined state that derives to 1, such as 2; with none at all, 4 stays and no
        // light set is shown.
        for (int32_t candidate : preferred[state])
            if (m_spec->GetLightSet(candidate).IsDefined()) {
                extended = candidate;
                found = true;
                break;
            }
        for (int32_t e = 0; !found && e < MOSignalAssetSpec::kStateCount; ++e)
            if (DerivedState(e) == state && m_spec->GetLightSet(e).IsDefined()) {
                extended = e;
                found = true;
            }
    }
    StoreSignalState(uint8_t(state), uint8_t(extended));
    if (state == oldState && extended == oldEx)
        return false;
    UpdateLights();
    PostStateChanged();
    return true;
}

bool MOSignal::HasFlashingLight() const
{
    if (!m_lit || !HasLightTable())
        return false;
    for (float f : m_spec->GetLightSet(int32_t(GetSignalStateEx())).flash)
        if (f > 0.0f)
            return true;
    return false;
}

void MOSignal::LightSignal(bool lit)
{
    // Switching off leaves the state bytes and the coronas in place; only the brightnesses drop to
    // zero, so switching on again shows the current state.
    m_lit = lit;
    UpdateLights();
}

void MOSignal::UpdateLights()
{
    if (!m_spec)
        return;
    ComputeLights();
    ShowLightsOnCoronas();
}

void MOSignal::ComputeLights()
{
    if (!HasLightTable()) {
        // Here the state is itself the light's index: state 2 gives 0, 0, 1, which lights green
        // alone.
        m_brightness.assign(3, 0.0f);
        const int32_t state = GetSignalState();
        if (m_lit && state >= 0 && state <= 2)
            m_brightness[size_t(state)] = 1.0f;
        return;
    }
    // Every light starts dark, so those the set doesn't list go out when the state changes.
    m_brightness.assign(m_spec->GetLightCoronas().size(), 0.0f);
    const int32_t extended = int32_t(GetSignalStateEx());
    if (!m_lit || extended < 0 || extended >= MOSignalAssetSpec::kStateCount)
        return;
    const SignalLightSet& set = m_spec->GetLightSet(extended);
    const double now = GetMapKindWorld() ? GetMapKindWorld()->GetGlobalTime() : 0.0;
    for (size_t k = 0; k < set.lights.size(); ++k) {
        const int32_t light = set.lights[k];
        // Light numbers come from the asset, so one outside the table is skipped rather than
        // written past the end.
        if (light < 0 || size_t(light) >= m_brightness.size())
            continue;
        float b = 1.0f;
        const float f = set.flash[k];
        if (f > 0.0f) {
            // The frequency cancels out of the offset term, leaving a phase of offset plus
            // frequency times time, in turns. An offset of 0.5 is therefore half a cycle at any
            // rate. The division is the reason for the test that the frequency is above zero.
            const double argument = MOSignalLocal::kTwoPi * double(f) * (double(set.flashOffset[k]) / double(f) + now);
            const float s = std::sin(float(argument));
            // Steep gain and clamping turn the sine into a near-square wave, and the duty cycle
            // shifts it. At 0.5 the value is 5s + 0.5: fully lit from s = 0.1 up, dark from s =
            // -0.1 down. At 0 it is 5s - 4, lit only above s = 0.8.
            b = 5.0f * s + (set.flashDutyCycle[k] - 0.5f) * 9.0f + 0.5f;
            b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
        }
        m_brightness[size_t(light)] = b;
    }
}

void MOSignal::ShowLightsOnCoronas()
{
    if (!m_coronaEffects)
        return;
    for (size_t light = 0; light < m_coronas.size(); ++light)
        if (m_coronas[light] != 0)
            m_coronaEffects->SetCoronaBrightness(m_coronas[light], GetLightBrightness(light));
}

MeshLightCorona MOSignal::MakeCoronaSetup(size_t light, const Zel::Vector3& point) const
{
    const LightCorona source = GetLightCorona(light);
    MeshLightCorona corona;
    corona.groupEntry = source.groupEntry;
    // A group entry of -1 means the texture is a file of the signal's own asset instead of the
    // built-in group.
    corona.asset = source.groupEntry >= 0 ? kCoronaAsset : GetAssetKUID();
    corona.file = source.file;
    // The build as a whole number of hundredths; the added half rounds instead of cutting off, so
    // 4.6 becomes 460.
    corona.build = m_spec ? int32_t(m_spec->GetBuild() * 100.0f + 0.5f) : 0;
    corona.brightness = 1.0f;
    corona.farDistance = kCoronaFarDistance;
    corona.nearDistance = kCoronaNearDistance;
    corona.sizes[0] = kCoronaObjectSize;
    corona.sizes[1] = kCoronaMaximumSizeMultiplier;
    corona.sizes[2] = kCoronaMultiplyDistance;
    corona.flash[0] = 0.0f;
    corona.flash[1] = 0.0f;
    corona.flash[2] = 1.0f;
    corona.vector[0] = point.x;
    corona.vector[1] = point.y;
    corona.vector[2] = point.z;
    corona.flags = kCoronaFlags;
    return corona;
}

void MOSignal::OnMeshesCreated(MeshObject& object)
{
    MOTrackside::OnMeshesCreated(object);
    // Meshes may be made again while coronas live; the old ones are let go before their ids are
    // overwritten.
    ReleaseCoronas();
    const MeshObjectWorld* world = object.GetWorld();
    if (!m_spec || !world || !world->effects)
        return;
    // Kept so that the coronas are later removed through the same effects that made them.
    m_coronaEffects = world->effects;
    m_coronas.assign(CountLights(), 0);
    // A three-light signal's green, orange and red in that order; a light
    // table's lights in theirs. A light without its point has none.
    std::vector<size_t> order;
    if (HasLightTable()) {
        for (size_t light = 0; light < CountLights(); ++light)
            order.push_back(light);
    } else {
        order = {size_t(kGreen), size_t(kOrange), size_t(kRed)};
    }
    for (const size_t light : order) {
        W2AttachmentPoint* point = object.FindAttachmentPoint(Zel::PString(GetLightCorona(light).point.c_str()));
        // Stored by light index, not by order of making: green is made first but its id goes to
        // slot 2.
        if (point)
            m_coronas[light] = m_coronaEffects->CreateLightCorona(*point, MakeCoronaSetup(light, point->GetLocalPosition()));
    }
    // The set-up asks for full brightness, so the real values have to follow at once.
    UpdateLights();
}

bool MOSignal::IntersectPickRay(const Zel::Ray& ray, float& distance)
{
    // The lamps are tried only when the ray misses the meshes.
    if (MOTrackside::IntersectPickRay(ray, distance))
        return true;
    MeshObject* mesh = GetMeshObject();
    if (!mesh)
        return false;
    bool hit = false;
    for (size_t light = 0; light < m_coronas.size(); ++light) {
        if (m_coronas[light] == 0 || !(GetLightBrightness(light) > 0.000001f))
            continue;
        const W2AttachmentPoint* point = mesh->FindAttachmentPoint(Zel::PString(GetLightCorona(light).point.c_str()));
        if (!point)
            continue;
        const Zel::Vector3& p = point->GetWorldPosition();
        const float px = p.x - ray.origin.x, py = p.y - ray.origin.y, pz = p.z - ray.origin.z;
        const float d = px * ray.direction.x + py * ray.direction.y + pz * ray.direction.z;
        float q = px * px + py * py + pz * pz;
        // For a lamp ahead, taking off the squared distance along the ray leaves its squared
        // distance from the line, which needs a direction of length one. With the lamp at (10, 1,
        // 0) and a ray along x from the origin, 101 - 100 = 1, inside 2.25. For a lamp behind, the
        // distance from the origin counts.
        if (d > 0.0f)
            q -= d * d;
        if (!(q - kLampPickRadius * kLampPickRadius < 0.0001f))
            continue;
        const Zel::Vector3& at = mesh->GetWorldPosition();
        const float hx = at.x - ray.origin.x, hy = at.y - ray.origin.y, hz = at.z - ray.origin.z;
        const float h = std::sqrt(hx * hx + hy * hy + hz * hz);
        // The incoming distance is the nearest hit so far, so a signal farther away than that
        // doesn't count as hit.
        if (h < distance) {
            distance = h;
            hit = true;
        }
    }
    return hit;
}

void MOSignal::OnMeshesDestroyed(MeshObject& object)
{
    ReleaseCoronas();
    MOTrackside::OnMeshesDestroyed(object);
}

void MOSignal::ReleaseCoronas()
{
    // Red, green and orange, then the lights of a light table.
    static constexpr size_t kThreeLightOrder[3] = {size_t(kRed), size_t(kGreen), size_t(kOrange)};
    if (m_coronaEffects) {
        if (!HasLightTable()) {
            // The size test matters because the list is empty when no coronas were made.
            for (const size_t light : kThreeLightOrder)
                if (light < m_coronas.size() && m_coronas[light] != 0)
                    m_coronaEffects->RemoveCorona(m_coronas[light]);
        } else {
            for (const uint64_t corona : m_coronas)
                if (corona != 0)
                    m_coronaEffects->RemoveCorona(corona);
        }
    }
    m_coronas.clear();
    m_coronaEffects = nullptr;
}

MOSignal::LightCorona MOSignal::GetLightCorona(size_t light) const
{
    LightCorona corona;
    // Besides lights past the end, this keeps the index within the three-entry tables below.
    if (!m_spec || light >= m_brightness.size())
        return corona;
    if (!HasLightTable()) {
        // Red, orange and green: their points and their texture group's entries.
        static const char* const kPoints[3] = {"a.red", "a.orange", "a.green"};
        static constexpr int32_t kEntries[3] = {5, 4, 3};
        corona.point = kPoints[light];
        corona.groupEntry = kEntries[light];
        return corona;
    }
    char point[24];
    // The longest number takes 11 characters, so 19 bytes are enough with the ending zero.
    std::snprintf(point, sizeof point, "a.light%d", int32_t(light));
    corona.point = point;
    corona.file = m_spec->GetLightCoronaFile(light).Text();
    return corona;
}

void MOSignal::PostStateChanged()
{
    MapKindWorld* world = GetMapKindWorld();
    if (world && HasRouter())
        if (TriggerRouter* r = world->GetTriggerRouter(router))
            r->Post(GetScriptNode(), 0, "Signal", "StateChanged");
    NotifyTrackGraphObservers(this);
    // Without authority nothing is marked, so a state that came by replication isn't sent on
    // again.
    if (world && HasAuthority())
        world->MarkReplicationDirty(*this);
}

std::string MOSignal::GetHintText(bool debugMode) const
{
    if (!debugMode)
        return m_reason;
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%d - ", int32_t(GetSignalStateEx()));
    return prefix + m_reason;
}

bool MOSignal::OnUserClick(const Zel::Ray&)
{
    MapKindBase* hint = GetAutopilotHintObject();
    return hint && GetMapKindWorld() && GetMapKindWorld()->FocusDriverCamera(*hint);
}

MapKindBase* MOSignal::GetAutopilotHintObject() const
{
    // The hint is held as an id and looked up on each call, so no pointer to the object is kept;
    // -1 means none.
    if (m_autopilotHintObject == -1 || !GetMapKindWorld())
        return nullptr;
    return GetMapKindWorld()->FindObject(m_autopilotHintObject);
}

JunctionBase* MOSignal::GetAutopilotJunction() const
{
    if (m_autopilotJunction.IsNull() || !GetMapKindWorld())
        return nullptr;
    return GetMapKindWorld()->FindReplicatedJunction(m_autopilotJunction);
}

void MOSignal::SetAutopilotJunction(JunctionBase* junction)
{
    m_autopilotJunction = junction && GetMapKindWorld() ? GetMapKindWorld()->GetJunctionReplicationId(junction)
                                                        : MapKindReplicationId();
}

bool MOSignal::AcceptsReplicationData(uint32_t source, uint32_t type) const
{
    return type == kReplicationType && (source == kSourceServer || source == kSourceHost);
}

bool MOSignal::WriteReplicationData(uint32_t source, uint32_t type, CXStream& stream, MapKindStringTable* strings) const
{
    if (!AcceptsReplicationData(source, type))
        return false;
    stream.WriteByte(uint8_t(GetSignalState()));
    stream.WriteByte(uint8_t(GetSignalStateEx()));
    const int32_t hint = m_autopilotHintObject;
    StreamWriteInt32(stream, hint);
    stream.WriteByte(m_autopilotJunction.listKey);
    StreamWriteInt32(stream, m_autopilotJunction.objectId);
    stream.WriteByte(m_autopilotJunction.sub);
    // Without a string table the flag is 0 and no text follows, and the reader then keeps the
    // reason it has.
    stream.WriteByte(strings ? 1 : 0);
    if (strings && !strings->WriteText(stream, m_reason))
        return false;
    return true;
}

bool MOSignal::SetReplicationData(uint32_t source, uint32_t type, CXStream& stream, MapKindStringTable* strings)
{
    // Another type is turned down silently, while a wrong source is logged; that is why the two
    // tests are apart here.
    if (type != kReplicationType)
        return false;
    if (source != kSourceServer && source != kSourceHost) {
        VoskLogContext::LogToCurrent(2, "MOSignal::SetReplicationData> Source not authorised", GetAssetKUID());
        return false;
    }
    uint8_t state = 0, extended = 0;
    if (!MOSignalLocal::ReadByte(stream, state) || !MOSignalLocal::ReadByte(stream, extended))
        return false;
    StoreSignalState(state, extended);
    int32_t hint = 0;
    if (stream.ReadBytes(&hint, 4) != 4)
        hint = 0;
    m_autopilotHintObject = hint;
    MapKindReplicationId id;
    if (MOSignalLocal::ReadByte(stream, id.listKey) && stream.ReadBytes(&id.objectId, 4) == 4 &&
        MOSignalLocal::ReadByte(stream, id.sub))
        m_autopilotJunction = GetMapKindWorld() && GetMapKindWorld()->FindReplicatedJunction(id) ? id
                                                                                              : MapKindReplicationId();
    else
        m_autopilotJunction = MapKindReplicationId();
    uint8_t hasReason = 0;
    if (MOSignalLocal::ReadByte(stream, hasReason) && hasReason == 1) {
        // Read into a local text, so a failed read leaves the old reason whole.
        std::string reason;
        if (!strings || !strings->ReadText(stream, reason))
            return false;
        m_reason = reason;
    }
    UpdateLights();
    PostStateChanged();
    return true;
}

MapKindReplicationId MOSignal::GetReplicationId() const
{
    MapKindReplicationId id;
    // A signal in no list answers the default id.
    if (WorldList* list = GetList()) {
        id.listKey = list->GetListClass();
        id.objectId = int32_t(GetId());
    }
    return id;
}
