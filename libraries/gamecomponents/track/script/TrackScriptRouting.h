#pragma once

#include "graph/JunctionBase.h"
#include "graph/JunctionMutexPermits.h"
#include "graph/TrackCircuitBlock.h"
#include "graph/TriggerBase.h"

#include <cstdint>

class GSRouter;
namespace GSRuntime {
class GSNode;
}

// The track's messages through a script context's router. Triggers post
// between nodes by id; a track circuit block sends its message to itself from
// the node of its script object (bound through TrackScriptNatives), at once,
// so that its listeners have it before the occupancy call returns. A block
// without a script node sends nothing. The clock is the kernel clock.
//
// World thread (the thread that drives the router's context); no lock.
class TrackScriptRouter : public TriggerRouter, public TrackCircuitSink
{
public:
    explicit TrackScriptRouter(GSRouter* router) : m_router(router) {}

    bool NodeExists(int32_t node) const override;
    bool NodeDeleting(int32_t node) const override;
    void Post(int32_t source, int32_t destination, const char* major, const char* minor) override;
    double Now() const override;
    void SendMessage(const TrackCircuitBlock& block, const char* major, const char* minor) override;

    GSRouter* GetRouter() const { return m_router; }
    // The node of the script object bound to a track object; null when none.
    static GSRuntime::GSNode* NodeOf(const void* target);

private:
    GSRouter* m_router;
};

// What junctions need of the multiplayer layer, per junction node. Without
// one a world is a single-player world: it has the authority, no peer is a
// client and nothing is replicated.
class TrackReplication
{
public:
    virtual ~TrackReplication() = default;
    virtual bool HasAuthority() const = 0;
    virtual bool IsJoinedClient(uint32_t peer) const = 0;
    // A request of the junction's node to the server, with the int tag "dir".
    virtual void SendToServer(uint32_t node, const char* major, const char* minor, int32_t dir) = 0;
    // The junction's replicated state changed.
    virtual void MarkDirty(uint32_t node) = 0;
};

// A junction's services in a world: script messages from its script node
// through the router, the multiplayer layer through TrackReplication, its
// permits on a mutex of its own, and trains found by their script nodes.
// Serve one junction (SetJunction) and outlive it, or unset it first.
//
// World thread only; no lock.
class ScriptJunctionServices : public JunctionServices
{
public:
    // ownNode: the junction's message node (its own permit's identity).
    ScriptJunctionServices(TrackScriptRouter* router, TrackReplication* replication, GamePermitHost* permitHost,
                           uint32_t ownNode)
        : m_router(router), m_replication(replication), m_permits(permitHost, ownNode)
    {
    }
    ~ScriptJunctionServices() override { m_permits.SetJunction(nullptr); }

    void SetJunction(JunctionBase* junction)
    {
        m_junction = junction;
        m_permits.SetJunction(junction);
    }
    JunctionMutexPermits& Permits() { return m_permits; }

    bool HasAuthority() const override;
    bool IsJoinedClient(uint32_t peer) const override;
    void PostMessage(const char* major, const char* minor) override;
    void SendToServer(const char* major, const char* minor, int32_t dir) override;
    void MarkDirty() override;
    double Now() const override;
    uint32_t CreatePermit(uint32_t requesterNode, int32_t mask) override;
    void ReleasePermit(uint32_t permit, bool force) override;
    const JunctionTrain* FindTrain(uint32_t node) const override;
    bool CreateOwnPermit(int32_t mask) override;
    void ReleaseOwnPermit() override;
    GamePermit* MakePermit(uint32_t requesterNode, int32_t mask) override;

private:
    // The junction's script node id; GSNode::kNotAttached when none.
    uint32_t OwnNodeId() const;

    TrackScriptRouter* m_router;
    TrackReplication* m_replication;
    JunctionMutexPermits m_permits;
    JunctionBase* m_junction = nullptr;
};
