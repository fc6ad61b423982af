/*
 * Lets an actor list run without a spatial manager: the placement calls do nothing and time comes
 * from the application clock.
 */
#include "actors/ActorWorld.h"

#include "workers/KOBPumpMainThread.h"

void ActorWorld::QueueSpatialNode(Actor&) {}

void ActorWorld::RemoveSpatialNode(Actor&) {}

void ActorWorld::RequeueSpatialNode(Actor&) {}

WorldCoordinate::CellPair ActorWorld::GetRenderOriginCell() const
{
    return WorldCoordinate::CellPair{0, 0};
}

double ActorWorld::GetGlobalClock() const
{
    return KOBApplicationClock();
}
