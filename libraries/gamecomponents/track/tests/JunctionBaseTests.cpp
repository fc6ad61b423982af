/*
 * Exercises JunctionBase on a small piece of track, with fakes in place of the server, the
 * network, the trains and the trigger router. The junction points at the track and the services,
 * so both are built before it, and SetVertex binds it to its vertex. Results are read back from
 * two places: the setting on the vertex and the calls the services recorded. The authority flag
 * chooses between a server, which throws the junction itself, and a client, which sends a request
 * and leaves the vertex alone. The later tests add permits, both those asked for on behalf of
 * trains and the junction's own.
 */
#include "TrackTestSupport.h"

#include "graph/JunctionBase.h"
#include "EngineLogCapture.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Records what a junction posts and sends.
class RecordingServices : public JunctionServices
{
public:
    // True plays the server and false a client. HasAuthority reads it at each call, so a test can
    // change sides midway.
    bool authority = true;
    std::vector<uint32_t> joined;
    double now = 100.0;
    std::vector<std::string> posted;
    struct Sent
    {
        // Copies of the names, so a record does not depend on the caller's pointers staying valid.
        std::string major, minor;
        int32_t dir;
    };
    std::vector<Sent> sent;
    int dirty = 0;

    bool HasAuthority() const override { return authority; }
    // Peers listed in joined count as clients; any other sender is a stranger.
    bool IsJoinedClient(uint32_t peer) const override
    {
        for (uint32_t p : joined)
            if (p == peer)
                return true;
        return false;
    }
    void PostMessage(const char* major, const char* minor) override
    {
        posted.push_back(std::string(major) + "/" + minor);
    }
    void SendToServer(const char* major, const char* minor, int32_t dir) override
    {
        sent.push_back(Sent{major, minor, dir});
    }
    void MarkDirty() override { ++dirty; }
    // Time stands still unless a test sets now, which lets the rate limit be checked exactly.
    double Now() const override { return now; }
};

// A junction with one trunk and two branches. Without a middle branch, direction 0 is setting 0,
// direction 2 is setting 1 and direction 1 is refused.
struct Y
{
    WorldCel cel;
    uint32_t junction = 0, trunk = 0, left = 0, right = 0;
    // The trunk comes in from x = -100 and the branches fan out to x = 100, at y = 30 and y = -30.
    // The ids from Connect are kept because tests place trains by stretch id.
    Y()
    {
        const uint32_t w = cel.NewTrackVertex(At(-100, 0));
        junction = cel.NewTrackVertex(At(0, 0));
        trunk = cel.Connect(w, junction);
        left = cel.Connect(junction, cel.NewTrackVertex(At(100, 30)));
        right = cel.Connect(junction, cel.NewTrackVertex(At(100, -30)));
    }
    TrackVertex& J() { return *cel.GetTrackVertex(junction); }
};

TEST(JunctionBaseTests, AuthorityPostsToggledAndMarksDirty)
{
    Y y;
    RecordingServices services;
    JunctionBase j(&y.cel, &services);
    ASSERT_TRUE(j.SetVertex(y.junction));
    EXPECT_EQ(j.GetDirection(), 0);
    EXPECT_TRUE(j.SetDirection(0)); // already so: nothing posted
    EXPECT_TRUE(services.posted.empty());
    EXPECT_TRUE(j.SetDirection(2));
    EXPECT_EQ(y.J().GetSetting(), 1);
    ASSERT_EQ(services.posted.size(), 1u);
    EXPECT_EQ(services.posted[0], "Junction/Toggled");
    EXPECT_EQ(services.dirty, 1);
    EXPECT_TRUE(services.sent.empty());
    // Direction 1 does not exist on two branches: refused, setting kept.
    EXPECT_FALSE(j.SetDirection(1));
    EXPECT_EQ(y.J().GetSetting(), 1);
    // A second junction cannot take the same vertex.
    JunctionBase other(&y.cel, &services);
    EXPECT_FALSE(other.SetVertex(y.junction));
    EXPECT_FALSE(other.IsBound());
}

TEST(JunctionBaseTests, ClientSendsSetWithTheSettingByteAndKeepsItsVertex)
{
    Y y;
    RecordingServices services;
    services.authority = false;
    JunctionBase j(&y.cel, &services);
    ASSERT_TRUE(j.SetVertex(y.junction));
    EXPECT_TRUE(j.SetDirection(2));
    // The call succeeds once the request is sent. The vertex still shows 0, as a client changes it
    // when the server's data arrives.
    EXPECT_EQ(y.J().GetSetting(), 0);
    ASSERT_EQ(services.sent.size(), 1u);
    EXPECT_EQ(services.sent[0].major, "Junction");
    EXPECT_EQ(services.sent[0].minor, "Set");
    EXPECT_EQ(services.sent[0].dir, 1); // the setting, not the direction number
    EXPECT_TRUE(services.posted.empty());
    EXPECT_EQ(services.dirty, 0);
}

// A Set message must reach the server, come from a joined peer, find manual control on and no
// permit holding the junction, and name a setting that exists. Each refused row breaks just one of
// these conditions, so a failure points at the check that was lost.
TEST(JunctionBaseTests, SetRequestsAreCheckedOnTheServer)
{
    struct Case
    {
        const char* what;
        bool authority;
        uint32_t sender;
        bool manual;
        bool held;
        int32_t dir;
        // Doubles as the expected number of posts: the setting starts at 0, so 1 means thrown and
        // announced, and 0 means neither.
        int8_t expected;
    };
    // 257 is 0x101, whose low byte is 1. If the number were narrowed to a byte before the range
    // check, it would pass as the valid setting 1.
    const Case cases[] = {
        {"joined client, valid", true, 7, true, false, 1, 1},
        {"on a client", false, 7, true, false, 1, 0},
        {"unknown peer", true, 99, true, false, 1, 0},
        {"manual control off", true, 7, false, false, 1, 0},
        {"held by a permit", true, 7, true, true, 1, 0},
        {"no such setting", true, 7, true, false, 2, 0},
        {"negative setting", true, 7, true, false, -1, 0},
        {"out of byte range", true, 7, true, false, 257, 0},
    };
    for (const Case& c : cases) {
        Y y;
        RecordingServices services;
        services.authority = c.authority;
        services.joined = {7};
        JunctionBase j(&y.cel, &services);
        ASSERT_TRUE(j.SetVertex(y.junction));
        j.SetManualControl(c.manual);
        j.SetHeld(c.held);
        j.HandleReplicatedMessage(c.sender, "Junction", "Set", c.dir);
        EXPECT_EQ(y.J().GetSetting(), c.expected) << c.what;
        EXPECT_EQ(services.posted.size(), c.expected ? 1u : 0u) << c.what;
    }
}

// The setting travels as a single byte, and the source id decides whether it is written or read at
// all: 5 and 12 are turned away, while the named sources get through.
TEST(JunctionBaseTests, ReplicationFromTheServerOnly)
{
    Y y;
    RecordingServices services;
    services.authority = false;
    JunctionBase j(&y.cel, &services);
    ASSERT_TRUE(j.SetVertex(y.junction));
    CXStreamDynamicBuffer out;
    EXPECT_TRUE(j.WriteReplicationData(JunctionBase::kSourceServer, 1, out));
    EXPECT_FALSE(j.WriteReplicationData(5, 1, out));
    // Still one byte after two calls: a refused write must leave nothing in the stream.
    EXPECT_EQ(out.GetSize(), 1u);
    uint8_t one = 1, none = 0xFF;
    CXStreamStaticBuffer in;
    in.Attach(&one, 1, 1);
    EXPECT_FALSE(j.SetReplicationData(12, 1, in));
    EXPECT_EQ(y.J().GetSetting(), 0);
    // Attached afresh before each read, so that each one starts at the byte whatever the call
    // before consumed.
    in.Attach(&one, 1, 1);
    EXPECT_TRUE(j.SetReplicationData(JunctionBase::kSourceServer, 1, in));
    EXPECT_EQ(y.J().GetSetting(), 1);
    // 0xFF is taken without an error yet changes nothing: the call returns true and the 1 set just
    // before stays.
    in.Attach(&none, 1, 1);
    EXPECT_TRUE(j.SetReplicationData(JunctionBase::kSourceHost, 1, in));
    EXPECT_EQ(y.J().GetSetting(), 1);
}

// Saves a junction, loads the bytes into one on a second track and saves again; equal bytes show
// that the record survives the trip. Neither junction has services, so saving and loading must
// work without them.
TEST(JunctionBaseTests, StateRecordRoundTripsAndOtherVersionsAreSkipped)
{
    Y y;
    JunctionBase j(&y.cel, nullptr);
    ASSERT_TRUE(j.SetVertex(y.junction));
    // Differs from the 0 that the second track starts with, so a load that did nothing would be
    // noticed.
    y.J().SetSetting(1);
    j.SetManualControl(false);
    CXStreamDynamicBuffer out;
    j.SaveState(out);
    ASSERT_EQ(out.GetSize(), 8u);
    const std::vector<uint8_t> bytes(out.GetData(), out.GetData() + 8);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0x80, 1, 0, 0}));

    Y other;
    JunctionBase back(&other.cel, nullptr);
    ASSERT_TRUE(back.SetVertex(other.junction));
    std::vector<uint8_t> copy = bytes;
    CXStreamStaticBuffer in;
    in.Attach(copy.data(), copy.size(), copy.size());
    EXPECT_TRUE(back.LoadState(in));
    EXPECT_EQ(other.J().GetSetting(), 1);
    EXPECT_FALSE(back.GetManualControl());
    // No direction was captured before saving, so the record carries the marker for no default and
    // loading keeps it.
    EXPECT_EQ(back.GetDefaultSetting(), JunctionStateRecord::kNoDefault);
    CXStreamDynamicBuffer again;
    back.SaveState(again);
    EXPECT_EQ(std::vector<uint8_t>(again.GetData(), again.GetData() + again.GetSize()), bytes);

    // This record starts with 1 where the saved one has 0. It is refused as a whole, and the
    // setting loaded before stays at 1.
    std::vector<uint8_t> v1 = {1, 0, 0, 0, 0, 0, 1, 0};
    in.Attach(v1.data(), v1.size(), v1.size());
    EXPECT_FALSE(back.LoadState(in));
    EXPECT_EQ(other.J().GetSetting(), 1);
}

TEST(JunctionBaseTests, UserToggleChecksAndClientRateLimit)
{
    Y y;
    RecordingServices services;
    JunctionBase j(&y.cel, &services);
    ASSERT_TRUE(j.SetVertex(y.junction));
    // A held junction refuses the user even on the server. Once let go, the toggle throws it from
    // 0 to 1 at once.
    j.SetHeld(true);
    EXPECT_FALSE(j.UserRequestToggle());
    j.SetHeld(false);
    EXPECT_TRUE(j.UserRequestToggle());
    EXPECT_EQ(y.J().GetSetting(), 1);
    services.authority = false;
    // The clock moves well past the toggle made at 100 and then stands still, so the ten requests
    // below come at the same moment and nothing queued drains between them.
    services.now = 1000.0;
    int accepted = 0;
    for (int i = 0; i < 10; ++i)
        accepted += j.UserRequestToggle();
    // At most five seconds of toggles queue up ahead of the clock.
    EXPECT_EQ(accepted, 6);
    // The four refused toggles send nothing.
    EXPECT_EQ(services.sent.size(), 6u);
}

// A train reduced to what the junction asks of it: the stretch under each vehicle, with -1 for one
// off the track, and a velocity whose sign tells which end leads.
class FakeTrain : public JunctionTrain
{
public:
    FakeTrain(std::vector<int32_t> stretches, float velocity) : m_stretches(std::move(stretches)), m_velocity(velocity) {}
    int CountVehicles() const override { return int(m_stretches.size()); }
    // The index must be below CountVehicles, so a train without vehicles has no valid one.
    int32_t GetVehicleStretch(int index) const override { return m_stretches[size_t(index)]; }
    float GetSmoothedVelocity() const override { return m_velocity; }

private:
    std::vector<int32_t> m_stretches;
    float m_velocity;
};

// The leading vehicle tells where the train comes from: the first one at zero or forward velocity,
// the last one when reversing. From the trunk, the requested direction picks the branch. From a
// branch, the way through leads to the trunk and needs the junction set to that branch, so a train
// from the left turns setting 1 back to 0.
TEST(JunctionBaseTests, SwitchForTrainSetsThePassageFromWhereTheTrainComes)
{
    // Rows name the track by place, because the stretch ids exist only once each row's own Y is
    // built.
    enum Where { Trunk, Left, Right, Nowhere };
    struct Case
    {
        const char* what;
        std::vector<Where> vehicles;
        float velocity;
        int8_t setting;
        int direction;
        bool ok;
        int8_t expected;
        size_t posted;
    };
    const Case cases[] = {
        {"from the trunk into the right branch", {Trunk}, 5.0f, 0, 2, true, 1, 1},
        {"already set", {Trunk}, 5.0f, 0, 0, true, 0, 0},
        {"from the left branch to the trunk", {Left}, 5.0f, 1, kDirectionTrunk, true, 0, 1},
        {"from the right branch to the left one", {Right}, 5.0f, 0, 0, false, 0, 0},
        {"reversing: the last vehicle leads", {Right, Trunk}, -2.0f, 0, 2, true, 1, 1},
        {"standing counts as forward", {Trunk, Right}, 0.0f, 0, 2, true, 1, 1},
        {"no direction 1 on two branches", {Trunk}, 5.0f, 0, 1, false, 0, 0},
        {"a train without vehicles", {}, 5.0f, 0, 2, false, 0, 0},
        {"a vehicle off the track", {Nowhere}, 5.0f, 0, 2, false, 0, 0},
    };
    for (const Case& c : cases) {
        Y y;
        RecordingServices services;
        JunctionBase j(&y.cel, &services);
        ASSERT_TRUE(j.SetVertex(y.junction));
        y.J().SetSetting(c.setting);
        std::vector<int32_t> ids;
        for (Where w : c.vehicles)
            ids.push_back(w == Trunk ? int32_t(y.trunk) : w == Left ? int32_t(y.left) : w == Right ? int32_t(y.right) : -1);
        FakeTrain train(ids, c.velocity);
        // A new capture for each row, so the count covers this call alone: one warning for a
        // refusal and none for a success, even when the junction already stood right.
        EngineLogCapture log;
        EXPECT_EQ(j.SwitchForTrain(&train, c.direction), c.ok) << c.what;
        EXPECT_EQ(y.J().GetSetting(), c.expected) << c.what;
        EXPECT_EQ(services.posted.size(), c.posted) << c.what;
        EXPECT_EQ(log.Count("Junction.SwitchForTrain> Couldnt set junction to allow requested passage"), c.ok ? 0u : 1u)
            << c.what;
    }
}

TEST(JunctionBaseTests, SwitchForTrainOnAClientAsksTheServer)
{
    Y y;
    RecordingServices services;
    services.authority = false;
    JunctionBase j(&y.cel, &services);
    FakeTrain train({int32_t(y.trunk)}, 3.0f);
    // Asked before SetVertex, the junction refuses and sends nothing; the single message counted
    // below belongs to the second call.
    EXPECT_FALSE(j.SwitchForTrain(&train, 2)) << "unbound";
    ASSERT_TRUE(j.SetVertex(y.junction));
    EXPECT_TRUE(j.SwitchForTrain(&train, 2));
    EXPECT_EQ(y.J().GetSetting(), 0);
    ASSERT_EQ(services.sent.size(), 1u);
    EXPECT_EQ(services.sent[0].minor, "Set");
    EXPECT_EQ(services.sent[0].dir, 1);
    EXPECT_TRUE(services.posted.empty());
    EXPECT_FALSE(j.SwitchForTrain(nullptr, 2));
    EXPECT_EQ(j.FindTrainApproachLink(&train, -1), int32_t(y.trunk));
}

// Records the permits a junction asks for.
class PermitServices : public RecordingServices
{
public:
    // Creations and releases share one list in call order, so tests can check the order too.
    // Refused requests are recorded as well.
    std::vector<std::string> permits;
    bool grant = true;
    // Raised before it is handed out, so the first permit is number 1 and 0 is left to mean
    // refused.
    uint32_t next = 0;
    // Trains by message node. A node missing here gives null, which is how a test presents
    // something that is not a train.
    std::map<uint32_t, const JunctionTrain*> trains;
    uint32_t CreatePermit(uint32_t node, int32_t mask) override
    {
        permits.push_back("permit " + std::to_string(node) + " mask " + std::to_string(mask));
        return grant ? ++next : 0;
    }
    void ReleasePermit(uint32_t permit, bool force) override
    {
        permits.push_back("release " + std::to_string(permit) + (force ? " forced" : ""));
    }
    const JunctionTrain* FindTrain(uint32_t node) const override
    {
        const auto it = trains.find(node);
        return it == trains.end() ? nullptr : it->second;
    }
    bool CreateOwnPermit(int32_t mask) override
    {
        permits.push_back("own mask " + std::to_string(mask));
        return grant;
    }
    void ReleaseOwnPermit() override { permits.push_back("own released"); }
};

TEST(JunctionBaseTests, AJunctionThrownWhileHeldReturnsWhenItsMutexIsFree)
{
    Y y;
    RecordingServices services;
    JunctionBase j(&y.cel, &services);
    ASSERT_TRUE(j.SetVertex(y.junction));
    EXPECT_FALSE(j.IsLockedForUser());
    // Capturing stores the current setting 0 as the one to return to and locks out the user.
    // SetDirection still works, so the junction can be thrown to 1 in the meantime.
    j.CaptureDirection();
    EXPECT_TRUE(j.IsLockedForUser());
    EXPECT_FALSE(j.UserRequestToggle());
    EXPECT_EQ(j.GetDefaultSetting(), 0);
    EXPECT_TRUE(j.SetDirection(2));
    EXPECT_EQ(y.J().GetSetting(), 1);
    services.posted.clear();
    // Going back from 1 to 0 is a real change and so is posted. The stored setting is then dropped
    // and the user lock ends.
    j.ApplyCapturedDirection();
    EXPECT_EQ(y.J().GetSetting(), 0);
    EXPECT_EQ(services.posted, (std::vector<std::string>{"Junction/Toggled"}));
    EXPECT_EQ(j.GetDefaultSetting(), JunctionStateRecord::kNoDefault);
    EXPECT_FALSE(j.IsLockedForUser());

    // While held, a new default moves only where it returns to.
    j.CaptureDirection();
    EXPECT_TRUE(j.SetDefaultDirection(2));
    EXPECT_EQ(y.J().GetSetting(), 0);
    EXPECT_EQ(j.GetDefaultSetting(), 1);
    EXPECT_FALSE(j.SetDefaultDirection(1)) << "no middle branch";
    EXPECT_EQ(j.GetDefaultSetting(), 1);
    // The refused middle branch left the stored 1 in place, so the vertex now goes from 0 to 1.
    j.ApplyCapturedDirection();
    EXPECT_EQ(y.J().GetSetting(), 1);

    // While free it throws at once; released where it stands, nothing moves.
    EXPECT_TRUE(j.SetDefaultDirection(0));
    EXPECT_EQ(y.J().GetSetting(), 0);
    services.posted.clear();
    j.CaptureDirection();
    j.ApplyCapturedDirection();
    EXPECT_TRUE(services.posted.empty());

    // A client leaves defaults to the server.
    services.authority = false;
    EXPECT_FALSE(j.SetDefaultDirection(2));
    EXPECT_EQ(y.J().GetSetting(), 0);
}

// Adds the node under which permits are asked for. The velocity of 1 makes the first vehicle lead.
class NodeTrain : public FakeTrain
{
public:
    NodeTrain(std::vector<int32_t> s, uint32_t node) : FakeTrain(std::move(s), 1.0f), m_node(node) {}
    uint32_t GetMessageNode() const override { return m_node; }

private:
    uint32_t m_node;
};

class QuietRouter : public TriggerRouter
{
public:
    bool NodeExists(int32_t) const override { return true; }
    bool NodeDeleting(int32_t) const override { return false; }
    void Post(int32_t, int32_t, const char*, const char*) override { ++posts; }
    double Now() const override { return 0.0; }
    int posts = 0;
};

TEST(JunctionBaseTests, ApproachingTrainsHoldAPermitWhileTheyAreReported)
{
    Y y;
    PermitServices services;
    QuietRouter router;
    // Node 7 gets permit 1 and node 8 permit 2. Node 9 is left out of the services' trains and
    // gets none.
    NodeTrain fromLeft({int32_t(y.left)}, 7), fromTrunk({int32_t(y.trunk)}, 8), notATrain({}, 9);
    services.trains = {{7, &fromLeft}, {8, &fromTrunk}};
    {
        JunctionBase j(&y.cel, &services);
        ASSERT_TRUE(j.SetVertex(y.junction));
        j.InitApproachTrigger(&router, 1);
        j.ReportApproachingTrain(&fromLeft);
        j.ReportApproachingTrain(&fromTrunk);
        j.ReportApproachingTrain(&notATrain);
        // Asked for when first reported.
        EXPECT_EQ(services.permits, (std::vector<std::string>{"permit 7 mask 1", "permit 8 mask 0"}));
        // All three reported nodes are counted, although node 9 has no permit.
        EXPECT_EQ(j.CountTrainPermits(), 3u);
        j.UpdateApproach(0.4f);

        // Reported again: nothing new. The train from the trunk is no longer
        // reported and gives its permit back when the trigger lets it leave.
        services.permits.clear();
        // Denying control makes the junction take a permit of its own, with mask 1 for the left
        // branch it is set to.
        j.SetAllowsPermitControl(false);
        for (int pass = 0; pass < 2; ++pass) {
            j.ReportApproachingTrain(&fromLeft);
            j.ReportApproachingTrain(&notATrain);
            j.UpdateApproach(0.4f);
        }
        // Train 8 gives back permit 2, and the junction's own permit is then released and taken
        // again. Train 7 keeps permit 1 throughout.
        EXPECT_EQ(services.permits, (std::vector<std::string>{"own mask 1", "release 2", "own released", "own mask 1"}));
        EXPECT_EQ(j.CountTrainPermits(), 2u);
        j.ReportApproachingTrain(&fromLeft);
        j.UpdateApproach(0.4f);
        // Gives up the own permit before the list is cleared. Otherwise its release would show up
        // beside the forced one when the junction is destroyed.
        j.SetAllowsPermitControl(true);
        services.permits.clear();
    }
    // The junction going revokes what its trains still hold.
    EXPECT_EQ(services.permits, (std::vector<std::string>{"release 1 forced"}));
    EXPECT_EQ(router.posts, 0) << "the approach trigger posts no messages";
}

TEST(JunctionBaseTests, TrainsAskForTheMaskOfTheBranchTheyComeBy)
{
    Y y;
    PermitServices services;
    JunctionBase j(&y.cel, &services);
    NodeTrain early({int32_t(y.trunk)}, 9);
    EXPECT_FALSE(j.RequestPermitForTrain(&early)) << "unbound";
    EXPECT_TRUE(services.permits.empty());
    ASSERT_TRUE(j.SetVertex(y.junction));
    // The trunk asks for mask 0, the left branch for 1 and the right for 4. A train off the track
    // is not refused but asks for 0, as from the trunk.
    const struct
    {
        std::vector<int32_t> vehicles;
        std::string expected;
    } cases[] = {
        {{int32_t(y.trunk)}, "permit 7 mask 0"},
        {{int32_t(y.left)}, "permit 7 mask 1"},
        {{int32_t(y.right)}, "permit 7 mask 4"},
        {{-1}, "permit 7 mask 0"},
    };
    for (const auto& c : cases) {
        services.permits.clear();
        NodeTrain train(c.vehicles, 7);
        EXPECT_TRUE(j.RequestPermitForTrain(&train));
        EXPECT_EQ(services.permits, (std::vector<std::string>{c.expected}));
    }
    // A scenery junction's own masks.
    j.SetPermitMasks(16, 32, 64);
    services.permits.clear();
    NodeTrain fromRight({int32_t(y.right)}, 3);
    EXPECT_TRUE(j.RequestPermitForTrain(&fromRight));
    EXPECT_TRUE(j.RequestDirectionPermit(5, 7));
    EXPECT_EQ(services.permits, (std::vector<std::string>{"permit 3 mask 64", "permit 5 mask 0"}));
    services.grant = false;
    EXPECT_FALSE(j.RequestDirectionPermit(5, 0));
}

// While control is denied the junction holds its own permit, with mask 1 for direction 0 and mask
// 4 for direction 2. A change of direction releases the old permit before taking the new one.
TEST(JunctionBaseTests, TheOwnPermitFollowsTheDirection)
{
    Y y;
    PermitServices services;
    {
        JunctionBase j(&y.cel, &services);
        ASSERT_TRUE(j.SetVertex(y.junction));
        EXPECT_TRUE(j.DoesAllowPermitControl());
        j.SetAllowsPermitControl(false);
        EXPECT_FALSE(j.DoesAllowPermitControl());
        j.SetAllowsPermitControl(false); // released and taken again
        EXPECT_TRUE(j.SetDirection(2));
        EXPECT_TRUE(j.SetDirection(2)); // already so: the permit stays
        j.SetAllowsPermitControl(true);
        EXPECT_TRUE(j.DoesAllowPermitControl());
        j.SetAllowsPermitControl(false);
    }
    // The last release comes from the junction's destruction, as nothing in the block ends the
    // final denial.
    EXPECT_EQ(services.permits, (std::vector<std::string>{"own mask 1", "own released", "own mask 1", "own released",
                                                          "own mask 4", "own released", "own mask 4", "own released"}));
    // Without a permit made, control stays allowed.
    services.grant = false;
    // The vertex can be bound again because j gave it up when its block ended.
    JunctionBase k(&y.cel, &services);
    ASSERT_TRUE(k.SetVertex(y.junction));
    k.SetAllowsPermitControl(false);
    EXPECT_TRUE(k.DoesAllowPermitControl());
}

} // namespace
