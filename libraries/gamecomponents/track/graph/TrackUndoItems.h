#pragma once

#include "coordinates/WorldBox.h"
#include "undo/UndoItemRef.h"

class LayerTable;
class TrackStretch;
class TrackVertex;
class UndoItemRefList;
class W2WorldState;
class WorldCel;
struct GroundVertexRect;

// What the undo history's kinds 5 (track vertex), 6 (track stretch or bridge)
// and 9 (object layer) mean: the items of the world's cell and layer table.
// A vertex or stretch is recorded as its track-list record and made again at
// its id through the cell; a stretch's edit also records its end vertices
// and the objects on it as context (a bridge's carried tracks first); a
// layer is recorded as its slot of the table (whether it is there, its flags
// and name), by its layer id.
//
// Install once where the world's services are installed; world thread only.
namespace TrackUndoItems {

void Install();
void Uninstall();

UndoItemRef FromVertex(const TrackVertex* vertex, bool context);
UndoItemRef FromStretch(const TrackStretch* stretch, bool context);
UndoItemRef FromLayer(uint8_t layer, bool context);
// Appends what an edit of the stretch must record: its end vertices (flags
// bit 4), itself (bit 2, as context when flags is negative) and the objects
// on it (bit 1).
void CollectStretchItems(const TrackStretch& stretch, int32_t flags, UndoItemRefList& out);
// The box of a ground-vertex rectangle: from the ground position of its
// minimum corner to that of its maximum corner; empty for an empty one.
WorldBox ToWorldBox(const GroundVertexRect& rect);

} // namespace TrackUndoItems
