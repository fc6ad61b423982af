#pragma once

#include "graph/TrackGraphObserver.h"
#include "undo/UndoItemRef.h"

#include <cstdint>
#include <string>

class TrackStretch;
class TrackVertex;
class WorldCel;
struct LayerOperation;

// Ids in the track tables: -1 is "none" wherever an id is stored signed.
inline constexpr int32_t kTrackNoId = -1;

// Junction direction numbers: -1 the trunk, 0..2 the branches, 3 none.
inline constexpr int32_t kDirectionTrunk = -1;
inline constexpr int32_t kDirectionNone = 3;

// Kind bits of the objects that stand on the track, as searches read them.
inline constexpr uint32_t kTrackObjectReported = 0x1;
inline constexpr uint32_t kTrackObjectPassOver = 0x20000;
inline constexpr uint32_t kTrackObjectVehicle = 0x40000;
inline constexpr uint32_t kTrackObjectJunction = 0x100000;
// The scenery object a vertex names to searches that pass it.
inline constexpr uint32_t kTrackObjectPrimary = 0x200000;
// Marked for graph lines: a route may only run the way the object faces.
inline constexpr uint32_t kTrackObjectMarked = 0x08000000;

// What stands on a stretch (trackside objects, vehicles) or at a vertex (the
// junction's lever): the track only needs its kind bits and its place. The
// owner keeps the object attached while it lives and detaches it first.
// Its kind bits stay as they are while it is attached: a stretch reads the
// marked bit once, when the object is attached.
// Searches register their collector with the objects they report.
class TrackObject : public TrackGraphObservedObject
{
public:
    virtual ~TrackObject() = default;
    virtual uint32_t GetTrackKindBits() const = 0;
    // The world category bits of the object (8 route, 16 session layer); a
    // vertex that scenery objects of either use keeps a route id.
    virtual uint32_t GetWorldCategoryMask() const { return 0; }
    // Whether a track circuit ends at the object (insulators).
    virtual bool IsCircuitBoundary() const { return false; }
    // A track circuit block tells the objects of a range it gained (inside)
    // or lost; only vehicles act on it.
    virtual void SetCircuitBlockMembership(const std::string& /*block*/, bool /*inside*/) {}
    // What an undo step records for the object when its stretch is edited:
    // the map object, or a vehicle's train; nothing by default.
    virtual UndoItemRef GetUndoRef(bool /*context*/) const { return UndoItemRef(); }
    // The layer the object itself stands in (not its stretch's); -1 for none.
    virtual int32_t GetObjectLayer() const { return -1; }
    // A road car: layer questions of road stretches leave it out.
    virtual bool IsRoadCar() const { return false; }
    // The stretch under it unloaded its mesh: an object with its own leaf in
    // the spatial hierarchy unloads and is queued to be built again.
    virtual void ResetSpatialNode() {}
    // The length of the stretch it stands on changed: the object's own
    // hook, run before the stretch moves it.
    virtual void OnStretchLengthChanged(TrackStretch& /*stretch*/) {}
    // The stretch moves the object to a distance from its start. By default
    // only the stretch's entry moves; an object that keeps its own place on
    // the track takes the new place there.
    virtual void MoveAlongStretch(TrackStretch& stretch, float fromStart, uint8_t forward);
    // A scenery object that holds the vertex: the unit axis, in world
    // axes, along which track leaves it there. False when it gives none.
    virtual bool GetAttachedVertexDirection(const TrackVertex& /*vertex*/, float /*direction*/[3]) const { return false; }
};

// The world's map objects, offered the ids the track renumbers so that
// objects attached to vertices follow them.
class TrackObjectRemap
{
public:
    virtual ~TrackObjectRemap() = default;
    virtual void DeleteUnless(const LayerOperation& operation) = 0;
};
