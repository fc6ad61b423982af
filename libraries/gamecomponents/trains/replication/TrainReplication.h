#pragma once

#include "replication/ReplicationNode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class TagContainer;
class TrainControls;
class TrainVehicle;
class TrainWorld;

// A world's trains as dynamic nodes of its replication manager, named by
// the train's list id. The train's own records carry its state: creation
// (level 7) and the periodic levels from the server to every client or to
// the owner, the owner's controls to the server. A client's copy is made by
// the manager's creation record (CreateTrain) and goes with its deletion.
// The world's TrainWorld answers its trains' multiplayer questions here:
// ownership, authority, the owner of a request and a client's requests.
//
// Without a manager, or outside a session, this machine has the authority
// and owns every train.
//
// The hosts are known by their TrainWorld (one host a world), so a
// vehicle's script object finds its train's node (NodeOfVehicle).
//
// Lock order: the registry's lock is taken alone, only to find a host; all
// else runs on the world thread only. Trains must leave (Remove, from
// the world's OnTrainLeavesList) before they go; the manager must be dropped
// (DropManager) before it goes.
class TrainReplication
{
public:
    TrainReplication(ReplicationManager* manager, TrainWorld& world);
    ~TrainReplication();
    TrainReplication(const TrainReplication&) = delete;
    TrainReplication& operator=(const TrainReplication&) = delete;

    // From the world's OnTrainEntersList / OnTrainLeavesList. A train marked
    // not replicated, or in no list, does not join.
    bool Add(TrainControls& train);
    void Remove(TrainControls& train);

    // For the world's ReplicationWorld: a client's copy of a server's train,
    // made by the creation record the manager hands the node; the end of one
    // (false for nodes that are not copies made here).
    ReplicationNode* CreateTrain();
    bool DestroyCopy(ReplicationNode& node);

    // The world's TrainWorld answers.
    bool IsLocallyOwned(const TrainControls& train) const;
    bool IsServerControlled(const TrainControls& train) const;
    bool HasAuthority(const TrainControls& train) const;
    bool IsRegistered(const TrainControls& train) const;
    bool IsOwnedByAnotherPlayer(const TrainControls& train) const;
    void SetOwner(TrainControls& train, const std::string& owner);
    // The node's owner; empty outside a session or without a node.
    std::string GetOwner(const TrainControls& train) const;
    bool SenderOwnsTrain(const TrainControls& train, const std::string& sender) const;
    void SendToServer(TrainControls& train, const char* major, const char* minor, const TagContainer& data);

    void DropManager();
    ReplicationManager* GetManager() const { return m_manager; }
    ReplicationNode* NodeOf(const TrainControls& train) const;
    // The train behind a node of this host, null for other nodes.
    TrainControls* TrainOf(const ReplicationNode& node) const;
    size_t CountCopies() const { return m_copies.size(); }

    // The node of the train a vehicle belongs to, through the host of the
    // train's world; null without a train, a host or a node. On the train's
    // world thread.
    static ReplicationNode* NodeOfVehicle(const TrainVehicle* vehicle);

private:
    class TrainNode;

    ReplicationManager* m_manager;
    TrainWorld& m_world;
    std::map<const TrainControls*, std::unique_ptr<TrainNode>> m_nodes;
    // Copies whose creation record is read now or failed, by their node.
    std::map<const ReplicationNode*, std::unique_ptr<TrainNode>> m_pending;
    std::map<const ReplicationNode*, TrainControls*> m_copies;
    TrainNode* m_making = nullptr;
};
