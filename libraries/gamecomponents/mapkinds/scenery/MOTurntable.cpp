/*
 * Reads a turntable's stops, legacy meshes and track from its configuration, and runs the placed
 * object that carries the deck from stop to stop. The object copies the parameters and stops of
 * its spec when it is constructed. Clicks, scripts and peers lead to Started, which sets the
 * target and the signed travel left; UpdateMotion uses that travel up step by step, shows the deck
 * and updates its track attachments, and JoinAtStop joins the track at rest. On a client a move
 * becomes a request to the host, and the deck follows once the host's stop arrives in
 * SetReplicationData.
 */
#include "scenery/MOTurntable.h"

#include "MeshObject.h"
#include "geometry/ZelGeometry.h"

#include "containers/TagContainer.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "results/VoskLogContext.h"
#include "stack/GSStack.h"
#include "streams/CXStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace MOTurntableLocal {

// Pi / 180: a stop of 90 degrees is kept as about 1.5708 radians.
constexpr float kDegrees = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;

void LogStop(const char* where, int32_t stop, const KUID& kuid)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s> no stop %d", where, stop);
    VoskLogContext::LogToCurrent(2, text, kuid);
}

} // namespace MOTurntableLocal

MOTurntableAssetSpec::MOTurntableAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : MOTurntableSpec(kuid, accessor, config), MeshObjectSpecMixin(static_cast<HolvarBaseSpec&>(*this))
{
    // Has to be set before Init, whose ReadSceneryTrackTags reads the kind's defaults.
    m_defaultUseAdjoining = false;
    for (int bit : {9, MapKindBase::kBitReceivesClicks, 22})
        SetFlagBit(bit, true);
}

// Fills m_stops and m_params together. "angle" wins over "keyframes"; with neither, the stops stay
// empty and the mode stays kNoStops, so IsStop refuses each index and the object never moves. The
// stops are cleared before each try so that nothing of an earlier read is left.
void MOTurntableAssetSpec::ReadStops(const TagContainer& config)
{
    using MOTurntableLocal::kDegrees;
    m_stops.clear();
    m_params = MOTurntableParams();
    const bool looping = config.GetInt(TagContainer::MakeTagName("looping"), 1) != 0;
    if (config.GetFloatArray(TagContainer::MakeTagName("angle"), m_stops) && !m_stops.empty()) {
        for (float& s : m_stops)
            s *= kDegrees;
        m_params.stopMode = MOTurntableParams::kAngleStops;
        m_params.wrap = MOTurntableLocal::kTwoPi;
        m_params.speed = 0.1f;
        m_params.looping = looping;
        return;
    }
    m_stops.clear();
    if (config.GetFloatArray(TagContainer::MakeTagName("keyframes"), m_stops) && !m_stops.empty()) {
        m_params.stopMode = MOTurntableParams::kKeyframeStops;
        m_params.speed = config.GetFloat(TagContainer::MakeTagName("frame-rate"), 30.0f);
        m_params.looping = looping;
        // Without looping the ring length takes no part in the motion, so 1 is just a harmless
        // divisor for fmod.
        m_params.wrap = looping ? config.GetFloat(TagContainer::MakeTagName("keyframes-limit"), 0.0f) : 1.0f;
        // Written as a negation so that a NaN limit is caught along with zero and negative ones.
        if (m_params.looping && !(m_params.wrap > 0.0f)) {
            // fmod by a ring of no length gives no position at all.
            VoskLogContext::LogToCurrent(
                2, "MOTurntableSpec::ReadStops> a looping turntable needs a positive keyframes-limit: not looping",
                GetKUID());
            m_params.looping = false;
            m_params.wrap = 1.0f;
        }
        return;
    }
    m_stops.clear();
}

void MOTurntableAssetSpec::ReadDefaultMeshes(const TagContainer& config)
{
    m_defaultMeshes.clear();
    const TagContainer table = config.GetSoup(TagContainer::MakeTagName("mesh-table"));
    // A mesh table with at least one entry, or a build of 3.0 or later, rules the legacy meshes
    // out; an empty table does not.
    if ((!table.IsNull() && table.GetTagCount() > 0) || BuildHundredths(GetBuild()) >= 300)
        return;
    const struct
    {
        const char* tag;
        const char* name;
        bool autoShow;
    } modes[] = {{"mode0", "default", true}, {"mode1", "turntable", false}};
    for (const auto& m : modes) {
        const std::string text = config.GetString(TagContainer::MakeTagName(m.tag)).TextOrEmpty();
        // The folder is checked on its own: "/pit" names "pit/pit.im", not "pit//pit.im".
        const CXString folder = text.empty() ? CXString() : MakeFilePath(text.c_str());
        const std::string name = folder.IsEmpty() ? std::string() : std::string(folder.View());
        const CXString path = name.empty() ? CXString() : MakeFilePath((name + "/" + name).c_str(), ".im");
        // A text that yields no path is logged but still gets its entry, with an empty file, so
        // the list holds both modes; LoadDefaultMeshes skips the empty ones.
        if (!text.empty() && path.IsEmpty())
            VoskLogContext::LogToCurrent(2, "MOTurntableSpec::LoadDefaultMeshes> not a file of the asset", GetKUID());
        m_defaultMeshes.push_back({m.name, path.IsEmpty() ? std::string() : std::string(path.Text()), m.autoShow});
    }
}

void MOTurntableAssetSpec::Init()
{
    MOTurntableSpec::Init();
    InitMeshObject(m_config);
    ReadPluginDrawn(*this, m_config);
    ReadStops(GetConfig());
    ReadSceneryTrackTags(GetConfig(), GetBuild(), this);
}

void MOTurntableAssetSpec::LoadDefaultMeshes()
{
    ReadDefaultMeshes(GetConfig());
    // The legacy meshes are written as a mesh table in memory, so ParseMeshTable handles them like
    // a configured one. When no mode names a usable file, the table stays empty and the map-object
    // defaults are loaded instead.
    TagContainer table = TagContainer::MakeNew();
    for (const DefaultMesh& m : m_defaultMeshes) {
        if (m.file.empty())
            continue;
        TagContainer entry = TagContainer::MakeNew();
        entry.SetString(TagContainer::MakeTagName("mesh"), Zel::PString(m.file.c_str()));
        if (m.autoShow)
            entry.SetInt(TagContainer::MakeTagName("auto-create"), 1);
        table.SetSoup(TagContainer::MakeTagName(m.name.c_str()), entry);
    }
    if (table.GetTagCount() == 0) {
        LoadMapObjectDefaultMeshes(*this);
        return;
    }
    ParseMeshTable(table);
    CreateDefaultNameTexts();
}

bool MOTurntableAssetSpec::PrecacheKindData(MeshPrecacheSubject& subject)
{
    const KUID track = GetConfig().GetAsKUID(TagContainer::MakeTagName("track"), KUID::Null());
    // Has to run before BuildSceneryCachedData, which reads the track again and can then find what
    // was cached here. The function passed in gets the names of the meshes' attachment points.
    CacheTrackFromMeshes(*this, subject, "MOTurntableSpec", [&](const std::set<std::string>& points) {
        // The outer ring's pairs "a.otrack0a" "a.otrack0b" ... become tracko1
        // ..., then the inner ring's ("a.itrack0a") tracki1 ...; the deck's
        // track takes no track type from its neighbours.
        TagContainer tracks = TagContainer::MakeNew();
        for (const char ring : {'o', 'i'}) {
            // Numbering must start at 0 without gaps: the ring ends at the first number that lacks
            // either point, so with pairs 0 and 2 only pair 0 becomes a track, named with 1.
            for (int32_t n = 0;; ++n) {
                char a[48], b[48], name[48];
                std::snprintf(a, sizeof a, "a.%ctrack%da", ring, n);
                std::snprintf(b, sizeof b, "a.%ctrack%db", ring, n);
                if (points.count(a) == 0 || points.count(b) == 0)
                    break;
                std::snprintf(name, sizeof name, "track%c%d", ring, n + 1);
                tracks.SetSoup(TagContainer::MakeTagName(name), MakeTrack(a, b, track, false));
            }
        }
        return tracks;
    });
    // Both run, whatever the first answers.
    const bool scenery = BuildSceneryCachedData();
    const bool object = PrecacheMapObjectData();
    return scenery && object;
}

MapKindBase* MOTurntableAssetSpec::ConstructObject(MapKindWorld* world)
{
    return new MOTurntable(world, SpecReference(this));
}

MOTurntable::MOTurntable(MapKindWorld* world, SpecReference spec) : MOSceneryWithTrack(world, spec)
{
    // With a spec of another type the stops stay empty and each request to move is refused.
    if (const auto* s = dynamic_cast<const MOTurntableAssetSpec*>(GetSpecReference().Get())) {
        m_params = s->GetTurntableParams();
        m_stops = s->GetStops();
    }
    // Being linked here is what makes the turntable move: the node's UpdateNode calls UpdateMotion
    // with each step.
    if (world)
        world->Turntables().Link(&m_listNode);
}

MOTurntable::~MOTurntable()
{
    // The overlays hold plain pointers to this object and to its label node, so both must be let
    // go before the members are destroyed.
    LeaveOverlays();
    m_listNode.Unlink();
    if (GetMapKindWorld())
        GetMapKindWorld()->RemoveReplicationNode(*this);
}

std::string MOTurntable::GetDefaultName() const
{
    char text[40];
    // The number is padded to two places: id 7 gives "Turntable  7" with two spaces.
    std::snprintf(text, sizeof text, "Turntable %2d", int32_t(GetId()));
    return text;
}

void MOTurntable::OnAddToList()
{
    MOSceneryWithTrack::OnAddToList();
    if (!GetMapKindWorld())
        return;
    // Set before JoinArrows, which does nothing for an object outside a list.
    m_inList = true;
    if (IsInView())
        JoinArrows();
    // Its name label: keyed by its id, so the world's labels draw in the
    // order of its objects.
    if (!m_labels) {
        m_labels = GetMapKindWorld()->GetLabelOverlay();
        m_labelKey = int32_t(GetId());
        if (m_labels)
            m_labels->AddProvider(m_labelKey, &m_labelNode);
    }
}

void MOTurntable::OnRemoveFromList()
{
    // Cleared first, so that a later JoinArrows, such as the one from OnMeshObjectRemoved, cannot
    // put the arrows back.
    m_inList = false;
    LeaveOverlays();
    MOSceneryWithTrack::OnRemoveFromList();
}

void MOTurntable::OnEnterView(MeshObject& object)
{
    MOSceneryWithTrack::OnEnterView(object);
    JoinArrows();
}

void MOTurntable::OnLeaveView(MeshObject& object)
{
    LeaveArrows();
    MOSceneryWithTrack::OnLeaveView(object);
}

// May be called repeatedly: a turntable that has joined returns at once. If the world has no
// junction overlays yet, m_overlays stays null and a later call tries again.
void MOTurntable::JoinArrows()
{
    if (m_overlays || !m_inList || !GetMapKindWorld())
        return;
    m_overlays = GetMapKindWorld()->GetJunctionOverlays();
    if (m_overlays)
        m_overlays->Turntables().insert(this);
}

void MOTurntable::LeaveArrows()
{
    // The world lets its overlays go after its objects; a manager it no
    // longer has is not touched.
    if (m_overlays && GetMapKindWorld() && GetMapKindWorld()->GetJunctionOverlays() == m_overlays)
        m_overlays->Turntables().erase(this);
    m_overlays = nullptr;
}

void MOTurntable::LeaveOverlays()
{
    LeaveArrows();
    // As with the arrows, the label is removed only from the overlay the world still has;
    // m_labelKey must be the key it was added under.
    if (m_labels && GetMapKindWorld() && GetMapKindWorld()->GetLabelOverlay() == m_labels)
        m_labels->RemoveProvider(m_labelKey);
    m_labels = nullptr;
}

void MOTurntable::LabelNode::DrawLabels(LabelCanvas& canvas, const W2Vec3&)
{
    if (owner->m_labels)
        owner->DrawNameLabel(*owner->m_labels, canvas, owner->m_labels->GetCameraOrientation(), 1.0f);
}

Zel::Vector3 MOTurntable::ToRender(const Zel::Vector3& local) const
{
    // Where its meshes stand and are picked, once it has them: a loaded
    // turntable is placed there, not through the attachment transform.
    if (const MeshObject* mesh = GetMeshObject()) {
        const Zel::Vector3 turned = mesh->GetLocalOrientation().RotateVector(local);
        const Zel::Vector3& at = mesh->GetLocalPosition();
        return {at.x + turned.x, at.y + turned.y, at.z + turned.z};
    }
    const Zel::Vector3 turned = GetOrientation().RotateVector(local);
    const float* at = GetRenderPosition();
    return {at[0] + turned.x, at[1] + turned.y, at[2] + turned.z};
}

// Tells whether a client still waits for the host in the given direction. A request time of 0
// means that nothing is asked. With a latency of 0.2 s, a request made at 10.0 counts until 10.3;
// after that the arrow drops back even without an answer. The direction is the sign of the shorter
// way to the requested stop.
bool MOTurntable::IsRequestPending(bool forward) const
{
    if (HasAuthority() || m_requestTime == 0.0 || !GetMapKindWorld())
        return false;
    const MapKindWorld* world = GetMapKindWorld();
    if (!(world->GetGlobalTime() < m_requestTime + 1.5 * world->GetReplicationLatency()))
        return false;
    const float d = GetStopDelta(m_requestedStop);
    return forward ? d > kMoving : d < -kMoving;
}

bool MOTurntable::IsForwardRequestPending() const
{
    return IsRequestPending(true);
}

bool MOTurntable::IsBackwardRequestPending() const
{
    return IsRequestPending(false);
}

bool MOTurntable::OnUserClick(const Zel::Ray& ray)
{
    const float s = GetMapKindWorld() ? GetMapKindWorld()->GetInterfaceScale() : 1.0f;
    // The offsets grow with the interface scale while the pick radius below stays 3, so at scale 2
    // the targets lie 20 to each side but are no larger.
    const Zel::Vector3 previous = ToRender({-10.0f * s, 0.0f, 3.0f * s});
    const Zel::Vector3 next = ToRender({10.0f * s, 0.0f, 3.0f * s});
    const float toPrevious = ray.DistanceToPoint(previous), toNext = ray.DistanceToPoint(next);
    const bool hitPrevious = toPrevious < 3.0f, hitNext = toNext < 3.0f;
    // Right as it stands when just one target is hit; only a ray through both needs the comparison
    // of squared distances.
    bool forward = hitNext;
    if (hitPrevious && hitNext) {
        const auto fromOrigin = [&](const Zel::Vector3& p) {
            const Zel::Vector3 d{p.x - ray.origin.x, p.y - ray.origin.y, p.z - ray.origin.z};
            return d.x * d.x + d.y * d.y + d.z * d.z;
        };
        forward = fromOrigin(next) <= fromOrigin(previous);
    }
    if (hitPrevious || hitNext) {
        if (forward)
            MoveToNextStop();
        else
            MoveToPrevStop();
    }
    // A click anywhere on it brings the driver's camera to it.
    if (GetMapKindWorld())
        GetMapKindWorld()->FocusDriverCamera(*this);
    // True means that a target was hit, not that the deck moves: at the last stop of a row without
    // looping, MoveToNextStop does nothing.
    return hitPrevious || hitNext;
}

bool MOTurntable::BuildArrowOverlays(float x, float opacity, JunctionOverlayData records[2]) const
{
    if (opacity < 0.001f)
        return false;
    const bool pending[2] = {IsBackwardRequestPending(), IsForwardRequestPending()};
    // The sign of the remaining travel picks the arrow, and kMoving keeps a negligible remainder
    // from lighting either.
    const bool moving[2] = {m_remaining < -kMoving, m_remaining > kMoving};
    for (int side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        float* w = records[side].words;
        // The first three words are the colour: 0, 1, 0 while moving this way, 1, 0.8, 0 while a
        // request is pending and 1, 0, 0 otherwise. Moving takes precedence over pending.
        w[0] = moving[side] ? 0.0f : 1.0f;
        w[1] = moving[side] ? 1.0f : (pending[side] ? 0.8f : 0.0f);
        w[2] = 0.0f;
        w[3] = opacity;
        const Zel::Vector3 at = ToRender({sign * 4.0f * x, 0.0f, 5.0f * x});
        w[4] = at.x, w[5] = at.y, w[6] = at.z;
        w[7] = 3.0f * x;
        const Zel::Vector3 d = GetOrientation().RotateVector({sign, 0.0f, 0.0f});
        w[8] = d.x, w[9] = d.y, w[10] = d.z;
        w[11] = -sign;
    }
    return true;
}

bool MOTurntable::ArrowStep(const Zel::Vector3& camera, float iconScale, JunctionOverlayData* records)
{
    const float* at = GetRenderPosition();
    const float dx = at[0] - camera.x, dy = at[1] - camera.y, dz = at[2] - camera.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Works on the inverse distance; a camera exactly at the turntable gets 1 instead of a
    // division by zero. At 250 m q is 0.004, which gives an opacity of 0.5.
    const float q = distance > 0.0f ? 1.0f / distance : 1.0f;
    const float opacity = q > 0.005f ? 1.0f : (q > 0.003f ? (q - 0.003f) / 0.002f : 0.0f);
    return BuildArrowOverlays(iconScale, opacity, records);
}

bool MOTurntable::DrawNameLabel(const LabelOverlay& overlay, LabelCanvas& canvas, const W2Quaternion& camera,
                                float opacity) const
{
    if (!GetMapKindWorld())
        return false;
    // The centre is projected first only for its depth, since the size factor derived from it
    // decides how high the label stands; the raised point then needs a projection of its own.
    const Zel::Vector3 at = ToRender({0.0f, 0.0f, 0.0f});
    W2ScreenPoint centre;
    overlay.ProjectToScreen(centre, W2Vec3{at.x, at.y, at.z}, camera);
    const float q = centre.depth;
    if (!(q > 0.003f))
        return false;
    // The pieces meet at a third, so the size does not jump at 100 or 200 m. At 50 m q is 0.02 and
    // f is about 0.43; at 250 m q is 0.004 and f about 0.27.
    float f = 1.0f / 3.0f;
    if (q > 0.01f)
        f = std::min((q - 0.01f) * 10.0f + 1.0f / 3.0f, 1.0f);
    else if (q < 0.005f)
        f = q / 0.005f / 3.0f;
    const float s = GetMapKindWorld()->GetInterfaceScale();
    W2ScreenPoint raised;
    if (!overlay.ProjectToScreen(raised, W2Vec3{at.x, at.y, at.z + 5.0f + 3.0f * f * s}, camera))
        return false;
    // Cannot go negative, because a q of 0.003 or less has already returned.
    const float fade = q > 0.005f ? 1.0f : (q - 0.003f) / 0.002f;
    const float white[4] = {1.0f, 1.0f, 1.0f, fade * opacity};
    overlay.DrawLabel(canvas, raised, f * s, GetDisplayName().c_str(), white, nullptr);
    return true;
}

bool MOTurntable::HasAuthority() const
{
    // An object without a world counts as its own host, but it still cannot move, because
    // HasMeshes is false there.
    return !GetMapKindWorld() || GetMapKindWorld()->HasAuthority();
}

bool MOTurntable::HasMeshes() const
{
    return GetMapKindWorld() && GetMapKindWorld()->AreMeshesReady(*this);
}

bool MOTurntable::CanMoveToNextStop() const
{
    // Measured from the target, not from the position, as in MoveToNextStop. With four stops and
    // no looping, target 3 gives false even while the deck is still on its way there.
    return HasMeshes() && !m_stops.empty() && (m_params.looping || m_target < int32_t(m_stops.size()) - 1);
}

bool MOTurntable::CanMoveToPrevStop() const
{
    return HasMeshes() && !m_stops.empty() && (m_params.looping || m_target > 0);
}

// Gives the signed travel from the current position; on a ring it is the shorter way. With a ring
// of 40, from 30 to stop value 0 is 30 back or 10 forward, so the result is 10. When both ways are
// equal the deck goes back: from 0 to 20 gives -20. Both values must lie within one ring length
// for this to hold.
float MOTurntable::GetStopDelta(int32_t stop) const
{
    if (!HasMeshes() || !IsStop(stop))
        return 0.0f;
    const float a = m_stops[size_t(stop)], b = m_position, w = m_params.wrap;
    if (!m_params.looping)
        return a - b;
    if (b > a) {
        const float back = b - a, forward = w - b + a;
        return back > forward ? forward : -back;
    }
    const float forward = a - b, back = b + w - a;
    return back > forward ? forward : -back;
}

// Each move begins here, so the target and the travel change together. Marking the object dirty is
// what gets the new target replicated.
void MOTurntable::Started(int32_t stop, float travel)
{
    m_remaining = travel;
    m_target = stop;
    if (GetMapKindWorld())
        GetMapKindWorld()->MarkReplicationDirty(*this);
}

// Only sends and remembers; neither target nor travel changes until the host answers. The stop and
// time kept here feed the pending arrows.
void MOTurntable::Request(int32_t stop)
{
    if (GetMapKindWorld())
        GetMapKindWorld()->SendToServer(*this, "Turntable", "GoTo", stop);
    m_requestedStop = stop;
    m_requestTime = GetMapKindWorld() ? GetMapKindWorld()->GetGlobalTime() : 0.0;
}

void MOTurntable::MoveToNextStop()
{
    if (!HasMeshes() || m_stops.empty())
        return;
    // Counts from the target, so outside multiplayer a second call during a move goes on to the
    // stop after the one under way.
    int32_t i = m_target + 1;
    if (i >= int32_t(m_stops.size())) {
        if (!m_params.looping)
            return;
        i = 0;
    }
    if (!HasAuthority()) {
        Request(i);
        return;
    }
    // In multiplayer the host ignores next and previous until the deck has come to rest.
    if (GetMapKindWorld() && GetMapKindWorld()->IsMultiplayer() && IsMoving())
        return;
    float travel = m_stops[size_t(i)] - m_position;
    // Makes the travel forward even across the end of the ring: from 270 degrees to stop 0, -4.712
    // + 6.283 gives 1.571, a quarter turn on.
    if (m_params.looping)
        travel = std::fmod(travel + m_params.wrap, m_params.wrap);
    Started(i, travel);
}

void MOTurntable::MoveToPrevStop()
{
    if (!HasMeshes() || m_stops.empty())
        return;
    int32_t i = m_target - 1;
    if (i < 0) {
        if (!m_params.looping)
            return;
        i = int32_t(m_stops.size()) - 1;
    }
    if (!HasAuthority()) {
        Request(i);
        return;
    }
    if (GetMapKindWorld() && GetMapKindWorld()->IsMultiplayer() && IsMoving())
        return;
    // The mirror of the next move: the distance back is brought into the ring and then negated.
    // From 0 to the stop at 270 degrees, 0 - 4.712 + 6.283 gives 1.571, so the travel is -1.571.
    const float travel = m_params.looping ? -std::fmod(m_position - m_stops[size_t(i)] + m_params.wrap, m_params.wrap)
                                          : m_stops[size_t(i)] - m_position;
    Started(i, travel);
}

void MOTurntable::MoveToStop(int32_t stop)
{
    if (!HasAuthority()) {
        // Sent unchecked; the host tests the index in HandleReplicationMessage.
        Request(stop);
        return;
    }
    StartMoveToStop(stop);
}

// Moves without asking for authority, which lets a client follow the host. A move under way is
// replaced, as the travel is measured from the current position.
void MOTurntable::StartMoveToStop(int32_t stop)
{
    if (!IsStop(stop)) {
        MOTurntableLocal::LogStop("MOTurntable::StartMoveToStop", stop, GetAssetKUID());
        return;
    }
    const float d = GetStopDelta(stop);
    // Zero stands for a deck already at the stop and also for meshes that are not ready; neither
    // starts a move.
    if (d != 0.0f)
        Started(stop, d);
}

void MOTurntable::UpdateMotion(float step)
{
    if (m_remaining == 0.0f || !HasMeshes())
        return;
    if (!IsStop(m_target)) {
        // Never a position from outside the stops.
        m_remaining = 0.0f;
        return;
    }
    const float x = step * m_params.speed;
    bool arrived = false;
    // When the rest fits into this step, the stop's own value is taken, so rounding errors of the
    // steps do not add up from move to move. At 30 units per second a step of 0.1 s covers 3: a
    // rest of 2 arrives, a rest of 10 leaves 7.
    if ((m_remaining > 0.0f && m_remaining <= x) || (m_remaining < 0.0f && m_remaining >= -x)) {
        m_position = m_stops[size_t(m_target)];
        m_remaining = 0.0f;
        arrived = true;
    } else {
        const float move = m_remaining > 0.0f ? x : -x;
        m_position += move;
        if (m_params.looping)
            m_position = std::fmod(m_params.wrap + m_position, m_params.wrap);
        m_remaining -= move;
    }
    // The deck is shown at its new position before its attachments are updated, and joining comes
    // last, once the travel left is zero.
    ShowDeckPosition();
    UpdateTrackAttachments();
    if (arrived)
        JoinAtStop();
}

void MOTurntable::ShowDeckPosition()
{
    MeshObject* mesh = GetMeshObject();
    const MeshObjectSpecMixin* spec = mesh ? mesh->GetMeshSpec() : nullptr;
    if (!spec || m_params.stopMode == MOTurntableParams::kNoStops)
        return;
    const uint32_t deck = spec->FindMeshIndex(Zel::PString("turntable"));
    // An index outside the table means that there is no mesh of that name, and nothing is shown.
    if (deck >= spec->GetMeshCount())
        return;
    if (m_params.stopMode == MOTurntableParams::kAngleStops) {
        // Half the angle, as a quaternion needs, and negated: a position of 90 degrees gives a z
        // of about -0.707 and a w of about 0.707.
        const float half = -0.5f * m_position;
        const Zel::Quaternion turn{0.0f, 0.0f, std::sin(half), std::cos(half)};
        mesh->SetMeshTransform(deck, Zel::Vector3{0.0f, 0.0f, 0.0f}, turn);
    } else {
        mesh->SetMeshAnimationFrame(deck, m_position, 0.0f);
    }
}

// At rest, looks at the vertices that belong to no mesh and hold exactly one link, so still have a
// free side, and drops the deck ends near them. The attachments are then updated once, after the
// loop, and only if something was dropped.
void MOTurntable::JoinAtStop()
{
    WorldCel* cel = GetCel();
    if (m_remaining != 0.0f || !HasMeshes() || !cel || !GetSceneryTrackSpec())
        return;
    const auto& names = GetSceneryTrackSpec()->GetVertexNames();
    bool removed = false;
    for (size_t i = 0; i < names.size(); ++i) {
        if (GetMapKindWorld()->GetAttachmentPointMesh(*this, names[i].name) >= 0)
            continue; // a point of the deck
        const int32_t pid = GetAttachedVertexId(i);
        TrackVertex* p = pid >= 0 ? cel->GetTrackVertex(uint32_t(pid)) : nullptr;
        if (!p || p->CountLinks() != 1)
            continue;
        // The call stands before the || so that it runs for each vertex, even after an earlier one
        // removed something.
        removed = DropDeckEndsNear(*p) || removed;
    }
    if (removed)
        UpdateTrackAttachments();
}

void MOTurntable::HandleReplicationMessage(const char* major, const char* minor, int32_t stop)
{
    // Clients ignore the message; only the host turns a peer's request into a move.
    if (!major || !minor || std::string(major) != "Turntable" || std::string(minor) != "GoTo" || !HasAuthority())
        return;
    if (!IsStop(stop)) {
        MOTurntableLocal::LogStop("MOTurntable::HandleReplicationMessage", stop, GetAssetKUID());
        return;
    }
    MoveToStop(stop);
}

bool MOTurntable::WriteReplicationData(uint32_t source, uint32_t type, CXStream& stream) const
{
    if (type != 1 || (source != 0x1001 && source != 0x1003))
        return false;
    // Only the target is sent, not the position: the receiver works out its own travel to it.
    StreamWriteInt32(stream, m_target);
    return true;
}

bool MOTurntable::SetReplicationData(uint32_t source, uint32_t type, CXStream& stream)
{
    if (type != 1)
        return false;
    if (source != 0x1001 && source != 0x1003) {
        VoskLogContext::LogToCurrent(2, "MOTurntable::SetReplicationData> Source not authorised to set junctions",
                                     GetAssetKUID());
        return false;
    }
    int32_t stop = 0;
    if (stream.ReadBytes(&stop, 4) != 4)
        stop = 0;
    if (!IsStop(stop)) {
        MOTurntableLocal::LogStop("MOTurntable::SetReplicationData", stop, GetAssetKUID());
        return false;
    }
    // A repeated record for the current target does not restart the move. StartMoveToStop is used
    // because MoveToStop would send a client's request back to the host.
    if (stop != m_target)
        StartMoveToStop(stop);
    // The host has answered, so no request is pending any more, whichever stop it chose.
    m_requestTime = 0.0;
    m_requestedStop = stop;
    return true;
}

void MOTurntable::RegisterNatives()
{
    static std::once_flag once;
    // However often this is called, the natives are added to the machine once.
    std::call_once(once, [] {
        using Native = GSRuntime::GSCPPNativeFunction<MOTurntable>;
        GSMachine& m = GSMachine::Get();
        const struct
        {
            const char* signature;
            Native::Function function;
        } natives[] = {
            {"$bool@Turntable::IsMoving()", &MOTurntable::NativeIsMoving},
            {"$int@Turntable::GetStopPosition()", &MOTurntable::NativeGetStopPosition},
            {"$void@Turntable::MoveToNextStop()", &MOTurntable::NativeMoveToNextStop},
            {"$void@Turntable::MoveToPrevStop()", &MOTurntable::NativeMoveToPrevStop},
            {"$void@Turntable::MoveToStop(int)", &MOTurntable::NativeMoveToStop},
            {"$bool@Turntable::CanMoveToNextStop()", &MOTurntable::NativeCanMoveToNextStop},
            {"$bool@Turntable::CanMoveToPrevStop()", &MOTurntable::NativeCanMoveToPrevStop},
        };
        for (const auto& n : natives)
            m.AddNative(new Native("Turntable", n.signature, n.function));
    });
}

void MOTurntable::NativeIsMoving(GSRuntime::GSStack* stack)
{
    stack->PushInt(IsMoving() ? 1 : 0);
}

void MOTurntable::NativeGetStopPosition(GSRuntime::GSStack* stack)
{
    // This is the target even during a move, so a script that needs the deck at rest must ask
    // IsMoving too.
    stack->PushInt(m_target);
}

void MOTurntable::NativeMoveToNextStop(GSRuntime::GSStack*)
{
    MoveToNextStop();
}

void MOTurntable::NativeMoveToPrevStop(GSRuntime::GSStack*)
{
    MoveToPrevStop();
}

void MOTurntable::NativeMoveToStop(GSRuntime::GSStack* stack)
{
    // Without meshes the call ends silently, before the stop is checked; a script sees the
    // exception only on a turntable that could move.
    if (!HasMeshes())
        return;
    const int32_t stop = GSRuntime::GSNativeArgInt(stack, 1);
    if (!IsStop(stop)) {
        GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(),
                                       "Turntable.MoveToStop> This turntable does not have the requested stop", false);
        // The stop must not reach MoveToStop, which on a client would send it on unchecked.
        return;
    }
    MoveToStop(stop);
}

void MOTurntable::NativeCanMoveToNextStop(GSRuntime::GSStack* stack)
{
    stack->PushInt(CanMoveToNextStop() ? 1 : 0);
}

void MOTurntable::NativeCanMoveToPrevStop(GSRuntime::GSStack* stack)
{
    stack->PushInt(CanMoveToPrevStop() ? 1 : 0);
}
