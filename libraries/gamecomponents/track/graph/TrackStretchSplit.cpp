// Splitting a stretch in two at a place on it (the editor's split tool and
// the bridges' own split), and joining two back into one.

#include "graph/GroundVertexRect.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "undo/UndoStateBuffer.h"

#include <vector>

// This stretch keeps its start and is cut back to a new vertex; a new stretch takes the rest up to
// the old end. Returns the new vertex's id, or kWorldNoId when no split was made. The step may be
// null, and then nothing is recorded.
uint32_t TrackStretch::SplitAt(float fromStart, UndoStateBuffer* step)
{
    TrackSpecMarks marks;
    TrackVertex* start = GetStartVertex();
    TrackVertex* end = GetEndVertex();
    if (!m_cel || !GetTrackSpecMarks(marks) || !start || !end)
        return kWorldNoId;
    const float oldLength = GetLength();
    // Written as negated comparisons so that a NaN distance is refused as well. Zero and the full
    // length are refused because one half would be empty.
    if (!(fromStart > 0.0f) || !(fromStart < oldLength))
        return kWorldNoId;

    WorldCoordinate at = PointAtDistanceFromStart(fromStart);
    // The new vertex is put on the ground unless the stretch keeps its own height. Where the
    // ground gives no height, the point keeps the z it had on the curve.
    const bool keepsHeight = EnsureBridgeMode() == 2 || (m_flags & kFlagFixedHeight);
    float ground = 0.0f;
    if (!keepsHeight && m_cel->GetGround() && m_cel->GetGround()->GetHeightAt(at, ground))
        at.z = ground;
    const uint32_t middleId = m_cel->NewTrackVertex(at);
    TrackVertex* middle = m_cel->GetTrackVertex(middleId);
    if (!middle)
        return kWorldNoId;
    // Recorded while the stretch still reaches its old end; the two created items follow once they
    // are linked.
    if (step)
        step->RecordModify(TrackUndoItems::FromStretch(this, false));

    const int32_t self = int32_t(GetId());
    // The old end lets go before the middle links, as a stretch has only two ends.
    end->RemoveLink(self);
    middle->AddLink(self);
    const uint32_t otherId = m_cel->NewTrackStretch(m_layer);
    TrackStretch* other = m_cel->GetTrackStretch(otherId);
    if (!other) {
        // No room for the second half: the stretch ends where it did.
        middle->RemoveLink(self);
        end->AddLink(self);
        m_cel->DeleteTrackVertex(middleId);
        return kWorldNoId;
    }
    other->SetTrackAsset(m_kuid);
    other->SetSecondLayer(m_secondLayer);
    // The middle is linked before the end so that the second half starts there: the code below
    // measures from the middle and keeps each object's facing.
    middle->AddLink(int32_t(otherId));
    end->AddLink(int32_t(otherId));
    if (m_flags & kFlagFixedHeight)
        other->SetFixedHeight();
    if (step) {
        step->RecordCreate(TrackUndoItems::FromVertex(middle, false));
        step->RecordCreate(TrackUndoItems::FromStretch(other, false));
    }

    // The objects keep their place along the track: rescaled to the new
    // lengths, then those beyond the split go on to the second half.
    const float firstLength = GetLength();
    const float secondLength = other->GetLength();
    // The halves' curves need not add up to the old length. With 100 m split into 40.4 and 60.6
    // the ratio is 1.01: an object at 30 moves to 30.3, one at 50 goes to 50.5, which is 10.1
    // along the second half.
    const float ratio = oldLength > 0.0f ? (firstLength + secondLength) / oldLength : 1.0f;
    // A copy, because the loop attaches and detaches objects while it walks.
    const std::vector<Attached> objects = m_attached;
    for (const Attached& a : objects) {
        const float d = a.fromStart * ratio;
        if (d > firstLength) {
            Detach(a.object);
            const float on = d - firstLength;
            // Rounding may carry an object at the far end slightly past the second half, so it is
            // held to the length.
            other->Attach(a.object, on < secondLength ? on : secondLength, a.forward);
        } else if (d != a.fromStart) {
            Attach(a.object, d, a.forward);
        }
    }
    m_meshBuildLength = firstLength;
    other->m_meshBuildLength = secondLength;
    return middleId;
}

// This stretch survives and takes over the other's far end; the other stretch and the shared
// vertex are deleted. Either stretch may start or end at the vertex. Each refusal comes before the
// first change, so false means that nothing was touched.
bool TrackStretch::JoinAt(uint32_t vertex, UndoStateBuffer* step)
{
    const int32_t self = int32_t(GetId());
    const int32_t v = int32_t(vertex);
    TrackVertex* middle = m_cel ? m_cel->GetTrackVertex(vertex) : nullptr;
    if (!middle || !GetList() || (m_vertex[0] != v && m_vertex[1] != v) || middle->CountLinks() != 2 ||
        middle->HasSceneryObjects())
        return false;
    // A loop with both ends on this vertex finds itself as the other stretch and is refused below.
    const int32_t otherId = middle->GetLink(0) == self ? middle->GetLink(1) : middle->GetLink(0);
    TrackStretch* other = otherId >= 0 ? m_cel->GetTrackStretch(uint32_t(otherId)) : nullptr;
    if (!other || other == this)
        return false;
    const auto plain = [](const TrackStretch& s) {
        // The qualified call asks the base class for its id, so a derived stretch that reports a
        // different id is not plain.
        return s.GetClassId() == s.TrackStretch::GetClassId() && !s.GetParentBridge() && !(s.m_flags & kFlagSceneryTrack);
    };
    if (!plain(*this) || !plain(*other) || m_kuid != other->m_kuid || m_layer != other->m_layer ||
        m_secondLayer != other->m_secondLayer)
        return false;
    const bool endsHere = m_vertex[1] == v;
    const bool otherStartsHere = other->m_vertex[0] == v;
    const int32_t nearId = endsHere ? m_vertex[0] : m_vertex[1];
    const int32_t farId = otherStartsHere ? other->m_vertex[1] : other->m_vertex[0];
    TrackVertex* far = farId >= 0 ? m_cel->GetTrackVertex(uint32_t(farId)) : nullptr;
    // Two stretches that form a ring would join into one with both ends on the same vertex, and a
    // second stretch between the same two vertices is not allowed either.
    if (!far || farId == nearId || farId == v || m_cel->HasStretchBetween(uint32_t(nearId), uint32_t(farId)))
        return false;

    const float length = GetLength();
    const float otherLength = other->GetLength();
    if (step) {
        step->RecordModify(TrackUndoItems::FromStretch(this, false));
        step->RecordDelete(TrackUndoItems::FromStretch(other, false));
    }
    // Where each object lies along the joined track, before the new length is known.
    struct Placed
    {
        TrackObject* object;
        float along;
        uint8_t forward;
    };
    std::vector<Placed> placed;
    // Places are counted from the joined track's start, in this stretch's direction. If this
    // stretch starts at the vertex, the other one lies before it and its length is added.
    for (const Attached& a : m_attached)
        placed.push_back({a.object, endsHere ? a.fromStart : otherLength + a.fromStart, a.forward});
    const std::vector<Attached> carried = other->m_attached;
    for (const Attached& a : carried) {
        // The other stretch runs on from this one's end, or leads into its start.
        const bool same = endsHere == otherStartsHere;
        // The distance from the shared vertex into the other stretch. Say this one is 100 m, the
        // other 60 m and both end here: an object 20 m from the other's start is 40 m from the
        // vertex, lies at 140 and has its facing turned round.
        const float d = otherStartsHere ? a.fromStart : otherLength - a.fromStart;
        const float along = endsHere ? length + d : otherLength - d;
        placed.push_back({a.object, along, same ? a.forward : uint8_t(a.forward ? 0 : 1)});
        other->Detach(a.object);
    }

    middle->RemoveLink(otherId);
    far->RemoveLink(otherId);
    m_cel->DeleteTrackStretch(uint32_t(otherId));
    // The middle is released before the far vertex is linked, which leaves this stretch's free end
    // for it. The middle is deleted last, when neither stretch links it.
    middle->RemoveLink(self);
    far->AddLink(self);
    m_cel->DeleteTrackVertex(vertex);

    const float joined = GetLength();
    const float ratio = length + otherLength > 0.0f ? joined / (length + otherLength) : 1.0f;
    for (const Placed& p : placed) {
        // With 160 m joined into a curve of 158 m the ratio is 0.9875, so 140 becomes 138.25. The
        // clamp catches rounding at both ends.
        const float d = p.along * ratio;
        Attach(p.object, d < 0.0f ? 0.0f : (d > joined ? joined : d), p.forward);
    }
    m_meshBuildLength = joined;
    return true;
}
