#pragma once

#include "online/GSOnlineEndpoint.h"

#include "context/GSGameObject.h"

#include <deque>
#include <memory>
#include <vector>

class GSOOnlineAccess;

namespace GSRuntime {
class GSClass;
class GSStack;
} // namespace GSRuntime

// A group of online users an asset's script posts to, created or joined
// through its OnlineAccess object, which it keeps alive until it detaches.
// It keeps the member list the service reports and tells its script of
// changes by messages to itself ("OnlineGroup.UserAdded" ... "UsersChange").
// Lock: GSOOnlineAccess::Lock() for the endpoint calls, as the owner's.
class GSOOnlineGroup : public GSRuntime::GSGameObject, public GSOnlineGroupLink
{
public:
    static constexpr int32_t kNotConnected = 0;
    static constexpr int32_t kRequestSent = 1;
    static constexpr int32_t kJoined = 2;
    static constexpr int32_t kDetached = 3;

    struct Member
    {
        Zel::PString name;
        int32_t status = 0;
        uint32_t modeFlags = 0;
    };

    GSOOnlineGroup(GSOOnlineAccess* owner, const char* cookie, uint32_t modeFlags);
    ~GSOOnlineGroup() override;

    static void RegisterNatives();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    bool IsPendingCreate(uint32_t request) override;
    void OnJoined(const Zel::PString& groupCookie, const std::vector<uint8_t>& list) override;
    void OnMembers(const std::vector<uint8_t>& list) override;
    void Detach() override;
    void OnDisconnected() override;
    void OnClientRemoved(GSOnlineClient* client) override;
    bool MatchesCookie(const Zel::PString& other) override;
    void ReceiveMessage(std::unique_ptr<GSOnlineGroupMessage> message) override;
    void Update(float seconds) override;

    void Connect();
    void SetHandlerMode(bool native);
    // Detaches every live group that holds the access (under its lock): an
    // access shut down by force goes while groups still point at it.
    static void DetachGroupsOf(GSOOnlineAccess* owner);
    // A message (major, minor) from the group to itself, where its script or
    // the multiplayer game's session manager hears it.
    void PostNotification(const char* major, const char* minor) { PostToSelf(major, minor); }
    // A member list read from the service's bytes; clear first when asked.
    void ReadMembers(const std::vector<uint8_t>& list, bool clear);
    // Index of the first member of that name (case ignored), or -1.
    int32_t FindMember(const char* name) const;
    // The group's cookie once joined, else the empty text.
    Zel::PString GetCookie() const;
    // The status of the first member of that name (case ignored); 0 for none.
    int32_t GetMemberStatus(const char* name) const;
    const Member* MemberAt(int32_t index) const;

    int32_t status = kNotConnected;
    GSOOnlineAccess* access = nullptr;
    Zel::PString cookie;
    std::vector<Member> members;
    std::deque<std::unique_ptr<GSOnlineGroupMessage>> receivedMessages;
    bool newMessages = false;
    uint32_t modeFlags = 0;
    uint32_t requestId = 0;
    bool nativeHandler = false;

private:
    void SetStatus(int32_t value);
    void PostToSelf(const char* major, const char* minor);

    void NativeConnect(GSRuntime::GSStack* stack);
    void NativeGetStatus(GSRuntime::GSStack* stack);
    void NativeDisconnect(GSRuntime::GSStack* stack);
    void NativeGetCookie(GSRuntime::GSStack* stack);
    void NativeAddUser(GSRuntime::GSStack* stack);
    void NativeRemoveUser(GSRuntime::GSStack* stack);
    void NativeCountUsers(GSRuntime::GSStack* stack);
    void NativeGetIndexedUser(GSRuntime::GSStack* stack);
    void NativeFindUser(GSRuntime::GSStack* stack);
    void NativeGetUserStatus(GSRuntime::GSStack* stack);
    void NativePostMessage(GSRuntime::GSStack* stack);
    void NativeCollectMessage(GSRuntime::GSStack* stack);
    void NativeSetModeFlags(GSRuntime::GSStack* stack);
    void NativeSetUserModeFlags(GSRuntime::GSStack* stack);
    void NativeGetUserModeFlags(GSRuntime::GSStack* stack);
};
