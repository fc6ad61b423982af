#pragma once

#include "HolvarMeshCollisionData.h"
#include "PlatformPhysics.h"
#include "memory/CXAutoReference.h"
#include "origin/W2RenderOriginObserver.h"
#include "thread/HolvarRenderCommandThread.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

class W2RenderOrigin;

// What the physics manager needs of its world: the pause state with its
// single step, and the floating render origin it follows.
class PhysxWorld
{
public:
    virtual ~PhysxWorld() = default;
    virtual bool IsPaused() const { return false; }
    // Paused with one step to let through.
    virtual bool IsSingleStepping() const { return false; }
    virtual W2RenderOrigin* GetRenderOrigin() const { return nullptr; }
};

// The particle passes the manager drives every frame (the particle
// manager's).
class PhysxParticlePasses
{
public:
    virtual ~PhysxParticlePasses() = default;
    virtual void TickEmitters(float step) = 0;
    virtual void PreSimulate(float step) = 0;
    virtual void PostSimulate() = 0;
    virtual void UpdateRenderData() = 0;
};

// The world's physics: one scene whose only purpose is collision of
// particles with the world (rigid actors from mesh collision data, terrain
// volumes, the particle chunks' systems); rigid actors never touch each
// other. Its thread drives the particle passes every frame, steps the
// scene and runs the actor commands that map objects post.
//
// Threads: the actor commands, the frame update and the origin shift run
// on the manager's own thread, which alone touches the actor and name maps;
// AddActor and RemoveActor may come from any thread. Every scene access
// holds the scene's read or write lock.
class PhysxManager : public HolvarRenderCommandThread, public W2RenderOriginObserver
{
public:
    static constexpr size_t kMaxActors = 100000;

    // Mode 0 follows the "physx_simulation" setting, 1 turns physics on,
    // 2 off.
    PhysxManager(PhysxWorld& world, int32_t mode, PhysxParticlePasses* particles = nullptr);
    ~PhysxManager() override;

    static void InitPhysicsSDK();
    static void ShutdownPhysicsSDK();
    // The user setting, read once per process.
    static bool IsPhysxSimulationEnabled();
    // Which pairs collide: only a particle system with something else, not
    // with its own owner's actor, and terrain volumes only with the
    // particles of chunks assigned to them.
    static bool FilterShader(uint32_t typeA, const vx::FilterData& a, uint32_t typeB, const vx::FilterData& b);

    // Posted to the manager's queue.
    bool PostAddRigidActor(uint64_t id, CXAutoReference<HolvarMeshCollisionData> data, const Zel::Vector3& position,
                           const Zel::Quaternion& orientation, const Zel::Vector3& scale, bool kinematic,
                           const CXString& name, int32_t shapeFilter);
    bool PostRemoveActor(uint64_t id);
    bool PostSetActorPose(uint64_t id, const Zel::Vector3& position, const Zel::Quaternion& orientation);

    // The commands themselves, on the manager's thread.
    void AddRigidActorToScene(uint64_t id, const CXAutoReference<HolvarMeshCollisionData>& data,
                              const Zel::Vector3& position, const Zel::Quaternion& orientation,
                              const Zel::Vector3& scale, bool kinematic, const CXString& name, int32_t shapeFilter);
    void RemoveActorFromScene(uint64_t id);
    void SetActorPose(uint64_t id, const Zel::Vector3& position, const Zel::Quaternion& orientation);

    // Actors and particle systems of the chunks; any thread. False without
    // a scene.
    bool AddActor(vx::RigidActor* actor);
    bool RemoveActor(vx::RigidActor* actor);
    bool AddActor(vx::ParticleSystem* system);
    bool RemoveActor(vx::ParticleSystem* system);

    bool IsEnabled() const { return m_enabled; }
    vx::Scene* GetScene() const { return m_scene.get(); }
    vx::Material* GetDefaultMaterial() const { return m_defaultMaterial.Get(); }
    // On the manager's thread (or once it has stopped).
    size_t GetActorCount() const { return m_actors.size(); }
    const vx::RigidActor* FindActor(uint64_t id) const;

protected:
    void UpdateOutsideFence(float step, uint32_t renderFrame) override;
    void OnRenderOriginMoved(const Zel::Vector3& shift) override;

private:
    struct Entry
    {
        std::unique_ptr<vx::RigidActor> actor;
        CXAutoReference<HolvarMeshCollisionData> data;
    };

    PhysxWorld& m_world;
    PhysxParticlePasses* m_particles;
    std::unique_ptr<vx::Scene> m_scene;
    std::unordered_map<uint64_t, Entry> m_actors;
    std::map<uint64_t, CXString> m_names;
    bool m_enabled = false;
    vx::Ref<vx::Material> m_defaultMaterial;
};
