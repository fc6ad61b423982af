/*
 * Holds an actor list in creation order, runs the update passes over it and keeps one camera
 * active. Actors enter through Append and go through Leave, which their destructor calls, so
 * deleting an actor is also what unlists it. Leave and SetActiveCamera keep the active camera, its
 * actor and its rank in step.
 */
#include "actors/ActorList.h"

#include <algorithm>
#include <cfloat>

namespace actorlist {

constexpr float kPickReach = 1000.0f;

int32_t RankScore(int32_t candidate, int32_t leaving)
{
    // The highest score wins. With a leaving rank of 3, rank 3 scores 0, rank 1 scores -2 and rank
    // 4 scores -1001, so a higher rank is taken only when no near lower one exists.
    const int32_t d = candidate - leaving;
    return d <= 0 ? d : -1000 - d;
}

} // namespace actorlist

ActorList::~ActorList()
{
    // The world must still exist here, since each deleted actor is removed from it.
    DestroyAll();
}

void ActorList::Append(Actor& actor)
{
    m_actors.push_back(&actor);
    m_world->QueueSpatialNode(actor);
}

void ActorList::CompleteRegistration(Actor& actor)
{
    // AsCamera gives the derived answer only now that the whole actor is built.
    if (!m_active && actor.AsCamera())
        SetActiveCamera(&actor);
    // The first update may move the actor, so it is filed again afterwards.
    actor.Update(0.0001f);
    m_world->RequeueSpatialNode(actor);
}

void ActorList::Leave(Actor& actor)
{
    m_world->RemoveSpatialNode(actor);
    if (m_activeActor == &actor) {
        // Cleared before the choice, so SetActiveCamera does not call SetActive(false) on a camera
        // part that may be destroyed. The actor is still listed, which lets the search start just
        // after it.
        m_active = nullptr;
        m_activeActor = nullptr;
        ChooseNextCamera(&actor, m_activeRank);
    }
    const auto at = std::find(m_actors.begin(), m_actors.end(), &actor);
    if (at != m_actors.end())
        m_actors.erase(at);
    actor.m_owner = nullptr;
}

void ActorList::UpdateActors(float dt)
{
    // By index: an actor made during the pass is updated in it too.
    for (size_t i = 0; i < m_actors.size(); ++i)
        m_actors[i]->Update(dt);
    for (size_t i = 0; i < m_actors.size(); ++i)
        m_actors[i]->LateUpdate(dt);
    const double now = m_world->GetGlobalClock();
    // Backwards, so a deletion does not make the loop skip an actor. The bounds check covers a
    // deletion that takes further actors with it.
    for (size_t i = m_actors.size(); i-- > 0;) {
        if (i >= m_actors.size())
            continue;
        Actor* actor = m_actors[i];
        if (actor->m_expiry > 0.0f && double(actor->m_expiry) <= now)
            delete actor; // leaves the list and hands the camera role on
    }
}

void ActorList::ApplyActiveCamera(bool applyFieldOfView)
{
    if (m_active)
        m_active->ApplyToWorld(*m_world, applyFieldOfView);
}

void ActorList::PostUpdateActors(float dt)
{
    for (size_t i = 0; i < m_actors.size(); ++i)
        m_actors[i]->PostUpdate(dt);
}

void ActorList::SetActiveCamera(Actor* actor)
{
    ActorCamera* camera = actor ? actor->AsCamera() : nullptr;
    if (!camera)
        actor = nullptr;
    // Choosing the active camera again does nothing, so SetActive is not repeated.
    if (camera == m_active)
        return;
    if (m_active)
        m_active->SetActive(false);
    m_active = camera;
    m_activeActor = actor;
    // Stored now because Leave can no longer ask a dying camera for its rank.
    m_activeRank = camera ? camera->GetRank() : 0;
    if (camera)
        camera->SetActive(true);
}

void ActorList::ChooseNextCamera(Actor* leaving)
{
    ActorCamera* camera = leaving ? leaving->AsCamera() : nullptr;
    ChooseNextCamera(leaving, camera ? camera->GetRank() : 0);
}

void ActorList::ChooseNextCamera(Actor* leaving, int32_t leavingRank)
{
    const auto at = std::find(m_actors.begin(), m_actors.end(), leaving);
    Actor* choice = nullptr;
    int32_t best = 0;
    const size_t n = m_actors.size();
    // With the leaving actor at index 2 of 5 the order is 3, 4, 0, 1, 2; an unlisted one starts
    // the search at 0. The strict comparison below keeps the first of equal scores.
    const size_t start = at == m_actors.end() ? 0 : size_t(at - m_actors.begin()) + 1;
    for (size_t k = 0; k < n; ++k) {
        Actor* candidate = m_actors[(start + k) % n];
        ActorCamera* camera = candidate == leaving ? nullptr : candidate->AsCamera();
        if (!camera)
            continue;
        const int32_t score = actorlist::RankScore(camera->GetRank(), leavingRank);
        if (!choice || score > best) {
            choice = candidate;
            best = score;
        }
    }
    SetActiveCamera(choice);
}

Actor* ActorList::PickActor(const Zel::Ray& ray)
{
    float best = actorlist::kPickReach;
    Actor* result = nullptr;
    for (size_t i = m_actors.size(); i-- > 0;) {
        Actor* actor = m_actors[i];
        const W2AttachmentPoint* parent = actor->GetParent();
        if (!parent)
            continue;
        Zel::Ray local = ray;
        // A parent that has no parent itself gets the ray unchanged.
        if (parent->GetParent()) {
            // Into the parent's frame: its computed position off the origin,
            // then both turned back by its computed orientation.
            const Zel::Vector3 offset{ray.origin.x - parent->GetWorldPosition().x,
                                      ray.origin.y - parent->GetWorldPosition().y,
                                      ray.origin.z - parent->GetWorldPosition().z};
            parent->GetWorldOrientation().Rotate(local.origin, offset);
            parent->GetWorldOrientation().Rotate(local.direction, ray.direction);
        }
        float distance = FLT_MAX;
        // Strictly nearer, so a hit at exactly 1000 m is not picked, and of two equal hits the
        // later made actor wins.
        if (actor->IntersectRay(local, distance) && distance < best) {
            best = distance;
            result = actor;
        }
    }
    return result;
}

void ActorList::DestroyAll()
{
    // Each delete shrinks m_actors through Leave, which is what ends the loop.
    while (!m_actors.empty())
        delete m_actors.back();
}
