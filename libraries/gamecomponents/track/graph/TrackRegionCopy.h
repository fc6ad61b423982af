#pragma once

#include <cstdint>

class CXStream;
class TrackObject;
class TrackStretch;
class UndoHistory;
class WorldCel;
class KUID;
struct WorldBox;

// The objects on the copied track as the map objects save and make them
// again. Without one, no object is copied and object records are skipped.
class TrackRegionObjects
{
public:
    virtual ~TrackRegionObjects() = default;
    // Whether the object is copied at all (vehicles of trains are not), and its asset.
    virtual bool IsCopied(TrackObject& object, KUID& asset) = 0;
    // The object's own saved data.
    virtual void SaveObject(TrackObject& object, CXStream& stream) = 0;
    // A trackside object of the asset on the stretch on the layer, reading
    // its data from the stream (bounded by the record); false when none was
    // made (missing spec, locked or hidden layer).
    virtual bool CreateObject(TrackStretch& stretch, uint8_t layer, const KUID& asset, CXStream& stream) = 0;
};

// The track block of the route editor's area copy: the vertices inside the
// box (positions relative to its minimum corner), the plain stretches and
// the bridges with both ends inside, with the stretches' objects. Answers
// the bytes written (12 for a box without track).
uint32_t SaveTrackRegion(WorldCel& cel, const WorldBox& box, CXStream& stream, TrackRegionObjects* objects = nullptr);

// Pastes a track block into the box turned by quarter turns (0 to 3) onto
// the layer: the track with an end in the box goes first, vertices outside
// any ground are dropped with the stretches that use them, and the new
// stretches and bridges are recorded as created in the history's open step.
// Every count and record end is bounded by the bytes the stream has.
void LoadTrackRegion(WorldCel& cel, const WorldBox& box, CXStream& stream, int32_t quarterTurns, uint8_t layer,
                     UndoHistory* history, TrackRegionObjects* objects = nullptr);
