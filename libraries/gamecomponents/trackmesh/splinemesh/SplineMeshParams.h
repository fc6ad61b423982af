#pragma once

#include "memory/CXAutoReference.h"
#include "spec/SpecReference.h"
#include "spline/CachedSpline.h"
#include "specs/SplineSpec29TrackPartMixin.h"

#include <cstdint>

class CustomSleeperChunk;
class TrackMeshWorld;
class TrackStretch;
class WorldCel;

// A value and its change over a copy: value at the start, change to the end.
struct LinearRamp
{
    float start = 0.0f;
    float change = 0.0f;
    float At(float t) const { return start + change * t; }
};

// The build parameters of one copy of a mesh along a stretch, handed to the
// mesh and to its track parts. The stretch is named by cell and id (looked
// up each time, so a stretch that goes is never touched).
struct SplineMeshParams
{
    int16_t cellX = 0;
    int16_t cellY = 0;
    TrackMeshWorld* world = nullptr;
    SpecReference spec;
    uint64_t count = 1;
    uint32_t flags = 0;
    // Start and end of the copy (count + 1 points for legacy groups); used
    // only while a copy is made, never owned.
    const Zel::Vector3* endPoints = nullptr;
    const Zel::Vector3* tangents = nullptr;
    float lateralOffset = 0.0f;
    TrackPartKind kind = TrackPartKind::Other;
    CXAutoReference<DynamicReferenceCount> sleeperChunk;
    int32_t sleeperValue = 0;
    int64_t firstSleeper = 0;
    int64_t sleeperCount = 0;
    int32_t meshIndexOverride = -1;
    float sleeperWidth = 0.1f;
    float start = 0.0f;
    float length = 0.0f;
    LinearRamp height;
    LinearRamp degree;
    LinearRamp limit;
    LinearRamp curvature;
    CXAutoReference<CachedSpline> spline;
    WorldCel* cel = nullptr;
    int32_t stretchId = -1;

    // World, cell and stretch from the stretch (its reference cell).
    void InitFromStretch(TrackStretch& stretch);
    TrackStretch* GetStretch() const;
    // A copy restricted to the fraction t0..t1 of this one: the start and
    // length and every ramp.
    SplineMeshParams Restricted(float t0, float t1) const;
};

// The superelevation of a stretch as its copies take it: the vertices'
// degree and limit at both ends, the curvature there, the junction
// clearances and the rise of the outer rail at each end.
struct StretchSuperelevation
{
    float scale = 1.0f;
    float degreeStart = 0.0f, limitStart = 0.0f;
    float degreeEnd = 0.0f, degreeDelta = 0.0f, limitEnd = 0.0f, limitDelta = 0.0f;
    float curvatureStart = 0.0f, curvatureEnd = 0.0f, curvatureDelta = 0.0f;
    float stretchLength = 0.0f;
    float startClearance = 0.0f, endClearance = 0.0f;
    float riseStart = 0.0f, riseEnd = 0.0f;

    static StretchSuperelevation FromStretch(TrackStretch& stretch);
    // The degree, limit and curvature ramps of the piece start .. start + length.
    void RampFor(float start, float length, LinearRamp& degree, LinearRamp& limit, LinearRamp& curvature) const;
};
