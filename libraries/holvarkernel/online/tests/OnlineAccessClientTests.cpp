#include "messaging/OnlineAccessClientEndpoint.h"
#include "LogCapture.h"
#include "net/UDPEndpoint.h"
#include "net/UDPSocket.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Client = OnlineAccessClientEndpoint;

// The account: logged in at once with a cookie; no login thread, no network.
class FakeAccount : public OnlineAccountSource
{
public:
    std::string cookie = "session-cookie";
    std::string onlineName;
    int attempts = 0;
    std::vector<std::string> invalidated;
    void GetCredentials(std::string& user, std::string& password, std::string& c) override
    {
        user = "alice";
        password = "pw";
        c = cookie;
    }
    uint32_t RequestLoginAttempt() override { return uint32_t(++attempts); }
    bool IsAttemptComplete(uint32_t) override { return true; }
    void InvalidateCookie(const std::string& c) override
    {
        invalidated.push_back(c);
        cookie.clear();
    }
    std::string GetOnlineName() override { return "alice"; }
    void SetOnlineName(const std::string& name) override { onlineName = name; }
    void SendUsageHit(const char*) override {}
};

// The messaging server's side of one client, speaking the login exchange.
class FakeServer : public HMEEndpoint
{
public:
    std::vector<uint8_t> codes;
    std::string loginError;
    std::string cookieSeen;
    std::vector<OnlineMessage> messages;

    void Reply(uint8_t code, const std::function<void(CXStream&)>& fill)
    {
        auto packet = std::make_unique<HMEPacket>();
        packet->WriteByte(code);
        fill(*packet);
        Send(std::move(packet));
    }

protected:
    void HandlePacket(HMEPacket& packet) override
    {
        uint8_t code = 0;
        packet.ReadBytes(&code, 1);
        codes.push_back(code);
        if (code == 31) {
            std::string name, app, nonce;
            Client::ReadText(packet, name);
            Client::ReadText(packet, app);
            uint8_t skip[9];
            packet.ReadBytes(skip, 9); // version, build, flag
            Client::ReadText(packet, nonce);
            const std::string mine = GetLocalNonce();
            Reply(1, [&mine](CXStream& s) {
                Client::WriteText(s, "");
                Client::WriteText(s, mine);
            });
            SetPeerNonce(nonce); // the challenge itself went plain
            return;
        }
        if (code == 2) {
            Client::ReadText(packet, cookieSeen);
            Reply(4, [this](CXStream& s) {
                Client::WriteText(s, loginError);
                if (!loginError.empty())
                    return;
                s.WriteByte(0);
                const uint32_t words[3] = {2000, 0, 100000};
                s.Write(words, sizeof words);
            });
            return;
        }
        if (code == 11) {
            OnlineMessage m;
            if (Client::ReadMessage(packet, m, true))
                messages.push_back(m);
        }
    }
};

// A client and the fake server it logs in to over loopback UDP.
struct Session
{
    CXTestClock clock;
    FakeAccount account;
    UDPSocket serverSocket;
    UDPEndpoint serverLink;
    FakeServer server;
    std::unique_ptr<Client> client;
    uint16_t port = 0;

    Session()
    {
        clock.Install();
        serverSocket.Bind(0);
        // The client's server port is the fake server's: made after it binds.
        client = std::make_unique<Client>("127.0.0.1", uint16_t(serverSocket.GetBoundPort()), &account);
    }
    // One round: the client, the wire, the server. The client's host name
    // resolves on a thread, so each round also lets a little real time pass.
    void Round(int64_t advanceMillis)
    {
        // Each connection attempt opens a new local port: the server follows it.
        if (client->GetLocalPort() != 0 && client->GetLocalPort() != port) {
            port = client->GetLocalPort();
            server.Disconnect(); // its close notice goes to the old port
            serverLink.SetRemote(&serverSocket, Zel::String("127.0.0.1"), port, false);
            server.Attach(&serverLink);
            server.SetFragmentMode(1); // the client sends fragments
        }
        client->Tick();
        while (serverSocket.Poll()) {
        }
        server.Tick();
        clock.AdvanceMillis(advanceMillis);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool RunUntil(uint32_t state, int64_t advanceMillis)
    {
        for (int i = 0; i < 400; ++i) {
            Round(0);
            if (client->GetState() == state)
                return true;
            clock.AdvanceMillis(advanceMillis);
        }
        return false;
    }
};

TEST(OnlineAccessClient, TheLoginExchangeReachesConnectedAndTakesTheServersBudgets)
{
    Session session;
    Client& client = *session.client;
    FakeServer& server = session.server;
    CXTestClock& clock = session.clock;
    EXPECT_FALSE(client.Connect(false)); // not yet authenticated: a login attempt
    EXPECT_EQ(session.account.attempts, 1);
    const bool connected = session.RunUntil(7, 1200);
    ASSERT_TRUE(connected);
    EXPECT_EQ(server.codes, (std::vector<uint8_t>{31, 2}));
    EXPECT_EQ(server.cookieSeen, "session-cookie"); // read through the scrambled channel
    EXPECT_EQ(client.GetBytesPerMinute(), 2000);

    // A message goes out; past the minute budget the next is refused, once logged.
    TagContainer body = TagContainer::MakeNew();
    body.SetString(TagContainer::MakeTagName("hello"), Zel::PString("world"));
    EXPECT_EQ(client.SendMessage(KUID(1, 2, 0), "bob", body, 3), Client::kQueued);
    LogCapture log;
    int queued = 1;
    uint8_t result = Client::kQueued;
    while (result == Client::kQueued && queued < 1000) {
        result = client.SendMessage(KUID(1, 2, 0), "bob", body, 3);
        queued += result == Client::kQueued;
    }
    EXPECT_EQ(result, Client::kRefused);
    size_t limitLines = 0;
    for (const auto& line : log.Take())
        limitLines += line.text.find("rate limit hit, ignoring send attempt by asset") != std::string::npos;
    EXPECT_EQ(limitLines, 1u);
    // After a minute of quiet the budget has room again.
    clock.AdvanceMillis(61000);
    client.Tick();
    EXPECT_EQ(client.SendMessage(KUID(1, 2, 0), "bob", body, 3), Client::kQueued);

    for (int i = 0; i < 50 && server.messages.empty(); ++i)
        session.Round(0);
    ASSERT_FALSE(server.messages.empty());
    EXPECT_EQ(server.messages[0].text, "bob");
    EXPECT_EQ(server.messages[0].flag, 3);
    EXPECT_STREQ(server.messages[0].body.GetString(TagContainer::MakeTagName("hello")).TextOrEmpty(), "world");
}

TEST(OnlineAccessClient, AServerErrorDropsTheCookieAndANewLoginFollows)
{
    Session session;
    Client& client = *session.client;
    FakeAccount& account = session.account;
    CXTestClock& clock = session.clock;
    session.server.loginError = "bad cookie";
    client.Connect(false);
    const bool refused = session.RunUntil(3, 200);
    ASSERT_TRUE(refused);
    EXPECT_EQ(account.invalidated, std::vector<std::string>{"session-cookie"});
    const int attempts = account.attempts;
    clock.AdvanceMillis(10500);
    client.Tick();
    EXPECT_GT(account.attempts, attempts); // a fresh login attempt first
    EXPECT_EQ(client.SendMessage(KUID(1, 2, 0), "bob", TagContainer::MakeNew(), 0), Client::kNotConnected);
}

// A client that keeps what reaches it.
struct Receiver : OnlineAccessClientBase
{
    KUID asset;
    std::vector<OnlineMessage> received;
    explicit Receiver(KUID k) : asset(k) {}
    KUID GetAssetKUID() const override { return asset; }
    void ReceiveMessage(const OnlineMessage& m) override { received.push_back(m); }
};

TEST(OnlineAccessClient, StoredMessagesSurviveARestartAndReachTheirAssetsAnyVersion)
{
    FakeAccount account;
    std::vector<uint8_t> file;
    {
        Client first("127.0.0.1", 1, &account);
        // A store file of one message for an asset without a client.
        CXStreamDynamicBuffer saved;
        const uint32_t header[2] = {1, 1};
        saved.Write(header, sizeof header);
        OnlineMessage m{KUID(5, 77, 2), "from carol", TagContainer::MakeNew(), true, 1, 9};
        Client::WriteMessage(saved, m);
        saved.Seek(0, 0);
        first.LoadStoredMessages(saved);
        ASSERT_EQ(first.StoredMessageCount(), 1u);
        CXStreamDynamicBuffer out;
        first.SaveStoredMessages(out);
        file.assign(out.GetData(), out.GetData() + out.GetSize());
    }
    Client second("127.0.0.1", 1, &account);
    CXStreamDynamicBuffer in;
    in.Write(file.data(), file.size());
    in.Seek(0, 0);
    second.LoadStoredMessages(in);
    ASSERT_EQ(second.StoredMessageCount(), 1u);
    Receiver receiver(KUID(5, 77, 4)); // another version of the asset
    second.AddClient(&receiver);
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].text, "from carol");
    EXPECT_EQ(receiver.received[0].flag, 9);
    EXPECT_EQ(second.StoredMessageCount(), 0u);

    // A file of another format keeps the store as it is.
    CXStreamDynamicBuffer other;
    const uint32_t wrong[2] = {2, 0};
    other.Write(wrong, sizeof wrong);
    other.Seek(0, 0);
    in.Seek(0, 0);
    second.LoadStoredMessages(in);
    second.LoadStoredMessages(other);
    EXPECT_EQ(second.StoredMessageCount(), 1u);
}

TEST(OnlineAccessClient, KUIDsTravelWithTheirUserIdInTwentyFiveBits)
{
    const KUID cases[] = {KUID(1, 2, 0), KUID(-1, 6329, 127), KUID(-25, 100, 3), KUID(16777215, 1, 1)};
    for (const KUID& k : cases) {
        CXStreamDynamicBuffer s;
        Client::WriteKUID(s, k);
        s.Seek(0, 0);
        EXPECT_TRUE(Client::ReadKUID(s) == k) << k.ToString().TextOrEmpty();
    }
}

} // namespace
