#pragma once

#include "math/ZelMatrix3.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"

namespace Zel {

// Scales v to unit length in double precision; the zero vector stays zero.
Vector3 NormaliseOrZero(const Vector3& v);

// The rotation that turns local -z onto forward and keeps local +y as near to
// world up (+z) as it can, local +x on the right-hand side. Within about 1.81
// degrees of the vertical (and for a zero forward) up cannot be kept: the frame
// then takes local +y as world +y, still a proper (right-handed) rotation, so a
// camera looking straight up faces up. forward is copied, never changed.
Quaternion& QuaternionFromLookDirection(Quaternion& out, const Vector3& forward);

} // namespace Zel
