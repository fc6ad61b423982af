/*
 * Carries messages and services between track objects and the nodes of a script router. A track
 * object is turned into its bound script object, and that into a node whose id addresses the
 * message; FindTrain goes the opposite way, from a node id to a train. The junction services build
 * on the router for messages, on the replication layer for multiplayer and on their own permits
 * object for permits. Script objects must therefore be bound and attached before a junction's
 * messages get through; until then they are dropped silently.
 */
#include "script/TrackScriptRouting.h"

#include "router/GSMessage.h"
#include "router/GSNode.h"
#include "router/GSRouter.h"
#include "script/TrackScriptNatives.h"
#include "time/CXClock.h"
#include "values/GSObjectReference.h"

using namespace GSRuntime;

namespace {

// Converts nanoseconds to seconds, so 1500000000 becomes 1.5. Both Now methods use it and so share
// one time base.
double KernelSeconds()
{
    return double(CXClock::MonotonicNanos()) / 1e9;
}

} // namespace

GSNode* TrackScriptRouter::NodeOf(const void* target)
{
    GSObjectReference* object = TrackScriptNatives::ObjectOfTarget(target);
    // A bound object need not be a node, so the cast is checked at run time and gives null for one
    // that is not.
    return object ? dynamic_cast<GSNode*>(object) : nullptr;
}

bool TrackScriptRouter::NodeExists(int32_t node) const
{
    // Negative ids are refused before the cast, since -1 would otherwise be looked up as
    // 4294967295.
    return m_router && node >= 0 && m_router->GetNode(uint32_t(node)) != nullptr;
}

// An unknown node also answers false, so this alone does not show that a node exists; NodeExists
// does.
bool TrackScriptRouter::NodeDeleting(int32_t node) const
{
    GSNode* n = m_router && node >= 0 ? m_router->GetNode(uint32_t(node)) : nullptr;
    return n && (n->nodeFlags & GSNode::kFlagDeleteRequested) != 0;
}

void TrackScriptRouter::Post(int32_t source, int32_t destination, const char* major, const char* minor)
{
    // A message without a major name is dropped before one is created.
    if (!m_router || !major || !*major)
        return;
    GSMessage* message = m_router->NewMessage();
    message->major = m_router->InternMessageName(major);
    message->minor = m_router->InternMessageName(minor);
    message->sourceId = uint32_t(source);
    message->destinationId = uint32_t(destination);
    message->flags = GSMessage::kFlagRuntime;
    m_router->PostMessage(message);
    message->Release();
}

double TrackScriptRouter::Now() const
{
    return KernelSeconds();
}

void TrackScriptRouter::SendMessage(const TrackCircuitBlock& block, const char* major, const char* minor)
{
    GSNode* node = NodeOf(&block);
    // A node on a different router is skipped, so the message stays within this router's context.
    if (!node || node->router != m_router)
        return;
    if (GSMessage* message = node->RequestMessageByName(major, minor, node->nodeId, 0)) {
        node->SendMessage(message);
        message->Release();
    }
}

// Looked up anew on each call, so it follows binding and attachment as they change. It is separate
// from the ownNode given to the constructor, which goes only to the permits.
uint32_t ScriptJunctionServices::OwnNodeId() const
{
    GSNode* node = m_junction ? TrackScriptRouter::NodeOf(m_junction) : nullptr;
    return node && node->IsAttached() ? node->nodeId : GSNode::kNotAttached;
}

bool ScriptJunctionServices::HasAuthority() const
{
    return !m_replication || m_replication->HasAuthority();
}

bool ScriptJunctionServices::IsJoinedClient(uint32_t peer) const
{
    return m_replication && m_replication->IsJoinedClient(peer);
}

void ScriptJunctionServices::PostMessage(const char* major, const char* minor)
{
    const uint32_t node = OwnNodeId();
    // Posted to destination 0. The id is cast to signed for Post, which casts it back, so its
    // value is kept.
    if (m_router && node != GSNode::kNotAttached)
        m_router->Post(int32_t(node), 0, major, minor);
}

void ScriptJunctionServices::SendToServer(const char* major, const char* minor, int32_t dir)
{
    const uint32_t node = OwnNodeId();
    if (m_replication && node != GSNode::kNotAttached)
        m_replication->SendToServer(node, major, minor, dir);
}

void ScriptJunctionServices::MarkDirty()
{
    const uint32_t node = OwnNodeId();
    if (m_replication && node != GSNode::kNotAttached)
        m_replication->MarkDirty(node);
}

double ScriptJunctionServices::Now() const
{
    return KernelSeconds();
}

// Permit calls go straight to the permits object and, unlike messages, do not depend on the
// junction having an attached script node.
uint32_t ScriptJunctionServices::CreatePermit(uint32_t requesterNode, int32_t mask)
{
    return m_permits.CreatePermit(requesterNode, mask);
}

void ScriptJunctionServices::ReleasePermit(uint32_t permit, bool force)
{
    m_permits.ReleasePermit(permit, force);
}

// A missing router, an unknown id, a node that is no script object and an object not bound as a
// train all give null.
const JunctionTrain* ScriptJunctionServices::FindTrain(uint32_t node) const
{
    GSRouter* router = m_router ? m_router->GetRouter() : nullptr;
    GSNode* n = router ? router->GetNode(node) : nullptr;
    auto* object = n ? dynamic_cast<GSObjectReference*>(n) : nullptr;
    return object ? TrackScriptNatives::TrainOf(object) : nullptr;
}

bool ScriptJunctionServices::CreateOwnPermit(int32_t mask)
{
    return m_permits.CreateOwnPermit(mask);
}

void ScriptJunctionServices::ReleaseOwnPermit()
{
    m_permits.ReleaseOwnPermit();
}

GamePermit* ScriptJunctionServices::MakePermit(uint32_t requesterNode, int32_t mask)
{
    return m_permits.MakePermit(requesterNode, mask);
}
