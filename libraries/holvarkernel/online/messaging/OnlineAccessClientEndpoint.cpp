/*
 * Holds a logged-in conversation with a message server over the HMEEndpoint channel. Tick drives
 * it: it waits for the login attempt, calls Connect, runs the channel and starts over when the
 * reconnect timer runs out. Connect sends code 31, code 1 brings the server's nonce, code 2
 * returns the login cookie, and code 3, 4 or 5 without an error sets m_state to 7, which the
 * public sends require. HandlePacket passes messages to the clients and groups, and keeps those
 * without a client in m_stored until AddClient replays them. The endpoint's own m_lock guards
 * these lists.
 */
#include "messaging/OnlineAccessClientEndpoint.h"

#include "account/ZorviaLogin.h"
#include "files/TagDatabaseFile.h"
#include "identity/ApplicationIdentity.h"
#include "net/UDPEndpoint.h"
#include "net/UDPSocket.h"
#include "stats/UsageStatistics.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "system/VoskLog.h"
#include "time/CXClock.h"

#include <algorithm>
#include <cstdio>

namespace onlineaccess {

// Bounds the length word, which counts the closing 0 byte, so the longest text ReadText accepts is
// 65534 bytes.
constexpr uint32_t kMaxText = 65536;

void Log(int level, const std::string& line)
{
    VoskLog::LogToCurrent(level, line.c_str());
}

// A short read gives 0, so a caller can't tell a cut-off stream from a real 0 by this value alone.
uint32_t ReadU32(CXStream& s)
{
    uint32_t v = 0;
    if (s.ReadBytes(&v, 4) != 4)
        v = 0;
    return v;
}

void WriteU32(CXStream& s, uint32_t v)
{
    s.Write(&v, 4);
}

// The measure for the store's byte limit: the text, the body in binary form and a flat 16 bytes.
// Store, AddClient and LoadStoredMessages must all use it, or m_storedBytes drifts from the list.
size_t SizeOf(const OnlineMessage& m)
{
    std::vector<uint8_t> bytes;
    if (m.body.IsAssigned())
        TagDatabaseFile::WriteBinaryToBuffer(m.body, bytes);
    return m.text.size() + bytes.size() + 16;
}

// The version is left out, so a stored message for one version of an asset is replayed to a client
// of another.
bool SameAsset(const KUID& a, const KUID& b)
{
    return a.userId == b.userId && a.contentId == b.contentId;
}

} // namespace onlineaccess

// The default account source passes login matters on to ZorviaLogin and usage hits to
// UsageStatistics; it serves when the constructor is given no other. A source passed in must
// outlive the endpoint, whose destructor may still call SetOnlineName.
void OnlineAccountSource::GetCredentials(std::string& user, std::string& password, std::string& cookie)
{
    ZorviaLogin::GetCredentials(user, password, cookie);
}

uint32_t OnlineAccountSource::RequestLoginAttempt()
{
    return ZorviaLogin::RequestLoginAttempt();
}

bool OnlineAccountSource::IsAttemptComplete(uint32_t attempt)
{
    return ZorviaLogin::IsAttemptComplete(attempt);
}

void OnlineAccountSource::InvalidateCookie(const std::string& cookie)
{
    ZorviaLogin::InvalidateCookie(cookie);
}

std::string OnlineAccountSource::GetOnlineName()
{
    return ZorviaLogin::GetOnlineName();
}

void OnlineAccountSource::SetOnlineName(const std::string& name)
{
    ZorviaLogin::SetOnlineName(name);
}

void OnlineAccountSource::SendUsageHit(const char* name)
{
    UsageStatistics::SendUsageStatisticsHit(name, nullptr);
}

OnlineAccessClientEndpoint::OnlineAccessClientEndpoint(std::string host, uint16_t port, OnlineAccountSource* account)
    : m_host(std::move(host)), m_port(port), m_account(account ? account : &m_defaultAccount),
      m_udp(std::make_unique<UDPEndpoint>()), m_socket(std::make_unique<UDPSocket>())
{
    // Keeps the first Tick from seeing a huge time step.
    m_lastTickTime = Now();
}

OnlineAccessClientEndpoint::~OnlineAccessClientEndpoint()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Has to happen here: the close notice needs m_udp and m_socket, which are gone once the base
    // destructor runs, and OnDisconnected still reaches this class's override.
    HMEEndpoint::Disconnect();
    m_udp->Reset();
    m_socket->Close();
}

double OnlineAccessClientEndpoint::Now() const
{
    return double(CXClock::MonotonicNanos()) / 1e9;
}

// --- Wire forms ---

void OnlineAccessClientEndpoint::WriteText(CXStream& s, const std::string& text)
{
    // ReadText reads this form back, so the two must change together.
    s.WriteString(text.data(), text.size());
}

bool OnlineAccessClientEndpoint::ReadText(CXStream& s, std::string& text)
{
    // length + 1, the bytes, a 0 byte; 0 or 1 is the empty text.
    const uint32_t word = onlineaccess::ReadU32(s);
    text.clear();
    uint8_t zero = 0;
    // The word 0 has nothing after it, not even the closing byte; the word 1 has only that byte.
    // "abc" has the word 4, three letters and the 0.
    if (word == 0)
        return true;
    if (word == 1)
        return s.ReadBytes(&zero, 1) == 1;
    // Checked before the resize, so a wrong length can't cause an allocation beyond what the
    // stream still holds.
    if (word >= onlineaccess::kMaxText || word > s.GetBytesLeft())
        return false;
    text.resize(word - 1);
    return s.ReadBytes(text.data(), word - 1) == word - 1 && s.ReadBytes(&zero, 1) == 1;
}

void OnlineAccessClientEndpoint::WriteKUID(CXStream& s, const KUID& kuid)
{
    const int32_t content = kuid.contentId;
    // The version takes the top 7 bits and the user id the low 25, so versions above 127 and ids
    // outside -16777216 to 16777215 don't survive. User -3 with version 2 gives 0x5FFFFFD, and
    // ReadKUID gets -3 back from 0x1FFFFFD - 0x2000000.
    const uint32_t packed = (uint32_t(kuid.version) << 25) | (uint32_t(kuid.userId) & 0x1FFFFFF);
    s.Write(&content, 4);
    onlineaccess::WriteU32(s, packed);
}

KUID OnlineAccessClientEndpoint::ReadKUID(CXStream& s)
{
    const int32_t content = int32_t(onlineaccess::ReadU32(s));
    const uint32_t packed = onlineaccess::ReadU32(s);
    int32_t user = int32_t(packed & 0x1FFFFFF);
    if (user & 0x1000000)
        user -= 0x2000000; // sign-extended from 25 bits
    return KUID(user, content, int32_t(packed >> 25));
}

void OnlineAccessClientEndpoint::WriteContainer(CXStream& s, const TagContainer& body)
{
    // The form has no mark for a missing body, so an unassigned one is written as an empty
    // container.
    TagDatabaseFile::WriteBinary(body.IsAssigned() ? body : TagContainer::MakeNew(), s);
}

bool OnlineAccessClientEndpoint::ReadContainer(CXStream& s, TagContainer& body)
{
    return TagDatabaseFile::ReadBinary(body, s);
}

void OnlineAccessClientEndpoint::WriteMessage(CXStream& s, const OnlineMessage& m)
{
    WriteKUID(s, m.target);
    WriteText(s, m.text);
    WriteContainer(s, m.body);
    // Nothing in the bytes tells whether these fields follow; the reader learns it from the packet
    // code (10 without, 11 with) or from the store's format.
    if (m.versioned) {
        onlineaccess::WriteU32(s, m.version);
        s.WriteByte(m.flag);
    }
}

bool OnlineAccessClientEndpoint::ReadMessage(CXStream& s, OnlineMessage& m, bool versioned)
{
    m.target = ReadKUID(s);
    if (!ReadText(s, m.text) || !ReadContainer(s, m.body))
        return false;
    m.versioned = versioned;
    if (versioned) {
        m.version = onlineaccess::ReadU32(s);
        m.flag = 0;
        // As the last field, the flag also catches a version cut short, which ReadU32 alone would
        // report as 0.
        if (s.ReadBytes(&m.flag, 1) != 1)
            return false;
    }
    return true;
}

// --- Connection ---

bool OnlineAccessClientEndpoint::Connect(bool force)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const uint32_t state = m_state.load();
    // Without force, an attempt under way or a finished login is left alone.
    if (!force && (state == 6 || state == 7))
        return false;
    m_account->GetCredentials(m_user, m_password, m_cookie);
    // Resets the groups but does not close them, and sets m_state to 0, so the new state is set
    // after it. Coming from state 7 it also clears m_authenticated, and the code below then begins
    // with a new login attempt.
    Disconnect(false);
    m_state = 6;
    if (!m_authenticated) {
        onlineaccess::Log(2, "OnlineAccessClientEndpoint::Connect> not yet authenticated with zorvia");
        // Tick watches this attempt and calls Connect again once it is complete. The timer covers
        // an attempt that never completes: when it runs out, Tick asks for a new one.
        m_pendingAttempt = m_account->RequestLoginAttempt();
        m_reconnectTimer = kReconnectSeconds;
        return false;
    }
    if (m_cookie.empty()) {
        m_state = 3;
        return false;
    }
    m_socket->Bind(0);
    SetFragmentMode(1);
    m_udp->SetRemote(m_socket.get(), Zel::String(m_host.c_str()), m_port, true);
    // The state stays 6 here; the last check in Tick finds no attached channel and turns it into
    // 5.
    if (!m_udp->IsAttached())
        return false;
    Attach(m_udp.get());
    // Attach disconnects first, and OnDisconnected then changes state 6 to 5, so the state has to
    // be set again.
    m_state = 6;
    // No peer nonce means no scrambling: the first packet goes out plain, since the server's nonce
    // comes only with the answer.
    SetPeerNonce(std::string());
    // Read after Attach, which clears the previous connection's nonce.
    const std::string nonce = GetLocalNonce();
    const std::string name = m_account->GetOnlineName();
    SendCode(31, [&](CXStream& s) {
        WriteText(s, name);
        WriteText(s, GetApplicationName());
        StreamWriteFloat(s, GetVersion());
        onlineaccess::WriteU32(s, GetBuildNumber());
        s.WriteByte(0);
        WriteText(s, nonce);
        s.WriteByte(6);
    });
    m_reconnectTimer = kReconnectSeconds;
    return true;
}

void OnlineAccessClientEndpoint::Disconnect(bool closeGroups)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The groups hear of it before the channel closes, so a packet they queue now can still leave
    // with the final flush. Their callbacks must not add or remove groups during this walk.
    for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it) {
        if (closeGroups)
            (*it)->OnClosed();
        else
            (*it)->OnReset();
    }
    m_pendingAttempt = 0;
    HMEEndpoint::Disconnect();
    m_udp->Detach();
    m_socket->Close();
    m_hourBucket = m_minuteBucket = 0;
    // Overrides the 5 that OnDisconnected may just have set: 0 is a disconnect asked for on this
    // side, 5 a lost connection.
    m_state = 0;
    m_account->SetOnlineName(std::string());
}

void OnlineAccessClientEndpoint::OnDisconnected()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const uint32_t state = m_state.load();
    // Other states already hold the reason why there is no connection and keep it.
    if (state != 6 && state != 7)
        return;
    // Losing a finished login calls for a new login attempt, while a connection lost during the
    // handshake keeps the authentication.
    if (state == 7)
        m_authenticated = false;
    m_state = 5;
    m_account->SetOnlineName(std::string());
}

void OnlineAccessClientEndpoint::ReconnectIfCredentialsChanged()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    std::string user, password, cookie;
    m_account->GetCredentials(user, password, cookie);
    // A cookie counts only when there was none before; replacing one cookie by another does not
    // reconnect.
    if (user != m_user || password != m_password || (m_cookie.empty() && !cookie.empty()))
        Connect(true);
}

uint16_t OnlineAccessClientEndpoint::GetLocalPort() const
{
    // A closed socket gives -1, which is reported as port 0.
    const int32_t port = m_socket->IsOpen() ? m_socket->GetBoundPort() : -1;
    return port > 0 ? uint16_t(port) : 0;
}

void OnlineAccessClientEndpoint::Tick()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const double now = Now();
    const double dt = now - m_lastTickTime;
    m_lastTickTime = now;
    // The buckets drain steadily, a full allowance per hour or per minute: at 6000 bytes a minute,
    // a step of 0.5 s takes out 50 bytes.
    m_hourBucket = std::max(0.0, m_hourBucket - dt / 3600 * m_bytesPerHour);
    m_minuteBucket = std::max(0.0, m_minuteBucket - dt / 60 * m_bytesPerMinute);
    m_reconnectTimer = std::max(0.0, m_reconnectTimer - dt);
    if (m_socket->IsOpen())
        m_socket->Poll();
    HMEEndpoint::Tick();
    if (m_pendingAttempt != 0 && m_account->IsAttemptComplete(m_pendingAttempt)) {
        m_pendingAttempt = 0;
        // The attempt may have brought a new cookie. If there is still none, Connect ends in state
        // 3.
        m_account->GetCredentials(m_user, m_password, m_cookie);
        m_authenticated = true;
        if (m_state.load() != 7)
            Connect(true);
    } else if (m_reconnectTimer <= 0 && m_state.load() != 7) {
        // Applies to every state but 7, so a refused login, a failed handshake and a plain
        // Disconnect are all followed by a new login once the timer has run out.
        m_authenticated = false;
        Connect(true);
    }
    const uint32_t state = m_state.load();
    // In state 6 a missing channel is normal only while a login attempt is pending; otherwise the
    // connection is taken as lost.
    if ((state == 6 || state == 7) && m_pendingAttempt == 0 && !IsAttached())
        OnDisconnected();
}

// --- Packets ---

void OnlineAccessClientEndpoint::SendCode(uint8_t code, const std::function<void(CXStream&)>& fill)
{
    auto packet = std::make_unique<HMEPacket>();
    packet->WriteByte(code);
    fill(*packet);
    // The result is ignored: when the channel is detached or its queue is full, the packet is
    // dropped silently. These packets don't count towards the rate limits.
    Send(std::move(packet));
}

OnlineAccessGroup* OnlineAccessClientEndpoint::FindGroup(const Zel::PString& cookie)
{
    for (OnlineAccessGroup* group : m_groups)
        if (group->Matches(cookie))
            return group;
    return nullptr;
}

void OnlineAccessClientEndpoint::Leave(const Zel::PString& cookie)
{
    // Works from the cookie alone, so it can also answer for a group that is not known here.
    const std::string text = cookie.TextOrEmpty();
    SendCode(22, [&](CXStream& s) { WriteText(s, text); });
}

void OnlineAccessClientEndpoint::Store(const OnlineMessage& message)
{
    const size_t bytes = onlineaccess::SizeOf(message);
    // When either limit is reached the new message is dropped, and the older ones stay.
    if (m_stored.size() >= kMaxStored || m_storedBytes + bytes > kMaxStoredBytes) {
        onlineaccess::Log(2, "OnlineAccessClientEndpoint::HandlePacket> the store of messages is full, dropping a "
                             "message for " +
                                 std::string(message.target.ToString().TextOrEmpty()));
        return;
    }
    onlineaccess::Log(2, "OnlineAccessClientEndpoint::HandlePacket> Storing iHolvar message for " +
                             std::string(message.target.ToString().TextOrEmpty()));
    m_stored.push_back(message);
    m_storedBytes += bytes;
}

void OnlineAccessClientEndpoint::HandlePacket(HMEPacket& packet)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    uint8_t code = 0;
    // The first byte is the code that decides how the rest is read; an empty packet is ignored.
    if (packet.ReadBytes(&code, 1) != 1)
        return;
    std::string error;
    switch (code) {
    case 1: {
        std::string nonce;
        if (!ReadText(packet, error) || !ReadText(packet, nonce))
            return;
        if (!error.empty()) {
            m_state = 3;
            return;
        }
        // From here on what is sent is scrambled, so the cookie goes out only under a key. The
        // server must scramble from its next packet on, as the counters have just restarted. A
        // nonce below 8 bytes ends in state 2 and the cookie is not sent.
        if (SetPeerNonce(nonce) && m_authenticated) {
            const std::string cookie = m_cookie;
            SendCode(2, [&](CXStream& s) {
                WriteText(s, cookie);
                const std::string identity = MakeClientIdentity();
                // The length has to fit in one byte, so the identity is cut to 254 bytes.
                s.WriteByte(uint8_t(std::min<size_t>(identity.size(), 254)));
                s.Write(identity.data(), std::min<size_t>(identity.size(), 254));
            });
        } else {
            m_state = 2;
        }
        return;
    }
    case 3:
    case 4:
    case 5: {
        if (!ReadText(packet, error))
            return;
        if (!error.empty()) {
            m_state = 3;
            // The server refused the cookie. Clearing it here and in the account source, together
            // with m_authenticated, makes the next Connect ask for a new login, and lets
            // ReconnectIfCredentialsChanged notice a new cookie.
            m_account->InvalidateCookie(m_cookie);
            m_cookie.clear();
            m_authenticated = false;
            return;
        }
        if (code == 5) {
            std::string name;
            if (!ReadText(packet, name))
                return;
            m_account->SetOnlineName(name);
        }
        if (code == 4 || code == 5) {
            // The layout is a byte, the minute limit, another word and the hour limit. The unused
            // fields are read to reach the ones behind them. Code 3 carries no limits and leaves
            // the present ones as they are.
            uint8_t ignored = 0;
            packet.ReadBytes(&ignored, 1);
            const uint32_t perMinute = onlineaccess::ReadU32(packet);
            onlineaccess::ReadU32(packet);
            const uint32_t perHour = onlineaccess::ReadU32(packet);
            m_bytesPerMinute = perMinute;
            m_bytesPerHour = perHour;
        }
        m_state = 7;
        m_account->SendUsageHit("iholvar-online");
        return;
    }
    case 10:
    case 11: {
        OnlineMessage message;
        if (!ReadMessage(packet, message, code == 11)) {
            onlineaccess::Log(2, "OnlineAccessClientEndpoint::HandlePacket> dropped a malformed message");
            return;
        }
        // The first client with the target's KUID gets the message, and the search ends there;
        // without one, the message waits in the store.
        for (OnlineAccessClientBase* client : m_clients) {
            if (client->GetAssetKUID() == message.target) {
                client->ReceiveMessage(message);
                return;
            }
        }
        Store(message);
        return;
    }
    case 21:
    case 22:
    case 23:
    case 29: {
        uint32_t request = 0;
        if (code == 29)
            request = onlineaccess::ReadU32(packet);
        std::string text;
        if (!ReadText(packet, text))
            return;
        const Zel::PString cookie(text.c_str());
        OnlineAccessGroup* group = nullptr;
        // A reply to CreateGroup brings a cookie that the group does not know yet, so it is
        // matched by request number; the other codes are matched by cookie.
        if (code == 29) {
            for (OnlineAccessGroup* g : m_groups)
                if (g->IsAwaitingRequest(request)) {
                    group = g;
                    break;
                }
        } else {
            group = FindGroup(cookie);
        }
        if (!group) {
            // Tells the server to stop sending for a group that nobody here holds. Code 22 already
            // says that the group is closed, so it needs no answer.
            if (code != 22)
                Leave(cookie);
            return;
        }
        if (code == 22)
            group->OnClosed();
        else if (code == 23)
            group->OnUpdate(packet);
        else
            group->OnJoined(cookie, packet);
        return;
    }
    case 24: {
        OnlineGroupMessage message;
        message.sender = ReadKUID(packet);
        std::string cookie;
        if (!ReadText(packet, message.text) || !ReadText(packet, cookie) || !ReadContainer(packet, message.body))
            return;
        message.cookie = Zel::PString(cookie.c_str());
        // A message for an unknown group is not stored like one for an asset; the endpoint leaves
        // the group instead.
        if (OnlineAccessGroup* group = FindGroup(message.cookie))
            group->OnMessage(message);
        else
            Leave(message.cookie);
        return;
    }
    default:
        return;
    }
}

// --- Clients, groups and sends ---

void OnlineAccessClientEndpoint::AddClient(OnlineAccessClientBase* client)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Null and repeated clients are ignored, so a client gets each message once.
    if (!client || std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end())
        return;
    m_clients.push_back(client);
    const KUID asset = client->GetAssetKUID();
    for (auto it = m_stored.begin(); it != m_stored.end();) {
        if (!onlineaccess::SameAsset(it->target, asset)) {
            ++it;
            continue;
        }
        onlineaccess::Log(2, "OnlineAccessClientEndpoint::AddClient> replaying stored message for " +
                                 std::string(it->target.ToString().TextOrEmpty()));
        // Copied because the erase destroys the list's own message, and erased first so that it is
        // already out of the store when the client handles it.
        const OnlineMessage message = *it;
        // The min keeps the unsigned total from wrapping below 0.
        m_storedBytes -= std::min(m_storedBytes, onlineaccess::SizeOf(*it));
        it = m_stored.erase(it);
        client->ReceiveMessage(message);
    }
}

void OnlineAccessClientEndpoint::RemoveClient(OnlineAccessClientBase* client)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_clients.remove(client);
    // The groups are told after the client has left the list, the newest group first.
    for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it)
        (*it)->OnClientRemoved(client);
}

bool OnlineAccessClientEndpoint::HasClients()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return !m_clients.empty();
}

void OnlineAccessClientEndpoint::AddGroup(OnlineAccessGroup* group)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The list keeps only the pointer, so a group must be taken out with RemoveGroup before it is
    // destroyed.
    if (group && std::find(m_groups.begin(), m_groups.end(), group) == m_groups.end())
        m_groups.push_back(group);
}

void OnlineAccessClientEndpoint::RemoveGroup(OnlineAccessGroup* group)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_groups.remove(group);
}

uint8_t OnlineAccessClientEndpoint::SendBudgeted(std::unique_ptr<HMEPacket> packet, const std::string& refusal)
{
    // The budgets are compared before the packet is charged, so one packet
    // may overshoot them.
    if (m_hourBucket > m_bytesPerHour || m_minuteBucket > m_bytesPerMinute) {
        onlineaccess::Log(2, refusal);
        return kRefused;
    }
    // Measured now, because Send takes the packet away.
    const double size = double(packet->GetSize());
    // A refused send is reported as one: it was never queued.
    if (!Send(std::move(packet)))
        return kRefused;
    // With a limit of 1000 bytes a minute and 900 in the bucket, a packet of 500 still goes and
    // leaves 1400; the next is refused until 400 have drained, 24 s later.
    m_hourBucket += size;
    m_minuteBucket += size;
    return kQueued;
}

uint8_t OnlineAccessClientEndpoint::SendMessage(const KUID& sender, const std::string& addressee,
                                                const TagContainer& body, uint8_t flag)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_state.load() != 7)
        return kNotConnected;
    auto packet = std::make_unique<HMEPacket>();
    packet->WriteByte(11);
    // On the way out the message's target field carries the sending asset and its text the
    // addressee; the version is 1.
    WriteMessage(*packet, OnlineMessage{sender, addressee, body, true, 1, flag});
    return SendBudgeted(std::move(packet),
                        "OnlineAccessClientEndpoint::SendMessage> iHolvar rate limit hit, ignoring send attempt by "
                        "asset " +
                            std::string(sender.ToString().TextOrEmpty()) + " to user " + addressee);
}

uint8_t OnlineAccessClientEndpoint::SendGroupMessage(const KUID& sender, const Zel::PString& cookie,
                                                     const TagContainer& body)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_state.load() != 7)
        return kNotConnected;
    auto packet = std::make_unique<HMEPacket>();
    packet->WriteByte(24);
    WriteKUID(*packet, sender);
    // HandlePacket reads code 24 in this same order, so the empty text must be written to keep the
    // cookie in its place.
    WriteText(*packet, std::string());
    WriteText(*packet, cookie.TextOrEmpty());
    WriteContainer(*packet, body);
    return SendBudgeted(std::move(packet),
                        "OnlineAccessClientEndpoint::SendGroupMessage> iHolvar rate limit hit, ignoring send attempt "
                        "by asset " +
                            std::string(sender.ToString().TextOrEmpty()) + " to group " + cookie.TextOrEmpty());
}

uint32_t OnlineAccessClientEndpoint::CreateGroup(uint32_t flags)
{
    if (m_state.load() != 7)
        return 0;
    // The server's code 29 reply repeats this number, and the group waiting for it is found by it.
    // The caller must remember it; 0 means that nothing was sent.
    const uint32_t request = ++m_groupRequests;
    SendCode(29, [&](CXStream& s) {
        onlineaccess::WriteU32(s, request);
        onlineaccess::WriteU32(s, flags);
    });
    return request;
}

void OnlineAccessClientEndpoint::OpenGroup(const Zel::PString& cookie, uint32_t flags)
{
    // Opening a group and the group changes below do nothing outside state 7 and don't report it,
    // so a group has to ask again after a reconnect.
    if (m_state.load() != 7)
        return;
    SendCode(28, [&](CXStream& s) {
        WriteText(s, cookie.TextOrEmpty());
        onlineaccess::WriteU32(s, flags);
    });
}

void OnlineAccessClientEndpoint::LeaveGroup(const Zel::PString& cookie)
{
    // An empty cookie names no group, so there is nothing to leave.
    if (m_state.load() != 7 || cookie.Length() == 0)
        return;
    Leave(cookie);
}

void OnlineAccessClientEndpoint::SetGroupUser(const Zel::PString& cookie, uint8_t add, const std::string& user)
{
    if (m_state.load() != 7)
        return;
    SendCode(23, [&](CXStream& s) {
        WriteText(s, cookie.TextOrEmpty());
        s.WriteByte(add);
        WriteText(s, user);
    });
}

void OnlineAccessClientEndpoint::SetGroupModeFlags(const Zel::PString& cookie, uint32_t a, uint32_t b)
{
    if (m_state.load() != 7)
        return;
    SendCode(25, [&](CXStream& s) {
        WriteText(s, cookie.TextOrEmpty());
        onlineaccess::WriteU32(s, a);
        onlineaccess::WriteU32(s, b);
    });
}

void OnlineAccessClientEndpoint::SetGroupUserModeFlags(const Zel::PString& cookie, const std::string& user, uint32_t a,
                                                       uint32_t b)
{
    if (m_state.load() != 7)
        return;
    SendCode(26, [&](CXStream& s) {
        WriteText(s, cookie.TextOrEmpty());
        WriteText(s, user);
        onlineaccess::WriteU32(s, a);
        onlineaccess::WriteU32(s, b);
    });
}

// --- The store of messages ---

void OnlineAccessClientEndpoint::SaveStoredMessages(CXStream& stream)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    onlineaccess::WriteU32(stream, kStoredFormat);
    onlineaccess::WriteU32(stream, uint32_t(m_stored.size()));
    // Works on copies: a message that came without a version is written with version 0 and flag 0,
    // as LoadStoredMessages reads every record as versioned, while the one in the store stays
    // unchanged.
    for (OnlineMessage message : m_stored) {
        if (!message.versioned) {
            message.versioned = true;
            message.version = 0;
            message.flag = 0;
        }
        WriteMessage(stream, message);
    }
}

void OnlineAccessClientEndpoint::LoadStoredMessages(CXStream& stream)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Another format leaves the present store untouched.
    if (onlineaccess::ReadU32(stream) != kStoredFormat)
        return;
    const uint32_t count = onlineaccess::ReadU32(stream);
    std::list<OnlineMessage> loaded;
    size_t bytes = 0;
    // The count only bounds the loop. A broken record or a reached limit ends the reading, and the
    // messages read up to then are kept.
    for (uint32_t i = 0; i < count && loaded.size() < kMaxStored; ++i) {
        OnlineMessage message;
        if (!ReadMessage(stream, message, true))
            break;
        const size_t size = onlineaccess::SizeOf(message);
        if (bytes + size > kMaxStoredBytes)
            break;
        bytes += size;
        loaded.push_back(std::move(message));
    }
    // The loaded messages replace those in the store and are not added to them.
    m_stored.swap(loaded);
    m_storedBytes = bytes;
}

size_t OnlineAccessClientEndpoint::StoredMessageCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_stored.size();
}
