/*
 * Resolves a track position to its stretch, streams it, checks its range and converts its distance
 * between the end behind it and the stretch's start. The stretch is looked up by id on each use,
 * so the queries have a neutral answer for one that is gone: false, 0 or the zero coordinate.
 * Range checks are left to IsValid and Sanitise; Read stores what it finds.
 */
#include "graph/Trackpos.h"

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"

#include <cmath>
#include <cstdio>

TrackStretch* Trackpos::GetStretch() const
{
    return cel && stretchId != -1 ? cel->GetTrackStretch(uint32_t(stretchId)) : nullptr;
}

void Trackpos::Write(CXStream& stream) const
{
    // An unbound position is written with flag 0 and id -1, and reads back as unbound through that
    // id.
    const uint32_t words[4] = {0, uint32_t(stretchId), 0, forward ? 1u : 0u};
    stream.Write(&words[0], 4);
    stream.Write(&words[1], 4);
    stream.Write(&distance, 4);
    stream.Write(&words[3], 4);
}

void Trackpos::Read(CXStream& stream, WorldCel* cell)
{
    cel = cell;
    uint32_t nullFlag = 0;
    // A short read counts as 0 in each field, so the values never come from uninitialised memory.
    if (stream.ReadBytes(&nullFlag, 4) != 4)
        nullFlag = 0;
    if (nullFlag != 0) {
        stretchId = -1;
        distance = 0.0f;
        forward = 1;
        return;
    }
    int32_t id = 0;
    if (stream.ReadBytes(&id, 4) != 4)
        id = 0;
    float d = 0.0f;
    if (stream.ReadBytes(&d, 4) != 4)
        d = 0.0f;
    uint32_t f = 0;
    if (stream.ReadBytes(&f, 4) != 4)
        f = 0;
    stretchId = id;
    distance = d;
    forward = f != 0;
}

bool Trackpos::IsValid() const
{
    TrackStretch* s = GetStretch();
    // Written as negated comparisons so that a NaN distance fails too. On a 500 m stretch 900
    // passes without a look at the length, 1400 passes as it is within 1500, and 1600 fails.
    if (!s || !(distance >= -1000.0f) || !(distance <= 100000.0f))
        return false;
    return distance <= 1000.0f || distance <= s->GetLength() + 1000.0f;
}

void Trackpos::Sanitise()
{
    TrackStretch* s = GetStretch();
    if (!s)
        return;
    char text[160];
    // NaN needs its own test because it compares false with everything.
    if (distance < 0.0f || std::isnan(distance)) {
        std::snprintf(text, sizeof text, "Trackpos::Sanitise> sanitising displacement of %g to 0", double(distance));
        VoskLog::LogToCurrent(2, text);
        distance = 0.0f;
        return;
    }
    const float length = s->GetLength();
    if (length > 0.0f && distance > length) {
        std::snprintf(text, sizeof text, "Trackpos::Sanitise> sanitising displacement of %g to %g", double(distance),
                      double(length));
        VoskLog::LogToCurrent(2, text);
        distance = length;
    }
}

float Trackpos::GetDistanceFromStart() const
{
    TrackStretch* s = GetStretch();
    if (!s)
        return 0.0f;
    // Facing backward the distance counts from the end: 30 on a 100 m stretch is 70 from the
    // start.
    return forward ? distance : s->GetLength() - distance;
}

void Trackpos::SetDistanceFromStart(float fromStart)
{
    TrackStretch* s = GetStretch();
    if (!s)
        return;
    distance = forward ? fromStart : s->GetLength() - fromStart;
}

void Trackpos::Reverse()
{
    TrackStretch* s = GetStretch();
    forward = !forward;
    if (!s)
        return;
    const float length = s->GetLength();
    // The place itself stays put: 30 of 100 facing forward becomes 70 facing backward. A distance
    // past the end becomes 0 instead of going negative.
    distance = distance >= length ? 0.0f : length - distance;
}

WorldCoordinate Trackpos::GetSplineCoordinate() const
{
    TrackStretch* s = GetStretch();
    if (!s)
        return WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, true);
    WorldCoordinate p = s->PointAtDistanceFromStart(GetDistanceFromStart());
    p.normalised = false;
    return p;
}
