#pragma once

#include "ui/ResourceHandle.h"

#include "physics/PhysxManager.h"
#include "particles/PFXManager.h"
#include "state/W2WorldMembers.h"

#include <atomic>
#include <memory>
#include <mutex>

class W2WorldState;

// The world's physics and particle parts. The world makes the particles part
// first and the physics part second, then starts the physics thread (with the
// mode: 0 with an owner window, 2 without) and the particle thread, in that
// order. The two managers need each other at construction (the physics thread
// drives the particle passes; the particles put their systems in the physics
// scene), so each part makes its manager when its thread starts: the physics
// manager first, over a forwarder of its part that passes the frame's passes
// on to the particle manager once that exists. Stopping runs the other way round: the
// physics thread stops first, so no pass reaches a particle manager being
// torn down, and the particle manager goes before the physics manager whose
// scene its chunks leave.

// The particle passes the physics thread drives, handed on to the particle
// manager once it is set (none before: a frame then passes nothing).
class ParticlePassForwarder final : public PhysxParticlePasses
{
public:
    void Set(PFXManager* manager) { m_manager.store(manager); }
    void TickEmitters(float step) override;
    void PreSimulate(float step) override;
    void PostSimulate() override;
    void UpdateRenderData() override;

private:
    std::atomic<PFXManager*> m_manager{nullptr};
};

class WorldPhysicsMember final : public W2WorldMember, public PhysxWorld
{
public:
    explicit WorldPhysicsMember(W2WorldState& world) : m_world(world) {}
    ~WorldPhysicsMember() override;

    // StartThread (frame: the mode) makes the manager and starts its thread;
    // StopThread stops the thread, keeping the manager.
    void Call(W2MemberCall call, float step, int32_t frame) override;
    PhysxManager* GetManager() const { return m_manager.get(); }
    ParticlePassForwarder& GetPasses() { return m_passes; }

    // A world with no step to run (paused) simulates nothing.
    bool IsPaused() const override;

    static WorldPhysicsMember* Find(const W2WorldState& world);

private:
    W2WorldState& m_world;
    ParticlePassForwarder m_passes;
    std::unique_ptr<PhysxManager> m_manager;
};

class WorldParticlesMember final : public W2WorldMember, public PFXWorld
{
public:
    // Batches of the particles' uniform block: the least block size every
    // device gives.
    static constexpr uint32_t kUniformBlockBytes = 16384;

    explicit WorldParticlesMember(W2WorldState& world) : m_world(world) {}
    ~WorldParticlesMember() override;

    // StartThread makes the manager over the world's physics manager, making
    // its emitters from the process-wide registry of effect specs, and
    // starts its thread; StopThread stops it, keeping the manager;
    // UpdateInFence takes the world's camera (its focus and direction) for
    // the manager's thread.
    void Call(W2MemberCall call, float step, int32_t frame) override;
    PFXManager* GetManager() const { return m_manager.get(); }

    ClientScene* GetRenderScene() const override;
    // The camera as the world's last fenced update left it.
    WorldCoordinate GetCameraPosition() const override;
    Zel::Quaternion GetCameraOrientation() const override;
    // The texture asset of the KUID, loaded once and kept while the world
    // lasts, under the face mode's particle material; null when the KUID
    // names no texture or it cannot be loaded.
    CXAutoReference<ClientMaterial> MakeMaterial(const KUID& texture, uint32_t faceMode) override;

    static WorldParticlesMember* Find(const W2WorldState& world);

private:
    W2WorldState& m_world;
    // The particles' texture resources (the manager's lock guards them).
    std::vector<ResourceHandle> m_textures;
    // Written on the world thread, read on the manager's passes; a leaf lock.
    mutable std::mutex m_cameraLock;
    WorldCoordinate m_camera;
    Zel::Quaternion m_cameraOrientation;
    // The physics part whose passes reach the manager (none without physics).
    WorldPhysicsMember* m_physics = nullptr;
    std::unique_ptr<PFXManager> m_manager;
};

// Member services that make the two parts and leave every other part to the
// services they wrap.
class EffectsWorldMemberServices final : public W2ChainedMemberServices
{
public:
    explicit EffectsWorldMemberServices(W2WorldMemberServices* inner = nullptr) : W2ChainedMemberServices(inner) {}

protected:
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world) override;
};

// Switches physics and particles on for every world made after it, once
// (wrapping the member services installed before).
void InstallEffectsWorldMembers();
