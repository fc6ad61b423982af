#pragma once

#include "objects/MapKindWorld.h"
#include "replication/ReplicationNode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class JunctionBase;
class MOJunction;
class MOSWTAttachedJunction;
class MOSignal;
class MapKindBase;
class ReplicationManager;

// A world's signals, junction levers, turntables and buildables as static
// nodes of its replication manager. A node's id is the object's list key,
// id and sub (the same on every peer that loaded the route). A signal's
// state record (type 1), a lever's junction setting (channel 1) and a
// turntable's stop (type 1) go from the server to every client, a build's
// state (type 3) to clients whose camera is in range; a signal's reason
// text goes through the peer's string table (a saved game carries none).
// A client's request to throw a junction ("Junction", "Set", int tag "dir")
// or turn a deck ("Turntable", "GoTo", int tag "stop") reaches the server's
// object, which honours it only from a client that has joined and runs.
//
// A scenery object's own junctions (bound to a vertex) are static nodes
// too, under the owner's id with sub 2i + 1. Their requests reach the world
// addressed to the owner alone, so a client's request goes out only for an
// owner with one bound junction; with several it is dropped with a log line
// (sent to a guessed junction it could throw the wrong switch).
//
// Junctions are known by id whether or not a manager runs, so a signal's
// autopilot junction resolves in a game of one too.
//
// Without a manager, or outside a session, this machine has the authority.
//
// Lock order: none; the world thread only. Objects must be removed before
// they go; the manager must be dropped (DropManager) before it goes.
class MapKindReplication
{
public:
    static constexpr uint32_t kJunctionType = 1;
    static constexpr uint32_t kSignalType = 2;
    static constexpr uint32_t kTurntableType = 6;
    static constexpr uint32_t kBuildableType = 9;

    explicit MapKindReplication(ReplicationManager* manager);
    ~MapKindReplication();
    MapKindReplication(const MapKindReplication&) = delete;
    MapKindReplication& operator=(const MapKindReplication&) = delete;

    bool HasAuthority() const;
    bool IsMultiplayer() const;

    // A signal, lever, turntable or buildable joins (again: nothing more); false for
    // other objects and for objects in no list yet (no id).
    bool Add(MapKindBase& object);
    void Remove(MapKindBase& object);
    void MarkDirty(MapKindBase& object);
    // A client's request for the object to the server.
    void SendToServer(MapKindBase& object, const char* major, const char* minor, int32_t value);
    // A number named by a request's sender: a peer that has joined and runs.
    bool IsJoinedClient(uint32_t sender) const;
    JunctionBase* FindJunction(const MapKindReplicationId& id) const;
    MapKindReplicationId JunctionId(const JunctionBase* junction) const;

    // Every node leaves the manager; this machine has the authority from now on.
    void DropManager();
    ReplicationManager* GetManager() const { return m_manager; }

    ReplicationNode* NodeOf(const MapKindBase& object) const;
    size_t CountNodes() const { return m_nodes.size(); }
    // The node of a scenery object's own junction; null without one.
    ReplicationNode* NodeOf(const MOSWTAttachedJunction& junction) const;
    static ReplicationID ToID(const MapKindReplicationId& id);
    // The id of an object by its list (null in none).
    static MapKindReplicationId ListId(const MapKindBase& object);

private:
    class SignalNode;
    class JunctionNode;
    class TurntableNode;
    class BuildableNode;
    class AttachedJunctionNode;

    uint32_t SenderNumber(const std::string& name);
    void Attach(ReplicationNode& node);
    void Detach(ReplicationNode& node);
    void AddAttachedJunctions(MapKindBase& object);

    ReplicationManager* m_manager;
    std::map<const MapKindBase*, std::unique_ptr<ReplicationNode>> m_nodes;
    // A scenery object's own junctions' nodes.
    std::map<const MapKindBase*, std::vector<std::unique_ptr<ReplicationNode>>> m_attached;
    std::map<ReplicationID, JunctionBase*> m_junctions;
    // Request senders by number (1 the first).
    std::vector<std::string> m_senders;
};

// The world's answers of the kinds' replication questions, from its
// MapKindReplication once one is set (the defaults of a game of one before).
class ReplicatedKindWorld : public MapKindWorld
{
public:
    using MapKindWorld::MapKindWorld;

    // Null unsets; the host must stay until unset.
    void SetReplication(MapKindReplication* host) { m_host = host; }
    MapKindReplication* GetReplication() const { return m_host; }

    bool HasAuthority() const override { return !m_host || m_host->HasAuthority(); }
    bool IsMultiplayer() const override { return m_host && m_host->IsMultiplayer(); }
    void AddReplicationNode(MapKindBase& object) override
    {
        if (m_host)
            m_host->Add(object);
    }
    void RemoveReplicationNode(MapKindBase& object) override
    {
        if (m_host)
            m_host->Remove(object);
    }
    void MarkReplicationDirty(MapKindBase& object) override
    {
        if (m_host)
            m_host->MarkDirty(object);
    }
    void SendToServer(MapKindBase& object, const char* major, const char* minor, int32_t value) override
    {
        if (m_host)
            m_host->SendToServer(object, major, minor, value);
    }
    bool IsJoinedClient(uint32_t peer) const override { return m_host && m_host->IsJoinedClient(peer); }
    JunctionBase* FindReplicatedJunction(const MapKindReplicationId& id) const override
    {
        return m_host ? m_host->FindJunction(id) : nullptr;
    }
    MapKindReplicationId GetJunctionReplicationId(const JunctionBase* junction) const override
    {
        return m_host ? m_host->JunctionId(junction) : MapKindReplicationId();
    }

private:
    MapKindReplication* m_host = nullptr;
};
