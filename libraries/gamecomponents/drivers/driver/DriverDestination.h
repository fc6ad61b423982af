#pragma once

#include <cstdint>
#include <string>

class TrackObject;
class TrainControls;

// Where a drive-to order takes a driver's train: an industry (with the name
// of its track to use), a vehicle (to couple to, perhaps from a chosen side)
// or a trackside object (to stop at or to pass).
struct DriverDestination
{
    TrackObject* object = nullptr;
    std::string trackName;
    bool couple = false;
    TrainControls* coupleTrain = nullptr;
    bool stop = true;
    // 0 no preference; 1 or -1 the vehicle end to arrive at (1: end 1).
    int32_t approachSide = 0;
    // The request came from a Navigate call rather than a Drive call.
    bool navigate = false;
};

// The map-object kind bits a drive-to order reads.
namespace DriverKind {
inline constexpr uint32_t kTrackAttached = 0x1;
inline constexpr uint32_t kTrackMark = 0x4000 | 0x10000;
inline constexpr uint32_t kVehicle = 0x40000;
inline constexpr uint32_t kSceneryWithTrack = 0x100000;
} // namespace DriverKind
