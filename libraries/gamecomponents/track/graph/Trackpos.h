#pragma once

#include "coordinates/WorldCoordinate.h"
#include "math/ZelVector3.h"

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
    // Moves by d metres the way it faces (back for negative d) across the
    // vertices, as they hand traffic on (linkMode: the vertices' link
    // flags). False, unchanged, without a stretch or beyond 20000 m; false
    // at the edge of the last stretch it could enter when it runs off the
    // track, meets a stretch of no length or, strict, a junction set against
    // it.
    bool Advance(float d, uint8_t strict = 0, uint32_t linkMode = 0);
    // The unit direction the position faces: in the plane, and in three
    // dimensions; zero without a stretch.
    Zel::Vector3 GetTangent() const;
    Zel::Vector3 GetDirection() const;
    // x metres to the right of the facing direction.
    Zel::Vector3 GetSideOffset(float x) const;
    // Radians per metre over the metre about the position (bit 0 of mode:
    // centred, and the link flags of the moves): positive bending right.
    float GetCurvature(uint32_t mode) const;
    // The rails' height over the curve: 0.3 m plus the superelevation rise
    // interpolated between the ends (0.3 without a stretch).
    float GetHeightAboveSpline() const;
    WorldCoordinate GetRaisedWorldCoordinate() const;
    // The bank, interpolated from the end vertices' superelevation outside
    // their divergence lengths; negative facing forward on a right bend.
    float GetBankAngle() const;
    // Along the track to the other position, ahead of or behind this one's
    // facing, as the junctions are set; -1 when not reached within limit.
    float DistanceTo(Trackpos other, uint8_t ahead, float limit) const;
    // To the end of the track ahead or behind (through mutual neighbours
    // only), at most to the stretch where limit is reached; a loop back to
    // the start gives its length and sets looped. Bounded to 100,000 stretches.
    float DistanceToTrackEnd(uint8_t ahead, float limit, uint8_t* looped = nullptr) const;
    // The id of the stretch end nearer the position (the start at half way);
    // 0xFFFFFFFF without a stretch.
    uint32_t GetNearerVertex() const;
    // The curve's point at the position (no ground), all zero and normalised
    // when the stretch is missing.
    WorldCoordinate GetSplineCoordinate() const;

private:
    // sin |bank| at an end vertex (0 when it excludes superelevation).
    float EndRise(int end) const;
};
