#pragma once

#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"

#include <cstdint>

class CXStream;
class UndoItemRefList;
class W2WorldState;
class WorldListItem;
struct WorldItemHandle;

// Names one undoable thing of a world by value, never by pointer, so that it
// stays meaningful while the thing is deleted and made again: ground by its
// position, a list item (ruler, track vertex or stretch, map object, train,
// layer) by its id. What a kind means beyond that (how its item resolves,
// what an edit of it must also record, how its state is written and read
// back) belongs to the subsystem that owns the kind and is reached through
// the UndoItemKindHandler it installs; a kind without one resolves to
// nothing and writes an absent record.
//
// State record, appended by WriteState (little-endian):
//   0  1  kind (low byte)
//   1  4  n, the bytes that follow
//   5  1  present: 1 when the item existed and its data follow
//   6  .. the kind's data
// ReadState always leaves the stream at the record's end, so a record read
// short or long never shifts the next one.
//
// World thread only.
struct UndoItemRef
{
    enum Kind : int32_t
    {
        kNothing = 0,
        kGroundSection = 1,
        kGroundVertex = 2,
        kGroundGridVertex = 3,
        kRuler = 4,
        kTrackVertex = 5,
        kTrackStretch = 6,
        kMapObject = 7,
        kTrain = 8,
        kLayer = 9,
        kKindCount = 10,
    };

    int32_t kind = kNothing;
    // Kinds 1 to 3; zero otherwise.
    WorldCoordinate position{0, 0, 0.0f, 0.0f, 0.0f, false};
    // Kinds 4 to 9.
    uint32_t id = 0;
    // Recorded only for another item's edit: restored, never turned into a
    // creation or deletion of the opposite step.
    uint8_t context = 0;
    // Restored after every ordinary entry (map objects that say so).
    uint8_t deferred = 0;

    // A reference to a list item of the kind (kind 0 for null).
    static UndoItemRef ForItem(int32_t kind, const WorldListItem* item, bool context, bool deferred = false);
    static UndoItemRef ForId(int32_t kind, uint32_t id, bool context);
    static UndoItemRef AtPosition(int32_t kind, const WorldCoordinate& position, bool context);

    bool IsListKind() const { return kind >= kRuler && kind <= kLayer; }
    // Same kind; kind 0 always matches, ground kinds by position, list kinds
    // by id. The flags do not take part.
    bool Equals(const UndoItemRef& other) const;

    // The live item of a list kind, or null.
    WorldListItem* Resolve(W2WorldState& world) const;
    // True when the item has a handle, and also when nothing resolves.
    bool HasHandle(W2WorldState& world) const;
    // The item's handle with one more reference; null when nothing resolves.
    WorldItemHandle* AcquireHandle(W2WorldState& world) const;
    // Appends what an edit of the item must record (the reference itself by default).
    void CollectRelated(W2WorldState& world, UndoItemRefList& out) const;
    bool IsRouteItem(W2WorldState& world) const;
    bool IsSessionItem(W2WorldState& world) const;
    void WriteState(W2WorldState& world, CXStream& stream) const;
    void ReadState(W2WorldState& world, CXStream& stream, uint32_t flags) const;
    // Undoes a creation.
    void DeleteItem(W2WorldState& world) const;
    // Grows the box by the area the item covers.
    void ExtendBox(W2WorldState& world, WorldBox& box) const;
};
