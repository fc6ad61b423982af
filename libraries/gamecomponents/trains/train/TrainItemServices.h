#pragma once

#include "graph/TrackItemServices.h"

class TrainWorld;

// The item services that make trains when a list stream names one ('trCt'),
// for the train world they were made with, and the track's own kinds; every
// other kind goes to the services they wrap. No train is made while a
// multiplayer session is connected: the server's trains arrive by replication.
// Install it where the world's services are installed.
class TrainItemServices : public TrackItemServices
{
public:
    TrainItemServices(TrainWorld& world, WorldItemKindServices* inner = nullptr)
        : TrackItemServices(inner), m_world(world)
    {
    }

    WorldListItem* Construct(const WorldItemKind& kind, W2WorldState* world, const KUID& kuid,
                             uint32_t cameraMode) override;

private:
    TrainWorld& m_world;
};
