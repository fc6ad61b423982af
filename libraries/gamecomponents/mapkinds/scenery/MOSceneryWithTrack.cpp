/*
 * Lays and maintains the track that belongs to a scenery object: named points of its mesh become
 * world vertices, neighbouring points are joined by stretches, and junctions and triggers are
 * placed on them. UpdateTrackAttachments does this work and can be repeated; it runs on creation,
 * on entering view and after a move, and does nothing until the meshes are ready. Three lists
 * carry the state: an attachment holds an index into the vertex list, a vertex entry holds a
 * vertex id and its use count, and a stretch slot holds a stretch id, with -1 for none. Stretches
 * are claimed in the world so that two objects do not manage the same one. The remaining code
 * saves, remaps, splits and merges these lists, feeds trains to the triggers and answers script
 * calls.
 */
#include "scenery/MOSceneryWithTrack.h"
#include "scenery/MOSWTAttachedJunction.h"
#include "scenery/MOSceneryWithTrackSpecParams.h"

#include "graph/LayerOperation.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "items/WorldList.h"
#include "math/ZelQuaternion.h"
#include "results/VoskLogContext.h"
#include "streams/CXStream.h"
#include "undo/UndoItemRefList.h"
#include "undo/UndoStateBuffer.h"
#include "interp/GSThread.h"
#include "library/GSClass.h"
#include "library/GSMachine.h"
#include "spec/HolvarBaseSpec.h"
#include "startup/GSScriptStartup.h"
#include "log/ZelLogChannel.h"
#include "natives/GSNativeFunction.h"
#include "script/TrackScriptNatives.h"
#include "values/GSArray.h"
#include "values/GSScriptInstance.h"
#include "stack/GSStack.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace MOSceneryWithTrackLocal {

// A count read from the record, bounded by the bytes its entries need.
bool ReadCount(CXStream& stream, uint32_t entrySize, uint32_t& count)
{
    if (stream.ReadBytes(&count, 4) != 4)
        return false;
    // The product is taken in 64 bits so that a large count cannot wrap: 0x20000000 entries of 8
    // bytes would be 0 in 32 bits and pass the test.
    return uint64_t(count) * entrySize <= stream.GetBytesLeft();
}

bool ReadI32(CXStream& stream, int32_t& value)
{
    return stream.ReadBytes(&value, 4) == 4;
}

MapKindSpecParams ParamsOf(const SpecReference& spec)
{
    MapKindSpec* kind = MapKindSpec::Of(spec);
    return kind ? kind->GetParams() : MapKindSpecParams();
}

} // namespace MOSceneryWithTrackLocal

// A spec without the track part leaves m_spec null; the object then has no attachments, triggers
// or junctions, and the methods that need the spec return early.
MOSceneryWithTrack::MOSceneryWithTrack(MapKindWorld* world, SpecReference spec)
    : MapKindBase(world, spec, MOSceneryWithTrackLocal::ParamsOf(spec))
{
    m_spec = dynamic_cast<MOSceneryWithTrackSpecParams*>(MapKindSpec::Of(GetSpecReference()));
    if (m_spec)
        m_useGradientTrack = m_spec->UsesGradientTrack();
    InitAttachmentState();
    if (m_spec) {
        const auto& records = m_spec->GetJunctionVertices();
        // Junction i belongs to spec record i. UpdateTrackAttachments relies on the same numbering
        // when it looks up the vertex name, so no record may be skipped here.
        for (size_t i = 0; i < records.size() && i < MOSceneryWithTrackSpecParams::kMaxJunctions; ++i) {
            AttachedJunction j;
            j.junction = std::make_unique<MOSWTAttachedJunction>(world, this, int32_t(i), records[i].sharing);
            j.leverMesh = records[i].leverMesh;
            m_junctions.push_back(std::move(j));
        }
        // Clicks on the object reach its junctions.
        if (!m_junctions.empty())
            SetFlagBit(kBitReceivesClicks, true);
    }
}

// The junctions let go of their vertices and owner first, since releasing the track may delete
// those vertices and the junctions call back into this object.
MOSceneryWithTrack::~MOSceneryWithTrack()
{
    for (AttachedJunction& j : m_junctions)
        j.junction->ReleaseFromOwner();
    m_junctions.clear();
    if (deleteTrackOnDestruction)
        ReleaseAttachedTrack(true);
    else
        ReleaseAttachedTrack(false);
}

uint32_t MOSceneryWithTrack::GetTrackKindBits() const
{
    return HasFlagBit(MOSceneryWithTrackSpecParams::kBitOwnsVertices) ? kTrackObjectPrimary : 0u;
}

WorldCel* MOSceneryWithTrack::GetCel() const
{
    return GetMapKindWorld() ? GetMapKindWorld()->GetWorldCel() : nullptr;
}

bool MOSceneryWithTrack::MeshesReady() const
{
    return m_spec && GetMapKindWorld() && GetMapKindWorld()->AreMeshesReady(*this);
}

// Sizes the lists from the spec: one attachment per vertex name, one slot per stretch, one node
// per trigger. Without names or stretches the lists stay empty, which also makes
// UpdateTrackAttachments return at once. The vertex list is not touched, so a caller that has
// vertices must release them first.
void MOSceneryWithTrack::InitAttachmentState()
{
    // The nodes leave the world's trigger list before they are destroyed.
    for (std::unique_ptr<TriggerNode>& t : m_triggers)
        t->Unlink();
    m_triggers.clear();
    m_attachments.clear();
    m_stretches.clear();
    if (!m_spec || m_spec->GetVertexNames().empty() || m_spec->GetStretchTotal() == 0)
        return;
    m_attachments.resize(m_spec->GetVertexNames().size());
    m_stretches.assign(size_t(m_spec->GetStretchTotal()), -1);
    for (size_t i = 0; i < m_spec->GetTriggers().size(); ++i)
        m_triggers.push_back(std::make_unique<TriggerNode>());
}

// Can be called again, as Load does after rebuilding the nodes: those already linked are skipped.
// Without a router the detectors are still linked, with a null one, and OnKindScriptStarted gives
// them the router later.
void MOSceneryWithTrack::CreateTriggerDetectors()
{
    MapKindWorld* world = GetMapKindWorld();
    TriggerRouter* r = world && HasRouter() ? world->GetTriggerRouter(router) : nullptr;
    for (size_t i = 0; i < m_triggers.size(); ++i) {
        TriggerNode& node = *m_triggers[i];
        if (node.IsLinked())
            continue;
        // The inner radius may not exceed the outer one, so a larger radius in the spec is cut to
        // kTriggerOuterRadius.
        const float inner = std::fmin(m_spec->GetTriggers()[i].radius, kTriggerOuterRadius);
        node.trigger.Init(r, GetScriptNode(), "SceneryTrigger");
        node.trigger.SetRadii(kTriggerOuterRadius, inner, true);
        if (world)
            world->Triggers().Link(&node);
    }
}

void MOSceneryWithTrack::OnKindScriptStarted()
{
    // Triggers made before the object had a router post through it now.
    MapKindWorld* world = GetMapKindWorld();
    TriggerRouter* r = world ? world->GetTriggerRouter(router) : nullptr;
    for (std::unique_ptr<TriggerNode>& node : m_triggers)
        if (node->IsLinked())
            node->trigger.Init(r, GetScriptNode(), "SceneryTrigger");
    if (!m_junctions.empty()) {
        GSRuntime::GSClass* cls = nullptr;
        if (GSFindScriptClass("JunctionBaseGameObject.gsl", "JunctionBaseGameObject", cls))
            StartJunctionScripts(cls);
    }
}

// Returns how many junctions have a script object afterwards, those that already had one included.
// Junctions without a router are passed over, and one that refuses the class is logged without
// stopping the others.
size_t MOSceneryWithTrack::StartJunctionScripts(GSRuntime::GSClass* cls)
{
    size_t started = 0;
    for (AttachedJunction& j : m_junctions) {
        MOSWTAttachedJunction* junction = j.junction.get();
        if (!junction || !junction->router || !cls)
            continue;
        if (!junction->Header() && !junction->SetScriptClass(cls, context)) {
            Zel::LogWarning("MOSceneryWithTrack::StartJunctionScripts> junction %d of %s takes no %s", junction->GetIndex(),
                            GetDisplayName().c_str(), cls->name);
            continue;
        }
        ++started;
    }
    return started;
}

// From build 2.5 on, the class must derive from SceneryWithTrack. Older assets may use any
// MapObject class except a Trackside one, so a plain MapObject script passes at 2.4 and is refused
// at 2.5.
bool MOSceneryWithTrack::AcceptScriptClass(const GSRuntime::GSClass* cls, float build)
{
    if (!cls)
        return false;
    if (build >= 2.5f)
        return cls->IsA("SceneryWithTrack");
    return cls->IsA("MapObject") && !cls->IsA("Trackside");
}

bool MOSceneryWithTrack::AcceptsKindScriptClass(const GSRuntime::GSClass* cls) const
{
    const auto* base = dynamic_cast<const HolvarBaseSpec*>(GetSpecReference().Get());
    // An asset without a base spec counts as build 0 and so gets the older, wider rule.
    return AcceptScriptClass(cls, base ? base->GetBuild() : 0.0f);
}

void MOSceneryWithTrack::OnCreated()
{
    MapKindBase::OnCreated();
    CreateTriggerDetectors();
    // CreateTrigger returns at once while the junction has no router, so the script node is
    // attached before it is called.
    for (AttachedJunction& j : m_junctions) {
        if (GetMapKindWorld())
            GetMapKindWorld()->AttachScriptNode(*j.junction);
        j.junction->CreateTrigger();
    }
    UpdateTrackAttachments();
}

void MOSceneryWithTrack::OnAddToList()
{
    MapKindBase::OnAddToList();
    // A track built before the object had an id gave its junctions no mutex.
    for (AttachedJunction& j : m_junctions)
        if (j.vertex >= 0)
            j.junction->EnsurePermitMutex();
}

void MOSceneryWithTrack::OnRemoveFromList()
{
    // The junctions' mutexes are keyed by the id the object now gives up.
    for (AttachedJunction& j : m_junctions)
        j.junction->DropPermits();
    MapKindBase::OnRemoveFromList();
}

// Turns the point by the object's orientation first and then moves it to the object's position;
// the other order would swing the position itself around.
WorldCoordinate MOSceneryWithTrack::ToWorld(const float local[3]) const
{
    Zel::Vector3 v;
    v.x = local[0];
    v.y = local[1];
    v.z = local[2];
    Zel::Vector3 turned;
    GetOrientation().Rotate(turned, v);
    WorldCoordinate at = GetPosition();
    at.TranslateXYZ(turned.x, turned.y, turned.z);
    return at;
}

int32_t MOSceneryWithTrack::GetAttachedVertexId(size_t attachment) const
{
    const int32_t index = GetVertexIndex(attachment);
    return index >= 0 && size_t(index) < m_vertexList.size() ? m_vertexList[size_t(index)].id : -1;
}

// Resolves a vertex list index, not a vertex id. Null for -1, an index past the end, an entry
// without an id or an id the cel does not know, so callers can pass an attachment's index
// unchecked.
TrackVertex* MOSceneryWithTrack::VertexOf(int32_t entry) const
{
    WorldCel* cel = GetCel();
    if (!cel || entry < 0 || size_t(entry) >= m_vertexList.size() || m_vertexList[size_t(entry)].id < 0)
        return nullptr;
    return cel->GetTrackVertex(uint32_t(m_vertexList[size_t(entry)].id));
}

void MOSceneryWithTrack::MoveVertexTo(TrackVertex* vertex, WorldCoordinate position)
{
    // Ordinary track lies on the ground, so the height passed in is replaced by the terrain's;
    // gradient track keeps the height of its mesh point.
    if (!m_useGradientTrack && GetMapKindWorld())
        position.z = GetMapKindWorld()->GetTerrainHeight(position);
    vertex->SetPosition(position);
}

// The name is set only after the world has granted the claim, so another owner's stretch is not
// renamed. False without a world or when the claim is refused.
bool MOSceneryWithTrack::ClaimStretch(uint32_t id, const std::string& name)
{
    if (!GetMapKindWorld() || !GetMapKindWorld()->ClaimStretch(id, this))
        return false;
    if (TrackStretch* s = GetCel() ? GetCel()->GetTrackStretch(id) : nullptr)
        s->SetName(name);
    return true;
}

void MOSceneryWithTrack::ReleaseStretch(uint32_t id)
{
    if (GetMapKindWorld())
        GetMapKindWorld()->ReleaseStretch(id, this);
}

bool MOSceneryWithTrack::OwnsStretch(uint32_t id) const
{
    return GetMapKindWorld() && GetMapKindWorld()->GetStretchOwner(id) == this;
}

// Finds a vertex for one mesh point and returns its vertex list index, or -1. It tries the nearest
// world vertex within the threshold, then the object's own entries, and last makes a new one. The
// weight is added to the entry's uses, so the uses must have been set to zero before a full pass,
// as UpdateTrackAttachments does.
int32_t MOSceneryWithTrack::AcquireVertex(const WorldCoordinate& position, int32_t weight)
{
    WorldCel* cel = GetCel();
    if (!cel)
        return -1;
    const float threshold = m_spec->GetThreshold();
    TrackVertex* vertex = nullptr;
    int32_t others = 0;
    const int32_t nearest = cel->FindNearestVertex(position, threshold, m_useGradientTrack);
    if (TrackVertex* v = nearest >= 0 ? cel->GetTrackVertex(uint32_t(nearest)) : nullptr) {
        int32_t sceneryOthers = 0;
        bool foreign = false;
        for (int i = 0; i < 4; ++i)
            if (TrackObject* o = v->GetSceneryObject(i)) {
                if (o != this) {
                    ++sceneryOthers;
                    foreign = true;
                }
            }
        // The larger of the link count and the number of other scenery objects stands for what the
        // vertex already carries. With 3 links a weight of 1 gives 4 and fits; with 4 links it
        // gives 5 and the vertex is refused.
        others = std::max(v->CountLinks(), sceneryOthers);
        const TrackObject* owner = v->GetPrimaryObject();
        // A vertex that another scenery object stands on, or whose primary object is another one,
        // is not taken over.
        if (!foreign && (!owner || owner == this) && others + weight < 5) {
            // Track that already joins elsewhere stays where it is.
            if (v->CountLinks() == 0)
                MoveVertexTo(v, position);
            vertex = v;
        }
    }
    if (!vertex) {
        for (size_t e = 0; e < m_vertexList.size(); ++e) {
            TrackVertex* v = VertexOf(int32_t(e));
            if (!v)
                continue;
            VertexEntry& entry = m_vertexList[e];
            // An entry that another point took in this pass, or that has links, can only be shared
            // from close by. One with neither is free, so it is moved to the new point instead of
            // making another vertex.
            if (entry.uses != 0 || v->CountLinks() > 0) {
                WorldCoordinate::Vector d = v->GetPosition().Difference(position);
                // Height does not count for ordinary track, since its vertices are dropped onto
                // the terrain anyway.
                if (!m_useGradientTrack)
                    d.z = 0.0f;
                if (v->CountLinks() < 4 && d.x * d.x + d.y * d.y + d.z * d.z < m_spec->GetThresholdSquared()) {
                    entry.uses += weight;
                    return int32_t(e);
                }
            } else {
                MoveVertexTo(v, position);
                entry.uses += weight;
                return int32_t(e);
            }
        }
        WorldCoordinate at = position;
        if (!m_useGradientTrack && GetMapKindWorld())
            at.z = GetMapKindWorld()->GetTerrainHeight(at);
        const uint32_t id = cel->NewTrackVertex(at);
        vertex = id == kWorldNoId ? nullptr : cel->GetTrackVertex(id);
        if (!vertex)
            return -1;
    }
    const int32_t id = int32_t(vertex->GetId());
    for (size_t e = 0; e < m_vertexList.size(); ++e) {
        VertexEntry& entry = m_vertexList[e];
        if (entry.id != id)
            continue;
        // The vertex is in the list already but would carry too much. If the object's own uses
        // still fit, its entry moves to a fresh vertex; if even those do not, the point gets none.
        if (others + entry.uses + weight > kMaxVertexUses) {
            if (entry.uses + weight > kMaxVertexUses)
                return -1;
            vertex->DetachSceneryObject(this);
            const uint32_t fresh = cel->NewTrackVertex(position);
            if (fresh == kWorldNoId)
                return -1;
            // The entry keeps its index, so points that chose it earlier in the pass follow to the
            // fresh vertex. Their existing stretches are relinked when the ends are compared in
            // UpdateTrackAttachments.
            entry.id = int32_t(fresh);
            vertex = cel->GetTrackVertex(fresh);
        }
        entry.uses += weight;
        vertex->AttachSceneryObject(this);
        return int32_t(e);
    }
    m_vertexList.push_back({id, weight});
    vertex->AttachSceneryObject(this);
    return int32_t(m_vertexList.size() - 1);
}

// Lets go of the entry's vertex and closes the gap in the list. The vertex is deleted only when no
// link and no scenery object is left on it, so track joined from outside keeps it.
void MOSceneryWithTrack::RemoveVertexEntry(size_t e)
{
    WorldCel* cel = GetCel();
    if (TrackVertex* v = VertexOf(int32_t(e))) {
        v->DetachSceneryObject(this);
        if (v->CountLinks() == 0 && !v->HasSceneryObjects())
            cel->DeleteTrackVertex(v->GetId());
    }
    m_vertexList.erase(m_vertexList.begin() + std::ptrdiff_t(e));
    // Attachments hold list positions, so they must follow the erase. Removing entry 1 of four
    // turns index 1 into -1, 2 into 1 and 3 into 2, while 0 stays.
    for (Attachment& a : m_attachments) {
        if (a.index == int32_t(e))
            a.index = -1;
        else if (a.index > int32_t(e))
            --a.index;
    }
}

// Removes this object's single-use vertices that lie closer to the given one than the threshold,
// measured in all three axes, and tells whether there were any. Points that used them are left
// with index -1 until the next attachment update.
bool MOSceneryWithTrack::DropDeckEndsNear(TrackVertex& p)
{
    WorldCel* cel = GetCel();
    bool dropped = false;
    // Walks backwards because RemoveVertexEntry erases from the list; going forwards would skip
    // the entry that slides into the gap.
    for (size_t e = m_vertexList.size(); e-- > 0;) {
        TrackVertex* h = VertexOf(int32_t(e));
        if (!h || h == &p || m_vertexList[e].uses != 1)
            continue;
        const WorldCoordinate::Vector d = h->GetPosition().Difference(p.GetPosition());
        if (d.x * d.x + d.y * d.y + d.z * d.z >= m_spec->GetThresholdSquared())
            continue;
        // The deck's stretch lets go of the end before the end goes.
        const uint32_t id = h->GetId();
        // RemoveLink shortens the list, so the first link is taken until none is left.
        while (h->CountLinks() > 0)
            h->RemoveLink(h->GetLink(0));
        RemoveVertexEntry(e); // deletes the end: it has no link and no object now
        // The vertex may be deleted by now, so it is looked up again by the id taken earlier and
        // the old pointer is not used.
        if (TrackVertex* still = cel->GetTrackVertex(id))
            if (!still->HasSceneryObjects())
                cel->DeleteTrackVertex(id);
        dropped = true;
    }
    return dropped;
}

// With false, entries that no point uses go. With true, used entries whose vertex is gone or has
// no links go as well; that mode is only right once the stretches are laid, as new vertices have
// no links before.
void MOSceneryWithTrack::PruneVertexList(bool dropUnlinked)
{
    for (size_t e = m_vertexList.size(); e-- > 0;) {
        const VertexEntry& entry = m_vertexList[e];
        TrackVertex* v = VertexOf(int32_t(e));
        const bool keep = entry.uses != 0 && (!dropUnlinked || (v && v->CountLinks() > 0));
        if (!keep)
            RemoveVertexEntry(e);
    }
}

// Brings vertices, stretches, triggers and junctions in line with the mesh points. The order
// matters: uses are recounted before the points choose vertices, unused entries go before the
// stretches are laid, and unlinked ones only afterwards. Without a cel, ready meshes or
// attachments nothing is changed.
void MOSceneryWithTrack::UpdateTrackAttachments()
{
    WorldCel* cel = GetCel();
    if (!cel || !MeshesReady() || m_attachments.empty())
        return;
    MapKindWorld* world = GetMapKindWorld();
    const auto& names = m_spec->GetVertexNames();
    // 1, 2: the points and which of them moved in the object's frame.
    std::vector<float> locals(m_attachments.size() * 3, 0.0f);
    for (size_t i = 0; i < m_attachments.size(); ++i) {
        Attachment& a = m_attachments[i];
        float* p = &locals[i * 3];
        a.found = world->FindAttachmentPoint(*this, names[i].name, p);
        a.changed = false;
        if (a.found) {
            // An exact comparison in the object's own frame, so moving the whole object does not
            // count as a change. Written as a negated equality, it also treats a NaN on either
            // side as changed.
            for (int k = 0; k < 3; ++k)
                if (!(p[k] == a.last[k]))
                    a.changed = true;
            for (int k = 0; k < 3; ++k)
                a.last[k] = p[k];
        }
    }
    // 3: triggers.
    for (size_t t = 0; t < m_triggers.size(); ++t) {
        float local[3] = {0, 0, 0};
        TriggerNode& node = *m_triggers[t];
        // A trigger whose point is not found is marked unplaced, and the train and distance
        // lookups then pass over it.
        node.placed = world->FindAttachmentPoint(*this, m_spec->GetTriggers()[t].attachment, local);
        if (node.placed)
            node.position = ToWorld(local);
    }
    // 4, 5: uses are counted again; stretches whose ends moved let go.
    for (VertexEntry& e : m_vertexList)
        e.uses = 0;
    // The slot number k runs on across the tracks, and a track of n points fills n - 1 slots.
    // Tracks of 3 and 2 points use slots 0 and 1, then slot 2. The loop that lays the stretches
    // must count the same way.
    size_t k = 0;
    for (const MOSceneryWithTrackSpecParams::Track& track : m_spec->GetTracks())
        for (int32_t j = 0; j + 1 < track.vertexCount; ++j, ++k) {
            const size_t p = size_t(track.firstVertex + j);
            // Only the links are cut; the slot keeps its stretch id, so the same stretch is hung
            // on the new vertices below. The cut also matters to AcquireVertex, which moves a
            // nearby vertex only when it has no links.
            if (m_stretches[k] < 0 || !(m_attachments[p].changed || m_attachments[p + 1].changed))
                continue;
            for (size_t end : {p, p + 1})
                if (TrackVertex* v = VertexOf(m_attachments[end].index))
                    v->RemoveLink(m_stretches[k]);
        }
    // 6, 7: every point takes a vertex.
    for (size_t i = 0; i < m_attachments.size(); ++i)
        m_attachments[i].index = m_attachments[i].found
                                     ? AcquireVertex(ToWorld(&locals[i * 3]), names[i].weight)
                                     : -1;
    // Each point has chosen by now, so an entry with no uses is left over from an earlier layout.
    // Links are not looked at yet, because fresh vertices get theirs in the next step.
    PruneVertexList(false);
    // 8: the stretches between them.
    k = 0;
    for (const MOSceneryWithTrackSpecParams::Track& track : m_spec->GetTracks())
        for (int32_t j = 0; j + 1 < track.vertexCount; ++j, ++k) {
            const size_t p = size_t(track.firstVertex + j);
            TrackVertex* h = VertexOf(m_attachments[p].index);
            TrackVertex* m = VertexOf(m_attachments[p + 1].index);
            int32_t& id = m_stretches[k];
            TrackStretch* s = id >= 0 ? cel->GetTrackStretch(uint32_t(id)) : nullptr;
            // The stretch exists and both points have vertices, so the stretch is kept and only an
            // end that sits on the wrong vertex is moved. The old vertex lets go before the new
            // one links it.
            if (id >= 0 && s && h && m) {
                const int32_t hid = int32_t(h->GetId()), mid = int32_t(m->GetId());
                if (s->GetStartVertexId() != hid && s->GetStartVertexId() >= 0)
                    if (TrackVertex* old = cel->GetTrackVertex(uint32_t(s->GetStartVertexId())))
                        old->RemoveLink(id);
                if (s->GetEndVertexId() != mid && s->GetEndVertexId() >= 0)
                    if (TrackVertex* old = cel->GetTrackVertex(uint32_t(s->GetEndVertexId())))
                        old->RemoveLink(id);
                if (s->GetStartVertexId() != hid)
                    h->AddLink(id);
                if (s->GetEndVertexId() != mid)
                    m->AddLink(id);
            } else if (id >= 0 && s) {
                // One of its points has no vertex any more, so the stretch cannot stand. The claim
                // is given up before the stretch is deleted, while the id still names it.
                ReleaseStretch(uint32_t(id));
                cel->DeleteTrackStretch(uint32_t(id));
                id = -1;
            } else if (id < 0 && h && m) {
                // The two vertices may already be joined, for example by track restored from a
                // saved world. Reusing that stretch avoids laying a second one over it.
                const int32_t found = h->FindLinkToVertex(m->GetId());
                if (found < 0) {
                    const uint32_t made = cel->Connect(h->GetId(), m->GetId(), GetLayer());
                    if (made != kWorldNoId) {
                        ClaimStretch(made, track.name);
                        // The track asset is set on newly made stretches only; an adopted stretch
                        // keeps the one it has.
                        if (TrackStretch* n = cel->GetTrackStretch(made))
                            n->SetTrackAsset(track.kuid);
                        id = int32_t(made);
                    }
                } else if (!GetMapKindWorld()->GetStretchOwner(uint32_t(found))) {
                    // A stretch without an owner is adopted if the world grants the claim;
                    // otherwise the slot stays empty and the next update tries again.
                    id = ClaimStretch(uint32_t(found), track.name) ? found : -1;
                } else if (OwnsStretch(uint32_t(found))) {
                    // The stretch is this object's already, so it is used only if no other slot
                    // names it. The slot being filled holds a negative id and cannot match itself.
                    // Two slots with one id would release and delete it twice.
                    bool taken = false;
                    for (int32_t other : m_stretches)
                        taken = taken || other == found;
                    id = taken ? -1 : found;
                } else {
                    id = -1;
                }
            }
            if (TrackStretch* made = id >= 0 ? cel->GetTrackStretch(uint32_t(id)) : nullptr) {
                // Flags are added to those the stretch already has, on each pass, so adopted
                // stretches are marked like new ones.
                uint32_t flags = made->GetStateFlags() | TrackStretch::kFlagSceneryTrack;
                if (m_useGradientTrack)
                    flags |= TrackStretch::kFlagFixedHeight;
                flags |= track.useAdjoiningTrackType ? TrackStretch::kFlagGroupTrack : TrackStretch::kFlagGroupMember;
                made->SetStateFlags(flags);
            }
        }
    // 9: the junctions take the vertices of their points.
    const auto& records = m_spec->GetJunctionVertices();
    for (size_t i = 0; i < m_junctions.size(); ++i) {
        // Stays -1 when the junction's point is not on the mesh, which detaches the junction
        // below. With several points of that name the first one found counts.
        int32_t vertex = -1;
        for (size_t a = 0; a < m_attachments.size(); ++a)
            if (m_attachments[a].found && names[a].name == records[i].vertex) {
                vertex = GetAttachedVertexId(a);
                break;
            }
        AttachedJunction& j = m_junctions[i];
        // The junction is bound again only when its vertex id changed, so repeated updates leave a
        // settled junction alone.
        if (vertex != j.vertex) {
            j.vertex = vertex;
            if (vertex >= 0)
                j.junction->SetVertex(uint32_t(vertex));
            else
                j.junction->DetachFromVertex();
        }
        if (vertex >= 0)
            j.junction->EnsurePermitMutex();
    }
    // 10: vertices left without links go.
    PruneVertexList(true);
    // 11: a vertex inside the object's own track is not a place to join.
    for (const Attachment& a : m_attachments) {
        TrackVertex* v = VertexOf(a.index);
        if (!v)
            continue;
        const VertexEntry& e = m_vertexList[size_t(a.index)];
        // A vertex with several uses and exactly as many links is wholly taken up by this object's
        // track. With 2 uses and 2 links nothing may join; with 1 use, an open end, or with 2 uses
        // and 3 links it stays connectable.
        v->SetConnectable(!(e.uses > 1 && e.uses == v->CountLinks()));
    }
}

// Moves the vertices already assigned to where their points now are, whether linked or not.
// AcquireVertex leaves linked vertices in place, so this is what carries laid track along with the
// object.
void MOSceneryWithTrack::UpdateAttachedVertexPositions()
{
    if (!MeshesReady())
        return;
    const auto& names = m_spec->GetVertexNames();
    for (size_t i = 0; i < m_attachments.size(); ++i) {
        float local[3] = {0, 0, 0};
        TrackVertex* v = VertexOf(m_attachments[i].index);
        if (v && GetMapKindWorld()->FindAttachmentPoint(*this, names[i].name, local))
            MoveVertexTo(v, ToWorld(local));
    }
}

void MOSceneryWithTrack::OnEnterView(MeshObject& object)
{
    MapKindBase::OnEnterView(object);
    UpdateTrackAttachments();
}

void MOSceneryWithTrack::OnTransformChanged()
{
    // The vertices must move first. The attachment update then finds each one at its point; in the
    // other order it would search around the new place while the vertices are still at the old
    // one, and could lay new ones.
    UpdateAttachedVertexPositions();
    UpdateTrackAttachments();
}

void MOSceneryWithTrack::SetLayer(uint8_t layer, int flag)
{
    if (WorldCel* cel = GetCel())
        for (int32_t id : m_stretches)
            if (TrackStretch* s = id >= 0 ? cel->GetTrackStretch(uint32_t(id)) : nullptr)
                s->SetLayer(layer);
    MapKindBase::SetLayer(layer, flag);
}

// Rewrites the stored ids after a layer operation. A negative result means the item has no new id,
// and the slot or entry then stands empty.
bool MOSceneryWithTrack::RemapIds(const LayerOperation& operation)
{
    for (int32_t& id : m_stretches) {
        if (id < 0)
            continue;
        const int32_t to = operation.Map(LayerOperation::kStretch, id);
        if (to == id)
            continue;
        // The world's ownership record is keyed by stretch id, so it is moved or released while
        // the old id is still known.
        if (GetMapKindWorld() && OwnsStretch(uint32_t(id))) {
            if (to >= 0)
                GetMapKindWorld()->MoveStretchOwner(uint32_t(id), uint32_t(to), this);
            else
                ReleaseStretch(uint32_t(id));
        }
        id = to;
    }
    for (VertexEntry& e : m_vertexList)
        if (e.uses != 0 && e.id >= 0)
            e.id = operation.Map(LayerOperation::kVertex, e.id);
    return MapKindBase::RemapIds(operation);
}

// Gives the world direction of the first mesh point that uses this vertex. On false the direction
// array is left untouched.
bool MOSceneryWithTrack::GetAttachedVertexDirection(const TrackVertex& vertex, float direction[3]) const
{
    if (!m_spec || !GetMapKindWorld())
        return false;
    const auto& names = m_spec->GetVertexNames();
    for (size_t i = 0; i < m_attachments.size() && i < names.size(); ++i) {
        const int32_t index = m_attachments[i].index;
        if (index < 0 || size_t(index) >= m_vertexList.size() || m_vertexList[size_t(index)].id != int32_t(vertex.GetId()))
            continue;
        // A point whose axis is not known leaves the track its own way.
        float axis[3] = {0.0f, 1.0f, 0.0f};
        if (!GetMapKindWorld()->FindAttachmentPointAxis(*this, names[i].name, axis))
            return false;
        Zel::Vector3 turned;
        GetOrientation().Rotate(turned, Zel::Vector3{axis[0], axis[1], axis[2]});
        direction[0] = turned.x, direction[1] = turned.y, direction[2] = turned.z;
        return true;
    }
    return false;
}

// Appends vertices, then each stretch with the objects standing on it, and the object itself last.
// Ids the cel cannot resolve are left out.
void MOSceneryWithTrack::CollectUndoItems(const UndoItemRef& self, UndoItemRefList& out) const
{
    // The objects standing on a stretch (CollectRelatedItems bit 1).
    constexpr int32_t kRidingObjects = 1;
    WorldCel* cel = GetCel();
    for (size_t e = 0; cel && e < m_vertexList.size(); ++e)
        if (TrackVertex* v = VertexOf(int32_t(e)))
            out.Append(TrackUndoItems::FromVertex(v, true));
    for (int32_t id : m_stretches)
        if (TrackStretch* s = id >= 0 && cel ? cel->GetTrackStretch(uint32_t(id)) : nullptr) {
            out.Append(TrackUndoItems::FromStretch(s, true));
            s->CollectRelatedItems(kRidingObjects, out);
        }
    out.Append(self);
}

// Position and height are each applied only if their own flag allows it, and the call fails only
// when both are locked. An object that can be moved but not raised takes the position, ignores the
// height and still returns true.
bool MOSceneryWithTrack::SetPositionAndHeight(const WorldCoordinate& position, float height)
{
    const bool movable = HasFlagBit(kBitPositionEditable);
    const bool raisable = HasFlagBit(MOSceneryWithTrackSpecParams::kBitHeightEditable);
    if (!movable && !raisable)
        return false;
    if (movable)
        StorePosition(position);
    if (raisable)
        StoreHeightOffset(height);
    PlaceFromOwnPosition();
    OnTransformChanged();
    // The attachment update may have bound points to vertices it did not move because they had
    // links, so the vertices are set onto their points once more.
    UpdateAttachedVertexPositions();
    return true;
}

// Lists the entries at the first and last point of each track, each entry once. An end with more
// than one use is left out, since the object's own track goes on there.
std::vector<size_t> MOSceneryWithTrack::EndEntries() const
{
    std::vector<size_t> ends;
    if (!m_spec)
        return ends;
    // A track whose first vertex is 3 and that has 4 points ends at points 3 and 6. A track of a
    // single point names the same one twice, which the search below filters out.
    for (const MOSceneryWithTrackSpecParams::Track& track : m_spec->GetTracks())
        for (const int32_t p : {track.firstVertex, track.firstVertex + track.vertexCount - 1}) {
            const int32_t entry = p >= 0 && size_t(p) < m_attachments.size() ? m_attachments[size_t(p)].index : -1;
            if (entry < 0 || size_t(entry) >= m_vertexList.size() || m_vertexList[size_t(entry)].uses != 1)
                continue;
            if (std::find(ends.begin(), ends.end(), size_t(entry)) == ends.end())
                ends.push_back(size_t(entry));
        }
    return ends;
}

// Gives the entry a new vertex at the same place and moves this object's own stretches over to it.
// Links that belong to others stay on the old vertex, which ends the join. The entry keeps its
// index, so the attachments need no change.
bool MOSceneryWithTrack::SeparateEntry(size_t entry, UndoStateBuffer* undo)
{
    WorldCel* cel = GetCel();
    TrackVertex* old = VertexOf(int32_t(entry));
    if (!cel || !old)
        return false;
    const uint32_t made = cel->NewTrackVertex(old->GetPosition());
    TrackVertex* fresh = made == kWorldNoId ? nullptr : cel->GetTrackVertex(made);
    if (!fresh) {
        Zel::LogWarning("MOSceneryWithTrack::SeparateEntry> no vertex for %s", GetDisplayName().c_str());
        return false;
    }
    // Recorded before any link or object changes hands, so the undo state shows the old vertex as
    // it was.
    if (undo) {
        undo->RecordModify(TrackUndoItems::FromVertex(old, false));
        undo->RecordCreate(TrackUndoItems::FromVertex(fresh, false));
    }
    m_vertexList[entry].id = int32_t(made);
    old->DetachSceneryObject(this);
    fresh->AttachSceneryObject(this);
    std::vector<int32_t> own;
    // The ids are gathered first, because RemoveLink changes the very list this loop walks.
    for (int n = 0; n < old->CountLinks(); ++n) {
        const int32_t id = old->GetLink(n);
        if (id >= 0 && OwnsStretch(uint32_t(id)) && std::find(m_stretches.begin(), m_stretches.end(), id) != m_stretches.end())
            own.push_back(id);
    }
    for (int32_t id : own) {
        old->RemoveLink(id);
        fresh->AddLink(id);
    }
    return true;
}

// An end entry has one use, so more than one link means that other track is joined there. With
// byObjects set, the test is instead whether a second scenery object stands on the vertex.
// SeparateEntry adds and removes no entries, so the collected indexes stay good throughout.
void MOSceneryWithTrack::DetachSharedEnds(UndoStateBuffer* undo, bool byObjects)
{
    for (size_t e : EndEntries()) {
        TrackVertex* v = VertexOf(int32_t(e));
        if (!v)
            continue;
        const bool shared = byObjects ? v->GetSceneryObject(1) != nullptr : v->CountLinks() > 1;
        if (shared)
            SeparateEntry(e, undo);
    }
}

bool MOSceneryWithTrack::DetachFromVertex(TrackVertex& vertex, UndoStateBuffer* undo)
{
    for (size_t e = 0; e < m_vertexList.size(); ++e)
        if (m_vertexList[e].id == int32_t(vertex.GetId())) {
            bool held = false;
            for (int i = 0; TrackObject* o = vertex.GetSceneryObject(i); ++i)
                held = held || o == this;
            // Fewer uses than links means something outside the object is joined. With 1 use and 2
            // links the entry is separated; with 2 uses and 2 links there is nothing to part from
            // and the answer is false.
            return held && m_vertexList[e].uses < vertex.CountLinks() && SeparateEntry(e, undo);
        }
    return false;
}

// Without includeShared, only ends with fewer than two links are given, those still open for a
// join. When the list is not cleared first, vertices already in it are not added again.
void MOSceneryWithTrack::CollectEndVertices(std::vector<TrackVertex*>& out, bool includeShared, bool clearFirst) const
{
    if (clearFirst)
        out.clear();
    for (size_t e : EndEntries()) {
        TrackVertex* v = VertexOf(int32_t(e));
        if (v && (includeShared || v->CountLinks() < 2) && std::find(out.begin(), out.end(), v) == out.end())
            out.push_back(v);
    }
}

// Tells whether this object can give up one of its vertices for another. The vertex to go must
// carry exactly one scenery object and be named in this object's list; otherwise another object
// would keep an entry for a vertex that is about to vanish.
bool MOSceneryWithTrack::CanMergeVertex(TrackVertex* from, TrackVertex* to) const
{
    if (!GetCel() || !from || !to || from == to)
        return false;
    if (from->GetSceneryObject(0) == nullptr || from->GetSceneryObject(1) != nullptr)
        return false;
    // The merged vertex may end up with at most 3 links: 1 + 2 is accepted, 2 + 2 is refused.
    if (from->CountLinks() + to->CountLinks() >= 4)
        return false;
    const TrackObject* a = from->GetPrimaryObject();
    const TrackObject* b = to->GetPrimaryObject();
    if (a && b && a != b)
        return false;
    // A stretch between the two would close on itself.
    if (from->FindLinkToVertex(to->GetId()) >= 0)
        return false;
    bool named = false;
    for (const VertexEntry& e : m_vertexList) {
        if (e.id == int32_t(to->GetId()))
            return false; // its own vertex already: two entries would name it
        named = named || e.id == int32_t(from->GetId());
    }
    return named;
}

// Points the entry at the target vertex and carries all links over. The entry is certain to be
// found, because CanMergeVertex has checked that the list names the vertex.
bool MOSceneryWithTrack::MergeVertex(TrackVertex* from, TrackVertex* to)
{
    if (!CanMergeVertex(from, to))
        return false;
    WorldCel* cel = GetCel();
    VertexEntry* entry = nullptr;
    for (VertexEntry& e : m_vertexList)
        if (e.id == int32_t(from->GetId()))
            entry = &e;
    entry->id = int32_t(to->GetId());
    // A copy of the ids is needed, as each RemoveLink below alters the vertex's own list.
    std::vector<int32_t> links;
    for (int n = 0; n < from->CountLinks(); ++n)
        links.push_back(from->GetLink(n));
    for (int32_t id : links) {
        from->RemoveLink(id);
        to->AddLink(id);
    }
    from->DetachSceneryObject(this);
    to->AttachSceneryObject(this);
    // Deleted only now that links and object have moved over; anything still attached keeps the
    // vertex alive.
    if (from->CountLinks() == 0 && !from->HasSceneryObjects())
        cel->DeleteTrackVertex(from->GetId());
    return true;
}

// Forgets the whole attachment state and gives up the claims. With deleteOwned, the stretches this
// object owns and the vertices left bare are deleted too; without it they stay in the cel,
// unclaimed. Stretches come first, because a vertex is deleted only once it has no links.
void MOSceneryWithTrack::ReleaseAttachedTrack(bool deleteOwned)
{
    WorldCel* cel = GetCel();
    for (int32_t& id : m_stretches) {
        if (id >= 0 && cel && cel->GetTrackStretch(uint32_t(id)) && OwnsStretch(uint32_t(id))) {
            ReleaseStretch(uint32_t(id));
            if (deleteOwned)
                cel->DeleteTrackStretch(uint32_t(id));
        }
        id = -1;
    }
    for (Attachment& a : m_attachments)
        a.index = -1;
    for (size_t e = 0; e < m_vertexList.size(); ++e)
        if (TrackVertex* v = VertexOf(int32_t(e))) {
            v->DetachSceneryObject(this);
            if (deleteOwned && v->CountLinks() == 0 && !v->HasSceneryObjects())
                cel->DeleteTrackVertex(v->GetId());
        }
    m_vertexList.clear();
    for (std::unique_ptr<TriggerNode>& t : m_triggers)
        t->Unlink();
}

// After the named record comes a version of 0, then three lists, each with its count in front:
// attachment indexes, stretch ids, and pairs of vertex id and uses. Load reads exactly this order.
// Junction settings are not part of it; SaveJunctionDirectionData writes them.
void MOSceneryWithTrack::Save(CXStream& stream)
{
    SaveNamedRecord(stream, m_properties);
    StreamWriteInt32(stream, 0);
    StreamWriteInt32(stream, int32_t(m_attachments.size()));
    for (const Attachment& a : m_attachments)
        StreamWriteInt32(stream, a.index);
    StreamWriteInt32(stream, int32_t(m_stretches.size()));
    for (int32_t id : m_stretches)
        StreamWriteInt32(stream, id);
    StreamWriteInt32(stream, int32_t(m_vertexList.size()));
    for (const VertexEntry& e : m_vertexList) {
        StreamWriteInt32(stream, e.id);
        StreamWriteInt32(stream, e.uses);
    }
}

void MOSceneryWithTrack::Load(CXStream& stream)
{
    using namespace MOSceneryWithTrackLocal;
    // Loading over an object that already has track starts from empty lists. The old track is let
    // go but not deleted, since the record may name the same stretches and vertices.
    if (!m_vertexList.empty()) {
        ReleaseAttachedTrack(false);
        InitAttachmentState();
        CreateTriggerDetectors();
    }
    if (!LoadNamedRecord(stream, m_properties)) {
        VoskLogContext::LogToCurrent(3, "MOSceneryWithTrack::Load> Unknown file format version.", GetAssetKUID());
        return;
    }
    if (!m_spec)
        return;
    uint32_t version = 0;
    if (stream.ReadBytes(&version, 4) != 4 || version != 0)
        return;
    WorldCel* cel = GetCel();
    uint32_t a = 0;
    if (!ReadCount(stream, 4, a))
        return;
    // The lists are read into local vectors first, so a count that does not fit ends the load
    // before any slot has been filled from the record.
    std::vector<int32_t> indices(a, -1);
    for (int32_t& index : indices)
        ReadI32(stream, index);
    uint32_t s = 0;
    if (!ReadCount(stream, 4, s))
        return;
    std::vector<int32_t> stretches(s, -1);
    for (int32_t& id : stretches)
        ReadI32(stream, id);
    uint32_t v = 0;
    if (!ReadCount(stream, 8, v))
        return;
    std::vector<VertexEntry> entries(v);
    for (VertexEntry& e : entries) {
        ReadI32(stream, e.id);
        ReadI32(stream, e.uses);
    }
    // Indexes are taken only if the record has as many points as the spec has now. Any index
    // outside the saved vertex list becomes -1.
    if (a == m_attachments.size())
        for (size_t i = 0; i < a; ++i)
            m_attachments[i].index = indices[i] >= 0 && uint32_t(indices[i]) < v ? indices[i] : -1;
    if (s == m_stretches.size()) {
        for (size_t k = 0; k < s; ++k) {
            // The id is kept even when the cel has no such stretch; only a refused claim empties
            // the slot. A cel exists only with a world, so the world is not tested separately.
            m_stretches[k] = stretches[k];
            // A stretch another object owns is not this one's.
            if (stretches[k] >= 0 && cel && cel->GetTrackStretch(uint32_t(stretches[k])) &&
                !GetMapKindWorld()->ClaimStretch(uint32_t(stretches[k]), this))
                m_stretches[k] = -1;
        }
    } else {
        // The spec's track changed: the next update lays it again. Only
        // stretches that belong to no other object go.
        for (int32_t id : stretches)
            if (id >= 0 && cel && cel->GetTrackStretch(uint32_t(id))) {
                const void* owner = GetMapKindWorld()->GetStretchOwner(uint32_t(id));
                if (!owner || owner == this) {
                    ReleaseStretch(uint32_t(id));
                    cel->DeleteTrackStretch(uint32_t(id));
                }
            }
    }
    // An entry whose vertex will not take the object keeps its place with id -1. Dropping it would
    // shift the later entries and spoil the attachment indexes restored above.
    for (VertexEntry e : entries) {
        TrackVertex* vertex = e.id >= 0 && cel ? cel->GetTrackVertex(uint32_t(e.id)) : nullptr;
        if (vertex && !vertex->AttachSceneryObject(this))
            e.id = -1;
        m_vertexList.push_back(e);
    }
}

// Reports the squared flat distance of each vehicle, height left out, to the placed triggers and
// to the junction detectors. Scenery triggers track vehicles one by one, while a junction's
// detector gets the train's node for each vehicle.
void MOSceneryWithTrack::UpdateTriggersForTrain(const TrainAtObject& train, const TrackStretch* stretch)
{
    if (!m_spec)
        return;
    for (size_t t = 0; t < m_triggers.size(); ++t) {
        TriggerNode& node = *m_triggers[t];
        if (!node.placed)
            continue;
        const std::string& only = m_spec->GetTriggers()[t].track;
        // A trigger tied to a named track ignores trains on other stretches, and also trains whose
        // stretch is not known.
        if (!only.empty() && (!stretch || stretch->GetName() != only))
            continue;
        for (const auto& [vehicle, at] : train.vehicles) {
            const WorldCoordinate::Vector d = node.position.Difference(at);
            node.trigger.ReportObject(vehicle, d.x * d.x + d.y * d.y, train.stopped);
        }
    }
    for (AttachedJunction& j : m_junctions) {
        TrackVertex* v = j.junction->GetVertex();
        TriggerBase* trigger = j.junction->GetTrigger();
        if (!v || !trigger)
            continue;
        for (const auto& vehicle : train.vehicles) {
            const WorldCoordinate::Vector d = v->GetPosition().Difference(vehicle.second);
            trigger->ReportObject(train.node, d.x * d.x + d.y * d.y, train.stopped);
        }
    }
}

// Returns the first named stretch at the vertex that is also in this object's slots; other track
// joined there is skipped, even if it has a name.
const TrackStretch* MOSceneryWithTrack::FindNamedStretchAt(const TrackVertex* vertex) const
{
    WorldCel* cel = GetCel();
    if (!vertex || !cel)
        return nullptr;
    for (int n = 0; n < vertex->CountLinks(); ++n) {
        const int32_t id = vertex->GetLink(n);
        if (id < 0 || std::find(m_stretches.begin(), m_stretches.end(), id) == m_stretches.end())
            continue;
        const TrackStretch* stretch = cel->GetTrackStretch(uint32_t(id));
        if (stretch && !stretch->GetName().empty())
            return stretch;
    }
    return nullptr;
}

// The state is 1 for any setting other than 0. Junctions without a lever mesh, marked -1, or
// without a vertex keep the state they had.
void MOSceneryWithTrack::UpdateJunctionLeverMeshes()
{
    for (AttachedJunction& j : m_junctions) {
        TrackVertex* v = j.junction->GetVertex();
        if (j.leverMesh != -1 && v)
            j.leverState = v->GetSetting() != 0 ? 1 : 0;
    }
}

// A click goes to the first junction only, and the result is whether that junction accepted the
// request.
bool MOSceneryWithTrack::OnUserClick()
{
    return !m_junctions.empty() && m_junctions[0].junction->UserRequestToggle();
}

// Writes version 0, the junction count, and for each junction a byte 1 followed by its state. The
// reader also accepts a byte 0, meaning that no state follows.
void MOSceneryWithTrack::SaveJunctionDirectionData(CXStream& stream)
{
    StreamWriteInt32(stream, 0);
    StreamWriteInt32(stream, int32_t(m_junctions.size()));
    for (AttachedJunction& j : m_junctions) {
        stream.WriteByte(1);
        j.junction->SaveState(stream);
    }
}

void MOSceneryWithTrack::LoadJunctionDirectionData(CXStream& stream)
{
    uint32_t version = 0, count = 0;
    if (stream.ReadBytes(&version, 4) != 4 || version != 0 || stream.ReadBytes(&count, 4) != 4)
        return;
    // The count need not be checked beforehand, because the first read that finds no byte ends the
    // loop.
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t present = 0;
        if (stream.ReadBytes(&present, 1) != 1)
            return;
        if (!present)
            continue;
        if (i >= m_junctions.size())
            return; // a junction this object no longer has: its state cannot be passed over
        if (!m_junctions[i].junction->LoadState(stream))
            return;
    }
    UpdateJunctionLeverMeshes();
}

bool MOSceneryWithTrack::GetTriggerPosition(const std::string& name, WorldCoordinate& out) const
{
    for (size_t t = 0; t < m_triggers.size(); ++t)
        if (m_triggers[t]->placed && m_spec->GetTriggers()[t].name == name) {
            out = m_triggers[t]->position;
            return true;
        }
    return false;
}

bool MOSceneryWithTrack::HasPlacedTrigger(const std::string& name) const
{
    WorldCoordinate unused;
    return GetTriggerPosition(name, unused);
}

// Gives the graph line of the first existing stretch whose spec track has this name. An empty name
// finds nothing, so a trigger tied to no track yields null.
TrackGraphLine* MOSceneryWithTrack::FindAttachedTrack(const std::string& name, uint8_t* flags) const
{
    WorldCel* cel = GetCel();
    if (!cel || !m_spec || name.empty())
        return nullptr;
    for (size_t k = 0; k < m_stretches.size(); ++k) {
        const MOSceneryWithTrackSpecParams::Track* track = m_spec->TrackOfStretch(int32_t(k));
        TrackStretch* s = m_stretches[k] >= 0 ? cel->GetTrackStretch(uint32_t(m_stretches[k])) : nullptr;
        if (!s || !track || track->name != name)
            continue;
        if (flags)
            *flags = uint8_t(s->GetStateFlags() & 1u);
        return s->EnsureGraphLine();
    }
    return nullptr;
}

// Stops at the first trigger that reports a re-entry, so one call affects at most that one.
bool MOSceneryWithTrack::ReEnterTriggers(int32_t node, bool inner)
{
    for (std::unique_ptr<TriggerNode>& t : m_triggers)
        if (inner ? t->trigger.InnerReEnter(node) : t->trigger.ReEnter(node))
            return true;
    return false;
}

std::string MOSceneryWithTrack::FindTriggerContainingNode(int32_t node, bool inner, bool& found) const
{
    found = false;
    float latest = 0.0f;
    size_t best = 0;
    for (size_t t = 0; t < m_triggers.size(); ++t) {
        // An entry time above 0 means the node is inside. With times 12, 15 and 15 the second
        // trigger wins, because the third is not later than it.
        const float entered = m_triggers[t]->trigger.GetEntryTime(node, inner);
        // The latest entry wins; of equal ones the earlier trigger.
        if (entered > 0.0f && (!found || entered > latest)) {
            found = true;
            latest = entered;
            best = t;
        }
    }
    return found ? m_spec->GetTriggers()[best].name : std::string();
}

namespace MOSceneryWithTrackLocal {

void Raise(const char* text)
{
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

// A null string argument becomes an empty one, so natives that use this look up an empty name and
// need no null check.
std::string Text(GSRuntime::GSStack* stack, int i)
{
    const char* text = GSRuntime::GSNativeArgText(stack, i);
    return text ? text : "";
}

} // namespace MOSceneryWithTrackLocal

// Registration runs once per process, however often it is called or from which thread. Each
// signature has to agree with the arguments its native reads and the value it pushes.
void MOSceneryWithTrack::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using Native = GSRuntime::GSCPPNativeFunction<MOSceneryWithTrack>;
        GSMachine& m = GSMachine::Get();
        const struct
        {
            const char* signature;
            Native::Function function;
        } natives[] = {
            {"$bool@SceneryWithTrack::ReEnter(int)", &MOSceneryWithTrack::NativeReEnter},
            {"$bool@SceneryWithTrack::InnerReEnter(int)", &MOSceneryWithTrack::NativeInnerReEnter},
            {"$string@SceneryWithTrack::FindTriggerContainingNode(int,bool)",
             &MOSceneryWithTrack::NativeFindTriggerContainingNode},
            {"$Track@SceneryWithTrack::GetTriggerTrack(string)", &MOSceneryWithTrack::NativeGetTriggerTrack},
            {"$Track@SceneryWithTrack::GetAttachedTrack(string)", &MOSceneryWithTrack::NativeGetAttachedTrack},
            {"$void@SceneryWithTrack::NotifyTrackGraphObservers()",
             &MOSceneryWithTrack::NativeNotifyTrackGraphObservers},
            {"$JunctionBase[]@SceneryWithTrack::GetAttachedJunctions()",
             &MOSceneryWithTrack::NativeGetAttachedJunctions},
            {"$Track[]@SceneryWithTrack::GetAttachedTracks()", &MOSceneryWithTrack::NativeGetAttachedTracks},
            {"$bool@SceneryWithTrack::IsTrainInTriggers(Train,bool)", &MOSceneryWithTrack::NativeIsTrainInTriggers},
            {"$float@SceneryWithTrack::GetDistanceBetweenTriggerAndVehicle(string,Vehicle)",
             &MOSceneryWithTrack::NativeGetDistanceBetweenTriggerAndVehicle},
        };
        for (const auto& n : natives)
            m.AddNative(new Native("SceneryWithTrack", n.signature, n.function));
    });
}

void MOSceneryWithTrack::NativeReEnter(GSRuntime::GSStack* stack)
{
    stack->PushInt(ReEnterTriggers(GSRuntime::GSNativeArgInt(stack, 1), false) ? 1 : 0);
}

void MOSceneryWithTrack::NativeInnerReEnter(GSRuntime::GSStack* stack)
{
    stack->PushInt(ReEnterTriggers(GSRuntime::GSNativeArgInt(stack, 1), true) ? 1 : 0);
}

void MOSceneryWithTrack::NativeFindTriggerContainingNode(GSRuntime::GSStack* stack)
{
    const int32_t node = GSRuntime::GSNativeArgInt(stack, 1);
    // A node id of -1 raises an exception, yet a value is still pushed so that the script gets a
    // result. A valid node in no trigger gives null without an exception.
    if (node == -1) {
        MOSceneryWithTrackLocal::Raise("Buildable.FindTriggerContainingNode> invalid node id");
        stack->PushValue(0);
        return;
    }
    bool found = false;
    const std::string name = FindTriggerContainingNode(node, GSRuntime::GSNativeArgInt(stack, 2) != 0, found);
    if (found)
        stack->PushString(GSRuntime::GSNativeSelfContext(this), name.c_str());
    else
        stack->PushValue(0);
}

// Only an unknown trigger name raises. A known trigger with no track, or whose track is not laid,
// quietly gives null.
void MOSceneryWithTrack::NativeGetTriggerTrack(GSRuntime::GSStack* stack)
{
    const std::string name = MOSceneryWithTrackLocal::Text(stack, 1);
    for (size_t t = 0; m_spec && t < m_spec->GetTriggers().size(); ++t)
        if (m_spec->GetTriggers()[t].name == name) {
            TrackGraphLine* line = FindAttachedTrack(m_spec->GetTriggers()[t].track);
            stack->PushNativeObject(line ? TrackScriptNatives::ObjectOf(line) : nullptr, nullptr);
            return;
        }
    MOSceneryWithTrackLocal::Raise("Buildable.GetTriggerTrack> unable to find named trigger");
    stack->PushNativeObject(nullptr, nullptr);
}

void MOSceneryWithTrack::NativeGetAttachedTrack(GSRuntime::GSStack* stack)
{
    TrackGraphLine* line = FindAttachedTrack(MOSceneryWithTrackLocal::Text(stack, 1));
    if (!line)
        MOSceneryWithTrackLocal::Raise("Buildable.GetAttachedTrack> unable to find named track");
    stack->PushNativeObject(line ? TrackScriptNatives::ObjectOf(line) : nullptr, nullptr);
}

void MOSceneryWithTrack::NativeGetAttachedJunctions(GSRuntime::GSStack* stack)
{
    auto* array = new GSRuntime::GSArray(nullptr, true);
    array->Resize(int64_t(m_junctions.size()));
    // Array position i stands for junction i. One without a script object leaves its position
    // unset instead of moving the others up.
    for (size_t i = 0; i < m_junctions.size(); ++i) {
        MOSWTAttachedJunction* junction = m_junctions[i].junction.get();
        const uint64_t object = junction ? junction->GetInstance(nullptr) : 0;
        if (object)
            array->SetReference(int64_t(i), object, true, nullptr);
    }
    stack->PushNewArray(array);
}

void MOSceneryWithTrack::NativeGetAttachedTracks(GSRuntime::GSStack* stack)
{
    // Stretches of one chain share their line, so they give the same Track.
    auto* array = new GSRuntime::GSArray(nullptr, true);
    array->Resize(int64_t(m_stretches.size()));
    WorldCel* cel = GetCel();
    // There is one position per stretch slot, and a slot without a stretch leaves its own position
    // unset, so the array keeps the order of the slots.
    for (size_t k = 0; cel && k < m_stretches.size(); ++k) {
        TrackStretch* s = m_stretches[k] >= 0 ? cel->GetTrackStretch(uint32_t(m_stretches[k])) : nullptr;
        GSRuntime::GSObjectReference* track = s ? TrackScriptNatives::ObjectOf(s->EnsureGraphLine()) : nullptr;
        const uint64_t object = track ? track->GetInstance(nullptr) : 0;
        if (object)
            array->SetReference(int64_t(k), object, true, nullptr);
    }
    stack->PushNewArray(array);
}

// True as soon as one vehicle is inside one trigger; the whole train need not be.
bool MOSceneryWithTrack::IsTrainInTriggers(const std::vector<int32_t>& vehicles, bool inner) const
{
    for (const std::unique_ptr<TriggerNode>& t : m_triggers)
        for (int32_t node : vehicles)
            if (t->trigger.GetEntryTime(node, inner) > 0.0f)
                return true;
    return false;
}

// Measures in all three axes, unlike the flat distance used to fire triggers, so a vehicle on a
// bridge above counts as further away. Answers -1 for an unknown or unplaced trigger.
float MOSceneryWithTrack::GetDistanceToTrigger(const std::string& name, const WorldCoordinate& at) const
{
    WorldCoordinate trigger;
    if (!GetTriggerPosition(name, trigger))
        return -1.0f;
    const WorldCoordinate::Vector d = trigger.Difference(at);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

void MOSceneryWithTrack::NativeIsTrainInTriggers(GSRuntime::GSStack* stack)
{
    const uint64_t train = GSRuntime::GSNativeArg(stack, 1);
    std::vector<int32_t> vehicles;
    // A null train, or one the world cannot resolve to vehicles, counts as not inside and raises
    // nothing.
    const bool known = train && GetMapKindWorld() &&
                       GetMapKindWorld()->GetTrainVehicleNodes(GSRuntime::GSHeaderOf(train)->owner, vehicles);
    stack->PushInt(known && IsTrainInTriggers(vehicles, GSRuntime::GSNativeArgInt(stack, 2) != 0) ? 1 : 0);
}

// A null name or an unresolved vehicle raises an exception and gives -1. A name that matches no
// placed trigger also gives -1 but raises nothing, so a script has to test the value.
void MOSceneryWithTrack::NativeGetDistanceBetweenTriggerAndVehicle(GSRuntime::GSStack* stack)
{
    const char* name = GSRuntime::GSNativeArgText(stack, 1);
    if (!name) {
        MOSceneryWithTrackLocal::Raise("Buildable.GetDistanceBetweenTriggerAndNode> invalid trigger name");
        stack->PushFloat(-1.0f);
        return;
    }
    const uint64_t vehicle = GSRuntime::GSNativeArg(stack, 2);
    WorldCoordinate at;
    if (!vehicle || !GetMapKindWorld() ||
        !GetMapKindWorld()->GetVehicleTrackPosition(GSRuntime::GSHeaderOf(vehicle)->owner, at)) {
        MOSceneryWithTrackLocal::Raise("Buildable.GetDistanceBetweenTriggerAndNode> invalid MOVehicle");
        stack->PushFloat(-1.0f);
        return;
    }
    stack->PushFloat(GetDistanceToTrigger(name, at));
}

void MOSceneryWithTrack::NativeNotifyTrackGraphObservers(GSRuntime::GSStack*)
{
    NotifyTrackGraphObservers(this);
}
