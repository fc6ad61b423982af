/*
 * Runs an optional physics scene on a command thread, holds the rigid actors placed in it by id,
 * and steps it together with the particle passes. The Post methods queue work that later runs in
 * AddRigidActorToScene, RemoveActorFromScene and SetActorPose, while the AddActor and RemoveActor
 * overloads act at once on objects the caller owns. Scene changes and the simulation step take the
 * scene's write lock through WriteHold. With the simulation disabled there is no scene: the scene
 * methods do nothing, but the particle passes still run.
 */
#include "PhysxManager.h"

#include "index/AssetIndex.h"
#include "system/VoskLog.h"

#include <atomic>
#include <mutex>

namespace physxmanager {

std::atomic<bool> g_sdkReady{false};

// A scoped hold of the scene's write lock.
class WriteHold
{
public:
    explicit WriteHold(vx::Scene& scene) : m_scene(scene) { m_scene.LockWrite(); }
    ~WriteHold() { m_scene.UnlockWrite(); }
    // A copy would unlock the scene a second time when it is destroyed.
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;

private:
    vx::Scene& m_scene;
};

vx::Vec3 V(const Zel::Vector3& v)
{
    return vx::Vec3{v.x, v.y, v.z};
}

} // namespace physxmanager

void PhysxManager::InitPhysicsSDK()
{
    // The layer over Bullet keeps no process-wide objects; the flag keeps
    // the first-call-only contract of its callers.
    physxmanager::g_sdkReady.store(true);
}

void PhysxManager::ShutdownPhysicsSDK()
{
    physxmanager::g_sdkReady.store(false);
}

bool PhysxManager::IsPhysxSimulationEnabled()
{
    // The setting is read on the first call and kept for the life of the process, so a later
    // change has no effect until a restart.
    static const bool enabled = KOBGetSettingBool("performance", "physx_simulation", false);
    return enabled;
}

// Returns true only for a particle system paired with a rigid object. The order of the pair is not
// fixed, so both are first sorted into p for the particles and r for the rigid side.
bool PhysxManager::FilterShader(uint32_t typeA, const vx::FilterData& a, uint32_t typeB, const vx::FilterData& b)
{
    const bool particlesA = (typeA & 15) == vx::kTypeParticleSystem;
    const bool particlesB = (typeB & 15) == vx::kTypeParticleSystem;
    if (particlesA == particlesB)
        return false; // two particle systems, or two rigid objects
    const vx::FilterData& p = particlesA ? a : b;
    const vx::FilterData& r = particlesA ? b : a;
    // A rigid object with word3 set to 1 matches only the particle system that names it in word2
    // and word3. Actors from InstantiatePhysxActor have word3 0 and go on to the next test.
    if (r.word3 == 1)
        return r.word0 == p.word2 && r.word1 == p.word3;
    // Leaves out the one object whose id the particle system carries in word0 and word1. Particles
    // with 0 and 7 get false for object 0, 7 and true for 0, 8; an id of 0, 0 leaves out nothing.
    return !(r.word0 == p.word0 && r.word1 == p.word1 && (p.word0 != 0 || p.word1 != 0));
}

PhysxManager::PhysxManager(PhysxWorld& world, int32_t mode, PhysxParticlePasses* particles)
    : HolvarRenderCommandThread(CXString::Format("PhysxManager %p", static_cast<void*>(&world))),
      W2RenderOriginObserver(this, world.GetRenderOrigin()), m_world(world), m_particles(particles)
{
    // Mode 0 follows the setting, 1 forces the simulation on and any other value turns it off.
    m_enabled = mode == 0 ? IsPhysxSimulationEnabled() : mode == 1;
    InitPhysicsSDK();
    m_defaultMaterial = vx::Ref<vx::Material>::Adopt(new vx::Material(0.5f, 0.5f, 0.1f));
    if (m_enabled)
        m_scene = std::make_unique<vx::Scene>(&PhysxManager::FilterShader);
}

PhysxManager::~PhysxManager()
{
    // The thread has to end first, since queued commands and frame updates use the scene and the
    // maps cleared below.
    StopFrameLoop();
    Close();
    StopAndWait();
    if (m_scene) {
        physxmanager::WriteHold hold(*m_scene);
        // The scene was given plain pointers, so each actor is taken out before clearing the map
        // destroys it.
        for (auto& [id, entry] : m_actors)
            m_scene->RemoveActor(entry.actor.get());
    }
    m_actors.clear();
    m_scene.reset();
    m_names.clear();
}

bool PhysxManager::PostAddRigidActor(uint64_t id, CXAutoReference<HolvarMeshCollisionData> data,
                                     const Zel::Vector3& position, const Zel::Quaternion& orientation,
                                     const Zel::Vector3& scale, bool kinematic, const CXString& name,
                                     int32_t shapeFilter)
{
    // Everything is captured by value, so the command does not depend on the caller's arguments
    // and its reference keeps the collision data alive until it runs. The result tells only about
    // the posting; a duplicate id is refused later, in the log.
    return Post([this, id, data, position, orientation, scale, kinematic, name, shapeFilter] {
        AddRigidActorToScene(id, data, position, orientation, scale, kinematic, name, shapeFilter);
    });
}

bool PhysxManager::PostRemoveActor(uint64_t id)
{
    return Post([this, id] { RemoveActorFromScene(id); });
}

bool PhysxManager::PostSetActorPose(uint64_t id, const Zel::Vector3& position, const Zel::Quaternion& orientation)
{
    return Post([this, id, position, orientation] { SetActorPose(id, position, orientation); });
}

void PhysxManager::AddRigidActorToScene(uint64_t id, const CXAutoReference<HolvarMeshCollisionData>& data,
                                        const Zel::Vector3& position, const Zel::Quaternion& orientation,
                                        const Zel::Vector3& scale, bool kinematic, const CXString& name,
                                        int32_t shapeFilter)
{
    if (!m_scene || m_actors.size() >= kMaxActors)
        return;
    if (!data) {
        VoskLog::LogToCurrent(
            3, CXString::Format("PhysxManager::AddRigidActorToScene> no collision data for actor: %s", name.Text()).Text());
        return;
    }
    if (m_actors.count(id) != 0) {
        VoskLog::LogToCurrent(
            3, CXString::Format("PhysxManager::AddRigidActorToScene> already existing actor: %s", name.Text()).Text());
        return;
    }
    m_names[id] = name;
    physxmanager::WriteHold hold(*m_scene);
    std::unique_ptr<vx::RigidActor> actor =
        data->InstantiatePhysxActor(id, position, orientation, scale, kinematic, shapeFilter, name);
    if (!actor) {
        VoskLog::LogToCurrent(
            3, CXString::Format("PhysxManager::AddRigidActorToScene> failed to instantiate actor: %s", name.Text())
                   .Text());
        return;
    }
    // The text comes from the copy in m_names, which outlives the name parameter.
    actor->SetName(m_names[id].Text());
    m_scene->AddActor(actor.get());
    // The map takes ownership after the scene has the pointer; the move does not change the
    // actor's address. The entry also holds the collision data for as long as the actor is listed.
    m_actors[id] = Entry{std::move(actor), data};
}

void PhysxManager::RemoveActorFromScene(uint64_t id)
{
    m_names.erase(id);
    auto found = m_actors.find(id);
    if (found == m_actors.end() || !m_scene)
        return;
    physxmanager::WriteHold hold(*m_scene);
    // Must come before the erase, which destroys the actor. An id that is not listed has already
    // returned above.
    m_scene->RemoveActor(found->second.actor.get());
    m_actors.erase(found);
}

void PhysxManager::SetActorPose(uint64_t id, const Zel::Vector3& position, const Zel::Quaternion& orientation)
{
    auto found = m_actors.find(id);
    if (found == m_actors.end() || !found->second.actor || !m_scene)
        return;
    physxmanager::WriteHold hold(*m_scene);
    if (found->second.actor->GetScene() == m_scene.get())
        found->second.actor->SetGlobalPose(
            vx::Transform{vx::Quat{orientation.x, orientation.y, orientation.z, orientation.w},
                          physxmanager::V(position)});
}

// The actor is not entered in m_actors, so FindActor does not know it and the destructor does not
// take it out. The caller has to remove it before destroying it.
bool PhysxManager::AddActor(vx::RigidActor* actor)
{
    if (!m_scene || !actor)
        return false;
    physxmanager::WriteHold hold(*m_scene);
    return m_scene->AddActor(actor);
}

bool PhysxManager::RemoveActor(vx::RigidActor* actor)
{
    if (!m_scene || !actor)
        return false;
    physxmanager::WriteHold hold(*m_scene);
    return m_scene->RemoveActor(actor);
}

bool PhysxManager::AddActor(vx::ParticleSystem* system)
{
    if (!m_scene || !system)
        return false;
    physxmanager::WriteHold hold(*m_scene);
    return m_scene->AddParticleSystem(system);
}

bool PhysxManager::RemoveActor(vx::ParticleSystem* system)
{
    if (!m_scene || !system)
        return false;
    physxmanager::WriteHold hold(*m_scene);
    return m_scene->RemoveParticleSystem(system);
}

// The pointer is borrowed and ends with the removal of that id.
const vx::RigidActor* PhysxManager::FindActor(uint64_t id) const
{
    auto found = m_actors.find(id);
    return found == m_actors.end() ? nullptr : found->second.actor.get();
}

void PhysxManager::UpdateOutsideFence(float step, uint32_t /*renderFrame*/)
{
    // A paused world still advances while single stepping, and a step of zero or less simulates
    // nothing. UpdateRenderData below runs in every case.
    if ((!m_world.IsPaused() || m_world.IsSingleStepping()) && step > 0.0f) {
        if (m_particles) {
            m_particles->TickEmitters(step);
            m_particles->PreSimulate(step);
        }
        // Emitters tick and prepare before the scene moves, and PostSimulate follows it. The inner
        // block releases the write lock before PostSimulate is called.
        if (m_scene) {
            physxmanager::WriteHold hold(*m_scene);
            m_scene->Simulate(step);
        }
        if (m_particles)
            m_particles->PostSimulate();
    }
    if (m_particles)
        m_particles->UpdateRenderData();
}

// The scene's call subtracts its argument, hence the negation: for a shift of 720 in x it gets
// -720, and an actor at 10 ends at 730.
void PhysxManager::OnRenderOriginMoved(const Zel::Vector3& shift)
{
    if (!m_scene)
        return;
    physxmanager::WriteHold hold(*m_scene);
    // Every position gains the shift, as render-relative positions do.
    m_scene->ShiftOrigin(vx::Vec3{-shift.x, -shift.y, -shift.z});
}
