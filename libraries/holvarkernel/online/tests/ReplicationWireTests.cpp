/*
 * Pins the byte layout of what replication puts on the wire. The first test writes texts, ids and
 * status reports and reads them back, including cut and oversized input. The second runs a host
 * and a client manager against each other over a shared hub and a test clock, triggers the
 * different messages, and then compares the logged packets byte by byte.
 */
#include "ReplicationTestSupport.h"

#include "files/TagDatabaseFile.h"

using namespace repltest;
using namespace ReplicationWire;

namespace {

// The messages one sender handed the service, in order, as {type, payload}.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Messages(const LoopbackHub& hub, const std::string& from)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
    for (const Sent& sent : hub.log) {
        if (sent.from != from)
            continue;
        // One packet can carry several messages back to back, so each is split by its type and
        // length headers.
        ReplicationReader reader(sent.packet.data(), sent.packet.size());
        while (reader.Left() >= 8) {
            const uint32_t type = reader.U32();
            const uint32_t length = reader.U32();
            const uint8_t* bytes = reader.Take(length);
            out.emplace_back(type, std::vector<uint8_t>(bytes, bytes + length));
        }
    }
    return out;
}

// Gives the earliest payload of that type. An empty result can mean an empty payload or no message
// of that type, so it tells these two apart only together with other checks.
std::vector<uint8_t> First(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& messages, uint32_t type)
{
    for (const auto& m : messages)
        if (m.first == type)
            return m.second;
    return {};
}

} // namespace

TEST(ReplicationWire, TextsIdsAndReportsReadBackAndReadsNeverPassTheEnd)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(PutText(bytes, "ab"));
    // The stored length includes the closing zero, so "ab" is written as 3.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 0}));
    PutText(bytes, "");
    PutID(bytes, {13, 0x01020304, 9});
    ReplicationReader reader(bytes.data(), bytes.size());
    std::string text;
    EXPECT_TRUE(reader.Text(text));
    EXPECT_EQ(text, "ab");
    EXPECT_TRUE(reader.Text(text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(reader.ID(), (ReplicationID{13, 0x01020304, 9}));
    // The last id ended exactly at the end of the buffer, which is not yet a failure; the next
    // read is.
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.ID(), ReplicationID{}) << "past the end: the null id";
    EXPECT_TRUE(reader.Failed());

    std::vector<uint8_t> longText;
    EXPECT_FALSE(PutText(longText, std::string(70000, 'x')));
    // A long text is cut to 65535 characters plus the zero, behind the 4 bytes of length, and the
    // false result tells the caller about the cut.
    EXPECT_EQ(longText.size(), 4u + 65535 + 1);
    std::vector<uint8_t> huge;
    // One more than the longest length PutText writes, 65536. The buffer holds more than enough
    // bytes, so it is the length limit that makes the read fail, not the end of the data.
    PutU32(huge, 65537);
    huge.resize(70000, 'y');
    ReplicationReader hugeReader(huge.data(), huge.size());
    EXPECT_FALSE(hugeReader.Text(text));
    EXPECT_TRUE(hugeReader.Failed());

    ReplicationStatusReport report;
    report.name = "bob";
    report.cameraMode = 5;
    report.targetId = 77;
    report.camera = {-3, 4, 1.5f, 2.5f, 3.5f, true};
    report.target = {1, 2, 3, 4, 5, true};
    report.focus = {2, 12, 0};
    std::vector<uint8_t> reportBytes;
    PutStatusReport(reportBytes, report);
    // "bob" takes 4 + 3 + 1 = 8 bytes, cameraMode and targetId 4 each, camera and target 16 each
    // and the focus id 6, which makes 54.
    EXPECT_EQ(reportBytes.size(), 8u + 4 + 4 + 16 + 16 + 6);
    ReplicationReader reportReader(reportBytes.data(), reportBytes.size());
    ReplicationStatusReport back;
    ASSERT_TRUE(ReadStatusReport(reportReader, back));
    EXPECT_EQ(back, report);
    // One byte short, so the cut falls in the focus id at the very end and a report that is almost
    // complete must still fail.
    ReplicationReader cut(reportBytes.data(), reportBytes.size() - 1);
    EXPECT_FALSE(ReadStatusReport(cut, back));
}

TEST(ReplicationWire, EveryMessageTheManagersSendHasItsByteLayout)
{
    // The clock is set before it is installed and before the sessions start, so the managers run
    // on simulated time from the beginning.
    onlinetest::TestClock().SetMonotonicNanos(2000000000);
    onlinetest::TestClock().Install();
    LoopbackHub hub;
    hub.members = {{"alice", 3}, {"bob", 3}};
    LoopbackSession hostSession(hub, "alice");
    LoopbackSession clientSession(hub, "bob");
    FakeWorld hostWorld("alice");
    FakeWorld clientWorld("bob");
    clientWorld.status.cameraMode = 2;
    ReplicationManager host(hostWorld);
    ReplicationManager client(clientWorld);
    hostWorld.manager = &host;
    clientWorld.manager = &client;
    // Both worlds have a node with the same id, because the id is what connects the host's state
    // and messages with the client's object.
    FakeNode hostNode({7, 1, 0});
    FakeNode clientNode({7, 1, 0});
    hostNode.values[1] = 0xAABBCCDD;
    host.AddNode(hostNode, 1);
    client.AddNode(clientNode, 1);
    ASSERT_TRUE(host.StartSession("alice", true, &hostSession));
    ASSERT_TRUE(client.StartSession("alice", true, &clientSession));
    // Up to 100 rounds of 100 ms, or 10 simulated seconds, for the client to reach state 6. The
    // messages below are triggered only after that, as they need a client that has joined.
    for (int i = 0; i < 100 && client.GetLocalState() != 6; ++i) {
        onlinetest::TestClock().AdvanceMillis(100);
        host.Update(0.1f);
        client.Update(0.1f);
    }
    ASSERT_EQ(client.GetLocalState(), 6u);
    // Given as "Bob" but expected as "bob", both in the owner message and on the client's node.
    host.SetNodeOwner(hostNode, "Bob");
    TagContainer soup = TagContainer::MakeNew();
    soup.SetInt(TagContainer::MakeTagName("dir"), 1);
    host.BroadcastGameplayMessage("Junction", "Set", &soup, &hostNode);
    // Its creation message announces 14 bytes: 4 for the kind and the 10 that FakeNode writes, the
    // id and values[7], which is 0.
    FakeNode train({13, 4, 1}, ReplicationKind::kTrain, 0);
    host.AddNode(train, 2);
    // Removed before the next Update, yet the log must hold both a creation and a deletion for it.
    host.RemoveNode(train, 2);
    // Six more simulated seconds, so that queued messages, pings and status reports go out and are
    // handled.
    for (int i = 0; i < 60; ++i) {
        onlinetest::TestClock().AdvanceMillis(100);
        host.Update(0.1f);
        client.Update(0.1f);
    }
    onlinetest::TestClock().Uninstall();

    const auto fromHost = Messages(hub, "alice");
    const auto fromClient = Messages(hub, "bob");
    EXPECT_EQ(First(fromClient, 0), std::vector<uint8_t>{});
    EXPECT_EQ(First(fromHost, 1), (std::vector<uint8_t>{2, 1, 0, 0, 0}));
    EXPECT_EQ(First(fromHost, 3).size(), 4u);
    EXPECT_EQ(First(fromClient, 5).size(), 8u);
    EXPECT_EQ(First(fromHost, 5), First(fromClient, 5)) << "the host echoes the ping unchanged";
    // State: id, category, length, compressed flag, data.
    EXPECT_EQ(First(fromHost, 9), (std::vector<uint8_t>{7, 1, 0, 0, 0, 0, 1, 4, 0, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA}));
    // Owner: id, name, length of the owner-change data (none).
    EXPECT_EQ(First(fromHost, 10), (std::vector<uint8_t>{7, 1, 0, 0, 0, 0, 4, 0, 0, 0, 'b', 'o', 'b', 0, 0, 0, 0, 0}));
    // Creation: id, flag, length, kind 1, the node's data; deletion: id, length, data.
    EXPECT_EQ(First(fromHost, 7), (std::vector<uint8_t>{13, 4, 0, 0, 0, 1, 0, 14, 0, 0, 0, 1, 0, 0, 0, 13, 4, 0, 0,
                                                         0, 1, 0, 0, 0, 0}));
    // The length is 0 because FakeNode writes no data for a deletion.
    EXPECT_EQ(First(fromHost, 8), (std::vector<uint8_t>{13, 4, 0, 0, 0, 1, 0, 0, 0, 0}));
    // Gameplay: id, major, minor, container.
    std::vector<uint8_t> gameplay = {7, 1, 0, 0, 0, 0};
    PutText(gameplay, "Junction");
    PutText(gameplay, "Set");
    std::vector<uint8_t> file;
    // The container is appended in its binary file form with no length in front; it runs to the
    // end of the message.
    TagDatabaseFile::WriteBinaryToBuffer(soup, file);
    gameplay.insert(gameplay.end(), file.begin(), file.end());
    EXPECT_EQ(First(fromHost, 11), gameplay);
    // Status report: the player's own name first.
    const std::vector<uint8_t> status = First(fromClient, 6);
    ReplicationReader reader(status.data(), status.size());
    ReplicationStatusReport report;
    ASSERT_TRUE(ReadStatusReport(reader, report));
    // The name in the client world's status is not set by this test, so "bob" has to be filled in
    // on the way to the wire.
    EXPECT_EQ(report.name, "bob");
    EXPECT_EQ(report.cameraMode, 2u);
    // The report must also have been taken in on the host, which keeps the camera mode with its
    // peer.
    EXPECT_EQ(host.FindPeer("bob")->cameraMode, 2u);
    EXPECT_EQ(clientNode.GetOwner(), "bob");
    // The text after the colon is the __sender tag, which names the host on the client's side.
    EXPECT_EQ(clientNode.messages, std::vector<std::string>{"Junction.Set:alice"});
}
