/*
 * Works out the numbers a mesh copy is built from: where it lies on its stretch and how bank and
 * height change along it. FromStretch samples the superelevation at the two end vertices, and
 * RampFor interpolates it for any piece in between. Restricted cuts finished parameters down
 * further for a part of a copy. Ramps are held as start and change throughout, so both functions
 * must give a change over the piece, not an end value.
 */
#include "splinemesh/SplineMeshParams.h"

#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/Trackpos.h"
#include "graph/WorldCel.h"
#include "world/TrackMeshWorld.h"

#include <algorithm>
#include <cmath>

void SplineMeshParams::InitFromStretch(TrackStretch& stretch)
{
    cel = stretch.GetWorldCel();
    stretchId = int32_t(stretch.GetId());
    world = TrackMeshWorld::ForCel(cel);
    const WorldCoordinate::CellPair c = stretch.GetReferenceCell();
    cellX = c.x;
    cellY = c.y;
}

TrackStretch* SplineMeshParams::GetStretch() const
{
    return cel && stretchId >= 0 ? cel->GetTrackStretch(uint32_t(stretchId)) : nullptr;
}

// Fractions are relative to this copy. With start 10 and length 20, the range 0.25 to 0.75 gives
// start 15 and length 10. The start is moved first because it needs the length, or a ramp's
// change, before scaling.
SplineMeshParams SplineMeshParams::Restricted(float t0, float t1) const
{
    SplineMeshParams p = *this;
    const float span = t1 - t0;
    auto restrict = [&](LinearRamp& r) {
        r.start += t0 * r.change;
        r.change *= span;
    };
    p.start += t0 * length;
    p.length *= span;
    restrict(p.height);
    restrict(p.degree);
    restrict(p.limit);
    restrict(p.curvature);
    return p;
}

StretchSuperelevation StretchSuperelevation::FromStretch(TrackStretch& stretch)
{
    StretchSuperelevation s;
    TrackVertex* a = stretch.GetStartVertex();
    TrackVertex* b = stretch.GetEndVertex();
    const float length = stretch.GetLength();
    if (a) {
        s.degreeStart = a->GetSuperelevationDegree();
        s.limitStart = a->GetSuperelevationLimit();
    }
    if (b) {
        s.degreeEnd = b->GetSuperelevationDegree();
        s.limitEnd = b->GetSuperelevationLimit();
    }
    s.degreeDelta = s.degreeEnd - s.degreeStart;
    s.limitDelta = s.limitEnd - s.limitStart;
    WorldCel* cel = stretch.GetWorldCel();
    s.curvatureStart = Trackpos(cel, stretch.GetId(), 0.0f, 1).GetCurvature(1);
    s.curvatureEnd = Trackpos(cel, stretch.GetId(), length, 1).GetCurvature(1);
    s.curvatureDelta = s.curvatureEnd - s.curvatureStart;
    s.stretchLength = length;
    const int32_t id = int32_t(stretch.GetId());
    s.startClearance = a ? a->GetDivergenceLength(id) : 0.0f;
    s.endClearance = b ? b->GetDivergenceLength(id) : 0.0f;
    // Clearances that would meet are replaced, leaving 0.4 of the length for the ramp. A length of
    // 10 with clearances 6 and 5 gets 3 and 3.
    if (length <= s.startClearance + s.endClearance)
        s.startClearance = s.endClearance = 0.3f * length;
    const auto rise = [&](TrackVertex* v, float curvature, float degree, float limit) {
        if (!v || v->ExcludesSuperelevation())
            return 0.0f;
        // The bank is held within the limit either way, and the rise uses its size without the
        // sign.
        const float bank = std::fmin(std::fmax(curvature * degree, -limit), limit);
        return std::sin(std::fabs(bank)) * s.scale;
    };
    s.riseStart = rise(a, s.curvatureStart, s.degreeStart, s.limitStart);
    s.riseEnd = rise(b, s.curvatureEnd, s.degreeEnd, s.limitEnd);
    return s;
}

// Values stay constant inside the clearances and change linearly between them. With length 100 and
// clearances of 10, the span is 80, and a piece from 30 to 70 gets a = 0.25 and b = 0.75. With no
// span both are 0, so the start values hold.
void StretchSuperelevation::RampFor(float start, float length, LinearRamp& degree, LinearRamp& limit,
                                    LinearRamp& curvature) const
{
    const float span = stretchLength - startClearance - endClearance;
    const auto clamp01 = [](float v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); };
    const float a = span > 0.0f ? clamp01((start - startClearance) / span) : 0.0f;
    const float b = span > 0.0f ? clamp01((start + length - startClearance) / span) : 0.0f;
    degree = {degreeStart + degreeDelta * a, degreeDelta * (b - a)};
    limit = {limitStart + limitDelta * a, limitDelta * (b - a)};
    curvature = {curvatureStart + curvatureDelta * a, curvatureDelta * (b - a)};
}
