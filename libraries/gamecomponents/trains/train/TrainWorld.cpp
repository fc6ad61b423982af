/*
 * Supplies the default world's trackside reader, measures target distance from the vehicles' own
 * positions, and takes ownership of added trains.
 */
#include "train/TrainWorld.h"

#include "train/TrainControls.h"
#include "train/TrainTrackside.h"
#include "train/TrainVehicle.h"

// Defined where TrainControls.h is included, because destroying the unique_ptr elements needs the
// complete type.
TrainWorld::~TrainWorld() = default;

TrainTrackside& TrainWorld::GetTrackside()
{
    static TrainTrackside trackOnly;
    return trackOnly;
}

float TrainWorld::GetDistanceToTarget(const TrainControls& train, const TrainTarget& target)
{
    std::vector<WorldCoordinate> positions;
    positions.reserve(train.GetVehicles().size());
    for (const TrainVehicle* v : train.GetVehicles())
        positions.push_back(v->GetOwnPosition());
    return GetTrainDistanceToTarget(target, positions);
}

TrainControls* TrainWorld::AddTrain(std::unique_ptr<TrainControls> train)
{
    if (!train)
        return nullptr;
    m_adoptedTrains.push_back(std::move(train));
    // The pointer survives later growth of the vector, which moves only the unique_ptr.
    return m_adoptedTrains.back().get();
}
