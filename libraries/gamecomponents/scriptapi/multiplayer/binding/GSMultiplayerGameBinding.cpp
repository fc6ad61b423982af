/*
 * Serves the script multiplayer natives by looking up the ReplicationManager bound to the calling
 * script context and passing it to MultiplayerGame. Bind has to come first: for an unbound world
 * FindManager gives null, which Init refuses and the other natives hand on as it is. Init and End
 * also wrap the script's token in TokenRights, which decides whether a right is held. Init stores
 * the new session in the world's table entry, where it stays after End until another Init succeeds
 * or the world is unbound. The mutex covers the table only and is not held while MultiplayerGame
 * runs.
 */
#include "binding/GSMultiplayerGameBinding.h"

#include "session/GSReplicationSession.h"

#include "multiplayer/MultiplayerGame.h"
#include "replication/ReplicationManager.h"
#include "replication/ReplicationNode.h"
#include "token/GSOSecurityToken.h"

#include "context/HolvarScriptContext.h"
#include "values/GSObject.h"

#include <atomic>

// A built-in asset of the installation; scripts name it to be granted the
// admin right.
const KUID GSMultiplayerGameBinding::kLibraryKUID(-25, 1300, 0);

namespace {

// Shared by all bindings, since FromScriptObject is static; atomic so that it can be swapped while
// others read it.
std::atomic<GSMultiplayerGameBinding::NodeResolver> g_resolver{nullptr};

// The script's token as the multiplayer rules see it.
class TokenRights : public MultiplayerGame::Token
{
public:
    // Holds only a reference, so an instance must not outlive the token. Init and End build one on
    // the stack for a single call.
    explicit TokenRights(const GSOSecurityToken& token) : m_token(token) {}
    bool HasRight(const char* right) const override
    {
        // A token with no context, or one whose context is of another class, has no rights
        // whatever it carries.
        if (!dynamic_cast<HolvarScriptContext*>(m_token.context))
            return false;
        const KUID& library = GSMultiplayerGameBinding::kLibraryKUID;
        // The issuer is looked up afresh on each question. If the library's object cannot be found
        // the right is refused, even when the token names it.
        ScriptableObject* issuer = m_token.FindIssuerByKUID(library);
        return issuer && m_token.HasRight(library, issuer, right);
    }

private:
    const GSOSecurityToken& m_token;
};

} // namespace

GSMultiplayerGameBinding::GSMultiplayerGameBinding() = default;

// Uninstalls first so that natives stop arriving here, then ends the sessions while the table
// still owns them. The session objects are destroyed with m_worlds after this body, when no
// manager uses them any more.
GSMultiplayerGameBinding::~GSMultiplayerGameBinding()
{
    Uninstall();
    std::lock_guard<std::mutex> hold(m_mutex);
    for (auto& [world, entry] : m_worlds)
        if (entry.manager && entry.session)
            entry.manager->EndSession();
}

void GSMultiplayerGameBinding::Install()
{
    GSOMultiplayerGame::Install(this);
}

void GSMultiplayerGameBinding::Uninstall()
{
    // Checks the current handler so that a binding installed later is not removed by the end of an
    // earlier one.
    if (&GSOMultiplayerGame::Handler() == this)
        GSOMultiplayerGame::Install(nullptr);
}

void GSMultiplayerGameBinding::Bind(HolvarScriptContext& world, ReplicationManager& manager)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    // Creates the entry or, for a world already bound, replaces just the manager; a stored session
    // stays in place.
    m_worlds[&world].manager = &manager;
}

void GSMultiplayerGameBinding::Unbind(HolvarScriptContext& world)
{
    // Declared outside the locked block so that the session is destroyed after m_mutex is
    // released; its destructor then cannot run under the lock.
    std::unique_ptr<GSReplicationSession> session;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        auto found = m_worlds.find(&world);
        if (found == m_worlds.end())
            return;
        // The manager lets go of the session before the session goes.
        if (found->second.manager && found->second.session)
            found->second.manager->EndSession();
        session = std::move(found->second.session);
        m_worlds.erase(found);
    }
}

// Gives null for an unbound world. The lock ends with the return, so the pointer stays good only
// as long as the world remains bound and its manager lives.
ReplicationManager* GSMultiplayerGameBinding::FindManager(HolvarScriptContext& world)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    auto found = m_worlds.find(&world);
    return found == m_worlds.end() ? nullptr : found->second.manager;
}

size_t GSMultiplayerGameBinding::CountBound()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_worlds.size();
}

// Returns the resolver that was installed before, so a caller can put it back later. Null removes
// the resolver.
GSMultiplayerGameBinding::NodeResolver GSMultiplayerGameBinding::SetNodeResolver(NodeResolver resolver)
{
    return g_resolver.exchange(resolver);
}

// The direct cast comes first, so the resolver is asked only about objects that are not nodes
// themselves.
ReplicationNode* GSMultiplayerGameBinding::FromScriptObject(GSRuntime::GSObject* object)
{
    if (!object)
        return nullptr;
    if (auto* node = dynamic_cast<ReplicationNode*>(object))
        return node;
    NodeResolver resolver = g_resolver.load();
    return resolver ? resolver(object) : nullptr;
}

bool GSMultiplayerGameBinding::Init(HolvarScriptContext& world, GSOSecurityToken& token, const std::string& serverName,
                                    bool participates, GSOOnlineAccess& access, GSOOnlineGroup& group)
{
    ReplicationManager* manager = FindManager(world);
    // An unbound world or a running session is refused before anything is created, so a second
    // Init cannot replace a session in use.
    if (!manager || manager->InSession())
        return false;
    auto session = std::make_unique<GSReplicationSession>(access, &group);
    const TokenRights rights(token);
    // The manager receives a raw pointer while the local unique_ptr still owns the session. On
    // failure the new session is destroyed here and the table keeps its earlier one.
    if (!MultiplayerGame::Init(manager, &rights, serverName, participates, session.get()))
        return false;
    // Declared before the lock on purpose: locals are destroyed in reverse order, so the mutex is
    // released first and the old session goes after it.
    std::unique_ptr<GSReplicationSession> previous;
    std::lock_guard<std::mutex> hold(m_mutex);
    // No session ran, so the manager no longer uses the previous one.
    previous = std::move(m_worlds[&world].session);
    // Moving the unique_ptr leaves the session at the same address, so the pointer given to
    // MultiplayerGame::Init remains valid.
    m_worlds[&world].session = std::move(session);
    return true;
}

// Leaves the session object in the table, so it is still there for whatever the manager does with
// it while ending.
void GSMultiplayerGameBinding::End(HolvarScriptContext& world, GSOSecurityToken& token)
{
    const TokenRights rights(token);
    MultiplayerGame::End(FindManager(world), &rights);
}

std::string GSMultiplayerGameBinding::GetGameChatChannel(HolvarScriptContext& world)
{
    return MultiplayerGame::GetGameChatChannel(FindManager(world));
}

bool GSMultiplayerGameBinding::IsActive(HolvarScriptContext& world)
{
    return MultiplayerGame::IsActive(FindManager(world));
}

bool GSMultiplayerGameBinding::IsLoadingClient(HolvarScriptContext& world)
{
    return MultiplayerGame::IsLoadingClient(FindManager(world));
}

bool GSMultiplayerGameBinding::IsLoadingClient(HolvarScriptContext& world, const std::string& name)
{
    return MultiplayerGame::IsLoadingClient(FindManager(world), name);
}

float GSMultiplayerGameBinding::GetClientLoadProgress(HolvarScriptContext& world)
{
    return MultiplayerGame::GetClientLoadProgress(FindManager(world));
}

float GSMultiplayerGameBinding::GetClientLoadProgress(HolvarScriptContext& world, const std::string& name)
{
    return MultiplayerGame::GetClientLoadProgress(FindManager(world), name);
}

bool GSMultiplayerGameBinding::IsClient(HolvarScriptContext& world)
{
    return MultiplayerGame::IsClient(FindManager(world));
}

bool GSMultiplayerGameBinding::IsServer(HolvarScriptContext& world)
{
    return MultiplayerGame::IsServer(FindManager(world));
}

void GSMultiplayerGameBinding::SendGameplayMessageToClient(HolvarScriptContext& world, const std::string& player,
                                                           const std::string& major, const std::string& minor,
                                                           const TagContainer* container)
{
    MultiplayerGame::SendGameplayMessageToClient(FindManager(world), player, major, minor, container);
}

void GSMultiplayerGameBinding::SendGameplayMessageToServer(HolvarScriptContext& world, const std::string& major,
                                                           const std::string& minor, const TagContainer* container)
{
    MultiplayerGame::SendGameplayMessageToServer(FindManager(world), major, minor, container);
}

void GSMultiplayerGameBinding::BroadcastGameplayMessage(HolvarScriptContext& world, const std::string& major,
                                                        const std::string& minor, const TagContainer* container)
{
    MultiplayerGame::BroadcastGameplayMessage(FindManager(world), major, minor, container);
}

int32_t GSMultiplayerGameBinding::GetClientToServerLatency(HolvarScriptContext& world)
{
    return MultiplayerGame::GetClientToServerLatency(FindManager(world));
}

bool GSMultiplayerGameBinding::GetAllowDriverOrderListReplication(HolvarScriptContext& world)
{
    return MultiplayerGame::GetAllowDriverOrderListReplication(FindManager(world));
}

void GSMultiplayerGameBinding::SetAllowDriverOrderListReplication(HolvarScriptContext& world, bool allow)
{
    MultiplayerGame::SetAllowDriverOrderListReplication(FindManager(world), allow);
}
