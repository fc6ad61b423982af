/*
 * Exercises the replication part that a world state carries, together with the manager, save data,
 * script messages and train and driver copies reached through it. The fixture installs the
 * process-wide services before a test body builds its world and takes them out after that world is
 * gone. Work that needs the world runs as a posted job and hands its results back through captured
 * locals, which the test checks afterwards. Small recording classes stand at the edges, so a test
 * can count exactly which calls got through. Objects lent to a world are either declared before it
 * or detached before they are destroyed.
 */
#include "PostedJobSupport.h"

#include "member/W2ReplicationMember.h"

#include "online/GSOOnlineAccess.h"
#include "online/GSOnlineEndpoint.h"

#include "context/GSContext.h"
#include "kuid/KUIDSet.h"
#include "router/GSMessage.h"
#include "router/GSNode.h"
#include "router/GSRouter.h"
#include "state/W2WorldServices.h"
#include "state/W2WorldState.h"
#include "state/WorldClock.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace mpmember {

// The messaging service as the world sees it: the account's name.
class NamedEndpoint : public GSOnlineEndpoint
{
public:
    Zel::PString UserName() override { return Zel::PString("Host"); }
};

// A session without a group that sends nothing anywhere.
class QuietSession : public ReplicationSession
{
public:
    int32_t SendToUser(const std::string&, const TagContainer&) override { return 0; }
    bool NextMessage(std::string&, TagContainer&) override { return false; }
    uint32_t EndpointState() override { return 7; }
    bool IsQueueBusy() override { return false; }
    int32_t FragmentMode() override { return 1; }
    // The group answers agree with one another: no group, so it is not open, has no member list,
    // no members and an empty name. Changing one means changing the rest.
    bool HasGroup() override { return false; }
    bool IsGroupOpen() override { return false; }
    bool HasMemberList() override { return false; }
    std::vector<Member> Members() override { return {}; }
    std::string GroupName() override { return std::string(); }
    void SetNativeHandlerMode(bool) override {}
    void PostGroupMessage(const char*, const char*) override {}
};

// The world's error report, as the script layer would show it.
class ReportedErrors : public W2WorldScriptServices
{
public:
    void ReportError(W2WorldState&, const char* message, const char* details) override
    {
        // Appending under the lock keeps the list whole if reports arrive on more than one thread.
        // Code that reads lines while a world can still report has to take the same lock.
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(std::string(message) + ": " + details);
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

class ReplicationMemberTest : public ::testing::Test
{
protected:
    // Runs before the test body, so a world built there finds all the services already in place.
    void SetUp() override
    {
        W2WorldMemberServices::Install(&services);
        W2WorldScriptServices::Install(&errors);
        W2ReplicationFiles::Install(&savedState);
        // Install swaps a pointer shared through GSOOnlineAccess, so the swap is made under its
        // lock. The returned endpoint is kept for TearDown to put back.
        std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
        m_previous = GSOnlineEndpoint::Install(&endpoint);
    }
    // The test body's locals, its world included, are already destroyed here, while the fixture's
    // members are still alive. The static pointers are therefore cleared before the objects they
    // point to go.
    void TearDown() override
    {
        {
            // The inner braces release the online lock before the other services are taken out.
            std::lock_guard<std::recursive_mutex> hold(GSOOnlineAccess::Lock());
            GSOnlineEndpoint::Install(m_previous);
        }
        W2ReplicationFiles::Install(nullptr);
        W2WorldScriptServices::Install(nullptr);
        W2WorldMemberServices::Install(nullptr);
    }

    W2ReplicationMemberServices services;
    ReportedErrors errors;
    W2ReplicationSavedState savedState;
    NamedEndpoint endpoint;

private:
    GSOnlineEndpoint* m_previous = nullptr;
};

TEST_F(ReplicationMemberTest, TheWorldOwnsItsManagerAndASessionKeepsItsTimeRunning)
{
    // Declared outside the inner block because the manager is given its address: the world closes
    // with that block, and the session has to outlive it.
    QuietSession session;
    // All four start false, so a job that returns early without a manager fails the expectations
    // below instead of passing by accident.
    bool found = false, started = false, overrideInSession = false, host = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ReplicationWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            ReplicationManager* manager = W2ReplicationMember::Find(world);
            found = manager != nullptr;
            if (!manager)
                return;
            // The local player is the account's name: this machine hosts.
            started = manager->StartSession("host", false, &session);
            // The endpoint answers "Host" while the session is started for "host", so the expected
            // true also covers names that differ only in case.
            host = manager->IsServer();
            overrideInSession = world.GetWorldClock()->GetOverride();
        }));
        EXPECT_TRUE(found);
        EXPECT_TRUE(started);
        EXPECT_TRUE(host);
        EXPECT_TRUE(overrideInSession);
        // The world's teardown ends the session before the session goes.
    }
}

TEST_F(ReplicationMemberTest, WithoutTheReplicationPartThereIsNoManager)
{
    // Undoes the fixture's install before the world is constructed; done afterwards, the world
    // would have been built with the service present.
    W2WorldMemberServices::Install(nullptr);
    bool none = false;
    W2WorldState world(nullptr, nullptr, nullptr, CXString("ReplicationWorld"));
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] { none = W2ReplicationMember::Find(world) == nullptr; }));
    EXPECT_TRUE(none);
}

TEST_F(ReplicationMemberTest, ASavedGameCarriesTheManagersNodeList)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("ReplicationWorld"));
    std::vector<uint8_t> saved;
    // Starts at 1 so that the expected 0 has to come from the collected set.
    size_t dependencies = 1;
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        CXStreamDynamicBuffer stream;
        W2ReplicationFiles::Get().SaveState(world, stream);
        // The stream is local to the job, so its bytes are copied out before it is destroyed.
        saved.assign(stream.GetData(), stream.GetData() + stream.GetSize());
        KUIDSet set;
        W2ReplicationFiles::Get().CollectDependencies(world, set);
        dependencies = set.Size();
    }));
    // An empty world: no static and no dynamic entries.
    EXPECT_EQ(saved, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(dependencies, 0u);
}

// A script node that hears one major and keeps what it heard.
class Listener : public GSRuntime::GSNode
{
public:
    // The base class sees the message first, and what it handles is not recorded. Anything else
    // becomes one line of major, minor and sender, such as "Game/Move from alice".
    bool HandleMessage(GSRuntime::GSMessage* message) override
    {
        if (GSRuntime::GSNode::HandleMessage(message))
            return true;
        // Major and minor are turned back into text by the node's router, so the listener must
        // have been added to one before a message arrives.
        heard.push_back(std::string(router->GetMessageName(message->major).Text()) + "/" +
                        router->GetMessageName(message->minor).Text() + " from " +
                        message->payload.GetString(Zel::PString("__sender")).TextOrEmpty());
        return true;
    }
    std::vector<std::string> heard;
};

TEST_F(ReplicationMemberTest, GameplayMessagesWithoutANodeReachTheScriptsFromTheWorldsScriptNode)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("ReplicationWorld"));
    W2ReplicationMember* member = nullptr;
    // The pointer is fetched inside a job but used after it, which holds only as long as the world
    // lives; here both last to the end of the test.
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] { member = W2ReplicationMember::Of(world); }));
    ASSERT_NE(member, nullptr);

    GSRuntime::GSContext scripts;
    GSRuntime::GSNode source;
    Listener listener;
    ASSERT_TRUE(scripts.router->AddNode(&source));
    ASSERT_TRUE(scripts.router->AddNode(&listener));
    // Only the major is named, so a delivered "Early" would be heard just as "Move" is.
    ASSERT_TRUE(listener.SubscribeByName("Game"));
    TagContainer container = TagContainer::MakeNew();
    container.SetString(Zel::PString("__sender"), Zel::PString("alice"));

    // Without a script node the message has nowhere to come from.
    member->World().PostScriptMessage("Game", "Early", container);
    member->World().SetScriptNode(&source);
    member->World().PostScriptMessage("Game", "Move", container);
    scripts.router->Update(0.0f);
    scripts.router->Update(0.0f);
    // Exactly one entry is expected after both updates: an "Early" message that had been kept and
    // sent later would appear as a second one.
    EXPECT_EQ(listener.heard, std::vector<std::string>{"Game/Move from alice"});
    // The source was declared after the world and is destroyed before it, so the world must let go
    // of the pointer first. The two nodes leave the router for the same reason, as they are
    // destroyed before the context.
    member->World().SetScriptNode(nullptr);
    scripts.router->RemoveNode(&listener);
    scripts.router->RemoveNode(&source);
}

} // namespace mpmember

namespace mpmember {

// Trains that record what the world's replication part asks of them.
class RecordedTrains : public W2ReplicationWorld::Trains
{
public:
    ReplicationNode* CreateTrain() override
    {
        ++made;
        return &node;
    }
    bool DestroyTrain(ReplicationNode& n) override
    {
        // Ownership is decided by address. Each Node reports the same replication ID, so the ID
        // could not tell this node from a stranger's. Returning false leaves the count alone.
        if (&n != &node)
            return false;
        ++ended;
        return true;
    }
    class Node : public ReplicationNode
    {
    public:
        ReplicationID GetReplicationID() const override { return ReplicationID{2, 7, 0}; }
    } node;
    int made = 0;
    int ended = 0;
};

// Drivers that record the same, by the id the creation record names.
class RecordedDrivers : public W2ReplicationWorld::Drivers
{
public:
    ReplicationNode* CreateDriver(uint32_t driverId) override
    {
        ids.push_back(driverId);
        return &node;
    }
    bool DestroyDriver(ReplicationNode& n) override
    {
        if (&n != &node)
            return false;
        ++ended;
        return true;
    }
    RecordedTrains::Node node;
    std::vector<uint32_t> ids;
    int ended = 0;
};

// The server's trains and drivers are copied and ended through the trains
// and drivers set on the world's replication part; without them no copy is made.
TEST_F(ReplicationMemberTest, TrainAndDriverCopiesAreMadeAndEndedThroughWhatTheWorldSets)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("ReplicationWorld"));
    W2ReplicationMember* member = nullptr;
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] { member = W2ReplicationMember::Of(world); }));
    ASSERT_NE(member, nullptr);
    W2ReplicationWorld& replicated = member->World();
    EXPECT_EQ(replicated.CreateTrain(), nullptr);

    RecordedTrains trains;
    replicated.SetTrains(&trains);
    EXPECT_EQ(replicated.CreateTrain(), &trains.node);
    replicated.DeleteCreated(&trains.node);
    // Both calls reach DestroyTrain, so ended is 2 after this line. The stranger below is refused
    // and does not count.
    replicated.DestroyObject(trains.node, true);
    RecordedTrains::Node other;
    replicated.DestroyObject(other, true);
    // Drivers beside them: each node goes to whichever made it.
    RecordedDrivers drivers;
    // Trains alone do not make drivers. This call reaches no recorder, which is why ids later
    // holds a single 5.
    EXPECT_EQ(replicated.CreateDriver(5), nullptr);
    replicated.SetDrivers(&drivers);
    EXPECT_EQ(replicated.CreateDriver(5), &drivers.node);
    // The trains refuse this node by address, so only the drivers' count rises, to 1. The next
    // line brings the trains' count to 3.
    replicated.DestroyObject(drivers.node, true);
    replicated.DestroyObject(trains.node, true);
    // Both recorders were declared after the world and are destroyed before it, so they are
    // detached here.
    replicated.SetDrivers(nullptr);
    replicated.SetTrains(nullptr);
    EXPECT_EQ(replicated.CreateTrain(), nullptr);
    EXPECT_EQ(trains.made, 1);
    EXPECT_EQ(trains.ended, 3);
    EXPECT_EQ(drivers.ids, std::vector<uint32_t>{5});
    EXPECT_EQ(drivers.ended, 1);
}

} // namespace mpmember
