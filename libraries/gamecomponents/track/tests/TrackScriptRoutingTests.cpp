/*
 * Runs triggers, circuit blocks and junctions against a real GSRouter to check who receives which
 * message, and when. TrackScriptRouter carries the messages of triggers and blocks, and
 * ScriptJunctionServices builds on it for junctions, adding replication, train lookup and permits.
 * ScriptNode records what it handles, so a test can separate posted messages, which wait for the
 * router's update, from block messages, which arrive before the call returns. A block or junction
 * sends nothing until a script node is bound to it.
 */
#include "TrackTestSupport.h"

#include "context/GSContext.h"
#include "items/WorldList.h"
#include "router/GSMessage.h"
#include "router/GSNode.h"
#include "router/GSRouter.h"
#include "script/TrackScriptNatives.h"
#include "script/TrackScriptRouting.h"
#include "time/CXTestClock.h"
#include "values/GSObjectReference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace GSRuntime;

namespace {

// A script object that is also a routed node, as game objects are; it keeps
// what it handles as "source>destination major/minor".
class ScriptNode : public GSObjectReference, public GSNode
{
public:
    // Being both a script object and a node lets one instance be bound to a track object and also
    // receive the messages sent from or to it.
    ScriptNode() : GSObjectReference(GSKindGameObject) {}
    uint64_t GetInstance(GSClass*) override { return 0; }
    bool HandleMessage(GSMessage* message) override
    {
        // Recorded before the base class handles the message, with the numeric message ids turned
        // back into names by the router.
        handled.push_back(std::to_string(message->sourceId) + ">" + std::to_string(message->destinationId) + " " +
                          router->GetMessageName(message->major).Text() + "/" +
                          router->GetMessageName(message->minor).Text());
        return GSNode::HandleMessage(message);
    }
    // Returns what was recorded and leaves the list empty, so each check sees only the messages
    // since the last one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(handled);
        return out;
    }
    std::vector<std::string> handled;
};

std::string Id(const GSNode& node)
{
    return std::to_string(node.nodeId);
}

// Records what would go over the network. Tests flip authority to act as server or client, and
// only the peer equal to client counts as joined.
class FakeReplication : public TrackReplication
{
public:
    bool HasAuthority() const override { return authority; }
    bool IsJoinedClient(uint32_t peer) const override { return peer == client; }
    void SendToServer(uint32_t node, const char* major, const char* minor, int32_t dir) override
    {
        sent.push_back(std::to_string(node) + " " + major + "/" + minor + " dir " + std::to_string(dir));
    }
    void MarkDirty(uint32_t node) override { dirty.push_back(node); }
    bool authority = true;
    uint32_t client = 5;
    std::vector<std::string> sent;
    std::vector<uint32_t> dirty;
};

// Numbers start at 1, so no requester in these tests is given 0.
class CountingPermitHost : public GamePermitHost
{
public:
    uint32_t IssuePermitNumber(uint32_t) override { return next++; }
    void PostPermitGranted(uint32_t, uint32_t) override {}
    uint32_t next = 1;
};

// One vehicle at rest on a fixed stretch, which is enough to be bound and found again by its node.
class StandingTrain : public JunctionTrain
{
public:
    explicit StandingTrain(int32_t stretch) : m_stretch(stretch) {}
    int CountVehicles() const override { return 1; }
    int32_t GetVehicleStretch(int) const override { return m_stretch; }
    float GetSmoothedVelocity() const override { return 0.0f; }

private:
    int32_t m_stretch;
};

class PlaceDetector : public TrackCircuitDetector
{
public:
    explicit PlaceDetector(Trackpos at) : m_at(at) {}
    Trackpos GetTrackpos() const override { return m_at; }

private:
    Trackpos m_at;
};

} // namespace

TEST(TrackScriptRoutingTests, TriggersPostThroughTheRouterAndReadTheKernelClock)
{
    CXTestClock clock;
    // Installed before the context is made, so the time that Now() reports can be moved by hand.
    clock.Install();
    GSContext context;
    GSRouter* router = context.router;
    ScriptNode owner, train;
    ASSERT_TRUE(router->AddNode(&owner));
    ASSERT_TRUE(router->AddNode(&train));
    // The object is told under "Trigger" and the owner under "Object", so each node subscribes to
    // the major name it is expected to receive.
    owner.SubscribeByName("Object");
    train.SubscribeByName("Trigger");
    TrackScriptRouter routing(router);

    EXPECT_TRUE(routing.NodeExists(int32_t(train.nodeId)));
    // An id no node has and a negative id both have to answer false.
    EXPECT_FALSE(routing.NodeExists(int32_t(train.nodeId + 1000)));
    EXPECT_FALSE(routing.NodeExists(-1));
    EXPECT_FALSE(routing.NodeDeleting(int32_t(train.nodeId)));
    // Only the difference is checked, as the starting time is not fixed: 1500 ms must come out as
    // 1.5 seconds.
    const double before = routing.Now();
    clock.AdvanceMillis(1500);
    EXPECT_NEAR(routing.Now() - before, 1.5, 1e-6);

    TriggerBase trigger;
    trigger.Init(&routing, int32_t(owner.nodeId), "Trigger");
    trigger.ReportObject(int32_t(train.nodeId), 4.0f, false);
    trigger.Update(0.4f);
    // Posted: they arrive with the router's next update.
    EXPECT_TRUE(train.handled.empty());
    // The router is updated before the nodes, because a node can handle only what the router has
    // already delivered to it.
    router->Update(0.0f);
    train.Update(0.0f);
    owner.Update(0.0f);
    // One entry gives two messages in opposite directions: the owner tells the train
    // "Trigger/Enter", and the train's node appears as the source of "Object/Enter" to the owner.
    EXPECT_EQ(train.Take(), (std::vector<std::string>{Id(owner) + ">" + Id(train) + " Trigger/Enter"}));
    EXPECT_EQ(owner.Take(), (std::vector<std::string>{Id(train) + ">" + Id(owner) + " Object/Enter"}));

    // A node asked to go counts as going.
    train.nodeFlags |= GSNode::kFlagDeleteRequested;
    // The node is still in the router at this point, so the flag alone makes the answer true. It
    // is cleared again before the node is removed.
    EXPECT_TRUE(routing.NodeDeleting(int32_t(train.nodeId)));
    train.nodeFlags &= ~GSNode::kFlagDeleteRequested;
    // The nodes are locals destroyed before the context, so they leave the router first and it
    // keeps no pointer to them.
    router->RemoveNode(&train);
    router->RemoveNode(&owner);
}

TEST(TrackScriptRoutingTests, ABlockTellsItselfAtOnceOnFirstEntryAndLastExit)
{
    GSContext context;
    GSRouter* router = context.router;
    ScriptNode node;
    ASSERT_TRUE(router->AddNode(&node));
    node.SubscribeByName("TrackCircuit");
    TrackScriptRouter routing(router);
    WorldCel cel;
    const uint32_t s = cel.Connect(cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(100, 0)));
    // Taken as a baseline and compared by difference, so the check does not depend on bindings
    // made elsewhere.
    const size_t bindings = TrackScriptNatives::CountBindings();
    size_t whileBound = 0;
    {
        TrackCircuitBlock block(&cel, "Platform 1", &routing);
        PlaceDetector detector(Trackpos(&cel, s, 50.0f, 1));
        block.AddDetector(&detector);
        // Without a script object nothing is sent, and nothing breaks.
        const int first = 1, second = 2;
        // Occupants are told apart by address; the values 1 and 2 play no part. The block is
        // filled and emptied here so that it is free again when the node is bound.
        block.AddOccupant(&first);
        block.RemoveOccupant(&first);
        EXPECT_TRUE(node.handled.empty());

        TrackScriptNatives::Bind(&node, &block);
        // Stored outside the inner scope, because it is compared after the block has gone.
        whileBound = TrackScriptNatives::CountBindings();
        const std::string changed = Id(node) + ">" + Id(node) + " TrackCircuit/ChangedState";
        block.AddOccupant(&first);
        EXPECT_EQ(node.Take(), (std::vector<std::string>{changed})); // before the call returned
        // The count of occupants goes 1, 2, 1, 0 from here on. Only the changes from and to 0
        // alter the state, so the second entry and the first exit send nothing.
        block.AddOccupant(&second);
        block.RemoveOccupant(&first);
        EXPECT_TRUE(node.handled.empty());
        block.RemoveOccupant(&second);
        EXPECT_EQ(node.Take(), (std::vector<std::string>{changed}));
        // The detector is destroyed before the block, so it has to be taken out first.
        block.RemoveDetector(&detector);
    }
    // The block unbound its object as it went.
    EXPECT_EQ(whileBound, bindings + 1);
    EXPECT_EQ(TrackScriptNatives::CountBindings(), bindings);
    EXPECT_EQ(TrackScriptNatives::BlockOf(&node), nullptr);
    router->RemoveNode(&node);
}

TEST(TrackScriptRoutingTests, JunctionServicesPostFromTheJunctionNodeAndReplicateOnTheAuthorityOnly)
{
    CXTestClock clock;
    clock.Install();
    GSContext context;
    GSRouter* router = context.router;
    ScriptNode junctionNode, listener, trainNode;
    for (ScriptNode* n : {&junctionNode, &listener, &trainNode})
        ASSERT_TRUE(router->AddNode(n));
    listener.SubscribeByName("Junction");
    TrackScriptRouter routing(router);
    FakeReplication replication;
    CountingPermitHost permitHost;
    WorldList mutexes(nullptr, 1, 0);

    WorldCel cel;
    const uint32_t west = cel.NewTrackVertex(At(-100, 0)), v = cel.NewTrackVertex(At(0, 0));
    const uint32_t trunk = cel.Connect(west, v);
    cel.Connect(v, cel.NewTrackVertex(At(100, 30)));
    cel.Connect(v, cel.NewTrackVertex(At(100, -30)));
    // Declared outside the inner scope, so the services outlive the junction that points to them.
    ScriptJunctionServices services(&routing, &replication, &permitHost, 900);
    {
        JunctionBase j(&cel, &services);
        // The junction already has the services; this gives the services their way back to the
        // junction, which they need to find its script node.
        services.SetJunction(&j);
        ASSERT_TRUE(j.SetVertex(v));
        ASSERT_TRUE(services.Permits().EnsureMutex(&mutexes, GameMutexKey{4, v, 0}));
        // No script node yet: nothing goes out.
        j.ToggleJunction();
        // Both updates run even though nothing is expected. Otherwise an empty list might only
        // mean that a post had not been delivered yet.
        router->Update(0.0f);
        listener.Update(0.0f);
        EXPECT_TRUE(listener.handled.empty());
        EXPECT_TRUE(replication.dirty.empty());

        TrackScriptNatives::Bind(&junctionNode, &j);
        j.ToggleJunction();
        router->Update(0.0f);
        listener.Update(0.0f);
        // The message goes out with destination 0 and still reaches the listener, which gets it by
        // its subscription to "Junction" and not by its id.
        EXPECT_EQ(listener.Take(), (std::vector<std::string>{Id(junctionNode) + ">0 Junction/Toggled"}));
        EXPECT_EQ(replication.dirty, (std::vector<uint32_t>{junctionNode.nodeId}));
        EXPECT_TRUE(services.IsJoinedClient(5));
        EXPECT_FALSE(services.IsJoinedClient(6));

        // A client asks the server and leaves its setting alone.
        replication.authority = false;
        // Without authority the toggle turns into one request to the server. The setting must be
        // the same before and after, and the dirty list must not grow beyond the entry from the
        // earlier toggle.
        const int8_t setting = cel.GetTrackVertex(v)->GetSetting();
        j.ToggleJunction();
        EXPECT_EQ(cel.GetTrackVertex(v)->GetSetting(), setting);
        ASSERT_EQ(replication.sent.size(), 1u);
        // rfind with position 0 tests for a prefix, so the direction number at the end is left
        // open.
        EXPECT_EQ(replication.sent[0].rfind(Id(junctionNode) + " Junction/Set dir ", 0), 0u) << replication.sent[0];
        EXPECT_EQ(replication.dirty.size(), 1u);
        replication.authority = true;

        // Trains are found by their script nodes; the clock is the kernel's.
        StandingTrain train{int32_t(trunk)};
        // FindTrain goes from node id to script object to bound train. A node without a train and
        // an id without a node both give null.
        TrackScriptNatives::Bind(&trainNode, &train);
        EXPECT_EQ(services.FindTrain(trainNode.nodeId), &train);
        EXPECT_EQ(services.FindTrain(listener.nodeId), nullptr);
        EXPECT_EQ(services.FindTrain(trainNode.nodeId + 1000), nullptr);
        TrackScriptNatives::UnbindTarget(&train);
        const double t = services.Now();
        clock.AdvanceMillis(250);
        EXPECT_NEAR(services.Now() - t, 0.25, 1e-6);

        // Permits on the junction's own mutex.
        const uint32_t handle = services.CreatePermit(trainNode.nodeId, 1);
        ASSERT_NE(handle, 0u);
        ASSERT_NE(services.Permits().FindPermit(handle), nullptr);
        EXPECT_TRUE(services.Permits().FindPermit(handle)->IsGranted());
        services.ReleasePermit(handle, true);
        // MakePermit returns a permit the caller owns, unlike CreatePermit, which returns a handle
        // that the services look up.
        std::unique_ptr<GamePermit> owned(services.MakePermit(trainNode.nodeId, 2));
        ASSERT_NE(owned, nullptr);
        EXPECT_EQ(owned->GetMutex(), services.Permits().GetGameMutex());
        // Let go while the junction and its mutex are still in place.
        owned.reset();
        // The script binding and the services' pointer are both cut before the inner scope
        // destroys the junction.
        TrackScriptNatives::UnbindTarget(&j);
        services.SetJunction(nullptr);
    }
    for (ScriptNode* n : {&junctionNode, &listener, &trainNode})
        router->RemoveNode(n);
}
