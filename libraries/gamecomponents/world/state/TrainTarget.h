#pragma once

#include "coordinates/WorldBox.h"
#include "coordinates/WorldCoordinate.h"
#include "text/CXString.h"

#include <vector>

// A map object as a train's target: its position, and named points on it.
class WorldTargetObject
{
public:
    virtual ~WorldTargetObject() = default;
    virtual WorldCoordinate GetTargetPosition() const = 0;
    // False when the object has no point of that name.
    virtual bool GetNamedPoint(const CXString& name, WorldCoordinate& point) const = 0;
};

// A track graph line as a target: its bounds in metres (empty when it has none).
class WorldTargetLine
{
public:
    virtual ~WorldTargetLine() = default;
    virtual void GetTargetBounds(WorldBox& bounds) const = 0;
};

// Where a train is asked to go: an object (optionally a named point of it),
// or a track graph line.
struct TrainTarget
{
    const WorldTargetObject* object = nullptr;
    CXString name;
    const WorldTargetLine* line = nullptr;

    bool IsSet() const { return object != nullptr || line != nullptr; }
};

// The smallest distance from any vehicle position to the target, in metres.
// A vehicle for which the target does not resolve (no object and no line, a
// missing named point, empty bounds) is passed over, so an unresolved target
// never reads as arrived; -1 when there are no vehicles or none resolves.
float GetTrainDistanceToTarget(const TrainTarget& target, const std::vector<WorldCoordinate>& vehiclePositions);
