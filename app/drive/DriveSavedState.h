#pragma once

#include "graph/Trackpos.h"

#include <cstdint>
#include <string>
#include <vector>

class CXStream;
class WorldCel;

namespace drive {

// The drive's own part of a saved game of its world: where the player's
// train stands, how fast it runs, its handles and how far it has come. It
// is the state of the drive world's interface module, so it is the last
// part of "data.save" (the driver module's own state); the layout is at the
// top of DriveSavedState.cpp.
struct DriveSavedState
{
    static constexpr uint32_t kTag = 0x31565244; // "DRV1"
    // A train longer than this is no train a drive made.
    static constexpr uint32_t kMaxVehicles = 256;

    // Each vehicle's reference point on the track, front first.
    std::vector<Trackpos> vehicles;
    float velocity = 0.0f;
    float throttle = 0.0f;
    int32_t reverser = 1;
    float brakeSetting = 0.0f;
    double trackDistance = 0.0;
    double physicsDistance = 0.0;

    void Write(CXStream& stream) const;
    // The block of a saved game, each position bound to the cell; false,
    // with the reason, when the bytes are no whole block or a position lies
    // off the cell's track.
    bool Read(CXStream& stream, WorldCel* cel, std::string& error);
};

} // namespace drive
