#pragma once

#include "math/ZelQuaternion.h"
#include "coordinates/WorldCoordinate.h"

class TrainControls;
class TrainVehicle;

// A point inside a consist: a vehicle and an offset from its front end. The train
// keeps two (the active vehicle's and the camera's gliding one); the camera
// follows this point's position and orientation, turned half round while it
// looks back.
struct TrainFocusPoint
{
    TrainVehicle* vehicle = nullptr;
    float offset = 0.0f;
    float length = 0.0f;
    bool forward = true;
    WorldCoordinate cachedPosition;
    Zel::Quaternion cachedOrientation;
    bool lookBack = false;

    void Reset();
    void SetToVehicle(TrainVehicle* v);
    // Positive distances move towards the front of the train, across couplings.
    void MoveAlong(float distance);
    float DistanceFromFront();
    WorldCoordinate GetPosition();
    Zel::Quaternion GetOrientation();
    bool IsOnTrain(const TrainControls* train) const;
    // Before v leaves train: a point on it moves to a neighbour.
    void OnVehicleRemoved(TrainVehicle* v, TrainControls& train);
    void Rehome(TrainControls& train);
};

