#include "stretchmesh/TrackMeshWorldMembers.h"

#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "ground/GroundWorldMember.h"
#include "state/W2WorldState.h"
#include "stretchmesh/TrackBridgeGroundHoles.h"
#include "stretchmesh/TrackMeshSpecServices.h"

#include <mutex>

TrackMeshWorldMember::TrackMeshWorldMember(W2WorldState& world) : m_world(world) {}

TrackMeshWorldMember::~TrackMeshWorldMember()
{
    Detach();
}

TrackMeshWorldMember* TrackMeshWorldMember::Find(const W2WorldState& world)
{
    return dynamic_cast<TrackMeshWorldMember*>(world.GetMember(W2WorldMemberKind::StitchedMeshes));
}

bool TrackMeshWorldMember::AttachToCel()
{
    WorldCel* cel = TrackWorldMembers::GetWorldCel(m_world);
    if (!cel)
        return false;
    if (m_cel == cel && m_services && cel->GetMeshServices() == m_services.get())
        return true;
    if (cel->GetMeshServices())
        return false;
    if (!m_services) {
        // The ground is made before the cell and deleted after it.
        if (Ground* ground = GroundWorldMember::FindGround(m_world))
            m_holes = std::make_unique<TrackBridgeGroundHoles>(*ground);
        m_services = std::make_unique<TrackMeshSpecServices>(m_holes.get());
        m_services->SetWorldTime(m_time);
    }
    m_cel = cel;
    cel->SetMeshServices(m_services.get());
    return true;
}

void TrackMeshWorldMember::Detach()
{
    // Only a cell still holding these services is told: the cell may have
    // gone with its part, or taken other services since.
    if (m_cel && m_services && TrackWorldMembers::GetWorldCel(m_world) == m_cel &&
        m_cel->GetMeshServices() == m_services.get())
        m_cel->SetMeshServices(nullptr);
    m_cel = nullptr;
}

void TrackMeshWorldMember::Call(W2MemberCall call, float step, int32_t)
{
    if (call == W2MemberCall::Clear) {
        Detach();
    } else if (call == W2MemberCall::UpdateInFence) {
        if (step > 0.0f)
            m_time += double(step);
        if (m_services)
            m_services->SetWorldTime(m_time);
    }
}

W2WorldMember* TrackMeshWorldMembers::CreateMember(W2WorldMemberKind kind, W2WorldState& world)
{
    if (W2WorldMember* made = m_inner ? m_inner->CreateMember(kind, world) : nullptr)
        return made;
    if (kind == W2WorldMemberKind::StitchedMeshes)
        return new TrackMeshWorldMember(world);
    return nullptr;
}

void TrackMeshWorldMembers::OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world)
{
    if (m_inner)
        m_inner->OnOwnMember(kind, created, world);
    // The world's vehicle registry is made after its cell, from whichever
    // services made that. Only a world with a scene shows the meshes: a
    // scene-less one (a drive's, which paints its own picture, a precache's)
    // would load them for nothing, and their textures would reach a picture
    // server that ends before them.
    if (kind == W2WorldMemberKind::Vehicles && created && world.GetScene())
        if (TrackMeshWorldMember* member = TrackMeshWorldMember::Find(world))
            member->AttachToCel();
}

void TrackMeshWorldMembers::InstallForProgram()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static TrackMeshWorldMembers members(W2WorldMemberServices::Get());
        W2WorldMemberServices::Install(&members);
    });
}
