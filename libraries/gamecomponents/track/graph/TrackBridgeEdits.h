#pragma once

#include "graph/Trackpos.h"

#include <cstdint>
#include <vector>

class TrackBridge;
class UndoStateBuffer;

// How a bridge spec's mesh is cut along a bridge: an end piece of the spec's
// end length at an end that has no stretch beyond it (when the bridge is
// longer than that), then whole sections of at least one, stretched to fill
// the rest evenly.
struct BridgePiecePlan
{
    bool startPiece = false;
    bool endPiece = false;
    int32_t sections = 1;
    float sectionLength = 0.0f;
    float sectionScale = 1.0f;
    // Every piece's length, start to end.
    std::vector<float> pieces;

    static BridgePiecePlan Make(float length, float specSectionLength, float endLength, bool stretchBefore,
                                bool stretchAfter);
};

// The editor's operations on a bridge's carried tracks.
namespace TrackBridgeEdits {

// Lays one carried track per track of the bridge's spec beside its centre
// line (the side vector times the track's offset at each end), replacing any
// it had; nothing without a resolved spec or both end vertices. With a step,
// the bridge is recorded as modified and the new stretches as created.
// A bridge of the same spec across an end shares its carried vertices there
// instead of new ones being made. A track that does not run with the bridge
// is linked from the bridge's end. A spec of more tracks than a bridge can
// save (255) is refused with its log line.
bool CreateTrackEntries(TrackBridge& bridge, uint8_t layer, UndoStateBuffer* step);

// After the editor merged a bridge's end with another's: each carried track
// joins the matching one of the bridge across that end (as many entries),
// their vertices merged into one (both vertices and bridges recorded as
// modified first).
void JoinTrackEntries(TrackBridge& bridge, UndoStateBuffer* step);

// Before the editor moves an end of the bridge (vertex, or -1 for both
// ends): every carried track whose vertex there is shared gets a vertex of
// its own at the same place, so that it moves with this bridge alone.
void DetachTrackEntries(TrackBridge& bridge, int32_t vertex, UndoStateBuffer* step);

// Moves the carried tracks' vertices beside the bridge's ends again (after
// the bridge moved); entries whose items went are set to -1.
void PlaceTrackEntries(TrackBridge& bridge);

// Splits the bridge at the position into two bridges that share a new
// centre vertex, each carrying its half of every carried track through a new
// vertex per track at the split point. The objects of the carried tracks,
// and those on the bridge itself, keep their place along the track.
// Answers the centre vertex's id; kWorldNoId (nothing changed) without a
// resolved spec or with entries that do not match it.
uint32_t SplitAt(TrackBridge& bridge, const Trackpos& at, UndoStateBuffer* step);

} // namespace TrackBridgeEdits
