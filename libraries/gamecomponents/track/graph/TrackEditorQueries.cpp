/*
 * Edits the track of a whole cell by walking the stretch and vertex ids up to their limits and
 * skipping ids that hold nothing. The deletion gathers its stretches first, removes bridges before
 * other track and then sweeps bare vertices. The replacement changes assets in place and, given a
 * history, records each stretch before touching it.
 */
#include "graph/TrackEditorQueries.h"

#include "graph/GroundVertexRect.h"
#include "graph/LayerTable.h"
#include "graph/TrackBridge.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "undo/UndoHistory.h"
#include "undo/UndoStateBuffer.h"

#include <algorithm>
#include <vector>

namespace editorqueries {

// A null vertex counts as outside, so a stretch lacking one end is judged by its other end alone.
bool InRect(const GroundVertexRect& rect, const TrackVertex* v)
{
    if (!v)
        return false;
    int32_t x = 0, y = 0;
    v->GetGridIndex(x, y);
    return rect.Contains(x, y);
}

} // namespace editorqueries

uint32_t TrackEditorQueries::DeleteDefaultTrack(WorldCel& cel, const KUID& defaultTrack)
{
    const TrackSpecLookup* specs = cel.GetTrackSpecLookup();
    // Without a spec table every stretch counts as default track.
    const auto isDefault = [&](const TrackStretch& s) {
        TrackSpecMarks marks;
        return s.GetTrackKUID() == defaultTrack || !specs || !specs->FindTrackSpec(s.GetTrackKUID(), marks);
    };
    // Ids are gathered before anything is deleted, so the bridge test below still finds the tracks
    // each bridge carries.
    std::vector<uint32_t> doomed;
    for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
        if (TrackStretch* s = cel.GetTrackStretch(id)) {
            bool goes = isDefault(*s);
            // A bridge goes with a default track it carries, and takes the rest along.
            if (auto* bridge = dynamic_cast<TrackBridge*>(s))
                for (const TrackBridge::TrackEntry& e : bridge->GetTrackEntries())
                    if (TrackStretch* carried = e.stretch >= 0 ? cel.GetTrackStretch(uint32_t(e.stretch)) : nullptr)
                        goes = goes || (carried->GetParentBridge() == bridge && isDefault(*carried));
            if (goes)
                doomed.push_back(id);
        }
    // Bridges first: the tracks they carry go with them.
    std::stable_partition(doomed.begin(), doomed.end(),
                          [&](uint32_t id) { return dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id)) != nullptr; });
    uint32_t deleted = 0;
    // The id is looked up again because a bridge deleted earlier in this loop may have taken the
    // track along; such a track is not counted.
    for (uint32_t id : doomed)
        if (cel.GetTrackStretch(id)) {
            cel.DeleteTrackStretch(id);
            ++deleted;
        }
    for (uint32_t id = 0; id < cel.GetTrackVertexIdLimit(); ++id)
        if (TrackVertex* v = cel.GetTrackVertex(id); v && v->CountLinks() == 0 && !v->HasSceneryObjects())
            cel.DeleteTrackVertex(id);
    return deleted;
}

uint32_t TrackEditorQueries::ReplaceTrackSpec(WorldCel& cel, const KUID& track, UndoHistory* history,
                                              const GroundVertexRect* rect, const std::set<KUID>& replace,
                                              const LayerTable* layers)
{
    const TrackSpecLookup* specs = cel.GetTrackSpecLookup();
    TrackSpecMarks wanted;
    // Leaves before a step is begun, so a refused asset opens no undo step.
    if (!specs || !specs->FindTrackSpec(track, wanted) || TrackStretch::IsStructureSpec(wanted))
        return 0;
    UndoStateBuffer* step = history ? history->BeginStep() : nullptr;
    uint32_t changed = 0;
    for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id) {
        TrackStretch* s = cel.GetTrackStretch(id);
        if (!s || s->IsCarriedByBridge(false) || s->GetParentBridge())
            continue;
        TrackSpecMarks current;
        // An asset that does not resolve passes this test, so a stretch with a missing spec can
        // still be replaced.
        if (specs->FindTrackSpec(s->GetTrackKUID(), current) && current.isTrack != wanted.isTrack)
            continue;
        if (layers && layers->IsLocked(s->GetLayer()))
            continue;
        if (rect && !editorqueries::InRect(*rect, s->GetStartVertex()) &&
            !editorqueries::InRect(*rect, s->GetEndVertex()))
            continue;
        if (!replace.count(s->GetTrackKUID()))
            continue;
        // Must come before the asset is set, so that the record is built from the old state.
        if (step)
            step->RecordModify(TrackUndoItems::FromStretch(s, false));
        s->SetTrackAsset(track);
        s->SetStateFlags(s->GetStateFlags() | TrackStretch::kFlagPlainEnds);
        // The new asset may measure the stretch anew: its objects follow.
        s->OnLengthChanged();
        ++changed;
    }
    if (history)
        history->EndStep();
    return changed;
}
