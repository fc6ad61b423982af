#pragma once

#include "replication/ReplicationNode.h"

#include <cstdint>
#include <map>
#include <memory>

class CXStream;
class DriverCommandList;
class DriverScript;
class DriverWorld;
class WorldList;

// A world's driver characters as dynamic nodes of its replication manager,
// named by the driver list's key and the driver's id. The driver's own
// records carry its state; its creation record goes out as the driver's id
// (which the manager hands CreateDriver), the driver's asset, then the
// driver's own creation fields (seat and name), so a client's copy is made
// with its asset and joins the list under the server's id. A copy goes with
// its deletion.
//
// The world's driver command list is a static node of its own, {12, 0, 0}
// (type 8): the server sends the list and its order-list switch (level 2)
// to every other player after each change; a client takes it only from the
// server, and switching order lists off there clears the queues of the
// drivers other players own.
//
// Without a manager, or outside a session, this machine has the authority.
//
// Lock order: none; the world thread only. Drivers must leave (Remove, from
// the world's RemoveReplicationNode) before they go; the manager must be
// dropped (DropManager) before it goes.
class DriverReplication
{
public:
    DriverReplication(ReplicationManager* manager, DriverWorld& world, WorldList& drivers);
    ~DriverReplication();
    DriverReplication(const DriverReplication&) = delete;
    DriverReplication& operator=(const DriverReplication&) = delete;

    // From the world's AddReplicationNode / RemoveReplicationNode.
    bool Add(DriverScript& driver);
    void Remove(DriverScript& driver);
    bool HasAuthority() const;

    // For the world's ReplicationWorld: a client's copy of a server's driver,
    // and the end of one (false for nodes that are not copies made here).
    ReplicationNode* CreateDriver(uint32_t driverId);
    bool DestroyCopy(ReplicationNode& node);

    // The world's command list joins the manager (again: nothing more);
    // it must be detached before it goes.
    void AttachCommandList(DriverCommandList& list);
    void DetachCommandList();
    ReplicationNode* GetCommandListNode() const;

    void DropManager();
    ReplicationManager* GetManager() const { return m_manager; }
    ReplicationNode* NodeOf(const DriverScript& driver) const;
    size_t CountCopies() const { return m_copies.size(); }

    static constexpr uint32_t kCommandListType = 8;
    static constexpr uint8_t kCommandListKind = 12;

private:
    class DriverNode;
    class CommandListNode;

    bool ReadCreation(DriverNode& node, uint32_t mode, CXStream& stream);

    ReplicationManager* m_manager;
    DriverWorld& m_world;
    WorldList& m_drivers;
    std::map<const DriverScript*, std::unique_ptr<DriverNode>> m_nodes;
    // Copies made for the manager until their creation record put them in the list.
    std::map<const ReplicationNode*, std::unique_ptr<DriverNode>> m_pending;
    std::map<const ReplicationNode*, DriverScript*> m_copies;
    std::unique_ptr<CommandListNode> m_commandList;
};
