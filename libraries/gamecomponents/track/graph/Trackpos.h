#pragma once

#include "coordinates/WorldCoordinate.h"

#include <cstdint>

class CXStream;
class TrackStretch;
class WorldCel;

// A place on the track graph: a stretch of a world cell, a distance from the
// stretch end behind the place and the way it faces. A value: it names its
// stretch by id, so it is looked up (and may be gone) every time it is used.
struct Trackpos
{
    WorldCel* cel = nullptr;
    int32_t stretchId = -1;
    float distance = 0.0f;
    uint8_t forward = 1;

    Trackpos() = default;
    Trackpos(WorldCel* c, uint32_t id, float d, uint8_t f) : cel(c), stretchId(int32_t(id)), distance(d), forward(f) {}

    bool IsBound() const { return cel != nullptr && stretchId != -1; }
    TrackStretch* GetStretch() const;

    // Stream form: u32 null flag (0), i32 stretch id, f32 distance, u32 forward.
    void Write(CXStream& stream) const;
    // Binds to the cell. A non-zero null flag reads as unbound (stretch -1) and
    // consumes only the flag: nothing in such a record names a stretch.
    void Read(CXStream& stream, WorldCel* cell);

    // Bound, stretch present, distance in -1000..100000 and, above 1000, no
    // more than 1000 m past the stretch's end.
    bool IsValid() const;
    // Clamps the distance into the stretch, logging what it changed.
    void Sanitise();
    float GetDistanceFromStart() const;
    void SetDistanceFromStart(float fromStart);
    // Flips the facing and measures from the other end.
    void Reverse();
    // Moves by a signed distance along the track as the junctions are set;
    // false (unchanged) beyond 20000 m or without a stretch, false at the end
    // reached when it runs off the track.
    bool Advance(float by);
    // The curve's point at the position (no ground), all zero and normalised
    // when the stretch is missing.
    WorldCoordinate GetSplineCoordinate() const;
};
