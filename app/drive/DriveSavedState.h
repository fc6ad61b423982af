#pragma once

#include "graph/Trackpos.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <string>
#include <vector>

class CXStream;
class WorldCel;

namespace drive {

// The drive's own part of a saved game of its world: which vehicles its
// train is made of and where each stands, how fast it runs, its handles
// (the steam cab's too) and how far it has come. It is the state of the
// drive world's interface module, so it is the last part of "data.save"
// (the driver module's own state), and it ends with its own length: the
// drive finds the train it must make in a saved game before it loads the
// world. The layout is at the top of DriveSavedState.cpp.
struct DriveSavedState
{
    static constexpr uint32_t kTag = 0x33565244;       // "DRV3"
    static constexpr uint32_t kSecondTag = 0x32565244; // "DRV2": no facings
    static constexpr uint32_t kFirstTag = 0x31565244;  // "DRV1": no consist, no steam handles, no length
    // A train longer than this is no train a drive made.
    static constexpr uint32_t kMaxVehicles = 256;

    // Each vehicle's reference point on the track, front first.
    std::vector<Trackpos> vehicles;
    // Each vehicle's asset, front first; empty when read from a first block.
    std::vector<KUID> consist;
    // Whether each vehicle stands turned in its train, front first; empty
    // when read from a first or second block (every vehicle forward).
    std::vector<bool> turned;
    float velocity = 0.0f;
    float throttle = 0.0f;
    int32_t reverser = 1;
    float brakeSetting = 0.0f;
    double trackDistance = 0.0;
    double physicsDistance = 0.0;
    // The front steam locomotive's regulator (0 .. 1) and reverser
    // (-1 .. 1), when the train is driven by one.
    bool steam = false;
    float regulator = 0.0f;
    float steamReverser = 0.0f;

    // Writes the block; `consist` has one entry per vehicle, `turned` one or
    // none (none: every vehicle forward).
    void Write(CXStream& stream) const;
    // The block of a saved game, each position bound to the cell; false,
    // with the reason, when the bytes are no whole block or a position lies
    // off the cell's track. A first block ("DRV1") reads with no consist, a
    // second ("DRV2") with no facings.
    bool Read(CXStream& stream, WorldCel* cel, std::string& error);
    // The consist of the block that ends a whole "data.save", and when asked
    // each vehicle's facing (all forward from a second block); false, with
    // the reason, when the file ends in no such block (a first block among
    // them: it keeps no consist).
    static bool ReadConsist(CXStream& file, std::vector<KUID>& consist, std::string& error,
                            std::vector<bool>* turned = nullptr);
};

} // namespace drive
