#pragma once

#include "online/GSOMultiplayerGame.h"

#include "kuid/KUID.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

class GSReplicationSession;
class ReplicationManager;
class ReplicationNode;

namespace GSRuntime {
class GSObject;
} // namespace GSRuntime

// The MultiplayerGame natives on the replication manager of the calling
// world: a world's script context is bound to its manager while both live;
// a call from an unbound world answers the neutral value. Init wraps the
// script's OnlineAccess and OnlineGroup in a GSReplicationSession that the
// binding keeps until the world is unbound or the next session starts, so it
// outlives the manager's use of it.
//
// Security token: the token must belong to a game script context and carry
// "MultiplayerGame.Admin" granted to the built-in multiplayer library by that
// library's own object (the live issuer whose asset is the library's KUID).
//
// Lock: m_mutex guards the world table; natives run on the world thread,
// which is also where worlds are bound and unbound.
class GSMultiplayerGameBinding : public GSMultiplayerGameHandler
{
public:
    // The built-in multiplayer library's asset.
    static const KUID kLibraryKUID;

    GSMultiplayerGameBinding();
    ~GSMultiplayerGameBinding() override;

    // Installs this binding as the natives' handler; Uninstall puts back the
    // neutral one (when this one is installed).
    void Install();
    void Uninstall();

    // The manager must outlive the binding or be unbound first; the world's
    // context must be unbound before it goes (the session holds counts on
    // its online objects).
    void Bind(HolvarScriptContext& world, ReplicationManager& manager);
    // Ends a running session and forgets the world's manager and session.
    void Unbind(HolvarScriptContext& world);
    ReplicationManager* FindManager(HolvarScriptContext& world);
    // How many worlds are bound now.
    size_t CountBound();

    // The replication node behind a script object: the object itself when it
    // is one; otherwise what the installed resolver answers (vehicles: their
    // train's node); null for anything else.
    using NodeResolver = ReplicationNode* (*)(GSRuntime::GSObject* object);
    static NodeResolver SetNodeResolver(NodeResolver resolver);
    static ReplicationNode* FromScriptObject(GSRuntime::GSObject* object);

    bool Init(HolvarScriptContext& world, GSOSecurityToken& token, const std::string& serverName, bool participates,
              GSOOnlineAccess& access, GSOOnlineGroup& group) override;
    void End(HolvarScriptContext& world, GSOSecurityToken& token) override;
    std::string GetGameChatChannel(HolvarScriptContext& world) override;
    bool IsActive(HolvarScriptContext& world) override;
    bool IsLoadingClient(HolvarScriptContext& world) override;
    bool IsLoadingClient(HolvarScriptContext& world, const std::string& name) override;
    float GetClientLoadProgress(HolvarScriptContext& world) override;
    float GetClientLoadProgress(HolvarScriptContext& world, const std::string& name) override;
    bool IsClient(HolvarScriptContext& world) override;
    bool IsServer(HolvarScriptContext& world) override;
    void SendGameplayMessageToClient(HolvarScriptContext& world, const std::string& player, const std::string& major,
                                     const std::string& minor, const TagContainer* container) override;
    void SendGameplayMessageToServer(HolvarScriptContext& world, const std::string& major, const std::string& minor,
                                     const TagContainer* container) override;
    void BroadcastGameplayMessage(HolvarScriptContext& world, const std::string& major, const std::string& minor,
                                  const TagContainer* container) override;
    int32_t GetClientToServerLatency(HolvarScriptContext& world) override;
    bool GetAllowDriverOrderListReplication(HolvarScriptContext& world) override;
    void SetAllowDriverOrderListReplication(HolvarScriptContext& world, bool allow) override;

private:
    struct Entry
    {
        ReplicationManager* manager = nullptr;
        std::unique_ptr<GSReplicationSession> session;
    };

    std::mutex m_mutex;
    std::map<HolvarScriptContext*, Entry> m_worlds;
};
