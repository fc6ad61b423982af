// Splitting a stretch in two at a place on it (the editor's split tool and
// the bridges' own split).

#include "graph/GroundVertexRect.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "undo/UndoStateBuffer.h"

#include <vector>

uint32_t TrackStretch::SplitAt(float fromStart, UndoStateBuffer* step)
{
    TrackSpecMarks marks;
    TrackVertex* start = GetStartVertex();
    TrackVertex* end = GetEndVertex();
    if (!m_cel || !GetTrackSpecMarks(marks) || !start || !end)
        return kWorldNoId;
    const float oldLength = GetLength();
    if (!(fromStart > 0.0f) || !(fromStart < oldLength))
        return kWorldNoId;

    WorldCoordinate at = PointAtDistanceFromStart(fromStart);
    const bool keepsHeight = EnsureBridgeMode() == 2 || (m_flags & kFlagFixedHeight);
    float ground = 0.0f;
    if (!keepsHeight && m_cel->GetGround() && m_cel->GetGround()->GetHeightAt(at, ground))
        at.z = ground;
    const uint32_t middleId = m_cel->NewTrackVertex(at);
    TrackVertex* middle = m_cel->GetTrackVertex(middleId);
    if (!middle)
        return kWorldNoId;
    if (step)
        step->RecordModify(TrackUndoItems::FromStretch(this, false));

    const int32_t self = int32_t(GetId());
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
    const float ratio = oldLength > 0.0f ? (firstLength + secondLength) / oldLength : 1.0f;
    const std::vector<Attached> objects = m_attached;
    for (const Attached& a : objects) {
        const float d = a.fromStart * ratio;
        if (d > firstLength) {
            Detach(a.object);
            const float on = d - firstLength;
            other->Attach(a.object, on < secondLength ? on : secondLength, a.forward);
        } else if (d != a.fromStart) {
            Attach(a.object, d, a.forward);
        }
    }
    m_meshBuildLength = firstLength;
    other->m_meshBuildLength = secondLength;
    return middleId;
}
