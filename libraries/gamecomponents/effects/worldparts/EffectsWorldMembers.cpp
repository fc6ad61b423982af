/*
 * Gives a world its physics and particle parts, each owning a manager that runs on a command
 * thread. StartThread makes a manager once and starts it; StopThread ends the thread but keeps the
 * manager until the part is destroyed. Physics passes reach the particle manager through the
 * forwarder's atomic pointer, which the particles part sets before its own thread starts and
 * clears first in its destructor. The world's camera crosses to the particle passes as a copy
 * under a lock. The services at the end make both parts and are installed once per process.
 */
#include "worldparts/EffectsWorldMembers.h"

#include "kinds/SpecKinds.h"
#include "log/ZelLogChannel.h"
#include "particles/PFXEmitterRegistry.h"
#include "specs/ResourceSpecs.h"
#include "specs/SpecOfType.h"
#include "state/W2WorldState.h"
#include "textures/HolvarTextureResource.h"

#include <mutex>

namespace {

// Stops a command thread's loop and waits for the thread; the object stays.
void StopCommandThread(HolvarRenderCommandThread& thread)
{
    // A part stopped by StopThread still has its manager, so its destructor runs this sequence on
    // the same thread again.
    thread.StopFrameLoop();
    thread.Close();
    thread.StopAndWait();
}

} // namespace

void ParticlePassForwarder::TickEmitters(float step)
{
    // One load into a local makes the null test and the call use the same pointer, even when Set
    // runs between them. The other three passes do the same.
    if (PFXManager* manager = m_manager.load())
        manager->TickEmitters(step);
}

void ParticlePassForwarder::PreSimulate(float step)
{
    if (PFXManager* manager = m_manager.load())
        manager->PreSimulate(step);
}

void ParticlePassForwarder::PostSimulate()
{
    if (PFXManager* manager = m_manager.load())
        manager->PostSimulate();
}

void ParticlePassForwarder::UpdateRenderData()
{
    if (PFXManager* manager = m_manager.load())
        manager->UpdateRenderData();
}

WorldPhysicsMember::~WorldPhysicsMember()
{
    if (m_manager)
        StopCommandThread(*m_manager);
}

void WorldPhysicsMember::Call(W2MemberCall call, float, int32_t frame)
{
    switch (call) {
    case W2MemberCall::StartThread:
        if (!m_manager) {
            // The manager keeps to the address of m_passes, which is declared before m_manager and
            // so is destroyed after it.
            m_manager = std::make_unique<PhysxManager>(*this, frame, &m_passes);
            m_manager->Start();
        }
        break;
    case W2MemberCall::StopThread:
        if (m_manager)
            StopCommandThread(*m_manager);
        break;
    default:
        break;
    }
}

bool WorldPhysicsMember::IsPaused() const
{
    return !m_world.IsSimulating();
}

WorldPhysicsMember* WorldPhysicsMember::Find(const W2WorldState& world)
{
    // The cast gives null both when the world has no such member and when the member is of another
    // class.
    return dynamic_cast<WorldPhysicsMember*>(world.GetMember(W2WorldMemberKind::Physics));
}

WorldParticlesMember::~WorldParticlesMember()
{
    // The physics thread has stopped (its part stops first); nothing passes
    // to the manager any more.
    if (m_physics)
        m_physics->GetPasses().Set(nullptr);
    if (m_manager)
        StopCommandThread(*m_manager);
}

void WorldParticlesMember::Call(W2MemberCall call, float, int32_t)
{
    switch (call) {
    case W2MemberCall::StartThread:
        if (!m_manager) {
            // Looked up only on the first start, so the physics part must have made its manager by
            // then; otherwise the particle manager is built with null.
            m_physics = WorldPhysicsMember::Find(m_world);
            // Emitters come from the specs every world shares.
            m_manager = std::make_unique<PFXManager>(*this, m_physics ? m_physics->GetManager() : nullptr,
                                                     &PFXManagerStatic::Get(), kUniformBlockBytes);
            // Set only once the manager is fully constructed, as the physics thread may pass a
            // frame to it from here on.
            if (m_physics)
                m_physics->GetPasses().Set(m_manager.get());
            m_manager->Start();
        }
        break;
    case W2MemberCall::StopThread:
        if (m_manager)
            StopCommandThread(*m_manager);
        break;
    case W2MemberCall::UpdateInFence: {
        const W2Quaternion& q = m_world.GetFocusDirection();
        // Both fields are written under one hold, so no getter reads a half-written value.
        std::lock_guard<std::mutex> hold(m_cameraLock);
        m_camera = m_world.GetFocusCoordinate();
        m_cameraOrientation = Zel::Quaternion{q.x, q.y, q.z, q.w};
        break;
    }
    default:
        break;
    }
}

WorldCoordinate WorldParticlesMember::GetCameraPosition() const
{
    std::lock_guard<std::mutex> hold(m_cameraLock);
    return m_camera;
}

Zel::Quaternion WorldParticlesMember::GetCameraOrientation() const
{
    std::lock_guard<std::mutex> hold(m_cameraLock);
    return m_cameraOrientation;
}

ClientScene* WorldParticlesMember::GetRenderScene() const
{
    return m_world.GetScene();
}

CXAutoReference<ClientMaterial> WorldParticlesMember::MakeMaterial(const KUID& texture, uint32_t faceMode)
{
    SpecReference spec;
    GetSpecOfType<TextureSpec>(spec, texture, 0);
    auto* asset = spec.As<TextureAssetSpec>();
    if (!asset)
        return CXAutoReference<ClientMaterial>();
    auto* resource = new HolvarTextureResource();
    resource->SetSource(asset->HolvarTextureResource::GetAccessor(), asset->HolvarTextureResource::GetFileName(),
                        false);
    ResourceHandle handle(SpecHandle(), resource, true);
    CXAutoReference<ClientTexture> instance = resource->GetTexture(0);
    if (!instance) {
        Zel::LogWarning("WorldParticlesMember::MakeMaterial> the particle texture %s could not be loaded",
                        asset->HolvarTextureResource::GetFileName().Text());
        return CXAutoReference<ClientMaterial>();
    }
    // Only a texture that loaded is added; the list keeps its resource beyond this call.
    m_textures.push_back(std::move(handle));
    return PFXMakeMaterial(instance.Get(), faceMode);
}

WorldParticlesMember* WorldParticlesMember::Find(const W2WorldState& world)
{
    return dynamic_cast<WorldParticlesMember*>(world.GetMember(W2WorldMemberKind::Particles));
}

W2WorldMember* EffectsWorldMemberServices::CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world)
{
    if (kind == W2WorldMemberKind::Particles)
        return new WorldParticlesMember(world);
    if (kind == W2WorldMemberKind::Physics)
        return new WorldPhysicsMember(world);
    return nullptr;
}

void InstallEffectsWorldMembers()
{
    static std::once_flag once;
    // The services object is a function static, so the installed pointer stays valid after this
    // returns, and a second call does not wrap the services again.
    std::call_once(once, [] {
        static EffectsWorldMemberServices members(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(&members);
    });
}
