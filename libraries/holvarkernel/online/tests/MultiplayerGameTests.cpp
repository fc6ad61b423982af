/*
 * Runs a host and a client replication manager in one process, joined by a loopback hub, and
 * checks the session natives through them. Init ties a manager to a session and needs a token with
 * the admin right; End needs the same right and frees the manager for another Init. Time moves
 * only through the fixture's Step, which advances an installed test clock and updates both sides,
 * so loading, latency and message delivery need repeated steps. Results are read back from the
 * fake worlds, which record refused calls and script messages, and from the hub's log.
 */
#include "ReplicationTestSupport.h"

#include "multiplayer/MultiplayerGame.h"

#include <cstring>
#include <functional>

using namespace repltest;

namespace {

// Grants exactly the rights it is built with. The find compares std::string with the C string by
// content, so a right matches only when its whole text is equal.
class Token : public MultiplayerGame::Token
{
public:
    explicit Token(std::vector<std::string> rights) : rights(std::move(rights)) {}
    bool HasRight(const char* right) const override
    {
        return std::find(rights.begin(), rights.end(), right) != rights.end();
    }
    std::vector<std::string> rights;
};

// Member order matters: the sessions are built on the hub and the managers on their worlds, so hub
// and worlds are declared first and destroyed last.
class MultiplayerGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock starts at 5 seconds rather than zero and is set before it is installed, so a
        // time read through it is never the unset one.
        onlinetest::TestClock().SetMonotonicNanos(5000000000);
        onlinetest::TestClock().Install();
        hub.members = {{"alice", 3}, {"bob", 3}};
    }
    void TearDown() override { onlinetest::TestClock().Uninstall(); }

    void Step()
    {
        // The clock and the frame time must agree: 100 ms here, 0.1 s below. The host updates
        // first, so what the client sends in its own update is handled by the host in the next
        // step at the earliest.
        onlinetest::TestClock().AdvanceMillis(100);
        host.Update(0.1f);
        client.Update(0.1f);
    }

    Token admin{{"MultiplayerGame.Admin"}};
    Token player{{"MultiplayerGame.Player"}};
    LoopbackHub hub;
    LoopbackSession hostSession{hub, "alice"};
    LoopbackSession clientSession{hub, "bob"};
    FakeWorld hostWorld{"Alice"};
    FakeWorld clientWorld{"Bob"};
    ReplicationManager host{hostWorld};
    ReplicationManager client{clientWorld};
};

} // namespace

TEST_F(MultiplayerGameTest, InitNeedsTheAdminRightAndNoRunningSession)
{
    // Three refusals: a token without the admin right, no token, and no manager. The check between
    // them shows that a refused Init leaves no half-started session.
    EXPECT_FALSE(MultiplayerGame::Init(&host, &player, "alice", true, &hostSession));
    EXPECT_FALSE(MultiplayerGame::Init(&host, nullptr, "alice", true, &hostSession));
    EXPECT_FALSE(MultiplayerGame::IsActive(&host));
    EXPECT_FALSE(MultiplayerGame::Init(nullptr, &admin, "alice", true, &hostSession));

    ASSERT_TRUE(MultiplayerGame::Init(&host, &admin, "alice", false, &hostSession));
    EXPECT_TRUE(MultiplayerGame::IsActive(&host));
    EXPECT_TRUE(MultiplayerGame::IsServer(&host));
    EXPECT_FALSE(MultiplayerGame::IsClient(&host)) << "a host that does not play";
    // The second Init names another host and must change nothing: the manager is still the server
    // afterwards.
    EXPECT_FALSE(MultiplayerGame::Init(&host, &admin, "bob", true, &hostSession)) << "a session runs";
    EXPECT_TRUE(MultiplayerGame::IsServer(&host));

    // End returns nothing, so its refusal for a token without the right shows only in the session
    // still being active.
    MultiplayerGame::End(&host, &player);
    EXPECT_TRUE(MultiplayerGame::IsActive(&host));
    MultiplayerGame::End(&host, &admin);
    EXPECT_FALSE(MultiplayerGame::IsActive(&host));
    // The same manager can start again after End. With the fourth argument true the host also
    // plays, so it is client and server at once.
    ASSERT_TRUE(MultiplayerGame::Init(&host, &admin, "alice", true, &hostSession));
    EXPECT_TRUE(MultiplayerGame::IsClient(&host));
    EXPECT_TRUE(MultiplayerGame::IsServer(&host));
    EXPECT_EQ(MultiplayerGame::GetGameChatChannel(&host), "#mpc_railgroup");
}

TEST_F(MultiplayerGameTest, WithoutASessionEveryNativeAnswersItsNeutralValue)
{
    EXPECT_FALSE(MultiplayerGame::IsActive(&host));
    EXPECT_FALSE(MultiplayerGame::IsClient(&host));
    EXPECT_FALSE(MultiplayerGame::IsServer(&host));
    EXPECT_EQ(MultiplayerGame::GetGameChatChannel(&host), "");
    EXPECT_EQ(MultiplayerGame::GetClientToServerLatency(&host), 0);
    EXPECT_FALSE(MultiplayerGame::IsLoadingClient(&host));
    EXPECT_EQ(MultiplayerGame::GetClientLoadProgress(&host), 0.0f);
    // A null container is passed on purpose; with no session the call returns before anything
    // reaches the hub.
    MultiplayerGame::BroadcastGameplayMessage(&host, "a", "b", nullptr);
    EXPECT_TRUE(hub.log.empty());
    EXPECT_FALSE(MultiplayerGame::GetAllowDriverOrderListReplication(nullptr));
    MultiplayerGame::SetAllowDriverOrderListReplication(&host, true);
    EXPECT_TRUE(MultiplayerGame::GetAllowDriverOrderListReplication(&host)) << "no session needed";
    // strcmp compares the characters; EXPECT_EQ on the two pointers would compare addresses.
    EXPECT_EQ(std::strcmp(MultiplayerGame::kNativeSignatures[0],
                          "$bool@MultiplayerGame::Init(SecurityToken,string,bool,OnlineAccess,OnlineGroup)"),
              0);
}

TEST_F(MultiplayerGameTest, ClientsAreRefusedTheHostsQueriesAndSeeTheirLatency)
{
    ASSERT_TRUE(MultiplayerGame::Init(&host, &admin, "alice", true, &hostSession));
    // Both sides pass "alice", the host's name. The manager whose own session is alice's becomes
    // the server, and bob's becomes a client.
    ASSERT_TRUE(MultiplayerGame::Init(&client, &admin, "alice", true, &clientSession));
    EXPECT_EQ(MultiplayerGame::GetClientToServerLatency(&client), -1000) << "before the first answer";
    EXPECT_TRUE(MultiplayerGame::IsLoadingClient(&client));
    EXPECT_TRUE(MultiplayerGame::IsClient(&client));
    EXPECT_FALSE(MultiplayerGame::IsServer(&client));

    EXPECT_EQ(MultiplayerGame::GetClientLoadProgress(&client, "alice"), 0.0f);
    EXPECT_EQ(clientWorld.restricted, 1) << "the refused call is reported";
    // Naming a user is the host's query even when a client names itself: the unnamed form above
    // answers true, this one is refused with false and raises the count to 2.
    EXPECT_FALSE(MultiplayerGame::IsLoadingClient(&client, "bob"));
    EXPECT_EQ(clientWorld.restricted, 2);

    Step();
    EXPECT_TRUE(MultiplayerGame::IsLoadingClient(&host, "bob"));
    // At most 50 steps, 5 seconds of test time, so a client that never gets there fails the
    // assertion below instead of hanging.
    for (int i = 0; i < 50 && client.GetLocalState() != 6; ++i)
        Step();
    ASSERT_EQ(client.GetLocalState(), 6u);
    EXPECT_FALSE(MultiplayerGame::IsLoadingClient(&host, "bob"));
    EXPECT_EQ(MultiplayerGame::GetClientLoadProgress(&host, "bob"), 1.0f);
    // Each ping travels within a step here: the latency is one frame or less.
    for (int i = 0; i < 30; ++i)
        Step();
    const int32_t latency = MultiplayerGame::GetClientToServerLatency(&client);
    // The lower bound also proves that an answer came, since the value before it is -1000. The
    // upper bound allows two steps of 100 ms.
    EXPECT_GE(latency, 0);
    EXPECT_LE(latency, 200);
}

TEST_F(MultiplayerGameTest, ReservedTagsNeverLeaveAndTheReceiverNamesTheSender)
{
    ASSERT_TRUE(MultiplayerGame::Init(&host, &admin, "alice", true, &hostSession));
    ASSERT_TRUE(MultiplayerGame::Init(&client, &admin, "alice", true, &clientSession));
    for (int i = 0; i < 50 && client.GetLocalState() != 6; ++i)
        Step();
    ASSERT_EQ(client.GetLocalState(), 6u);

    TagContainer soup = TagContainer::MakeNew();
    // Two leading underscores mark a reserved tag. Of these four, "_y" has only one and must
    // travel like "z", while the forged sender must not be believed.
    soup.SetString(TagContainer::MakeTagName("__sender"), Zel::PString("carol"));
    soup.SetInt(TagContainer::MakeTagName("__x"), 1);
    soup.SetInt(TagContainer::MakeTagName("_y"), 2);
    soup.SetInt(TagContainer::MakeTagName("z"), 3);
    MultiplayerGame::BroadcastGameplayMessage(&host, "Game", "Go", &soup);
    EXPECT_TRUE(soup.HasTag(TagContainer::MakeTagName("__x"))) << "the script's own container is kept";
    for (int i = 0; i < 20 && clientWorld.scriptContainers.empty(); ++i)
        Step();
    ASSERT_EQ(clientWorld.scriptContainers.size(), 1u);
    // The reference points into the world's vector, so no further Step may run while it is in use.
    const TagContainer& got = clientWorld.scriptContainers[0];
    EXPECT_EQ(clientWorld.scriptMessages[0], "Game.Go:alice");
    EXPECT_FALSE(got.HasTag(TagContainer::MakeTagName("__x")));
    EXPECT_EQ(got.GetInt(TagContainer::MakeTagName("_y"), 0), 2);
    EXPECT_EQ(got.GetInt(TagContainer::MakeTagName("z"), 0), 3);
    // "_y" and "z" make two; the third is neither of them nor "__x", and the sender reported above
    // is alice, not carol.
    EXPECT_EQ(got.GetTagCount(), 3u);

    // Two reserved tags in a row are the hard case: once "__a" is removed from index 0, "__b"
    // moves there, and a loop that went on to index 1 would leave a count of 1.
    TagContainer only = TagContainer::MakeNew();
    only.SetInt(TagContainer::MakeTagName("__a"), 1);
    only.SetInt(TagContainer::MakeTagName("__b"), 1);
    MultiplayerGame::StripReservedTags(only);
    EXPECT_EQ(only.GetTagCount(), 0u) << "a removal examines the same index again";
}
