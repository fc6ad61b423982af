/*
 * Ties a ReplicationManager to the life of a world: W2ReplicationMember owns the manager and
 * drives it from the world's member calls, while W2ReplicationWorld is the adapter through which
 * the manager reaches the world. The services class creates the member, and the saved-state class
 * finds it again through the world to store, load and list dependencies. A world without the
 * member is skipped quietly.
 */
#include "member/W2ReplicationMember.h"

#include "online/GSOOnlineAccess.h"
#include "online/GSOnlineEndpoint.h"

#include "kuid/KUIDSet.h"
#include "router/GSMessage.h"
#include "router/GSNode.h"
#include "state/W2WorldServices.h"
#include "state/W2WorldState.h"
#include "state/WorldClock.h"

#include <mutex>
#include <set>

// The name is copied into the returned string before the lock is released, so the caller needs no
// lock to use it.
std::string W2ReplicationWorld::OnlineName()
{
    std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
    return GSOnlineEndpoint::Get().UserName().TextOrEmpty();
}

void W2ReplicationWorld::SetNoPause(bool on)
{
    if (WorldClock* clock = m_world.GetWorldClock())
        clock->SetOverride(on);
}

bool W2ReplicationWorld::HasDriverModule()
{
    return m_world.GetDriverModule() != nullptr;
}

bool W2ReplicationWorld::IsLoadingScreenShown()
{
    return m_world.HasLoadingScreen();
}

void W2ReplicationWorld::ReportLoadError(const std::string& heading, const std::string& detail)
{
    W2WorldScriptServices::Get().ReportError(m_world, heading.c_str(), detail.c_str());
}

// Does nothing without a script node or when no message is handed out. The payload must be set
// before posting, and Release comes last because the message is used until then.
void W2ReplicationWorld::PostScriptMessage(const char* major, const char* minor, const TagContainer& container)
{
    if (!m_scriptNode)
        return;
    if (GSRuntime::GSMessage* message = m_scriptNode->RequestMessageByName(major, minor, 0, 0)) {
        message->payload = container;
        m_scriptNode->PostMessage(message);
        message->Release();
    }
}

W2ReplicationMember::W2ReplicationMember(W2WorldState& world)
    : m_adapter(world), m_manager(std::make_unique<ReplicationManager>(m_adapter))
{
}

// Ends the session while the objects are still attached, then detaches them before telling them,
// so the adapter no longer hands them out during OnManagerEnding.
W2ReplicationMember::~W2ReplicationMember()
{
    m_manager->EndSession();
    if (W2ReplicationWorld::Objects* objects = m_adapter.GetObjects()) {
        m_adapter.SetObjects(nullptr);
        objects->OnManagerEnding();
    }
}

void W2ReplicationMember::Call(W2MemberCall call, float step, int32_t frame)
{
    (void)frame;
    if (call == W2MemberCall::Update) {
        // The manager runs before the objects, which are fetched afterwards so that a change made
        // during its update is respected.
        m_manager->Update(step);
        if (W2ReplicationWorld::Objects* objects = m_adapter.GetObjects())
            objects->Update();
    } else if (call == W2MemberCall::Shutdown)
        m_manager->EndSession();
}

// Null when the world has no replication member or holds one of another class.
W2ReplicationMember* W2ReplicationMember::Of(W2WorldState& world)
{
    return dynamic_cast<W2ReplicationMember*>(world.GetMember(W2WorldMemberKind::Replication));
}

ReplicationManager* W2ReplicationMember::Find(W2WorldState& world)
{
    W2ReplicationMember* member = Of(world);
    return member ? &member->Manager() : nullptr;
}

// Answers the Replication kind itself, so m_inner is never asked for it; other kinds give null
// when there is no inner service.
W2WorldMember* W2ReplicationMemberServices::CreateMember(W2WorldMemberKind kind, W2WorldState& world)
{
    if (kind == W2WorldMemberKind::Replication)
        return new W2ReplicationMember(world);
    return m_inner ? m_inner->CreateMember(kind, world) : nullptr;
}

void W2ReplicationMemberServices::OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState& world)
{
    if (m_inner)
        m_inner->OnOwnMember(kind, created, world);
}

// Without a manager nothing is written to the stream, and LoadState likewise reads nothing.
void W2ReplicationSavedState::SaveState(W2WorldState& world, CXStream& stream)
{
    if (ReplicationManager* manager = W2ReplicationMember::Find(world))
        manager->SaveNodeList(stream, true);
}

void W2ReplicationSavedState::LoadState(W2WorldState& world, CXStream& stream)
{
    if (ReplicationManager* manager = W2ReplicationMember::Find(world))
        manager->LoadNodeList(stream, true);
}

void W2ReplicationSavedState::CollectDependencies(W2WorldState& world, KUIDSet& dependencies)
{
    ReplicationManager* manager = W2ReplicationMember::Find(world);
    if (!manager)
        return;
    // The set gathers each asset once, however many nodes depend on it.
    std::set<KUID> kuids;
    manager->CollectDynamicNodeDependencies(kuids);
    for (const KUID& kuid : kuids)
        dependencies.Insert(kuid);
}
