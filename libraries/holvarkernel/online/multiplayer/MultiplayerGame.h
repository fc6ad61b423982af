#pragma once

#include "containers/TagContainer.h"

#include <cstdint>
#include <string>

class ReplicationManager;
class ReplicationSession;

// What the MultiplayerGame natives do, on the world's replication manager
// (null when the calling context has no world or the world no manager:
// every call then answers false, 0 or the empty text). The script layer that
// registers the natives reads the arguments and hands them here.
//
// The world-state thread (the script machine of the world).
class MultiplayerGame
{
public:
    static constexpr const char* kAdminRight = "MultiplayerGame.Admin";
    static constexpr size_t kNativeCount = 16;
    // The natives' registry signatures, in registration order.
    static const char* const kNativeSignatures[kNativeCount];

    // Whether a script's security token grants a right for the built-in
    // multiplayer library (the script layer checks its own token object).
    class Token
    {
    public:
        virtual ~Token() = default;
        virtual bool HasRight(const char* right) const = 0;
    };

    static bool IsSessionActive(const ReplicationManager* manager);
    // Starts a session only when none runs and the token carries the admin right.
    static bool Init(ReplicationManager* manager, const Token* token, const std::string& serverName, bool participates,
                     ReplicationSession* session);
    static void End(ReplicationManager* manager, const Token* token);
    static std::string GetGameChatChannel(ReplicationManager* manager);
    static bool IsActive(ReplicationManager* manager) { return IsSessionActive(manager); }
    static bool IsLoadingClient(ReplicationManager* manager);
    // Restricted to the host.
    static bool IsLoadingClient(ReplicationManager* manager, const std::string& name);
    static float GetClientLoadProgress(ReplicationManager* manager);
    static float GetClientLoadProgress(ReplicationManager* manager, const std::string& name);
    static bool IsClient(ReplicationManager* manager);
    static bool IsServer(ReplicationManager* manager);
    // The container may be null; tags beginning with "__" never leave.
    static void SendGameplayMessageToClient(ReplicationManager* manager, const std::string& player,
                                            const std::string& major, const std::string& minor,
                                            const TagContainer* container);
    static void SendGameplayMessageToServer(ReplicationManager* manager, const std::string& major,
                                            const std::string& minor, const TagContainer* container);
    static void BroadcastGameplayMessage(ReplicationManager* manager, const std::string& major,
                                         const std::string& minor, const TagContainer* container);
    static int32_t GetClientToServerLatency(ReplicationManager* manager);
    static bool GetAllowDriverOrderListReplication(ReplicationManager* manager);
    static void SetAllowDriverOrderListReplication(ReplicationManager* manager, bool allow);

    // Removes every top-level tag whose name begins with "__".
    static void StripReservedTags(TagContainer& container);
};
