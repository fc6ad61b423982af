#pragma once

#include <cstdint>
#include <string>

class MOSignal;
class TagContainer;

// The logic of a plain block signal, for worlds whose script layer does not
// run the signal's own: the aspect comes from the track ahead of the signal,
// walked the way it faces with a track search (which, run from the signal's
// logic, makes the signal observe what it passes, so the signal runs again
// when a vehicle enters or leaves the track it watches or a junction on it
// is thrown):
//
//   red (extended state 0)    a vehicle stands ahead before the next signal
//                             facing the same way, or the walk ends short of
//                             the limit (a track end, a junction set against
//                             the way);
//   orange (extended state 4) the next signal shows red;
//   green (extended state 8)  otherwise (the walk came back round to the
//                             signal itself, or went the whole limit).
//
// World thread only; no lock.
class MOSignalBlockLogic
{
public:
    static constexpr int32_t kRed = 0;
    static constexpr int32_t kOrange = 4;
    static constexpr int32_t kGreen = 8;
    static constexpr float kLimit = 5000.0f;

    struct Aspect
    {
        int32_t extended = kRed;
        std::string reason;
    };
    static Aspect Read(const MOSignal& signal, float limit = kLimit);
    // The answer of the signal's logic method: "state" and "reason" in a new container.
    static void Answer(const MOSignal& signal, TagContainer& result);
};
