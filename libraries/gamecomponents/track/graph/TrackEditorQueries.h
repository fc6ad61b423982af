#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <set>

class LayerTable;
class UndoHistory;
class WorldCel;
struct GroundVertexRect;

// The route editor's whole-cell edits of the track.
namespace TrackEditorQueries {

// Every stretch whose track does not resolve to a spec, or is the given
// built-in default track, goes; then every vertex left without links and
// without objects. Answers the stretches deleted.
uint32_t DeleteDefaultTrack(WorldCel& cel, const KUID& defaultTrack);

// Gives every plain stretch whose asset is in the set the new track asset:
// only when the new spec resolves and is no structure, only stretches whose
// spec's "istrack" agrees with the new one's, on unlocked layers, and (with
// a rectangle) with an end vertex inside it. With a history the change is
// one step of modify records. Answers the stretches changed.
uint32_t ReplaceTrackSpec(WorldCel& cel, const KUID& track, UndoHistory* history, const GroundVertexRect* rect,
                          const std::set<KUID>& replace, const LayerTable* layers);

} // namespace TrackEditorQueries
