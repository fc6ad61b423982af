#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "messaging/HMEEndpoint.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

class CXStream;
class UDPEndpoint;
class UDPSocket;

// A message between assets' scripts on different users' machines.
struct OnlineMessage
{
    KUID target;      // the asset the message belongs to
    std::string text; // outgoing: the addressee; incoming: what the server put there
    TagContainer body;
    bool versioned = false;
    uint32_t version = 0;
    uint8_t flag = 0;
};

struct OnlineGroupMessage
{
    Zel::PString cookie;
    std::string text;
    TagContainer body;
    KUID sender;
};

// A local receiver of messages, routed by its asset's KUID.
class OnlineAccessClientBase
{
public:
    virtual ~OnlineAccessClientBase() = default;
    virtual KUID GetAssetKUID() const = 0;
    virtual void ReceiveMessage(const OnlineMessage& message) { (void)message; }
};

// A group object that receives the group traffic relayed to it.
class OnlineAccessGroup
{
public:
    virtual ~OnlineAccessGroup() = default;
    virtual bool IsAwaitingRequest(uint32_t request)
    {
        (void)request;
        return false;
    }
    virtual void OnJoined(const Zel::PString& cookie, CXStream& members) { (void)cookie, (void)members; }
    virtual void OnUpdate(CXStream& delta) { (void)delta; }
    virtual void OnClosed() {}
    virtual void OnReset() {}
    virtual void OnClientRemoved(OnlineAccessClientBase* client) { (void)client; }
    virtual bool Matches(const Zel::PString& cookie)
    {
        (void)cookie;
        return false;
    }
    virtual void OnMessage(const OnlineGroupMessage& message) { (void)message; }
};

// Where the account's credentials and login attempts come from; the default
// is the process-wide account state.
class OnlineAccountSource
{
public:
    virtual ~OnlineAccountSource() = default;
    virtual void GetCredentials(std::string& user, std::string& password, std::string& cookie);
    virtual uint32_t RequestLoginAttempt();
    virtual bool IsAttemptComplete(uint32_t attempt);
    virtual void InvalidateCookie(const std::string& cookie);
    virtual std::string GetOnlineName();
    virtual void SetOnlineName(const std::string& name);
    virtual void SendUsageHit(const char* name);
};

// The client of the online messaging service: logs in to the server with the
// account's session cookie, keeps a send budget per minute and per hour,
// delivers incoming messages to the local clients of their assets, stores
// messages for assets without a client (at most kMaxStored, kMaxStoredBytes)
// and replays them when one registers, and relays group traffic.
//
// States: 0 offline, 2 challenge not answered, 3 refused, 5 connection lost,
// 6 connecting, 7 connected.
//
// Lock order: the script class's lock, then m_lock, then the channel's.
class OnlineAccessClientEndpoint : public HMEEndpoint
{
public:
    static constexpr uint16_t kDefaultPort = 5251;
    static constexpr double kReconnectSeconds = 10.0;
    static constexpr size_t kMaxStored = 1000;
    static constexpr size_t kMaxStoredBytes = 4 * 1024 * 1024;
    static constexpr uint32_t kStoredFormat = 1;
    // Results of the sends.
    static constexpr uint8_t kQueued = 0;
    static constexpr uint8_t kNotConnected = 1;
    static constexpr uint8_t kRefused = 4;

    // The server's host and port; the account source defaults to the
    // process-wide account state.
    OnlineAccessClientEndpoint(std::string host, uint16_t port = kDefaultPort, OnlineAccountSource* account = nullptr);
    ~OnlineAccessClientEndpoint() override;

    bool Connect(bool force);
    void Disconnect(bool closeGroups);
    void ReconnectIfCredentialsChanged();
    void AddClient(OnlineAccessClientBase* client);
    void RemoveClient(OnlineAccessClientBase* client);
    bool HasClients();
    void AddGroup(OnlineAccessGroup* group);
    void RemoveGroup(OnlineAccessGroup* group);
    uint32_t GetState() const { return m_state.load(); }
    uint8_t SendMessage(const KUID& sender, const std::string& addressee, const TagContainer& body, uint8_t flag);
    uint8_t SendGroupMessage(const KUID& sender, const Zel::PString& cookie, const TagContainer& body);
    uint32_t CreateGroup(uint32_t flags);
    void OpenGroup(const Zel::PString& cookie, uint32_t flags);
    void LeaveGroup(const Zel::PString& cookie);
    void SetGroupUser(const Zel::PString& cookie, uint8_t add, const std::string& user);
    void SetGroupModeFlags(const Zel::PString& cookie, uint32_t a, uint32_t b);
    void SetGroupUserModeFlags(const Zel::PString& cookie, const std::string& user, uint32_t a, uint32_t b);
    void SaveStoredMessages(CXStream& stream);
    // Only format 1 replaces the store; counts and sizes are bounded.
    void LoadStoredMessages(CXStream& stream);
    size_t StoredMessageCount();
    // The local UDP port while connecting or connected, else 0.
    uint16_t GetLocalPort() const;
    double GetBytesPerMinute() const { return m_bytesPerMinute; }

    void Tick() override;

    // The wire forms shared with the server.
    static void WriteKUID(CXStream& stream, const KUID& kuid);
    static KUID ReadKUID(CXStream& stream);
    static void WriteContainer(CXStream& stream, const TagContainer& body);
    static bool ReadContainer(CXStream& stream, TagContainer& body);
    static void WriteText(CXStream& stream, const std::string& text);
    static bool ReadText(CXStream& stream, std::string& text);
    static void WriteMessage(CXStream& stream, const OnlineMessage& message);
    static bool ReadMessage(CXStream& stream, OnlineMessage& message, bool versioned);

protected:
    void HandlePacket(HMEPacket& packet) override;
    void OnDisconnected() override;

private:
    void SendCode(uint8_t code, const std::function<void(CXStream&)>& fill);
    uint8_t SendBudgeted(std::unique_ptr<HMEPacket> packet, const std::string& refusal);
    void Store(const OnlineMessage& message);
    OnlineAccessGroup* FindGroup(const Zel::PString& cookie);
    void Leave(const Zel::PString& cookie);
    double Now() const;

    std::string m_host;
    uint16_t m_port;
    OnlineAccountSource m_defaultAccount;
    OnlineAccountSource* m_account;
    std::list<OnlineAccessGroup*> m_groups;
    double m_bytesPerMinute = 300000;
    double m_bytesPerHour = 10800000;
    double m_reconnectTimer = 0;
    std::atomic<uint32_t> m_state{0};
    std::unique_ptr<UDPEndpoint> m_udp;
    std::unique_ptr<UDPSocket> m_socket;
    double m_lastTickTime = 0;
    double m_hourBucket = 0;
    double m_minuteBucket = 0;
    uint32_t m_pendingAttempt = 0;
    std::string m_user, m_password, m_cookie;
    bool m_authenticated = false;
    uint32_t m_groupRequests = 0;
    std::list<OnlineMessage> m_stored;
    size_t m_storedBytes = 0;
    std::list<OnlineAccessClientBase*> m_clients;
    std::recursive_mutex m_lock;
};
