/*
 * Makes, joins, frees, places and splits the tracks a bridge carries, pairing entry i with track i
 * of the bridge's spec. Creating and splitting build new vertices and stretches, add entries for
 * them, then call AttachTrackEntries to hand over parent and marks. Neighbouring bridges with the
 * same number of entries can share carried vertices at their common end: joining merges them, and
 * detaching gives the bridge its own again. Entry lists are edited as copies and put back with
 * ReplaceTrackEntries. Where an undo step is given, items are recorded as modified or deleted
 * before the change, and as created once they exist.
 */
#include "graph/TrackBridgeEdits.h"

#include "graph/TrackBridge.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "items/WorldLogScope.h"
#include "undo/UndoStateBuffer.h"

#include <algorithm>
#include <cmath>

namespace bridgeedits {

// The horizontal direction of the bridge at an end, start to end, turned a
// quarter turn to the left.
WorldCoordinate::Vector SideAt(TrackBridge& bridge, int end)
{
    // End 1 is turned round so that both ends use the start-to-end sense. A bridge running along
    // +y gives (-1, 0, 0), so a positive offset lies on its left.
    Zel::Vector3 d = bridge.GetEndDirection(end);
    if (end == 1)
        d = {-d.x, -d.y, -d.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // An end that points straight up or down has no left side; with the zero vector Beside answers
    // the vertex's own position.
    if (!(length > 0.0f))
        return {0.0f, 0.0f, 0.0f};
    return {-d.y / length, d.x / length, 0.0f};
}

WorldCoordinate Beside(const WorldCoordinate& at, const WorldCoordinate::Vector& side, float offset)
{
    WorldCoordinate p = at;
    p.TranslateXYZ(side.x * offset, side.y * offset, 0.0f);
    p.Normalise();
    return p;
}

bool Link(WorldCel& cel, uint32_t stretch, int32_t first, int32_t second)
{
    TrackVertex* a = first >= 0 ? cel.GetTrackVertex(uint32_t(first)) : nullptr;
    TrackVertex* b = second >= 0 ? cel.GetTrackVertex(uint32_t(second)) : nullptr;
    // The links are made in turn: when the second fails the first stays made, so a caller that
    // gives up has to delete the stretch, as CreateTrackEntries does.
    return a && b && a != b && a->AddLink(int32_t(stretch)) == 0 && b->AddLink(int32_t(stretch)) == 0;
}

// The objects of a stretch that is split at w: those before w go to the
// first half at their distance, the others to the second at the rest.
void ShareObjects(TrackStretch& old, bool reversed, float oldLength, TrackStretch* first, TrackStretch* second)
{
    if (!first || !second || !(oldLength > 0.0f))
        return;
    const float w = first->GetLength(), b = second->GetLength();
    // A copy, because Detach changes the list being walked.
    const std::vector<TrackStretch::Attached> attached = old.GetAttached();
    for (const TrackStretch::Attached& a : attached) {
        // On a stretch 100 long that ran against the bridge, an object at 30 facing forward is at
        // 70 facing back. With a first half of 60 it goes to the second at 10.
        const float fromStart = reversed ? oldLength - a.fromStart : a.fromStart;
        const uint8_t forward = reversed ? uint8_t(!a.forward) : a.forward;
        old.Detach(a.object);
        // The halves need not add up to the old length, so the distance is clamped: after a first
        // half of 60 and with a second of 39, an object at 99.5 lands at 39 and not 39.5.
        if (fromStart < w)
            first->Attach(a.object, std::max(fromStart, 0.0f), forward);
        else
            second->Attach(a.object, std::min(b, fromStart - w), forward);
    }
}

// The bridge of the same entry count across the vertex from this one; null
// when there is none.
TrackBridge* NeighbourAt(TrackBridge& bridge, int32_t at, size_t entries)
{
    WorldCel* cel = bridge.GetWorldCel();
    TrackVertex* vertex = cel && at >= 0 ? cel->GetTrackVertex(uint32_t(at)) : nullptr;
    if (!vertex)
        return nullptr;
    // The first matching link wins. Bridges are matched by entry count alone, not by asset.
    for (int n = 0; n < vertex->CountLinks(); ++n) {
        const int32_t link = vertex->GetLink(n);
        if (link < 0 || uint32_t(link) == bridge.GetId())
            continue;
        auto* other = dynamic_cast<TrackBridge*>(cel->GetTrackStretch(uint32_t(link)));
        if (other && other->GetTrackEntries().size() == entries)
            return other;
    }
    return nullptr;
}

// Entry i's carried vertex at the bridge's end that is the vertex at; -1 when
// the bridge does not end there or has no such entry.
int32_t EntryVertexAt(const TrackBridge& bridge, size_t i, int32_t at)
{
    if (i >= bridge.GetTrackEntries().size())
        return -1;
    const TrackBridge::TrackEntry& e = bridge.GetTrackEntries()[i];
    if (bridge.GetStartVertexId() == at)
        return e.startVertex;
    if (bridge.GetEndVertexId() == at)
        return e.endVertex;
    return -1;
}

void SetEntryVertexAt(TrackBridge& bridge, size_t i, int32_t at, int32_t vertex)
{
    // The bridge gives out its entries read-only, so one is changed in a copy that then replaces
    // the whole list.
    std::vector<TrackBridge::TrackEntry> entries = bridge.GetTrackEntries();
    if (i >= entries.size())
        return;
    if (bridge.GetStartVertexId() == at)
        entries[i].startVertex = vertex;
    else if (bridge.GetEndVertexId() == at)
        entries[i].endVertex = vertex;
    bridge.ReplaceTrackEntries(std::move(entries));
}

} // namespace bridgeedits

// Plans the pieces in order from start to end. Length 100 with sections of 30, end pieces of 10
// and no stretch at either end leaves 80 for sections: two of 40 at scale 1.33, so the pieces are
// 10, 40, 40, 10.
BridgePiecePlan BridgePiecePlan::Make(float length, float specSectionLength, float endLength, bool stretchBefore,
                                      bool stretchAfter)
{
    BridgePiecePlan plan;
    float l = length;
    if (!stretchBefore && l > endLength && endLength > 0.0f) {
        plan.startPiece = true;
        l -= endLength;
    }
    // The test uses what the start piece left: at length 15 with end pieces of 10, the start takes
    // 10 and the remaining 5 gets no end piece.
    if (!stretchAfter && l > endLength && endLength > 0.0f) {
        plan.endPiece = true;
        l -= endLength;
    }
    // Truncating stretches the sections rather than adding one. The floor of 1 keeps the division
    // below defined and squeezes the section of a shorter bridge: 20 over 30 gives scale 0.67.
    plan.sections = specSectionLength > 0.0f ? std::max(1, int32_t(std::trunc(l / specSectionLength))) : 1;
    plan.sectionLength = l / float(plan.sections);
    plan.sectionScale = specSectionLength > 0.0f ? plan.sectionLength / specSectionLength : 1.0f;
    if (plan.startPiece)
        plan.pieces.push_back(endLength);
    for (int32_t i = 0; i < plan.sections; ++i)
        plan.pieces.push_back(plan.sectionLength);
    if (plan.endPiece)
        plan.pieces.push_back(endLength);
    return plan;
}

// Drops the old entries and makes a carried stretch for each track of the spec. False means the
// bridge has no cell, ends or usable spec, and then nothing was changed; a track that fails later
// does not turn the answer to false.
bool TrackBridgeEdits::CreateTrackEntries(TrackBridge& bridge, uint8_t layer, UndoStateBuffer* step)
{
    using namespace bridgeedits;
    WorldCel* cel = bridge.GetWorldCel();
    TrackSpecMarks marks;
    TrackVertex* start = bridge.GetStartVertex();
    TrackVertex* end = bridge.GetEndVertex();
    if (!cel || !bridge.GetTrackSpecMarks(marks) || !start || !end)
        return false;
    if (marks.bridgeTracks.size() > TrackBridge::kMaxSavedEntries) {
        WorldLogScope::Log(
            kWorldLogError,
            "TrackBridgeEdits::CreateTrackEntries> a bridge spec with %zu tracks is refused (at most %zu)",
            marks.bridgeTracks.size(), TrackBridge::kMaxSavedEntries);
        return false;
    }
    // Recorded before the entries go, so the step holds the bridge as it was.
    if (step)
        step->RecordModify(TrackUndoItems::FromStretch(&bridge, false));
    // A bridge of the same kind across an end shares its carried vertices there.
    TrackBridge* before = NeighbourAt(bridge, bridge.GetStartVertexId(), marks.bridgeTracks.size());
    TrackBridge* after = NeighbourAt(bridge, bridge.GetEndVertexId(), marks.bridgeTracks.size());
    if (!bridge.GetTrackEntries().empty())
        bridge.DeleteTrackEntries();
    const WorldCoordinate::Vector side0 = SideAt(bridge, 0), side1 = SideAt(bridge, 1);
    auto vertexAt = [&](TrackBridge* neighbour, TrackVertex* at, const WorldCoordinate::Vector& side, size_t i,
                        float offset) -> int32_t {
        // Sharing the neighbour's vertex lets the carried tracks run on from bridge to bridge. It
        // is not recorded as created, since it was there before this step.
        if (neighbour) {
            const int32_t shared = EntryVertexAt(*neighbour, i, int32_t(at->GetId()));
            if (shared >= 0 && cel->GetTrackVertex(uint32_t(shared)))
                return shared;
        }
        const uint32_t made = cel->NewTrackVertex(Beside(at->GetPosition(), side, offset));
        if (made == kWorldNoId)
            return -1;
        if (step)
            step->RecordCreate(TrackUndoItems::FromVertex(cel->GetTrackVertex(made), false));
        return int32_t(made);
    };
    for (size_t i = 0; i < marks.bridgeTracks.size(); ++i) {
        const TrackSpecPart& track = marks.bridgeTracks[i];
        const int32_t a = vertexAt(before, start, side0, i, track.offset);
        const int32_t b = vertexAt(after, end, side1, i, track.offset);
        // A track passed over leaves fewer entries than the spec has tracks, and
        // AttachTrackEntries then attaches none.
        if (a < 0 || b < 0)
            continue;
        const uint32_t id = cel->NewTrackStretch(layer);
        TrackStretch* carried = id != kWorldNoId ? cel->GetTrackStretch(id) : nullptr;
        if (!carried)
            continue;
        carried->SetTrackAsset(track.kuid);
        // The first vertex linked is the carried stretch's start.
        if (!(track.sameDirection ? Link(*cel, id, a, b) : Link(*cel, id, b, a))) {
            cel->DeleteTrackStretch(id);
            continue;
        }
        // No step is passed: the stretch is recorded as created below, already at its fixed
        // height.
        carried->SetFixedHeight();
        bridge.AddTrackEntry(TrackBridge::TrackEntry{a, b, int32_t(id)});
        if (step)
            step->RecordCreate(TrackUndoItems::FromStretch(carried, false));
    }
    bridge.AttachTrackEntries();
    return true;
}

void TrackBridgeEdits::JoinTrackEntries(TrackBridge& bridge, UndoStateBuffer* step)
{
    using namespace bridgeedits;
    WorldCel* cel = bridge.GetWorldCel();
    TrackVertex* start = bridge.GetStartVertex();
    TrackVertex* end = bridge.GetEndVertex();
    if (!cel || !start || !end)
        return;
    const size_t count = bridge.GetTrackEntries().size();
    struct Side
    {
        TrackBridge* neighbour;
        int32_t at;
        bool startSide;
    };
    const Side sides[2] = {{NeighbourAt(bridge, bridge.GetStartVertexId(), count), bridge.GetStartVertexId(), true},
                           {NeighbourAt(bridge, bridge.GetEndVertexId(), count), bridge.GetEndVertexId(), false}};
    for (const Side& side : sides) {
        if (!side.neighbour)
            continue;
        for (size_t i = 0; i < count; ++i) {
            // This refers into the list that SetEntryVertexAt replaces, so it is fetched again on
            // each pass and not used after the merge.
            const TrackBridge::TrackEntry& own = bridge.GetTrackEntries()[i];
            const int32_t mine = side.startSide ? own.startVertex : own.endVertex;
            const int32_t theirs = EntryVertexAt(*side.neighbour, i, side.at);
            TrackVertex* a = mine >= 0 ? cel->GetTrackVertex(uint32_t(mine)) : nullptr;
            TrackVertex* b = theirs >= 0 ? cel->GetTrackVertex(uint32_t(theirs)) : nullptr;
            if (!a || !b || a == b)
                continue;
            if (step) {
                UndoItemRefList modified;
                modified.Append(TrackUndoItems::FromVertex(a, false));
                modified.Append(TrackUndoItems::FromVertex(b, false));
                modified.Append(TrackUndoItems::FromStretch(&bridge, false));
                modified.Append(TrackUndoItems::FromStretch(side.neighbour, false));
                step->RecordInverse(UndoItemRefList(), modified, UndoItemRefList());
            }
            // MergeWith answers the id that remains, or a negative value when it fails. Both
            // bridges take that id, because one of them still names the vertex that went.
            const int32_t survivor = a->MergeWith(b, true);
            if (survivor < 0)
                continue;
            SetEntryVertexAt(bridge, i, side.at, survivor);
            SetEntryVertexAt(*side.neighbour, i, side.at, survivor);
        }
    }
}

void TrackBridgeEdits::DetachTrackEntries(TrackBridge& bridge, int32_t vertex, UndoStateBuffer* step)
{
    using namespace bridgeedits;
    WorldCel* cel = bridge.GetWorldCel();
    TrackSpecMarks marks;
    if (!cel || !bridge.GetTrackSpecMarks(marks))
        return;
    if (step)
        step->RecordModify(TrackUndoItems::FromStretch(&bridge, false));
    std::vector<TrackBridge::TrackEntry> entries = bridge.GetTrackEntries();
    for (int end = 0; end < 2; ++end) {
        const int32_t own = end == 0 ? bridge.GetStartVertexId() : bridge.GetEndVertexId();
        // A vertex of -1 frees both ends, any other id only the end that stands there.
        if (vertex != -1 && vertex != own)
            continue;
        for (TrackBridge::TrackEntry& e : entries) {
            int32_t& at = end == 0 ? e.startVertex : e.endVertex;
            TrackStretch* carried = e.stretch >= 0 ? cel->GetTrackStretch(uint32_t(e.stretch)) : nullptr;
            TrackVertex* old = at >= 0 ? cel->GetTrackVertex(uint32_t(at)) : nullptr;
            // With a single link only this carried stretch ends at the vertex, so there is nothing
            // to part.
            if (!carried || !old || old->CountLinks() <= 1)
                continue;
            const uint32_t made = cel->NewTrackVertex(old->GetPosition());
            TrackVertex* fresh = made != kWorldNoId ? cel->GetTrackVertex(made) : nullptr;
            if (!fresh)
                continue;
            if (step) {
                step->RecordModify(TrackUndoItems::FromVertex(old, false));
                step->RecordModify(TrackUndoItems::FromStretch(carried, false));
            }
            old->RemoveLink(e.stretch);
            if (fresh->AddLink(e.stretch) != 0) {
                // Put the link back where it was.
                old->AddLink(e.stretch);
                cel->DeleteTrackVertex(made);
                continue;
            }
            if (step)
                step->RecordCreate(TrackUndoItems::FromVertex(fresh, false));
            at = int32_t(made);
            // The vertex left behind has lost this carried stretch, so its raised mark is worked
            // out again.
            old->UpdateRaisedMark();
        }
    }
    // AttachTrackEntries reads the bridge's own list, so the copy has to be back first.
    bridge.ReplaceTrackEntries(entries);
    bridge.AttachTrackEntries();
}

void TrackBridgeEdits::PlaceTrackEntries(TrackBridge& bridge)
{
    using namespace bridgeedits;
    WorldCel* cel = bridge.GetWorldCel();
    TrackSpecMarks marks;
    TrackVertex* start = bridge.GetStartVertex();
    TrackVertex* end = bridge.GetEndVertex();
    if (!cel || !start || !end || !bridge.GetTrackSpecMarks(marks) ||
        marks.bridgeTracks.size() != bridge.GetTrackEntries().size())
        return;
    const WorldCoordinate::Vector side0 = SideAt(bridge, 0), side1 = SideAt(bridge, 1);
    std::vector<TrackBridge::TrackEntry> entries = bridge.GetTrackEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        TrackBridge::TrackEntry& e = entries[i];
        const float o = marks.bridgeTracks[i].offset;
        // For a bridge along +y, offset 5 puts the vertex 5 to the -x side of the end and offset
        // -5 to the +x side, at the end's height. An id that no longer resolves becomes -1, but
        // its entry stays, so the count still matches the spec.
        if (TrackVertex* v = e.startVertex >= 0 ? cel->GetTrackVertex(uint32_t(e.startVertex)) : nullptr)
            v->SetPosition(Beside(start->GetPosition(), side0, o));
        else
            e.startVertex = -1;
        if (TrackVertex* v = e.endVertex >= 0 ? cel->GetTrackVertex(uint32_t(e.endVertex)) : nullptr)
            v->SetPosition(Beside(end->GetPosition(), side1, o));
        else
            e.endVertex = -1;
        // The fixed-height flag is only added here; clearing it is ClearFixedHeight's work.
        if (TrackStretch* s = e.stretch >= 0 ? cel->GetTrackStretch(uint32_t(e.stretch)) : nullptr)
            s->SetStateFlags(s->GetStateFlags() | (bridge.GetStateFlags() & TrackStretch::kFlagFixedHeight));
        else
            e.stretch = -1;
    }
    // The entries are the bridge's own list: rewrite it with the ids that remain.
    bridge.ReplaceTrackEntries(entries);
}

// Puts two new bridges in the place of one and answers the id of the vertex between them, or
// kWorldNoId. The old bridge stays alive until the end, because its entries and objects are read
// while the halves are filled.
uint32_t TrackBridgeEdits::SplitAt(TrackBridge& bridge, const Trackpos& at, UndoStateBuffer* step)
{
    using namespace bridgeedits;
    WorldCel* cel = bridge.GetWorldCel();
    TrackSpecMarks marks;
    if (!cel || !bridge.GetTrackSpecMarks(marks) || marks.bridgeTracks.size() != bridge.GetTrackEntries().size())
        return kWorldNoId;
    const uint32_t oldId = bridge.GetId();
    const int32_t startId = bridge.GetStartVertexId(), endId = bridge.GetEndVertexId();
    TrackVertex* start = bridge.GetStartVertex();
    TrackVertex* end = bridge.GetEndVertex();
    if (!start || !end)
        return kWorldNoId;
    // The point, height flag and length are read while the bridge is still linked, since unlinking
    // takes away the ends its shape rests on.
    const WorldCoordinate p = at.GetSplineCoordinate();
    const uint8_t layer = bridge.GetLayer();
    const bool fixedHeight = (bridge.GetStateFlags() & TrackStretch::kFlagFixedHeight) != 0;
    const float oldLength = bridge.GetLength();
    if (step)
        step->RecordDelete(TrackUndoItems::FromStretch(&bridge, false));
    start->RemoveLink(int32_t(oldId));
    end->RemoveLink(int32_t(oldId));
    const uint32_t m = cel->NewTrackVertex(p);
    const uint32_t b1 = cel->NewTrackBridge(layer), b2 = cel->NewTrackBridge(layer);
    auto* first = dynamic_cast<TrackBridge*>(cel->GetTrackStretch(b1));
    auto* second = dynamic_cast<TrackBridge*>(cel->GetTrackStretch(b2));
    if (m == kWorldNoId || !first || !second) {
        // Put the old bridge back as it was.
        start->AddLink(int32_t(oldId));
        // The end comes second again, so the bridge keeps its direction.
        end->AddLink(int32_t(oldId));
        if (first)
            cel->DeleteTrackStretch(b1);
        if (second)
            cel->DeleteTrackStretch(b2);
        if (m != kWorldNoId)
            cel->DeleteTrackVertex(m);
        return kWorldNoId;
    }
    for (TrackBridge* half : {first, second}) {
        half->SetTrackAsset(bridge.GetTrackKUID());
    }
    Link(*cel, b1, startId, int32_t(m));
    Link(*cel, b2, int32_t(m), endId);
    if (fixedHeight) {
        first->SetFixedHeight();
        second->SetFixedHeight();
    }
    struct Old
    {
        TrackStretch* stretch;
        bool reversed;
        float length;
        TrackStretch* c1;
        TrackStretch* c2;
    };
    std::vector<Old> olds;
    const std::vector<TrackBridge::TrackEntry> entries = bridge.GetTrackEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const TrackBridge::TrackEntry& e = entries[i];
        if (e.startVertex == -1)
            continue;
        // A carried track gets a middle vertex of its own, shared by its two halves. It starts on
        // the bridge's line and is moved to its offset by PlaceTrackEntries below.
        const uint32_t mi = cel->NewTrackVertex(p);
        TrackStretch* old = e.stretch >= 0 ? cel->GetTrackStretch(uint32_t(e.stretch)) : nullptr;
        // The new halves run in the bridge's direction whatever the old stretch did, so a stretch
        // that started at the entry's end vertex needs its distances and facings turned.
        const bool reversed = old && old->GetStartVertexId() == e.endVertex;
        // Measured before the links go, as ShareObjects needs the old length.
        const float length = old ? old->GetLength() : 0.0f;
        if (old)
            for (int32_t v : {e.startVertex, e.endVertex})
                if (TrackVertex* vertex = v >= 0 ? cel->GetTrackVertex(uint32_t(v)) : nullptr)
                    vertex->RemoveLink(e.stretch);
        const uint32_t c1 = cel->NewTrackStretch(layer), c2 = cel->NewTrackStretch(layer);
        TrackStretch* s1 = cel->GetTrackStretch(c1);
        TrackStretch* s2 = cel->GetTrackStretch(c2);
        if (s1) {
            s1->SetTrackAsset(marks.bridgeTracks[i].kuid);
            Link(*cel, c1, e.startVertex, int32_t(mi));
            s1->SetFixedHeight();
            first->AddTrackEntry(TrackBridge::TrackEntry{e.startVertex, int32_t(mi), int32_t(c1)});
        }
        if (s2) {
            s2->SetTrackAsset(marks.bridgeTracks[i].kuid);
            Link(*cel, c2, int32_t(mi), e.endVertex);
            s2->SetFixedHeight();
            second->AddTrackEntry(TrackBridge::TrackEntry{int32_t(mi), e.endVertex, int32_t(c2)});
        }
        if (step) {
            if (s1)
                step->RecordCreate(TrackUndoItems::FromStretch(s1, false));
            if (s2)
                step->RecordCreate(TrackUndoItems::FromStretch(s2, false));
        }
        olds.push_back(Old{old, reversed, length, s1, s2});
    }
    first->AttachTrackEntries();
    second->AttachTrackEntries();
    // The new carried vertices go beside the centre vertex at once, so that
    // the halves' lengths are right when the objects are shared out.
    PlaceTrackEntries(*first);
    PlaceTrackEntries(*second);
    if (step) {
        step->RecordCreate(TrackUndoItems::FromStretch(first, false));
        step->RecordCreate(TrackUndoItems::FromStretch(second, false));
    }
    for (const Old& o : olds)
        if (o.stretch)
            ShareObjects(*o.stretch, o.reversed, o.length, o.c1, o.c2);
    // Objects on the bridge itself are shared out too, rather than going
    // with the old bridge.
    ShareObjects(bridge, false, oldLength, first, second);
    // The objects have been shared out and the old end vertices are linked to the halves by now,
    // so those vertices survive this.
    bridge.DeleteTrackEntries();
    // The bridge reference is dead after this; the middle vertex's id is a local and can still be
    // answered.
    cel->DeleteTrackStretch(oldId);
    return m;
}
