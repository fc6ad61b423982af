#pragma once

#include "actors/Actor.h"
#include "actors/ActorCamera.h"
#include "actors/ActorWorld.h"

#include <utility>
#include <vector>

// The actors of one world in the order they were made, and its one active
// camera: the camera whose view the world shows and which feeds its focus,
// field of view and sound listener. When the active camera goes, the role
// passes to the camera whose rank suits best (the same rank, then lower ranks
// from the nearest down, then higher ones from the nearest up; ties to the
// first after it in circular order). No lock: the world's thread does all.
class ActorList
{
public:
    explicit ActorList(ActorWorld& world) : m_world(&world) {}
    ~ActorList();
    ActorList(const ActorList&) = delete;
    ActorList& operator=(const ActorList&) = delete;

    // Update on every actor, then LateUpdate on every actor, then the actors
    // whose expiry time has come are destroyed (last first).
    void UpdateActors(float dt);
    void ApplyActiveCamera(bool applyFieldOfView);
    void PostUpdateActors(float dt);
    // The actor must be a camera (AsCamera) or null.
    void SetActiveCamera(Actor* camera);
    // The camera that takes over from leaving (still listed), made active.
    void ChooseNextCamera(Actor* leaving);
    // The nearest actor the ray hits, within 1000 m; null when none.
    Actor* PickActor(const Zel::Ray& ray);
    // Deletes every listed actor, last first.
    void DestroyAll();

    ActorCamera* GetActiveCamera() const { return m_active; }
    Actor* GetActiveActor() const { return m_activeActor; }
    ActorWorld& GetWorld() const { return *m_world; }
    const std::vector<Actor*>& GetActors() const { return m_actors; }

    // The end of an actor's construction (CreateActor calls it).
    void CompleteRegistration(Actor& actor);

private:
    friend class Actor;
    void Append(Actor& actor);
    // An actor on its way out: its camera part may be gone already, so the
    // rank it had when it became active is used.
    void Leave(Actor& actor);
    void ChooseNextCamera(Actor* leaving, int32_t leavingRank);

    std::vector<Actor*> m_actors;
    ActorCamera* m_active = nullptr;
    Actor* m_activeActor = nullptr;
    int32_t m_activeRank = 0;
    ActorWorld* m_world;
};

// Makes an actor of the list and finishes its registration.
template <typename T, typename... Args>
T* CreateActor(ActorList& list, Args&&... args)
{
    T* actor = new T(list, std::forward<Args>(args)...);
    list.CompleteRegistration(*actor);
    return actor;
}
