#pragma once

#include "coordinates/WorldCoordinate.h"

class Actor;

// What the actor list needs of its world: the spatial manager's placement of
// an actor's node, the render origin's cell and the global clock. The world
// (or, in tests, a recording fake) implements it; the defaults place nothing,
// keep the origin at cell (0, 0) and read the application clock.
class ActorWorld
{
public:
    virtual ~ActorWorld() = default;

    // Queues the node for placement (once).
    virtual void QueueSpatialNode(Actor& actor);
    // Takes the node out of the manager.
    virtual void RemoveSpatialNode(Actor& actor);
    // Takes the node out of its cell, if any, and queues it again.
    virtual void RequeueSpatialNode(Actor& actor);
    // The cell of the world's render origin.
    virtual WorldCoordinate::CellPair GetRenderOriginCell() const;
    // Seconds of the global clock.
    virtual double GetGlobalClock() const;
};
