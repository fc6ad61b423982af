/*
 * Keeps an object standing on the track consistent in several places at once: its track position,
 * its attachment to a stretch, its position and rotation in the world, its trigger and its entry
 * among the junction overlays. A change of track position goes through UpdateTrackAttachment() and
 * then UpdatePlacement(), in that order, because placement reads the position that attachment has
 * sanitised. Triggers need a router that may turn up late, so their creation is retried from
 * several events and from OnTimeUpdate(). Loading and saving use a versioned record whose field
 * order both sides must share.
 */
#include "trackside/MOTrackside.h"

#include "graph/LayerOperation.h"
#include "graph/LayerTable.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "library/GSClass.h"
#include "results/VoskLogContext.h"
#include "streams/CXStream.h"
#include "text/CXString.h"

#include <cmath>
#include <cstdio>

namespace MOTracksideLocal {

// Dividing degrees by this gives radians: 90 / 57.296 is about 1.571.
constexpr float kDegreesPerRadian = 180.0f / 3.14159265358979f;

float Length(const WorldCoordinate::Vector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace MOTracksideLocal

// The detector of a trigger as one of the world's per-frame triggers.
class MOTrackside::TriggerNode : public WorldUpdateNode
{
public:
    bool UpdateNode(float step) override
    {
        trigger.Update(step);
        // Kept while the object lives: it unlinks the node when it goes.
        return true;
    }
    TriggerBase trigger;
    bool hasRouter = false;
};

MOTrackside::MOTrackside(MapKindWorld* world, SpecReference spec)
    : MapKindBase(world, spec, [&] {
          MapKindSpec* kind = MapKindSpec::Of(spec);
          return kind ? kind->GetParams() : MapKindSpecParams();
      }())
{
    // Null when the spec is of another kind; m_params then keeps its default values.
    m_tracksideSpec = dynamic_cast<MOTracksideSpecParams*>(MapKindSpec::Of(GetSpecReference()));
    if (m_tracksideSpec)
        m_params = m_tracksideSpec->GetTracksideParams();
    m_trackpos.forward = 0;
    std::vector<float> angles;
    const MarrowinSpec* s = GetSpecReference().Get();
    // Angles come in degrees as pitch, then roll, and a missing entry counts as 0. Pitch changes
    // sign on the way in: "2, 3" gives a pitch of about -0.035 and a roll of about 0.052 radians.
    if (s && s->GetConfig().GetFloatArray(TagContainer::MakeTagName("track-bump-angles"), angles)) {
        const float pitch = angles.size() > 0 ? angles[0] : 0.0f;
        const float roll = angles.size() > 1 ? angles[1] : 0.0f;
        m_bumpPitch = -pitch / MOTracksideLocal::kDegreesPerRadian;
        m_bumpRoll = roll / MOTracksideLocal::kDegreesPerRadian;
    }
}

MOTrackside::~MOTrackside()
{
    // Only a registered trigger asks its world for the overlays.
    m_listed = false;
    if (m_triggerOverlays)
        UpdateTriggerOverlay();
    DeleteTrigger();
    // Leaving quietly: whoever destroys the object tells the observers.
    if (TrackStretch* stretch = GetAttachedStretch())
        stretch->Detach(this);
    m_attachedStretch = nullptr;
}

// Unlinks before deleting, or the world's list of triggers would keep a pointer to freed memory.
// Does nothing without a trigger, so it can be called repeatedly.
void MOTrackside::DeleteTrigger()
{
    if (!m_trigger)
        return;
    m_trigger->Unlink();
    delete m_trigger;
    m_trigger = nullptr;
}

TriggerBase* MOTrackside::GetTrigger() const
{
    return m_trigger ? &m_trigger->trigger : nullptr;
}

// Decides whether a move is worth acting on. Distances closer than kSameDistance count as equal,
// and directions are compared only as zero or non-zero, so forward values 1 and 2 match.
bool MOTrackside::SameTrackpos(const Trackpos& other) const
{
    return other.cel == m_trackpos.cel && other.stretchId == m_trackpos.stretchId &&
           (other.forward != 0) == (m_trackpos.forward != 0) &&
           std::fabs(other.distance - m_trackpos.distance) < kSameDistance;
}

// Moves at once. It also clears a pending deferred move, since the work that move was waiting for
// is done here; a repeat of the current position returns early and leaves such a move pending.
void MOTrackside::SetTrackpos(const Trackpos& trackpos)
{
    if (SameTrackpos(trackpos))
        return;
    m_trackpos = trackpos;
    m_trackposPending = false;
    UpdateTrackAttachment();
    UpdatePlacement();
}

// Stores the position now but leaves attachment and placement to the next OnTimeUpdate(), so
// several calls in between cost one update. Until then m_trackpos may name another stretch than
// the one attached.
void MOTrackside::SetTrackposDeferred(const Trackpos& trackpos)
{
    if (SameTrackpos(trackpos))
        return;
    m_trackpos = trackpos;
    if (!m_trackposPending) {
        m_trackposPending = true;
        RequestTimeUpdates();
    }
}

void MOTrackside::ApplyPendingTrackpos()
{
    if (!m_trackposPending)
        return;
    m_trackposPending = false;
    UpdateTrackAttachment();
    UpdatePlacement();
}

void MOTrackside::MoveAlongStretch(TrackStretch& stretch, float fromStart, uint8_t forward)
{
    Trackpos at = m_trackpos;
    // A position that disagrees with the attachment, as after a deferred move, must not be
    // overwritten with a distance on this stretch, so the base handles the call.
    if (GetAttachedStretch() != &stretch || at.GetStretch() != &stretch) {
        TrackObject::MoveAlongStretch(stretch, fromStart, forward);
        return;
    }
    at.SetDistanceFromStart(fromStart);
    // SetTrackpos() would return early for an unchanged position, so the base call is made
    // instead. Otherwise the object keeps its own direction and the forward argument is not used.
    if (SameTrackpos(at))
        TrackObject::MoveAlongStretch(stretch, fromStart, forward);
    else
        SetTrackpos(at);
}

// Reattaches the object even when the stretch stays the same, because the distance or direction
// given to Attach() may have changed. An object without a stretch ends up detached.
void MOTrackside::UpdateTrackAttachment()
{
    MapKindWorld* world = GetMapKindWorld();
    if (!world || world->sanitiseHold == 0) {
        VoskLogContext scope(CXString("MOTrackside::UpdateTrackAttachment"), GetAssetKUID());
        m_trackpos.Sanitise();
    }
    // Resolved after sanitising, so that the attachment matches the position finally stored.
    TrackStretch* stretch = m_trackpos.GetStretch();
    if (TrackStretch* old = GetAttachedStretch())
        old->Detach(this);
    m_attachedStretch = stretch;
    m_attachedMark = stretch ? stretch->GetAttachmentMark() : std::weak_ptr<const void>();
    if (stretch) {
        // A backward position counts its distance from the far end: 30 on a stretch of 100 lies 70
        // from the start.
        const float fromStart = m_trackpos.forward ? m_trackpos.distance : stretch->GetLength() - m_trackpos.distance;
        stretch->Attach(this, fromStart, m_trackpos.forward);
    }
    // Comes last so that observers find the new attachment in place; they are told of a detachment
    // too.
    NotifyTrackGraphObservers(this);
}

// Returns a unit vector along the object's own direction, or a zero vector if there is none to be
// had. It takes the difference between two points on either side of the position, so callers must
// cope with zero.
WorldCoordinate::Vector MOTrackside::GetTrackDirection(bool withGradient) const
{
    WorldCoordinate::Vector none{0.0f, 0.0f, 0.0f};
    TrackStretch* s = m_trackpos.GetStretch();
    if (!s || !m_trackpos.IsValid())
        return none;
    const float length = s->GetLength();
    // Written as a negated comparison so that a NaN length is turned away as well.
    if (!(length > 0.0f))
        return none;
    const float at = std::fmin(std::fmax(m_trackpos.GetDistanceFromStart(), 0.0f), length);
    // The two sample points are clamped to the stretch. With length 50, a position at 20 samples
    // 19.9 and 20.1, and one at 0 samples 0 and 0.1.
    const float h = std::fmin(0.1f, length * 0.5f);
    const float a = std::fmax(at - h, 0.0f);
    const float b = std::fmin(at + h, length);
    WorldCoordinate::Vector d = s->PointAtDistanceFromStart(b).Difference(s->PointAtDistanceFromStart(a));
    // Flattened before the length is taken, so that the horizontal direction still has length 1 on
    // a slope.
    if (!withGradient)
        d.z = 0.0f;
    const float n = MOTracksideLocal::Length(d);
    if (!(n > 1e-6f) || !std::isfinite(n))
        return none;
    const float sign = m_trackpos.forward ? 1.0f : -1.0f;
    return WorldCoordinate::Vector{sign * d.x / n, sign * d.y / n, sign * d.z / n};
}

// Turns the horizontal direction a quarter turn clockwise seen with x to the right and y up:
// direction (0, 1) and offset 2 give (2, 0). A backward object gets the opposite side for the same
// offset.
WorldCoordinate::Vector MOTrackside::GetOffsetVector() const
{
    const WorldCoordinate::Vector t = GetTrackDirection(false);
    return WorldCoordinate::Vector{m_params.trackOffset * t.y, -m_params.trackOffset * t.x, 0.0f};
}

void MOTrackside::UpdatePlacement()
{
    Place(true);
}

void MOTrackside::Place(bool refreshMeshes)
{
    (void)refreshMeshes; // the embedded mesh object is re-placed below either way
    if (!m_trackpos.IsValid()) {
        PlaceFromOwnPosition();
        return;
    }
    MapKindWorld* world = GetMapKindWorld();
    // A hold keeps the stored position as it is, while the rotation below is still worked out from
    // the track.
    if (!world || world->placementHold == 0) {
        WorldCoordinate at = m_trackpos.GetSplineCoordinate();
        at.z += GetHeightOffset();
        at.Translate(GetOffsetVector());
        // Adding the height and the offset can carry the coordinate past its usual range, so it is
        // normalised after both and before it is stored.
        at.NormaliseIfNeeded();
        StorePosition(at);
    }
    const WorldCoordinate::Vector d = GetTrackDirection(FollowsGradient());
    // Heading is 0 along +y and -90 degrees along +x. A zero direction yields heading and pitch 0,
    // which leaves only the object's own yaw and roll.
    const float heading = std::atan2(-d.x, d.y);
    const float pitch = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));
    Zel::Quaternion q;
    q.FromEuler(pitch, GetRoll(), heading + GetYaw());
    float render[3] = {GetPosition().x, GetPosition().y, GetPosition().z};
    if (world)
        world->ToRender(GetPosition(), render);
    StoreTransform(render, q);
    UpdateSpatialIndex();
    OnPlacementChanged();
}

// Uses the flat direction whatever FollowsGradient() says, as slope does not affect the heading.
float MOTrackside::GetMeshHeading() const
{
    if (!m_trackpos.IsValid())
        return GetYaw();
    const WorldCoordinate::Vector d = GetTrackDirection(false);
    return GetYaw() + std::atan2(-d.x, d.y);
}

void MOTrackside::UpdateSpatialState(bool shown)
{
    // Being shown places the object again; being hidden only sets the flag.
    if (shown) {
        m_spatiallyHidden = false;
        Place(false);
    } else {
        m_spatiallyHidden = true;
    }
}

void MOTrackside::OnAddToList()
{
    MapKindBase::OnAddToList();
    SetListedForOverlays(true);
}

void MOTrackside::OnRemoveFromList()
{
    SetListedForOverlays(false);
    MapKindBase::OnRemoveFromList();
}

void MOTrackside::SetListedForOverlays(bool listed)
{
    m_listed = listed;
    UpdateTriggerOverlay();
}

// Brings the overlay entry in line with the current flags, so it is to be called after a change to
// any of them. m_triggerOverlays remembers the manager whose set holds this object, which prevents
// a second insert and tells where to erase.
void MOTrackside::UpdateTriggerOverlay()
{
    MapKindWorld* world = GetMapKindWorld();
    JunctionOverlayManager* overlays = world ? world->GetJunctionOverlays() : nullptr;
    const bool lever = dynamic_cast<JunctionOverlayLever*>(this) != nullptr;
    const bool wanted = m_listed && overlays && HasFlagBit(kBitTrigger) && !HasFlagBit(kBitLeverAttached) && !lever;
    // The world lets its overlays go after its objects; a manager it no
    // longer has is not touched.
    if (m_triggerOverlays && (!wanted || overlays != m_triggerOverlays)) {
        if (overlays == m_triggerOverlays)
            m_triggerOverlays->Triggers().erase(this);
        m_triggerOverlays = nullptr;
    }
    if (wanted && !m_triggerOverlays) {
        m_triggerOverlays = overlays;
        m_triggerOverlays->Triggers().insert(this);
    }
}

// Works on a copy, so the object does not move. With radius 5 the copy goes back 5 and then
// forward 10, ending 5 ahead of the object. Without a stretch both heights are the object's own.
void MOTrackside::GetTrackHeights(float radius, float& behind, float& ahead)
{
    Trackpos at = m_trackpos;
    behind = ahead = GetPosition().z;
    if (!at.GetStretch())
        return;
    at.Advance(-radius);
    behind = at.GetSplineCoordinate().z;
    at.Advance(2.0f * radius);
    ahead = at.GetSplineCoordinate().z;
}

// Rotates first and then adds the render position, so the result is in render space;
// TransformDirection() leaves the position out.
Zel::Vector3 MOTrackside::TransformPoint(const Zel::Vector3& local)
{
    const float* at = GetRenderPosition();
    const Zel::Vector3 d = GetOrientation().RotateVector(local);
    return {at[0] + d.x, at[1] + d.y, at[2] + d.z};
}

Zel::Vector3 MOTrackside::TransformDirection(const Zel::Vector3& local)
{
    return GetOrientation().RotateVector(local);
}

bool MOTrackside::IsTrackLayerInRange(uint8_t low, uint8_t high, uint8_t* layer) const
{
    const TrackStretch* stretch = GetAttachedStretch();
    if (!stretch)
        return false;
    const uint8_t id = stretch->GetLayer();
    // Filled in even when the layer is out of range, but left untouched when the object has no
    // stretch.
    if (layer)
        *layer = id;
    return id >= low && id <= high;
}

void MOTrackside::OnTrackCircuitBlock(const std::string&, bool) {}

const char* MOTrackside::GetTriggerMessageName() const
{
    return HasFlagBit(MOTracksideSpecParams::kBitTrackMark) ? "TrackMark" : "Trigger";
}

// Does nothing until the flag, a router and a world are all there, and nothing once a trigger
// exists. Callers can therefore try again at each event that might have supplied the router.
void MOTrackside::CreateTrigger()
{
    MapKindWorld* world = GetMapKindWorld();
    if (m_trigger || !HasFlagBit(kBitTrigger) || !HasRouter() || !world)
        return;
    TriggerRouter* routerOfNode = world->GetTriggerRouter(router);
    if (!routerOfNode)
        return;
    m_trigger = new TriggerNode;
    m_trigger->hasRouter = true;
    m_trigger->trigger.Init(routerOfNode, GetScriptNode(), GetTriggerMessageName());
    // Radii set before the trigger existed were kept in the members and reach it here, before it
    // is linked for per-frame updates.
    m_trigger->trigger.SetRadii(m_triggerRadius, m_triggerInnerRadius, m_triggerInnerRadius > 0.0f);
    world->Triggers().Link(m_trigger);
}

// The order of the clamps matters: the inner radius is limited last, so it never exceeds the outer
// one, even after the lever minimum has raised it.
void MOTrackside::SetTriggerRadii(float radius, float innerRadius)
{
    if (radius > kMaxTriggerRadius)
        radius = kMaxTriggerRadius;
    if (HasFlagBit(kBitLeverAttached) && innerRadius < kLeverInnerRadius)
        innerRadius = kLeverInnerRadius;
    if (innerRadius > radius)
        innerRadius = radius;
    m_triggerRadius = radius;
    m_triggerInnerRadius = innerRadius;
    if (m_trigger)
        m_trigger->trigger.SetRadii(radius, innerRadius, innerRadius > 0.0f);
}

void MOTrackside::SetIsTrigger(bool trigger)
{
    // Set before CreateTrigger(), which returns at once without the bit.
    SetFlagBit(kBitTrigger, trigger);
    if (trigger)
        CreateTrigger();
    else
        DeleteTrigger();
    UpdateTriggerOverlay();
}

void MOTrackside::ReportTrainDistance(const TracksideTrain& train, float distance)
{
    if (m_trigger) {
        // The trigger gets a squared distance, with negatives taken as 0 so that squaring does not
        // turn them into large ones: -3 gives 0, and 4 gives 16.
        const float d = distance < 0.0f ? 0.0f : distance;
        m_trigger->trigger.ReportObject(train.scriptNode, d * d, train.stopped);
    }
    // Tested on the raw distance and whether or not a trigger exists, so the world also hears of
    // trains at objects without one.
    if (distance <= m_triggerRadius && GetMapKindWorld())
        GetMapKindWorld()->OnTrainAtObject(train, *this);
}

void MOTrackside::SetTrackOffset(float metres)
{
    m_params.trackOffset = metres;
    UpdatePlacement();
}

void MOTrackside::SetSpeedLimit(float limit)
{
    // Zero, negative and NaN limits all mean no limit: the value is stored as 0 and the flag
    // cleared.
    const bool on = limit > 0.0f;
    m_params.speedLimit = on ? limit : 0.0f;
    SetFlagBit(MOTracksideSpecParams::kBitSpeedLimit, on);
}

void MOTrackside::SetTrackBumpAngles(float pitchDegrees, float rollDegrees)
{
    m_bumpPitch = pitchDegrees / MOTracksideLocal::kDegreesPerRadian;
    m_bumpRoll = rollDegrees / MOTracksideLocal::kDegreesPerRadian;
}

// True when the object faces the way its graph line runs: both with the stretch or both against
// it. An unattached object counts as aligned.
bool MOTrackside::IsAlignedWithTrackLine() const
{
    TrackStretch* stretch = GetAttachedStretch();
    if (!stretch)
        return true;
    stretch->EnsureGraphLine();
    return (m_trackpos.forward != 0) == stretch->RunsWithLine();
}

uint32_t MOTrackside::GetCategoryMask() const
{
    uint32_t mask = MapKindBase::GetCategoryMask() | kWorldCategoryTrackside;
    if (HasFlagBit(kBitProfileData))
        mask |= kWorldCategoryProfile;
    return mask;
}

bool MOTrackside::RemapIds(const LayerOperation& operation)
{
    m_trackpos.stretchId = operation.Map(LayerOperation::kStretch, m_trackpos.stretchId);
    return MapKindBase::RemapIds(operation);
}

void MOTrackside::SetLayer(uint8_t layer, int flag)
{
    const TrackStretch* stretch = GetAttachedStretch();
    // With flag 0 an object cannot go below the layer of its stretch: on a stretch in layer 3, a
    // request for layer 2 is ignored. Other flag values skip this test.
    if (flag == 0 && stretch && stretch->GetLayer() > layer)
        return;
    MapKindBase::SetLayer(layer, flag);
}

void MOTrackside::UpdateLayerState()
{
    MapKindBase::UpdateLayerState();
    const LayerTable* layers = GetMapKindWorld() ? GetMapKindWorld()->GetLayers() : nullptr;
    // The stretch's layer hides what stands on it.
    const TrackStretch* stretch = GetAttachedStretch();
    if (layers && stretch && !layers->IsVisible(stretch->GetLayer()))
        MarkHidden();
}

std::string MOTrackside::GetDefaultName() const
{
    char text[40];
    // Tested ahead of the trigger bit, so an object with both bits is named as a track mark.
    if (HasFlagBit(MOTracksideSpecParams::kBitTrackMark))
        std::snprintf(text, sizeof text, "Trackmark %d", int32_t(GetId()));
    else if (HasFlagBit(kBitTrigger))
        std::snprintf(text, sizeof text, "Trigger %d", int32_t(GetId()));
    else
        return MapKindBase::GetDefaultName();
    return text;
}

bool MOTrackside::OnTimeUpdate(float step)
{
    if (HasFlagBit(kBitTrigger) && !m_trigger)
        CreateTrigger();
    // Runs before the base update, so that the step works with the object already attached and
    // placed at its new position.
    ApplyPendingTrackpos();
    const bool more = MapKindBase::OnTimeUpdate(step);
    // Triggers still waiting for a router keep asking.
    return more || (HasFlagBit(kBitTrigger) && !m_trigger);
}

void MOTrackside::OnCreated()
{
    MapKindBase::OnCreated();
    if (HasFlagBit(kBitTrigger)) {
        CreateTrigger();
        // Without a router yet, time updates are asked for so that OnTimeUpdate() can retry.
        if (!m_trigger)
            RequestTimeUpdates();
    }
}

void MOTrackside::OnKindScriptStarted()
{
    if (HasFlagBit(kBitTrigger))
        CreateTrigger();
}

bool MOTrackside::AcceptScriptClass(const GSRuntime::GSClass* cls)
{
    // Refused before the test below, so a class that is also a "Trackside" does not get through.
    if (!cls || cls->IsA("Signal") || cls->IsA("Vehicle"))
        return false;
    return cls->IsA("Trackside");
}

void MOTrackside::Load(CXStream& stream)
{
    if (!LoadNamedRecord(stream, m_properties)) {
        // Nothing more is read after a failed named record, as the stream position can no longer
        // be relied on.
        VoskLogContext::LogToCurrent(3, "MOTrackside::Load> Unknown file format version.", GetAssetKUID());
        return;
    }
    LoadTracksideRecord(stream);
}

void MOTrackside::Save(CXStream& stream)
{
    SaveNamedRecord(stream, m_properties);
    SaveTracksideRecord(stream);
}

void MOTrackside::LoadTracksideRecord(CXStream& stream)
{
    uint32_t version = 0;
    // List format 6 carries no version field, so nothing is read and version 0 applies; a short
    // read is treated likewise.
    if (LoadListFormat() != 6 && stream.ReadBytes(&version, 4) != 4)
        version = 0;
    bool readRadii = false;
    bool known = true;
    // Each version says how the radii are announced: 0 has none, 1 infers them from the object's
    // flags, 2 has a flag byte, and 3 puts two bump angles before that byte.
    switch (version) {
    case 0:
        break;
    case 1:
        readRadii = HasFlagBit(kBitTrigger) && !HasFlagBit(MOTracksideSpecParams::kBitTrackMark);
        break;
    case 3:
        StreamReadFloat(stream, m_bumpPitch);
        StreamReadFloat(stream, m_bumpRoll);
        [[fallthrough]];
    case 2: {
        uint8_t flag = 0;
        if (stream.ReadBytes(&flag, 1) != 1)
            flag = 0;
        readRadii = flag != 0;
        break;
    }
    default:
        known = false;
        VoskLogContext::LogToCurrent(3, "MOTrackside::Load> Unknown file format version.", GetAssetKUID());
        break;
    }
    if (known) {
        if (readRadii) {
            // The stream holds the inner radius first, while SetTriggerRadii() takes the outer one
            // first.
            float inner = 0.0f, radius = 0.0f;
            StreamReadFloat(stream, inner);
            StreamReadFloat(stream, radius);
            SetTriggerRadii(radius, inner);
        }
        MapKindWorld* world = GetMapKindWorld();
        m_trackpos.Read(stream, world ? world->GetWorldCel() : nullptr);
        uint8_t states[2] = {0, 0};
        for (uint8_t& s : states)
            if (stream.ReadBytes(&s, 1) != 1)
                s = 0;
        m_signalState = states[0];
        m_signalStateEx = states[1];
    } else {
        // An unknown layout cannot be skipped over, so the object is left without a track
        // position, which is then logged as null below.
        m_trackpos = Trackpos();
        m_trackpos.forward = 0;
    }
    char text[96];
    if (!m_trackpos.cel) {
        std::snprintf(text, sizeof text, "MOTrackside::Load> null trackpos on id=%d", int32_t(GetId()));
        VoskLogContext::LogToCurrent(1, text, GetAssetKUID());
    } else if (!m_trackpos.IsValid()) {
        std::snprintf(text, sizeof text, "MOTrackside::Load> insane trackpos on id=%d", int32_t(GetId()));
        VoskLogContext::LogToCurrent(1, text, GetAssetKUID());
    }
    UpdateTrackAttachment();
    MapKindWorld* world = GetMapKindWorld();
    // The hold makes Place() keep the position already stored and refresh only the rotation. It is
    // a counter, so it must be lowered again to leave any outer hold intact.
    if (world)
        ++world->placementHold;
    UpdatePlacement();
    if (world)
        --world->placementHold;
}

void MOTrackside::SaveTracksideRecord(CXStream& stream)
{
    if (TrackStretch* s = m_trackpos.GetStretch())
        s->GetLength();
    // The field order mirrors case 3 of LoadTracksideRecord(); a change here needs a new version
    // and a matching case there.
    StreamWriteInt32(stream, int32_t(kRecordVersion));
    StreamWriteFloat(stream, m_bumpPitch);
    StreamWriteFloat(stream, m_bumpRoll);
    const bool trigger = HasFlagBit(kBitTrigger);
    // Tells the loader whether two radii follow; writing them without this byte set would shift
    // every later field.
    stream.WriteByte(trigger ? 1 : 0);
    if (trigger) {
        StreamWriteFloat(stream, m_triggerInnerRadius);
        StreamWriteFloat(stream, m_triggerRadius);
    }
    m_trackpos.Write(stream);
    // Each state is stored in one byte, so only its low 8 bits survive: 257 would come back as 1.
    stream.WriteByte(uint8_t(m_signalState));
    stream.WriteByte(uint8_t(m_signalStateEx));
}
