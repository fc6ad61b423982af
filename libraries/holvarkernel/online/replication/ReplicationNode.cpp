/*
 * Gives nodes their default behaviour and answers who controls them. The base data handlers
 * decline everything, so a derived class overrides the ones it takes part in. The ownership
 * queries combine the manager pointer, the session state and the owner name; messages and dirty
 * marks go on to the manager, or are dropped when the node has none.
 */
#include "replication/ReplicationNode.h"

#include "replication/ReplicationManager.h"

#include <cstdio>

std::string ReplicationID::Text() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%X-%X-%X", unsigned(idClass), unsigned(number), unsigned(sub));
    return text;
}

const char* ReplicationNodeTypeName(uint32_t type)
{
    static const char* const kNames[] = {"trains",          "junctions",  "signals", "mutices",
                                         "permits",         "product queues", "turntables", "drivers",
                                         "driver commands", "buildables"};
    return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "";
}

ReplicationNode::~ReplicationNode()
{
    // The derived part is already destroyed here, so DetachNode cannot rely on overrides such as
    // GetReplicationID.
    if (m_manager)
        m_manager->DetachNode(*this);
}

bool ReplicationNode::HasReplicationData(uint32_t, uint32_t, ReplicationPeer*) { return false; }

bool ReplicationNode::GetReplicationData(uint32_t, uint32_t, CXStream&, ReplicationPeer*) { return false; }

bool ReplicationNode::SetReplicationData(uint32_t, uint32_t, CXStream&) { return false; }

void ReplicationNode::HandleGameplayMessage(const char*, const char*, const TagContainer&) {}

void ReplicationNode::OnOwnerChanged(const std::string&) {}

bool ReplicationNode::HasAuthority() const
{
    if (!m_manager || !m_manager->InSession())
        return true;
    return m_manager->IsServer();
}

bool ReplicationNode::IsLocallyOwned() const
{
    if (!m_manager || m_owner.empty())
        return false;
    if (!m_manager->InSession())
        return true;
    // An exact comparison: owners are kept in lower case, so the local name has to be in lower
    // case to match.
    return m_owner == m_manager->GetLocalName();
}

bool ReplicationNode::IsServerControlled() const
{
    if (!m_manager || !m_manager->InSession())
        return true;
    // In a session this is false for every node on a client, and on the host for a node that a
    // player owns.
    if (m_owner.empty() || m_owner[0] == '$')
        return m_manager->IsServer();
    return false;
}

void ReplicationNode::SendMessage(const char* major, const char* minor, const TagContainer* container)
{
    if (m_manager)
        m_manager->SendGameplayMessageToServer(major, minor, container, this);
}

void ReplicationNode::BroadcastMessage(const char* major, const char* minor, const TagContainer* container)
{
    if (m_manager && m_manager->InSession() && m_manager->IsServer())
        m_manager->BroadcastGameplayMessage(major, minor, container, this);
}

void ReplicationNode::MarkDirty()
{
    if (m_manager)
        m_manager->MarkNodeDirty(*this);
}
