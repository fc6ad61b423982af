/*
 * Runs the junction logic of one vertex in a scenery object's own track, answering what
 * JunctionBase asks for from the world, the owner and a permit mutex. The constructor hands
 * JunctionBase the Services member, whose calls come back through its junction pointer and
 * tolerate a null world or owner. Permits are made on demand by Services::Permits(), which needs a
 * permit host and a key built from the owner's list and id. ReleaseFromOwner must run before the
 * owner goes away, because the owner pointer is used until then.
 */
#include "scenery/MOSWTAttachedJunction.h"
#include "scenery/MOSceneryWithTrack.h"
#include "junctions/JunctionScripts.h"

#include "graph/TrackGraphObserver.h"
#include "graph/WorldCel.h"
#include "items/WorldList.h"

#include <string>

MOSWTAttachedJunction::MOSWTAttachedJunction(MapKindWorld* world, MOSceneryWithTrack* owner, int32_t index,
                                             const int32_t sharing[3])
    : JunctionBase(world ? world->GetWorldCel() : nullptr, &m_services), m_world(world), m_owner(owner),
      m_index(index)
{
    for (int i = 0; i < 3; ++i)
        m_sharing[i] = sharing ? sharing[i] : 0;
    BindJunctionScriptObject(*this, *this);
}

MOSWTAttachedJunction::~MOSWTAttachedJunction()
{
    // The permits go while the junction is still whole, then the detector leaves the world's
    // trigger list, then the vertex is let go.
    m_services.permits.reset();
    m_node.Unlink();
    DetachFromVertex();
}

void MOSWTAttachedJunction::ReleaseFromOwner()
{
    // The key named the owner: the mutex and its permits go with it.
    m_services.permits.reset();
    m_node.Unlink();
    DetachFromVertex();
    m_owner = nullptr;
}

void MOSWTAttachedJunction::CreateTrigger()
{
    // Safe to repeat: a linked detector is left alone, and without a world or router nothing is
    // made, so a later call can still succeed.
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

void MOSWTAttachedJunction::CaptureDirection()
{
    JunctionBase::CaptureDirection();
    if (m_owner)
        NotifyTrackGraphObservers(m_owner);
}

void MOSWTAttachedJunction::ApplyCapturedDirection()
{
    JunctionBase::ApplyCapturedDirection();
    if (m_owner)
        NotifyTrackGraphObservers(m_owner);
}

// Null while the owner is in no list. The odd sub number leaves the next even one to the permit
// key: junction 0 gives 1 and 2, junction 1 gives 3 and 4.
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

void MOSWTAttachedJunction::DropPermits()
{
    if (!m_services.permits)
        return;
    // Read before the reset, because GetPermitMutex goes through the permits and answers null once
    // they are gone.
    const GameMutex* mutex = GetPermitMutex();
    const bool held = mutex && mutex->IsHeld();
    m_services.permits.reset();
    // Its permits were revoked with it: nothing holds the junction now.
    if (held)
        ApplyCapturedDirection();
}

bool MOSWTAttachedJunction::EnsurePermitMutex()
{
    return m_services.Permits() != nullptr;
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
    // The lever follows the toggle message, so it moves even when there is no router to post
    // through.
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

bool MOSWTAttachedJunction::Services::RunUserToggleScript()
{
    return RunJunctionToggleScript(*junction, "MOSWTAttachedJunction::RunUserToggleScript");
}

// The permits object is made once, but EnsureMutex runs on each call with the key of the moment.
// Null here means no permit can be made, which the callers turn into 0, false or null.
JunctionMutexPermits* MOSWTAttachedJunction::Services::Permits()
{
    WorldCel* cel = junction->m_world ? junction->m_world->GetWorldCel() : nullptr;
    GamePermitHost* host = cel ? cel->GetPermitHost() : nullptr;
    const MapKindReplicationId key = junction->GetPermitKey();
    if (!host || key.IsNull())
        return nullptr;
    if (!permits) {
        permits = std::make_unique<JunctionMutexPermits>(host, junction->nodeId);
        permits->SetJunction(junction);
    }
    if (!permits->EnsureMutex(cel->GetGameMutexList(), GameMutexKey{key.listKey, uint32_t(key.objectId), key.sub}))
        return nullptr;
    return permits.get();
}

uint32_t MOSWTAttachedJunction::Services::CreatePermit(uint32_t requesterNode, int32_t mask)
{
    JunctionMutexPermits* p = Permits();
    return p ? p->CreatePermit(requesterNode, mask) : 0;
}

// Uses the existing permits only; going through Permits() would build a mutex merely to release
// something it cannot hold.
void MOSWTAttachedJunction::Services::ReleasePermit(uint32_t permit, bool force)
{
    if (permits)
        permits->ReleasePermit(permit, force);
}

bool MOSWTAttachedJunction::Services::CreateOwnPermit(int32_t mask)
{
    JunctionMutexPermits* p = Permits();
    return p && p->CreateOwnPermit(mask);
}

void MOSWTAttachedJunction::Services::ReleaseOwnPermit()
{
    if (permits)
        permits->ReleaseOwnPermit();
}

GamePermit* MOSWTAttachedJunction::Services::MakePermit(uint32_t requesterNode, int32_t mask)
{
    JunctionMutexPermits* p = Permits();
    return p ? p->MakePermit(requesterNode, mask) : nullptr;
}
