/*
 * Entry points for running a multiplayer session and sending messages in it; they keep no state of
 * their own and work through the ReplicationManager passed in. Init needs a manager with no
 * session running, while End, the message sends and the role queries need one that is in session.
 * When a precondition fails, a call does nothing or returns false, zero or an empty string.
 * Message bodies go through Outgoing, so the manager gets a copy without reserved tags.
 */
#include "multiplayer/MultiplayerGame.h"

#include "replication/ReplicationManager.h"

// Overloads differ here only in their parameter lists. More entries than kNativeCount will not
// compile, while fewer would leave null pointers at the end.
const char* const MultiplayerGame::kNativeSignatures[kNativeCount] = {
    "$bool@MultiplayerGame::Init(SecurityToken,string,bool,OnlineAccess,OnlineGroup)",
    "$string@MultiplayerGame::GetGameChatChannel()",
    "$void@MultiplayerGame::End(SecurityToken)",
    "$bool@MultiplayerGame::IsActive()",
    "$bool@MultiplayerGame::IsLoadingClient()",
    "$bool@MultiplayerGame::IsLoadingClient(string)",
    "$float@MultiplayerGame::GetClientLoadProgress()",
    "$float@MultiplayerGame::GetClientLoadProgress(string)",
    "$bool@MultiplayerGame::IsClient()",
    "$bool@MultiplayerGame::IsServer()",
    "$void@MultiplayerGame::SendGameplayMessageToClient(string,string,string,Soup)",
    "$void@MultiplayerGame::SendGameplayMessageToServer(string,string,Soup)",
    "$void@MultiplayerGame::BroadcastGameplayMessage(string,string,Soup)",
    "$int@MultiplayerGame::GetClientToServerLatency()",
    "$bool@MultiplayerGame::GetAllowDriverOrderListReplication()",
    "$void@MultiplayerGame::SetAllowDriverOrderListReplication(bool)",
};

namespace {

// A stripped copy: the caller's container stays as it was.
TagContainer Outgoing(const TagContainer* container)
{
    // A null or unassigned container still produces a body, so the senders can pass on a non-null
    // pointer.
    TagContainer copy = TagContainer::MakeNew();
    if (container && container->IsAssigned())
        copy.CopyFrom(*container);
    // Has to follow the copy; run earlier, it would find nothing to remove.
    MultiplayerGame::StripReservedTags(copy);
    return copy;
}

} // namespace

bool MultiplayerGame::IsSessionActive(const ReplicationManager* manager)
{
    // Includes the null test, so callers may dereference the manager once this returns true.
    return manager && manager->InSession();
}

bool MultiplayerGame::Init(ReplicationManager* manager, const Token* token, const std::string& serverName,
                           bool participates, ReplicationSession* session)
{
    if (!manager || manager->InSession())
        return false;
    if (!token || !token->HasRight(kAdminRight))
        return false;
    // False can therefore also mean that the manager could not start the session.
    return manager->StartSession(serverName, participates, session);
}

void MultiplayerGame::End(ReplicationManager* manager, const Token* token)
{
    if (IsSessionActive(manager) && token && token->HasRight(kAdminRight))
        manager->EndSession();
}

std::string MultiplayerGame::GetGameChatChannel(ReplicationManager* manager)
{
    return IsSessionActive(manager) ? manager->GetGameChatChannel() : std::string();
}

bool MultiplayerGame::IsLoadingClient(ReplicationManager* manager)
{
    return manager && manager->IsLoadingClient(manager->GetLocalName());
}

bool MultiplayerGame::IsLoadingClient(ReplicationManager* manager, const std::string& name)
{
    // Asking about a named player has to pass the manager's restricted-call check; the overload
    // for the local player skips it.
    if (!manager || !manager->CheckRestrictedCall(nullptr, true))
        return false;
    return manager->IsLoadingClient(name);
}

float MultiplayerGame::GetClientLoadProgress(ReplicationManager* manager)
{
    return manager ? manager->GetClientLoadProgress(manager->GetLocalName()) : 0.0f;
}

float MultiplayerGame::GetClientLoadProgress(ReplicationManager* manager, const std::string& name)
{
    // A refused call gives 0.0, the same value as no progress.
    if (!manager || !manager->CheckRestrictedCall(nullptr, true))
        return 0.0f;
    return manager->GetClientLoadProgress(name);
}

bool MultiplayerGame::IsClient(ReplicationManager* manager)
{
    // Being in session is not enough: a local state of 0 does not count as a client.
    return IsSessionActive(manager) && manager->GetLocalState() != 0;
}

bool MultiplayerGame::IsServer(ReplicationManager* manager)
{
    return IsSessionActive(manager) && manager->IsServer();
}

void MultiplayerGame::SendGameplayMessageToClient(ReplicationManager* manager, const std::string& player,
                                                  const std::string& major, const std::string& minor,
                                                  const TagContainer* container)
{
    if (!IsSessionActive(manager))
        return;
    // This local backs the pointer handed to the manager, which is valid only until the function
    // returns.
    const TagContainer copy = Outgoing(container);
    manager->SendGameplayMessageToClient(player, major.c_str(), minor.c_str(), &copy, nullptr);
}

void MultiplayerGame::SendGameplayMessageToServer(ReplicationManager* manager, const std::string& major,
                                                  const std::string& minor, const TagContainer* container)
{
    if (!IsSessionActive(manager))
        return;
    const TagContainer copy = Outgoing(container);
    manager->SendGameplayMessageToServer(major.c_str(), minor.c_str(), &copy, nullptr);
}

void MultiplayerGame::BroadcastGameplayMessage(ReplicationManager* manager, const std::string& major,
                                               const std::string& minor, const TagContainer* container)
{
    if (!IsSessionActive(manager))
        return;
    const TagContainer copy = Outgoing(container);
    manager->BroadcastGameplayMessage(major.c_str(), minor.c_str(), &copy, nullptr);
}

int32_t MultiplayerGame::GetClientToServerLatency(ReplicationManager* manager)
{
    return IsSessionActive(manager) ? manager->GetLatencyMillis() : 0;
}

bool MultiplayerGame::GetAllowDriverOrderListReplication(ReplicationManager* manager)
{
    // The setting belongs to the manager's world, so reading or changing it needs no session.
    return manager && manager->GetWorld().GetReplicateOrderLists();
}

void MultiplayerGame::SetAllowDriverOrderListReplication(ReplicationManager* manager, bool allow)
{
    if (manager)
        manager->GetWorld().SetReplicateOrderLists(allow);
}

void MultiplayerGame::StripReservedTags(TagContainer& container)
{
    // The index moves on only past a kept tag, as a removal puts the next tag in the same place.
    // With a, __b, c: index 0 keeps a, index 1 removes __b, then index 1 tests c.
    for (uint64_t i = 0; i < container.GetTagCount();) {
        const Zel::PString name = container.GetTagName(i);
        const char* text = name.TextOrEmpty();
        // An empty name fails the first test before the second character is read. "_x" stays and
        // "__x" goes.
        if (text[0] == '_' && text[1] == '_')
            container.RemoveTag(name);
        else
            ++i;
    }
}
