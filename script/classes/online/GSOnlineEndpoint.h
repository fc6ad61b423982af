#pragma once

#include "online/GSOnlineStoredMessages.h"

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the online classes need of the online messaging service's client
// endpoint. The service itself lives above the scripts; until it installs
// its endpoint, the default one is offline: status 1, nothing is sent, and
// only the messages stored by an earlier run reach their clients.
// Calls come from the script classes under their lock (GSOOnlineAccess::Lock);
// an endpoint calls the clients' and groups' slots from inside those calls.

// A message from another user: a versioned message names the sending asset.
struct GSOnlineMessage
{
    Zel::PString sender;
    TagContainer soup;
    KUID asset;
    bool versioned = false;
    bool senderLocallyModified = false;
};

struct GSOnlineGroupMessage
{
    Zel::PString group;
    Zel::PString sender;
    TagContainer soup;
};

// A local client: one asset's OnlineAccess object.
class GSOnlineClient
{
public:
    virtual ~GSOnlineClient() = default;
    virtual void ReceiveMessage(std::unique_ptr<GSOnlineMessage> message) = 0;
    // The asset whose messages the client takes.
    virtual KUID ClientAsset() const { return KUID::Null(); }
};

// A group as the endpoint sees it.
class GSOnlineGroupLink
{
public:
    virtual ~GSOnlineGroupLink() = default;
    virtual bool IsPendingCreate(uint32_t requestId) = 0;
    // Member lists: a u16 count, then per member the name in the stream's
    // string form (u32 length + 1, bytes, NUL), a u8 status (255 removes)
    // and a u32 of mode flags, little-endian.
    virtual void OnJoined(const Zel::PString& cookie, const std::vector<uint8_t>& members) = 0;
    virtual void OnMembers(const std::vector<uint8_t>& members) = 0;
    virtual void Detach() = 0;
    virtual void OnDisconnected() = 0;
    virtual void OnClientRemoved(GSOnlineClient* client) = 0;
    virtual bool MatchesCookie(const Zel::PString& cookie) = 0;
    virtual void ReceiveMessage(std::unique_ptr<GSOnlineGroupMessage> message) = 0;
};

class GSOnlineEndpoint
{
public:
    static constexpr int32_t kStatusOffline = 1;
    static constexpr int32_t kStatusConnecting = 6;
    static constexpr int32_t kStatusOnline = 7;

    virtual ~GSOnlineEndpoint() = default;

    virtual int32_t Status() { return kStatusOffline; }
    virtual void Connect(bool forced) { (void)forced; }
    virtual void Disconnect() {}
    // Registers the client; the default only hands it the stored messages
    // of its asset (ReplayStoredMessages), as every endpoint must.
    virtual void AddClient(GSOnlineClient* client) { ReplayStoredMessages(client); }
    virtual void RemoveClient(GSOnlineClient* client) { (void)client; }
    virtual size_t ClientCount() { return 0; }
    virtual int32_t SendMessage(const KUID& asset, const Zel::PString& user, const TagContainer& soup,
                                bool locallyModified)
    {
        (void)asset, (void)user, (void)soup, (void)locallyModified;
        return 1;
    }
    // The online account's user name; empty when no one is logged in.
    virtual Zel::PString UserName() { return Zel::PString(); }
    virtual void AddGroup(GSOnlineGroupLink* group) { (void)group; }
    virtual void RemoveGroup(GSOnlineGroupLink* group) { (void)group; }
    virtual uint32_t CreateGroup(uint32_t modeFlags)
    {
        (void)modeFlags;
        return 0;
    }
    virtual void JoinGroup(const Zel::PString& cookie, uint32_t modeFlags) { (void)cookie, (void)modeFlags; }
    virtual void LeaveGroup(const Zel::PString& cookie) { (void)cookie; }
    virtual int32_t SendGroupMessage(const KUID& asset, const Zel::PString& cookie, const TagContainer& soup)
    {
        (void)asset, (void)cookie, (void)soup;
        return 1;
    }
    // change 0 adds, 255 removes.
    virtual void SendMemberChange(const Zel::PString& cookie, const Zel::PString& user, uint8_t change)
    {
        (void)cookie, (void)user, (void)change;
    }
    virtual void SendGroupMode(const Zel::PString& cookie, int32_t a, int32_t b) { (void)cookie, (void)a, (void)b; }
    virtual void SendMemberMode(const Zel::PString& cookie, const Zel::PString& user, int32_t a, int32_t b)
    {
        (void)cookie, (void)user, (void)a, (void)b;
    }
    // The periodic step: reconnection, quotas, input.
    virtual void Poll() {}

    // The process-wide endpoint; Install returns the previous one (null puts
    // the offline default back). Both under GSOOnlineAccess::Lock.
    static GSOnlineEndpoint& Get();
    static GSOnlineEndpoint* Install(GSOnlineEndpoint* endpoint);

    // The messages kept for assets without a client, shared by every
    // endpoint installed in the process (saved and loaded by the
    // OnlineAccess class). Under GSOOnlineAccess::Lock.
    static GSOnlineStoredMessages& StoredMessages();
    // An endpoint's message for an asset without a client is kept.
    static void StoreMessage(GSOnlineStoredMessage message);
    // Hands the client, in order, every stored message of its asset's user
    // and content id and forgets them.
    static void ReplayStoredMessages(GSOnlineClient* client);
};

// Sees every notification an online object posts to itself (major, minor),
// for diagnostics and tests; returns the previous one.
using GSOnlinePostObserver = void (*)(const char* major, const char* minor);
GSOnlinePostObserver GSSetOnlinePostObserver(GSOnlinePostObserver observer);
void GSNotifyOnlinePost(const char* major, const char* minor);
