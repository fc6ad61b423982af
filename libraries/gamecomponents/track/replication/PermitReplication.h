#pragma once

#include "permits/GameMutex.h"
#include "replication/ReplicationNode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ReplicationManager;

// A world's permit host with its multiplayer side: game mutexes and permits
// take part in the world's replication manager through a node each. A mutex
// is a static node named by its key (class, number, extra byte: the same on
// every peer) whose state is its held mask, sent by the server to every
// client. A permit is a dynamic node with an id allocated by the machine that
// asked for it; its creation record (the mutex's id and the mask) lets the
// server make its own copy, which the server grants, and whose state reaches
// the owning client only.
//
// A client's release of its own permit is a request ("GamePermit",
// "ReleasePermit") to the server; the server honours it only from the
// permit's owner (or, for a permit no client owns, from the server itself),
// so one player cannot release another's permit.
//
// Without a manager (or outside a session) this machine has the authority
// and permits are local, numbered here.
//
// Lock order: none; the world thread only (scripts, track and replication
// all run there). The host must outlive every mutex and permit it serves.
class PermitReplication : public GamePermitHost
{
public:
    // What the host needs of the world's script layer: the "Granted" message
    // to a recipient's node, and the replication node of a requester (its
    // train, for a vehicle), to tell whether this machine may ask for it.
    struct Seams
    {
        std::function<void(uint32_t recipientNode, uint32_t permitNumber)> postGranted;
        std::function<ReplicationNode*(uint32_t requesterNode)> requesterNode;
    };

    explicit PermitReplication(ReplicationManager* manager, Seams seams = {});
    // The server's copies of the clients' permits go; mutexes and permits of
    // others must have gone already.
    ~PermitReplication() override;
    PermitReplication(const PermitReplication&) = delete;
    PermitReplication& operator=(const PermitReplication&) = delete;

    bool HasAuthority() const override;
    uint32_t IssuePermitNumber(uint32_t requesterNode) override;
    void PostPermitGranted(uint32_t recipientNode, uint32_t permitNumber) override;
    void OnMutexCreated(GameMutex& mutex) override;
    void OnMutexChanged(GameMutex& mutex) override;
    void OnMutexDestroyed(GameMutex& mutex) override;
    void OnPermitCreated(GamePermit& permit) override;
    void OnPermitChanged(GamePermit& permit) override;
    void OnPermitReleased(GamePermit& permit) override;
    void RequestRelease(GamePermit& permit) override;

    // Before the manager goes: every node leaves it and this machine has the
    // authority from now on (permits stay as they are).
    void DropManager();
    ReplicationManager* GetManager() const { return m_manager; }

    // Once a frame on the world thread: the nodes of this machine's permits
    // released since leave the manager (a client's tell the server so). Left
    // out of the manager's own calls, which may be what released them.
    void Update();

    // The id a mutex of this key takes; null for keys that cannot name a
    // static node (kind 0, or the class of allocated ids).
    static ReplicationID MutexID(const GameMutexKey& key);

    // For the world's ReplicationWorld::CreatePermit: the server's copy of a
    // client's permit on the mutex of that node, asking for the mask, with
    // no recipient; already attached to the manager under the id. Null when
    // the node is no mutex of this host.
    ReplicationNode* CreatePermitReplica(ReplicationNode& mutexNode, const ReplicationID& id, uint32_t mask);
    // For ReplicationWorld::DestroyObject and DeleteCreated: a copy made by
    // CreatePermitReplica goes (released first). False for other nodes.
    bool DestroyReplica(ReplicationNode& node);

    // The node of a mutex or permit of this host; null without one.
    ReplicationNode* NodeOf(const GameMutex& mutex) const;
    ReplicationNode* NodeOf(const GamePermit& permit) const;
    // The permit behind a node of this host; null for other nodes.
    GamePermit* PermitOf(const ReplicationNode& node) const;
    size_t CountReplicas() const { return m_replicas.size(); }

private:
    class MutexNode;
    class PermitNode;

    ReplicationManager* m_manager;
    Seams m_seams;
    uint32_t m_nextNumber = 1;
    // Ids allocated for numbers issued but not yet made into permits.
    std::map<uint32_t, ReplicationID> m_issued;
    std::map<const GameMutex*, std::unique_ptr<MutexNode>> m_mutexes;
    std::map<const GamePermit*, std::unique_ptr<PermitNode>> m_permits;
    // Nodes of released permits, waiting for Update.
    std::vector<std::unique_ptr<PermitNode>> m_retired;
    // The server's copies of clients' permits, by their node.
    std::map<const ReplicationNode*, std::unique_ptr<GamePermit>> m_replicas;
    // Set while a copy is made: its permit takes this node.
    PermitNode* m_making = nullptr;
};
