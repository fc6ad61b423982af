#pragma once

#include "math/ZelVector3.h"

#include <cfloat>

// One piece of a curve: a cubic polynomial per axis over t in 0..1, with its
// arc length worked out on demand. Track stretches, cached splines and the
// spline meshes all describe their curves with it.
//
// Axis value at t: k[0]·t³ + k[1]·t² + k[2]·t + k[3]. Plain data: copy freely.
struct CubicSegment
{
    // FLT_MAX: not computed yet.
    static constexpr float kLengthUnknown = FLT_MAX;

    float x[4] = {0, 0, 0, 0};
    float y[4] = {0, 0, 0, 0};
    float z[4] = {0, 0, 0, 0};
    float length = kLengthUnknown;

    // The segment from p0 (tangent t0) to p1 (tangent t1); length unknown.
    void InitHermite(const Zel::Vector3& p0, const Zel::Vector3& t0, const Zel::Vector3& p1, const Zel::Vector3& t1);
    // The constant point p; length 0.
    void InitPoint(const Zel::Vector3& p);

    Zel::Vector3 Evaluate(float t) const;
    // The unit derivative at t (left as it is when its length is 0); returns
    // the derivative's length.
    float Tangent(float t, Zel::Vector3& out) const;
    // The same in the plane: z = 0, normalised in x and y.
    float Tangent2D(float t, Zel::Vector3& out) const;
    // The sum of 128 chords at t = k/128; stored in length and returned.
    float ComputeLength();
    // No cubic, square or linear term on any axis (a NaN is not a point).
    bool IsPoint() const;
};

// The frame rows right = direction x up, direction, and up replaced by
// right x direction; none normalised.
void MakeFrame(const Zel::Vector3& direction, Zel::Vector3& up, Zel::Vector3 (&frame)[3]);
