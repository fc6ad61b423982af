/*
 * Holds a point on a train as a vehicle and an offset from that vehicle's front end, with the
 * vehicle's length kept beside it. SetToVehicle fills all three, MoveAlong carries the point over
 * couplings, and the position and orientation are worked out from them on request.
 * OnVehicleRemoved and Rehome keep the point on a valid vehicle when trains change.
 */
#include "train/TrainFocusPoint.h"

#include <algorithm>

#include "train/TrainControls.h"
#include "train/TrainVehicle.h"

namespace {

// A cycle of couplings must not hold a walk up forever.
constexpr int kMaxSteps = 4096;

} // namespace

void TrainFocusPoint::Reset()
{
    *this = TrainFocusPoint{};
}

// Also clears lookBack and the cached values through Reset. The point starts at the vehicle's own
// reference position.
void TrainFocusPoint::SetToVehicle(TrainVehicle* v)
{
    Reset();
    vehicle = v;
    if (!v)
        return;
    offset = v->GetFrontLength();
    length = v->GetLength();
    forward = !v->IsReversedInTrain();
}

// Steps from vehicle to vehicle until the offset lies within 0 and length, and stops at the outer
// end when no neighbour is left.
void TrainFocusPoint::MoveAlong(float d)
{
    if (!vehicle)
        return;
    forward = !vehicle->IsReversedInTrain();
    offset += forward ? -d : d;
    for (int step = 0; step < kMaxSteps; ++step) {
        if (offset < 0.0f) {
            TrainVehicle* next = vehicle->GetNeighbour(1);
            if (!next) {
                offset = 0.0f;
                return;
            }
            const float nextLength = next->GetLength();
            // An offset of -3 becomes 17 on a neighbour of length 20 facing the same way. If it
            // faces the other way the two fronts meet, and the offset becomes 3.
            if (vehicle->FacesSameWay(*next)) {
                offset = nextLength + offset;
            } else {
                forward = !forward;
                offset = -offset;
            }
            length = nextLength;
            vehicle = next;
        } else if (offset > length) {
            TrainVehicle* next = vehicle->GetNeighbour(2);
            if (!next) {
                offset = length;
                return;
            }
            // An offset of 25 on a length of 20 leaves 5 past the coupling; a neighbour of length
            // 20 turned round counts that from its other end, giving 15.
            offset -= length;
            const float nextLength = next->GetLength();
            if (!vehicle->FacesSameWay(*next)) {
                forward = !forward;
                offset = nextLength - offset;
            }
            length = nextLength;
            vehicle = next;
        } else {
            return;
        }
    }
}

float TrainFocusPoint::DistanceFromFront()
{
    if (!vehicle)
        return 0.0f;
    forward = !vehicle->IsReversedInTrain();
    // A reversed vehicle has its rear nearest the train's front, so the offset is counted from
    // there.
    return vehicle->DistanceFromTrainFront() + (forward ? offset : length - offset);
}

WorldCoordinate TrainFocusPoint::GetPosition()
{
    if (!vehicle)
        return cachedPosition;
    if (vehicle->IsDerailed())
        cachedPosition = vehicle->GetOwnPosition();
    else
        cachedPosition = WorldCoordinate::Lerp(vehicle->GetFrontEndPosition(), vehicle->GetRearEndPosition(),
                                               length > 0.0f ? offset / length : 0.0f);
    return cachedPosition;
}

Zel::Quaternion TrainFocusPoint::GetOrientation()
{
    if (!vehicle)
        return cachedOrientation;
    forward = !vehicle->IsReversedInTrain();
    const Zel::Quaternion own = vehicle->GetOwnOrientation();
    TrainVehicle* ahead = vehicle->GetNeighbour(forward ? 1 : 2);
    if (ahead) {
        const float fraction = length > 0.0f ? offset / length : 0.0f;
        // Blends from the vehicle ahead to this one along its length, so the view does not jump at
        // a coupling.
        Zel::Quaternion::Slerp(cachedOrientation, ahead->GetOwnOrientation(), own,
                               forward ? fraction : 1.0f - fraction);
    } else {
        cachedOrientation = own;
    }
    // The orientation is computed afresh above, so the half turns do not add up over calls.
    if (lookBack) {
        Zel::Quaternion half;
        half.FromEuler(0.0f, 0.0f, 3.14159265f);
        cachedOrientation = Zel::Multiply(cachedOrientation, half);
    }
    return cachedOrientation;
}

bool TrainFocusPoint::IsOnTrain(const TrainControls* train) const
{
    if (!vehicle)
        return false;
    return vehicle->GetTrain() == train;
}

void TrainFocusPoint::OnVehicleRemoved(TrainVehicle* v, TrainControls& train)
{
    if (!vehicle || vehicle != v)
        return;
    const std::vector<TrainVehicle*>& list = train.GetVehicles();
    if (list.size() <= 1) {
        // Cleared by hand, not with Reset, so GetPosition can go on returning the last cached
        // position.
        vehicle = nullptr;
        offset = length = 0.0f;
        forward = true;
        return;
    }
    const auto it = std::find(list.begin(), list.end(), v);
    if (it == list.end())
        return;
    // Prefers the vehicle ahead; the first in the list has none and hands over to the second.
    SetToVehicle(it == list.begin() ? *(it + 1) : *(it - 1));
}

void TrainFocusPoint::Rehome(TrainControls& train)
{
    if (!vehicle || vehicle->GetTrain() == &train)
        return;
    if (train.GetVehicles().empty()) {
        vehicle = nullptr;
        offset = length = 0.0f;
        forward = true;
        return;
    }
    TrainVehicle* loco = train.GetFrontLocomotive();
    SetToVehicle(loco ? loco : train.GetVehicles().front());
}
