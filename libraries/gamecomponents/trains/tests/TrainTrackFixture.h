#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"

namespace trains_test {

// A straight line of track along x, 3000 m in six stretches, all running the
// same way (one graph line). Two of them made alike have the same ids.
struct StraightTrack
{
    static constexpr float kStretch = 500.0f;

    StraightTrack()
    {
        uint32_t previous = cel.NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f));
        for (int i = 1; i <= 6; ++i) {
            const uint32_t next = cel.NewTrackVertex(WorldCoordinate(0, 0, i * kStretch, 0.0f, 0.0f));
            stretches.push_back(cel.Connect(previous, next));
            previous = next;
        }
    }
    int Index(float x) const { return std::clamp(int(x / kStretch), 0, int(stretches.size()) - 1); }
    // A place x metres along the line, facing up the line (or down it).
    Trackpos At(float x, bool up = true)
    {
        const int index = Index(x);
        Trackpos p(&cel, stretches[size_t(index)], x - index * kStretch, 1);
        if (!up)
            p.Reverse();
        return p;
    }
    // Puts an object at x, facing up the line (trains running up see it) or down.
    void Put(TrackObject& object, float x, bool up = true)
    {
        const int index = Index(x);
        cel.GetTrackStretch(stretches[size_t(index)])->Attach(&object, x - index * kStretch, up ? 1 : 0);
    }
    void Remove(TrackObject& object, float x)
    {
        cel.GetTrackStretch(stretches[size_t(Index(x))])->Detach(&object);
    }
    float XOf(const Trackpos& p) const
    {
        for (size_t i = 0; i < stretches.size(); ++i)
            if (uint32_t(p.stretchId) == stretches[i])
                return float(i) * kStretch + p.GetDistanceFromStart();
        return -1.0f;
    }

    WorldCel cel;
    std::vector<uint32_t> stretches;
};

} // namespace trains_test
