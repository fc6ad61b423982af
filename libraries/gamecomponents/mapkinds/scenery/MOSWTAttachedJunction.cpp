#include "scenery/MOSWTAttachedJunction.h"
#include "scenery/MOSceneryWithTrack.h"

#include "items/WorldList.h"

#include <string>

MOSWTAttachedJunction::MOSWTAttachedJunction(MapKindWorld* world, MOSceneryWithTrack* owner, int32_t index,
                                             const int32_t sharing[3])
    : JunctionBase(world ? world->GetWorldCel() : nullptr, &m_services), m_world(world), m_owner(owner),
      m_index(index)
{
    for (int i = 0; i < 3; ++i)
        m_sharing[i] = sharing ? sharing[i] : 0;
}

MOSWTAttachedJunction::~MOSWTAttachedJunction()
{
    m_node.Unlink();
    DetachFromVertex();
}

void MOSWTAttachedJunction::ReleaseFromOwner()
{
    m_node.Unlink();
    DetachFromVertex();
    m_owner = nullptr;
}

void MOSWTAttachedJunction::CreateTrigger()
{
    if (m_node.IsLinked() || !m_world || !router)
        return;
    TriggerRouter* r = m_world->GetTriggerRouter(router);
    if (!r)
        return;
    m_node.trigger.Init(r, int32_t(nodeId), "Junction");
    m_node.trigger.SetRadii(kRadius, kInnerRadius, true);
    m_world->Triggers().Link(&m_node);
    SetReEnterTrigger(&m_node.trigger);
}

MapKindReplicationId MOSWTAttachedJunction::GetReplicationId() const
{
    MapKindReplicationId id;
    if (m_owner && m_owner->GetList()) {
        id.listKey = m_owner->GetList()->GetListClass();
        id.objectId = int32_t(m_owner->GetId());
        id.sub = uint8_t(2 * m_index + 1);
    }
    return id;
}

MapKindReplicationId MOSWTAttachedJunction::GetPermitKey() const
{
    MapKindReplicationId id = GetReplicationId();
    if (!id.IsNull())
        id.sub = uint8_t(2 * m_index + 2);
    return id;
}

bool MOSWTAttachedJunction::Services::HasAuthority() const
{
    return !junction->m_world || junction->m_world->HasAuthority();
}

bool MOSWTAttachedJunction::Services::IsJoinedClient(uint32_t peer) const
{
    return junction->m_world && junction->m_world->IsJoinedClient(peer);
}

void MOSWTAttachedJunction::Services::PostMessage(const char* major, const char* minor)
{
    if (junction->m_world && junction->router)
        if (TriggerRouter* r = junction->m_world->GetTriggerRouter(junction->router))
            r->Post(int32_t(junction->nodeId), 0, major, minor);
    if (junction->m_owner && std::string(major) == "Junction" && std::string(minor) == "Toggled")
        junction->m_owner->UpdateJunctionLeverMeshes();
}

void MOSWTAttachedJunction::Services::SendToServer(const char* major, const char* minor, int32_t dir)
{
    if (junction->m_world && junction->m_owner)
        junction->m_world->SendToServer(*junction->m_owner, major, minor, dir);
}

void MOSWTAttachedJunction::Services::MarkDirty()
{
    if (junction->m_world && junction->m_owner)
        junction->m_world->MarkReplicationDirty(*junction->m_owner);
}

double MOSWTAttachedJunction::Services::Now() const
{
    return junction->m_world ? junction->m_world->GetGlobalTime() : 0.0;
}
