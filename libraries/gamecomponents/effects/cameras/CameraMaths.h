#pragma once

#include "animation/AnimationMaths.h"
#include "coordinates/WorldCoordinate.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"

#include <cmath>

// The cameras' small maths: rotations from Euler angles (about x, then y,
// then z), the heading of an orientation (its angle about z), and vectors
// turned by a rotation.
namespace cameramath {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 6.28318530717959f;

inline Zel::Quaternion FromEuler(float x, float y, float z)
{
    Zel::Quaternion q;
    q.FromEuler(x, y, z);
    return q;
}

inline float Heading(const Zel::Quaternion& q)
{
    return q.ToEuler().z;
}

inline Zel::Vector3 Rotate(const Zel::Quaternion& q, const Zel::Vector3& v)
{
    const float in[3] = {v.x, v.y, v.z};
    float out[3];
    animmath::Rotate(q, in, out);
    return Zel::Vector3{out[0], out[1], out[2]};
}

inline WorldCoordinate::Vector ToVector(const Zel::Vector3& v)
{
    return WorldCoordinate::Vector{v.x, v.y, v.z};
}

inline float Clamp(float v, float low, float high)
{
    return v < low ? low : v > high ? high : v;
}

} // namespace cameramath
