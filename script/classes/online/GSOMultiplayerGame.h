#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class GSOOnlineAccess;
class GSOOnlineGroup;
class GSOSecurityToken;
class HolvarScriptContext;
class TagContainer;

namespace GSRuntime {
class GSClass;
} // namespace GSRuntime

// What the natives of the static script class "MultiplayerGame" do once
// their arguments are read. The replication manager lives above the script
// classes; the layer that owns it installs a handler. Until then every call
// answers the neutral value of its type (false, 0, the empty text) and sends
// nothing, as a world without a manager does. The context is the calling
// context's world (HolvarScriptContext::world). Called on the world's script
// thread.
class GSMultiplayerGameHandler
{
public:
    virtual ~GSMultiplayerGameHandler() = default;

    virtual bool Init(HolvarScriptContext& world, GSOSecurityToken& token, const std::string& serverName,
                      bool participates, GSOOnlineAccess& access, GSOOnlineGroup& group)
    {
        (void)world, (void)token, (void)serverName, (void)participates, (void)access, (void)group;
        return false;
    }
    virtual void End(HolvarScriptContext& world, GSOSecurityToken& token) { (void)world, (void)token; }
    virtual std::string GetGameChatChannel(HolvarScriptContext& world)
    {
        (void)world;
        return std::string();
    }
    virtual bool IsActive(HolvarScriptContext& world)
    {
        (void)world;
        return false;
    }
    virtual bool IsLoadingClient(HolvarScriptContext& world)
    {
        (void)world;
        return false;
    }
    virtual bool IsLoadingClient(HolvarScriptContext& world, const std::string& name)
    {
        (void)world, (void)name;
        return false;
    }
    virtual float GetClientLoadProgress(HolvarScriptContext& world)
    {
        (void)world;
        return 0.0f;
    }
    virtual float GetClientLoadProgress(HolvarScriptContext& world, const std::string& name)
    {
        (void)world, (void)name;
        return 0.0f;
    }
    virtual bool IsClient(HolvarScriptContext& world)
    {
        (void)world;
        return false;
    }
    virtual bool IsServer(HolvarScriptContext& world)
    {
        (void)world;
        return false;
    }
    // The containers may be null (the script passed none).
    virtual void SendGameplayMessageToClient(HolvarScriptContext& world, const std::string& player,
                                             const std::string& major, const std::string& minor,
                                             const TagContainer* container)
    {
        (void)world, (void)player, (void)major, (void)minor, (void)container;
    }
    virtual void SendGameplayMessageToServer(HolvarScriptContext& world, const std::string& major,
                                             const std::string& minor, const TagContainer* container)
    {
        (void)world, (void)major, (void)minor, (void)container;
    }
    virtual void BroadcastGameplayMessage(HolvarScriptContext& world, const std::string& major,
                                          const std::string& minor, const TagContainer* container)
    {
        (void)world, (void)major, (void)minor, (void)container;
    }
    virtual int32_t GetClientToServerLatency(HolvarScriptContext& world)
    {
        (void)world;
        return 0;
    }
    virtual bool GetAllowDriverOrderListReplication(HolvarScriptContext& world)
    {
        (void)world;
        return false;
    }
    virtual void SetAllowDriverOrderListReplication(HolvarScriptContext& world, bool allow)
    {
        (void)world, (void)allow;
    }
};

// The registration of the class's natives and the lookup of its class in
// "MultiplayerGame.gsl". Natives read their arguments with the checked
// readers (a missing text, an empty server or player name, or a missing
// token, online access or group raises the reader's script error); a call
// from a context that is not a game script context answers the neutral value.
class GSOMultiplayerGame
{
public:
    static constexpr size_t kNativeCount = 16;
    // The registry signatures, in registration order.
    static const char* const kNativeSignatures[kNativeCount];

    // Once per process.
    static void RegisterNatives();
    // Logs "MultiplayerGame::LoadScriptClasses> Failed to load
    // MultiplayerGame.gsl" when the library has no such class.
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // Returns the previous handler; null puts the neutral one back. The
    // handler must outlive every call made while it is installed.
    static GSMultiplayerGameHandler* Install(GSMultiplayerGameHandler* handler);
    static GSMultiplayerGameHandler& Handler();
};
