/*
 * Runs a junction lever: it takes the track vertex at the nearer end of its stretch, works out
 * which way that is set as seen from the lever, and shows this by mesh and arrows. The vertex must
 * be found before RefreshLeverState, whose direction RefreshMeshChoice then turns into a mesh
 * index. Services links the junction logic to the world; a "Junction" "Toggled" message posted
 * through it comes back to OnToggled, which refreshes both. Permits hang on a mutex keyed by the
 * lever's replication id and are made on demand.
 */
#include "junctions/MOJunction.h"
#include "junctions/MOJunctionAssetSpec.h"
#include "junctions/JunctionScripts.h"

#include "MeshObject.h"

#include "graph/LayerOperation.h"
#include "graph/TrackGraphObserver.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "items/WorldList.h"
#include "library/GSClass.h"
#include "results/VoskLogContext.h"
#include "script/TrackScriptNatives.h"
#include "streams/CXStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace MOJunctionLocal {

// Mirrors the two sides, 0 and 2, and leaves the middle way and the none value alone; applying it
// twice gives the first value back.
int32_t SwapSides(int32_t direction)
{
    return direction == 0 ? 2 : direction == 2 ? 0 : direction;
}

} // namespace MOJunctionLocal

// JunctionBase is constructed before the member m_services, so its constructor may keep the
// address passed here but not use the object.
MOJunction::MOJunction(MapKindWorld* world, SpecReference spec)
    : MOTrackside(world, spec), JunctionBase(world ? world->GetWorldCel() : nullptr, &m_services)
{
    m_spec = dynamic_cast<MOJunctionAssetSpec*>(spec.Get());
    BindJunctionScriptObject(*this, *this);
    if (!HasFlagBit(kBitLeverAttached))
        VoskLogContext::LogToCurrent(
            3, "MOJunction::MOJunction> Warning: An invalid Junction was encountered. May have NULL spec. !!!",
            GetAssetKUID());
}

MOJunction::~MOJunction()
{
    // No native reaches a junction on its way out.
    TrackScriptNatives::UnbindTarget(static_cast<JunctionBase*>(this));
    // The mutex and its permits go before the junction they tell.
    m_services.permits.reset();
    LeaveOverlays();
    // The vertex is cleared only if it still names this lever; another junction may have taken it
    // since.
    if (TrackVertex* v = GetVertex())
        if (v->GetJunctionObject() == this)
            v->SetJunctionObject(nullptr);
    if (GetMapKindWorld())
        GetMapKindWorld()->RemoveReplicationNode(*this);
    // Comes last, because the steps above still ask for the vertex.
    DetachFromVertex();
}

std::string MOJunction::GetDefaultName() const
{
    // The longest text is 9 characters of prefix, 11 of number and the end mark, so 40 is enough.
    char text[40];
    std::snprintf(text, sizeof text, "Junction %d", int32_t(GetId()));
    return text;
}

bool MOJunction::AcceptScriptClass(const GSRuntime::GSClass* cls)
{
    return cls && cls->IsA("Junction");
}

int32_t MOJunction::CountMeshes() const
{
    // Without a junction spec two meshes are assumed, one for each side.
    return m_spec ? m_spec->CountMeshes() : 2;
}

void MOJunction::OnCreated()
{
    MOTrackside::OnCreated();
    RefreshMeshChoice();
    FindVertex();
    RefreshLeverState();
    // Levers are never search limits.
    SetFlagBit(MOTracksideSpecParams::kBitSearchLimit, false);
}

bool MOJunction::RemapIds(const LayerOperation& operation)
{
    // A negative id means no vertex and is not mapped.
    if (m_vertexId >= 0)
        m_vertexId = operation.Map(LayerOperation::kVertex, m_vertexId);
    return MOTrackside::RemapIds(operation);
}

void MOJunction::CreateTrigger()
{
    MOTrackside::CreateTrigger();
    SetReEnterTrigger(GetTrigger());
}

void MOJunction::UpdateTrackAttachment()
{
    MOTrackside::UpdateTrackAttachment();
    // The old vertex is let go before the search. FindVertex passes over a vertex that has a
    // controlling junction, and its early return would keep the old id if m_vertexId were not
    // reset.
    if (TrackVertex* v = GetVertex())
        if (v->GetJunctionObject() == this)
            v->SetJunctionObject(nullptr);
    DetachFromVertex();
    m_vertexId = -1;
    FindVertex();
    RefreshLeverState();
    RefreshMeshChoice();
}

int32_t MOJunction::FindVertex()
{
    // A stored id is kept only while its vertex can still be reached.
    if (m_vertexId >= 0 && GetVertex())
        return m_vertexId;
    m_vertexId = -1;
    const Trackpos& at = GetTrackpos();
    TrackStretch* stretch = at.cel ? at.GetStretch() : nullptr;
    if (stretch) {
        // On a stretch 40 long, a lever at 25 takes the end vertex; one at exactly 20 takes the
        // start vertex.
        const bool nearEnd = at.distance > stretch->GetLength() * 0.5f;
        const int32_t candidate = nearEnd ? stretch->GetEndVertexId() : stretch->GetStartVertexId();
        TrackVertex* v = candidate >= 0 ? at.cel->GetTrackVertex(uint32_t(candidate)) : nullptr;
        // A vertex another junction controls stays with it.
        if (v && !v->GetControllingJunction() && SetVertex(uint32_t(candidate))) {
            m_vertexId = candidate;
            v->SetJunctionObject(this);
        }
    }
    // Runs for both outcomes, so a lever that finds no vertex also loses its attached flag and
    // stops being a trigger.
    SetFlagBit(kBitLeverAttached, m_vertexId >= 0);
    SetIsTrigger(m_vertexId >= 0);
    return m_vertexId;
}

int32_t MOJunction::DirectionSeenFrom(int32_t stretch)
{
    TrackVertex* v = GetVertex();
    if (!v || stretch < 0)
        return kDirectionNone;
    // Only the trunk stretch sees the set direction; from a branch the answer is none, which sends
    // RefreshLeverState to the trunk instead.
    return v->GetDirectionOfStretch(stretch) == kDirectionTrunk ? v->GetDirection() : kDirectionNone;
}

void MOJunction::RefreshLeverState()
{
    m_leverReversed = false;
    TrackVertex* v = GetVertex();
    if (!v) {
        m_leverDirection = kDirectionNone;
    } else {
        const int32_t own = int32_t(GetTrackpos().stretchId);
        m_leverDirection = DirectionSeenFrom(own);
        // The lever stands on a branch, so the direction is read from the trunk and the two
        // stretches are compared to see whether they run the same way.
        if (m_leverDirection == kDirectionNone) {
            const int32_t trunk = v->GetTrunk();
            TrackStretch* lever = GetTrackpos().cel ? GetTrackpos().cel->GetTrackStretch(uint32_t(own)) : nullptr;
            TrackStretch* main = trunk >= 0 && GetTrackpos().cel ? GetTrackpos().cel->GetTrackStretch(uint32_t(trunk))
                                                                : nullptr;
            if (lever && main) {
                const int32_t id = int32_t(m_vertexId);
                // Head to tail: one ends at the vertex where the other starts.
                const bool headToTail = (lever->GetEndVertexId() == id && main->GetStartVertexId() == id) ||
                                        (lever->GetStartVertexId() == id && main->GetEndVertexId() == id);
                // With vertex 7, a lever stretch ending at 7 and a trunk starting at 7 run on in
                // one direction: not reversed. If both end at 7 they face each other, and a
                // direction of 0 becomes 2 below.
                m_leverReversed = !headToTail;
            }
            m_leverDirection = DirectionSeenFrom(trunk);
        }
        if (m_leverReversed)
            m_leverDirection = MOJunctionLocal::SwapSides(m_leverDirection);
    }
    NotifyTrackGraphObservers(static_cast<MOTrackside*>(this));
    // Only the side with authority sends its state out; a client takes it in through
    // SetLeverReplicationData.
    if (GetMapKindWorld() && m_services.HasAuthority())
        GetMapKindWorld()->MarkReplicationDirty(*this);
}

void MOJunction::RefreshMeshChoice()
{
    TrackVertex* v = GetVertex();
    m_wayCount = v ? v->GetBranchCount() : 0;
    int32_t d = m_leverDirection;
    // A lever facing against its track sees the sides exchanged.
    if (GetTrackpos().forward == 0)
        d = MOJunctionLocal::SwapSides(d);
    const int32_t meshes = CountMeshes();
    // With three meshes, directions 0, 1 and 2 show meshes 0, 1 and 2. With two, direction 2 shows
    // mesh 1, and so does the middle or no direction. With one mesh the index is 0 throughout.
    m_shownMesh = d == 0 ? 0 : d == 2 ? (meshes > 0 ? meshes - 1 : 0) : (meshes > 1 ? 1 : 0);
    ShowChosenMesh();
}

void MOJunction::ShowChosenMesh()
{
    MeshObject* mesh = GetMeshObject();
    // SetMesh touches only the meshes whose shown state changes.
    if (mesh && m_shownMesh >= 0 && uint32_t(m_shownMesh) < mesh->GetMeshCount())
        mesh->SetMesh(uint32_t(m_shownMesh), 0.0f);
}

bool MOJunction::RequestDirection(int32_t direction)
{
    const int32_t own = int32_t(GetTrackpos().stretchId);
    TrackVertex* v = GetVertex();
    int32_t seen = direction;
    if (v && v->GetDirectionOfStretch(own) != kDirectionTrunk && m_leverReversed)
        seen = MOJunctionLocal::SwapSides(direction);
    // The wish and its time are noted whatever SetDirection returns, so that GetOverlayArrows can
    // mark the wanted way on a client without authority.
    m_requestedDirection = seen;
    m_requestTime = m_services.Now();
    return SetDirection(direction);
}

bool MOJunction::OnUserActivate()
{
    // With fewer than two ways there is nothing to throw, and the toggle request is not made at
    // all.
    return m_wayCount > 1 && UserRequestToggle();
}

bool MOJunction::OnUserClick(const Zel::Ray&)
{
    return OnUserActivate();
}

void MOJunction::OnAddToList()
{
    MOTrackside::OnAddToList();
    // The mutex is there before any permit, so that a server's permits
    // find it on a client that asked for none.
    EnsurePermitMutex();
    // A lever already among the overlays is not added again.
    if (m_overlays || !GetMapKindWorld())
        return;
    m_overlays = GetMapKindWorld()->GetJunctionOverlays();
    if (m_overlays)
        m_overlays->Levers().insert(this);
}

void MOJunction::OnRemoveFromList()
{
    LeaveOverlays();
    // Done before the base's removal, while the lever's list can still supply the key of its
    // permits.
    DropPermits();
    MOTrackside::OnRemoveFromList();
}

void MOJunction::LeaveOverlays()
{
    // The world lets its overlays go after its objects; a manager it no
    // longer has is not touched.
    if (m_overlays && GetMapKindWorld() && GetMapKindWorld()->GetJunctionOverlays() == m_overlays)
        m_overlays->Levers().erase(this);
    m_overlays = nullptr;
}

MOJunction::OverlayView MOJunction::ViewAtDistance(float distance)
{
    OverlayView view;
    // Written as a negation so that a distance that is not a number also returns the default view,
    // along with zero and negative ones.
    if (!(distance > 0.0f))
        return view;
    const float g = 1.0f / distance;
    // The scale stays between 0.6 and 0.8. At distance 200, g is 0.005 and 0.002 / 0.002 gives 1,
    // cut to 0.8; at 50, g is 0.02 and about 0.12 is raised to 0.6.
    view.scale = g > 0.003f ? std::clamp(0.002f / (g - 0.003f), 0.6f, 0.8f) : 0.6f;
    // Close to the lever the arrows fade: at distance 50, 0.01 / 0.02 gives 0.5. Between 100 and
    // 200 the visibility is 1.
    if (g > 0.003f)
        view.visibility = g > 0.01f ? 0.01f / g : (g < 0.005f ? 0.005f / g : 1.0f);
    return view;
}

Zel::Vector3 MOJunction::GetOverlayPosition()
{
    const float* at = GetRenderPosition();
    return {at[0], at[1], at[2]};
}

JunctionOverlayLever::Step MOJunction::ArrowStep(float pulse, float iconScale, const Zel::Vector3& camera,
                                                 JunctionOverlayData* records)
{
    const Zel::Vector3 at = GetOverlayPosition();
    const Zel::Vector3 toLever{at.x - camera.x, at.y - camera.y, at.z - camera.z};
    const OverlayView view = ViewAtDistance(
        std::sqrt(toLever.x * toLever.x + toLever.y * toLever.y + toLever.z * toLever.z));
    Step step;
    step.opacity = view.visibility;
    step.iconAlpha = view.scale;
    step.iconSize = view.visibility > 0.0f ? view.scale * iconScale : 0.0f;
    // An invisible lever writes no records, so the caller's array keeps what it held.
    if (view.visibility <= 0.0f)
        return step;
    const MapKindWorld* world = GetMapKindWorld();
    const double now = world ? world->GetGlobalTime() : 0.0;
    const double latency = world ? world->GetReplicationLatency() : 0.0;
    const std::vector<Arrow> arrows =
        GetOverlayArrows(pulse, iconScale, view.scale, view.visibility, IsCameraTargetActive(), now, latency);
    // The caller must provide room for three records; those beyond the arrows found are left
    // untouched.
    for (size_t i = 0; i < arrows.size() && i < 3; ++i) {
        const Arrow& a = arrows[i];
        float* w = records[i].words;
        // Words 0 to 3 hold colour and alpha, 4 to 6 a position 1.4 above the lever, 7 the size
        // and 8 to 10 the pointing direction.
        w[0] = a.colour[0], w[1] = a.colour[1], w[2] = a.colour[2], w[3] = a.alpha;
        w[4] = at.x, w[5] = at.y, w[6] = at.z + 1.4f;
        w[7] = a.size;
        // In the lever's own frame way 0 points along negative x, way 2 along positive x and the
        // middle way straight up; the lever's orientation then turns this into the world.
        const Zel::Vector3 local = a.direction == 0 ? Zel::Vector3{-1.0f, 0.0f, 0.0f}
                                   : a.direction == 2 ? Zel::Vector3{1.0f, 0.0f, 0.0f}
                                                                    : Zel::Vector3{0.0f, 0.0f, 1.0f};
        const Zel::Vector3 d = GetOrientation().RotateVector(local);
        w[8] = d.x, w[9] = d.y, w[10] = d.z;
    }
    return step;
}

// A camera follows the lever's interior camera target (in a drive, the
// showing module's orbit camera stands in for one there).
bool MOJunction::IsCameraTargetActive()
{
    const MapKindInteriorView* target = GetInteriorCameraTarget();
    return target && target->IsActive();
}

std::string MOJunction::GetHintKey() const
{
    // Tested before the lock, so a junction without manual control gives this hint even while
    // permits hold it. An empty key at the end means there is nothing to explain.
    if (!GetManualControl())
        return "$junction_tooltip_no_manual_control";
    if (JunctionBase::IsLockedForUser())
        return CountTrainPermits() > 0 ? "$junction_tooltip_has_moving_train" : "$junction_tooltip_has_ai_permit";
    return std::string();
}

bool MOJunction::IntersectRay(const float origin[3], const float direction[3], float& best) const
{
    const float* c = GetRenderPosition();
    const float v[3] = {c[0] - origin[0], c[1] - origin[1], c[2] - origin[2]};
    // The direction must have unit length, as t is used as a distance along the ray. For a centre
    // at (3, 4, 0) from the origin and a ray along x, t is 3 and 25 - 9 leaves 16, a miss distance
    // of 4 to hold against the pick radius.
    float t = v[0] * direction[0] + v[1] * direction[1] + v[2] * direction[2];
    // A lever behind the origin is measured from the origin itself, so it is hit only when the
    // origin lies within the pick radius.
    if (t < 0.0f)
        t = 0.0f;
    const float v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if ((v2 - t * t) - kPickRadius * kPickRadius >= 1e-4f)
        return false;
    const float distance = std::sqrt(v2);
    // The distance is taken to the centre, not the sphere's surface. best is only ever lowered, so
    // calling this for several levers leaves the nearest.
    if (distance >= best)
        return false;
    best = distance;
    return true;
}

std::vector<MOJunction::Arrow> MOJunction::GetOverlayArrows(float pulse, float size, float scale, float visibility,
                                                            bool cameraTargetActive, double now,
                                                            double latency) const
{
    std::vector<Arrow> arrows;
    // A junction with a single way shows arrows only while the world is being edited.
    if (m_wayCount == 1 && !(GetMapKindWorld() && GetMapKindWorld()->IsEditing()))
        return arrows;
    const bool backwards = GetTrackpos().forward == 0;
    const int32_t d = backwards ? MOJunctionLocal::SwapSides(m_leverDirection) : m_leverDirection;
    const bool authority = m_services.HasAuthority();
    // A client shows its own request for one and a half times the latency: asked at 10 with a
    // latency of 0.2, it is shown until 10.3.
    const bool pendingShown = !authority && now < 1.5 * latency + m_requestTime;
    int32_t pending = m_requestedDirection;
    if (backwards != m_leverReversed)
        pending = MOJunctionLocal::SwapSides(pending);
    // The middle way comes last and only with more than two ways, so two-way junctions fill just
    // the first two records.
    for (int32_t b : {0, 2, 1}) {
        if (b == 1 && m_wayCount <= 2)
            continue;
        Arrow a;
        a.direction = b;
        a.size = 1.75f * size;
        // The way that is set wins over a pending one. It is green, the pending way yellow and the
        // others red.
        if (b == d) {
            if (cameraTargetActive) {
                a.colour[0] = 0.3f * pulse, a.colour[1] = 1.0f, a.colour[2] = 0.3f * pulse;
                // The alpha swings from 0.25 at pulse 0 to 0.75 at pulse 1.
                a.alpha = 0.5f * pulse + 0.25f;
            } else {
                a.colour[1] = 1.0f;
                a.alpha = 0.5f;
            }
        } else if (pendingShown && b == pending) {
            a.colour[0] = 1.0f, a.colour[1] = 0.8f;
            a.alpha = 0.5f;
        } else {
            a.colour[0] = 1.0f;
            a.alpha = 0.5f;
        }
        // At distance 50, with scale 0.6 and visibility 0.5, an alpha of 0.5 comes down to 0.15.
        a.alpha *= scale * visibility;
        arrows.push_back(a);
    }
    return arrows;
}

void MOJunction::LoadJunctionDirectionData(CXStream& stream)
{
    int32_t code = 0;
    if (stream.ReadBytes(&code, 4) != 4)
        code = 0;
    uint8_t byte = 0;
    switch (code) {
    case 101:
        if (stream.ReadBytes(&byte, 1) != 1)
            return; // the pending direction a peer asked for is not kept across loads
        // The next read overwrites the byte, so code 101 continues as code 100 with one more byte
        // in front.
        [[fallthrough]];
    case 100:
        if (stream.ReadBytes(&byte, 1) != 1)
            return;
        // The byte has been read even if there is no vertex, so the stream stands in the same
        // place either way. The signed cast lets a stored 255 come back as -1.
        if (GetVertex())
            SetDirection(int8_t(byte));
        break;
    case 102:
        if (!LoadState(stream))
            return;
        break;
    default:
        // An unknown code, or a short read taken as 0, changes nothing and skips the refresh.
        return;
    }
    RefreshLeverState();
    RefreshMeshChoice();
}

void MOJunction::SaveJunctionDirectionData(CXStream& stream)
{
    if (!GetVertex())
        return;
    // Only form 102 is written; 100 and 101 are forms that the loader still accepts. Without a
    // vertex not even the code is written.
    StreamWriteInt32(stream, 102);
    SaveState(stream);
}

bool MOJunction::SetLeverReplicationData(uint32_t source, uint32_t channel, CXStream& stream)
{
    if (!SetReplicationData(source, channel, stream))
        return false;
    RefreshLeverState();
    RefreshMeshChoice();
    // The received state settles the matter, so the pending arrow is dropped.
    m_requestedDirection = kDirectionNone;
    m_requestTime = 0.0;
    return true;
}

void MOJunction::DropPermits()
{
    if (!m_services.permits)
        return;
    const GameMutex* mutex = GetPermitMutex();
    // Must be read before the reset, which takes the mutex away.
    const bool held = mutex && mutex->IsHeld();
    m_services.permits.reset();
    // Its permits were revoked with it: nothing holds the junction now.
    if (held)
        ApplyCapturedDirection();
}

bool MOJunction::EnsurePermitMutex()
{
    return m_services.Permits() != nullptr;
}

MapKindReplicationId MOJunction::GetPermitKey() const
{
    MapKindReplicationId id = GetReplicationId();
    // A null id stays null, by which Permits knows that the lever cannot have a mutex yet.
    if (!id.IsNull())
        id.sub = kPermitSub;
    return id;
}

void MOJunction::CaptureDirection()
{
    JunctionBase::CaptureDirection();
    // Told after the base has done its work, so observers that look at the junction find the new
    // state; ApplyCapturedDirection keeps the same order.
    NotifyTrackGraphObservers(static_cast<MOTrackside*>(this));
}

void MOJunction::ApplyCapturedDirection()
{
    JunctionBase::ApplyCapturedDirection();
    NotifyTrackGraphObservers(static_cast<MOTrackside*>(this));
}

MapKindReplicationId MOJunction::GetReplicationId() const
{
    MapKindReplicationId id;
    // Outside a list there is no key to give, and the id stays as constructed.
    if (WorldList* list = GetList()) {
        id.listKey = list->GetListClass();
        id.objectId = int32_t(GetId());
    }
    return id;
}

void MOJunction::OnToggled()
{
    if (!GetVertex())
        return;
    if (GetMapKindWorld())
        GetMapKindWorld()->PlaySoundEvent(*this, "toggle");
    // The mesh is chosen from the direction, so the direction is refreshed first.
    RefreshLeverState();
    RefreshMeshChoice();
}

bool MOJunction::Services::HasAuthority() const
{
    // A lever without a world decides for itself.
    return !lever->GetMapKindWorld() || lever->GetMapKindWorld()->HasAuthority();
}

bool MOJunction::Services::IsJoinedClient(uint32_t peer) const
{
    return lever->GetMapKindWorld() && lever->GetMapKindWorld()->IsJoinedClient(peer);
}

void MOJunction::Services::PostMessage(const char* major, const char* minor)
{
    MapKindWorld* world = lever->GetMapKindWorld();
    // The message goes out only if the lever has a router and the world can find it.
    if (world && lever->HasRouter())
        if (TriggerRouter* r = world->GetTriggerRouter(lever->router))
            r->Post(lever->GetScriptNode(), 0, major, minor);
    // Runs whether or not the message was posted, so the lever also follows its junction when it
    // has no router. The texts are compared by content, not by pointer.
    if (std::string(major) == "Junction" && std::string(minor) == "Toggled")
        lever->OnToggled();
}

void MOJunction::Services::SendToServer(const char* major, const char* minor, int32_t dir)
{
    if (lever->GetMapKindWorld())
        lever->GetMapKindWorld()->SendToServer(*lever, major, minor, dir);
}

void MOJunction::Services::MarkDirty()
{
    if (lever->GetMapKindWorld())
        lever->GetMapKindWorld()->MarkReplicationDirty(*lever);
}

double MOJunction::Services::Now() const
{
    return lever->GetMapKindWorld() ? lever->GetMapKindWorld()->GetGlobalTime() : 0.0;
}

bool MOJunction::Services::RunUserToggleScript()
{
    return RunJunctionToggleScript(*lever, "MOJunction::RunUserToggleScript");
}

JunctionMutexPermits* MOJunction::Services::Permits()
{
    MapKindWorld* world = lever->GetMapKindWorld();
    WorldCel* cel = world ? world->GetWorldCel() : nullptr;
    GamePermitHost* host = cel ? cel->GetPermitHost() : nullptr;
    const MapKindReplicationId key = lever->GetPermitKey();
    // Without a permit host or a replication id there can be no mutex; callers then get 0, false
    // or null.
    if (!host || key.IsNull())
        return nullptr;
    if (!permits) {
        permits = std::make_unique<JunctionMutexPermits>(host, uint32_t(lever->GetScriptNode()));
        permits->SetJunction(lever);
    }
    // Asked on every call, not just the first. If it fails, the permits object is kept and the
    // next call tries again.
    if (!permits->EnsureMutex(cel->GetGameMutexList(), GameMutexKey{key.listKey, uint32_t(key.objectId), key.sub}))
        return nullptr;
    return permits.get();
}

uint32_t MOJunction::Services::CreatePermit(uint32_t requesterNode, int32_t mask)
{
    // Goes through Permits(), which makes the permits object if need be; 0 stands for no permit.
    JunctionMutexPermits* p = Permits();
    return p ? p->CreatePermit(requesterNode, mask) : 0;
}

void MOJunction::Services::ReleasePermit(uint32_t permit, bool force)
{
    // Uses the field directly, so that a release never creates the permits object just to find
    // nothing in it.
    if (permits)
        permits->ReleasePermit(permit, force);
}

bool MOJunction::Services::CreateOwnPermit(int32_t mask)
{
    JunctionMutexPermits* p = Permits();
    return p && p->CreateOwnPermit(mask);
}

void MOJunction::Services::ReleaseOwnPermit()
{
    if (permits)
        permits->ReleaseOwnPermit();
}

GamePermit* MOJunction::Services::MakePermit(uint32_t requesterNode, int32_t mask)
{
    JunctionMutexPermits* p = Permits();
    return p ? p->MakePermit(requesterNode, mask) : nullptr;
}
