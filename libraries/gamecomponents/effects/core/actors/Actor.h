#pragma once

#include "geometry/ZelGeometry.h"
#include "grid/GridRect.h"
#include "memory/CXSafePointer.h"
#include "renderables/W2AttachmentPoint.h"

#include <cstdint>
#include <vector>

class Actor;
class ActorCamera;
class ActorList;

// Told when an actor is destroyed; each listener is taken off the actor's
// list before it is told, so one that does not remove itself cannot hold the
// destruction up.
class ActorDestructionListener
{
public:
    virtual ~ActorDestructionListener() = default;
    virtual void OnActorDestroyed(Actor& actor) = 0;
};

// A positioned object of a world that the world's actor list updates every
// frame: cameras and vehicle couplings. It is an attachment point (position
// relative to the render origin, orientation) that attachments hang from and
// the spatial grid files.
// Actors are made with CreateActor, which finishes their registration once
// they are whole (the first camera of a world becomes active, the actor gets
// its first near-zero update and is placed in the grid); they are deleted by
// their creator, by the list when their expiry time passes, or by the list's
// DestroyAll. Everything runs on the world's thread.
class Actor : public W2AttachmentPoint, public CXSafePointerTarget
{
public:
    static constexpr float kNeverExpires = -100.0f;

    explicit Actor(ActorList& list);
    virtual ~Actor();
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    virtual void Update(float /*dt*/) {}
    virtual void LateUpdate(float /*dt*/) {}
    virtual void PostUpdate(float /*dt*/) {}
    // The camera part of an actor that is one.
    virtual ActorCamera* AsCamera() { return nullptr; }
    // Pickable actors (mesh objects, couplings) test a ray given in their
    // parent point's frame; only actors whose point has a parent are asked.
    virtual bool IntersectRay(const Zel::Ray& /*ray*/, float& /*distance*/) { return false; }

    // The actor's square and its eight neighbours.
    virtual void GetGridRect(GridRect& out) const;
    virtual int32_t OnShown();
    virtual void OnHidden();

    // Seconds on the global clock; only a value above 0 counts.
    void SetExpiryTime(float time) { m_expiry = time; }
    float GetExpiryTime() const { return m_expiry; }
    bool IsSpatiallyShown() const { return m_spatialShown != 0; }
    ActorList* GetOwner() const { return m_owner; }

    void AddDestructionListener(ActorDestructionListener* listener);
    void RemoveDestructionListener(ActorDestructionListener* listener);

private:
    friend class ActorList;

    ActorList* m_owner;
    uint8_t m_spatialShown = 0;
    std::vector<ActorDestructionListener*> m_listeners;
    float m_expiry = kNeverExpires;
};
