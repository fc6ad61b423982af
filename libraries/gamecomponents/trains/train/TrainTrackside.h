#pragma once

#include <cstdint>

class TrackObject;
class TrackSearch;
class TrackVertex;
class TrainControls;
class TrainVehicle;

// The map-object kind bits a train's searches act on.
namespace TrainKind {
inline constexpr uint32_t kSignal = 0x1000;
inline constexpr uint32_t kSpeedBoard = 0x2000;
inline constexpr uint32_t kTrigger = 0x4000;
inline constexpr uint32_t kStopObject = 0x8000;
inline constexpr uint32_t kJunction = 0x20000;
inline constexpr uint32_t kVehicle = 0x40000;
inline constexpr uint32_t kSceneryWithTrack = 0x100000;
inline constexpr uint32_t kCrossing = 0x800000;
} // namespace TrainKind

// What a train reads of, and tells, the objects its track searches meet:
// boards, signals, triggers, stop objects, junctions, crossings, scenery with
// track and other vehicles. The map-object kinds answer for their objects;
// the default knows only what the track itself says (vehicles, junction
// levers) and that every object applies to every direction.
class TrainTrackside
{
public:
    virtual ~TrainTrackside() = default;

    // The object's kind bits (TrainKind).
    virtual uint32_t GetKindFlags(const TrackObject& object) const;
    // The object faces the search's direction at its place.
    virtual bool AppliesTo(const TrackObject& object, const TrackSearch& search) const;
    // The vehicle an object of kind kVehicle is; null for any other object.
    virtual TrainVehicle* GetVehicle(TrackObject& object) const;

    // Boards (m/s), signals (0 stop, 2 clear, others restricting) and stop objects (m/s).
    virtual float GetSpeedLimit(const TrackObject& /*board*/) const { return 0.0f; }
    virtual int32_t GetSignalState(const TrackObject& /*signal*/) const { return 2; }
    virtual bool IsRepeater(const TrackObject& /*signal*/) const { return false; }
    virtual float GetStopSpeed(const TrackObject& /*stop*/) const { return 0.0f; }
    // A crossing stays held while a train is within its radius.
    virtual float GetCrossingRadius(const TrackObject& /*crossing*/) const { return 0.0f; }
    virtual void HoldCrossing(TrackObject& /*crossing*/, double /*until*/) {}

    virtual void OnTriggerApproach(TrackObject& /*trigger*/, TrainControls& /*train*/, float /*distance*/) {}
    virtual void OnJunctionApproach(TrackObject& /*junction*/, TrainControls& /*train*/) {}
    virtual void OnSceneryApproach(TrackObject& /*scenery*/, TrainControls& /*train*/, TrackVertex* /*at*/) {}
};
