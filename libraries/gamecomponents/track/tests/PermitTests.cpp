#include "TrackTestSupport.h"

#include "graph/JunctionBase.h"
#include "graph/JunctionMutexPermits.h"
#include "graph/TrackGraphLine.h"
#include "items/WorldList.h"
#include "permits/GameMutex.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Hands out permit numbers and keeps the grants in the order they came. A requester listed as
// foreign gets 0, and a line then makes no permit at all: with foreign = {13}, RequestPermit(13,
// 0) returns null.
class CountingHost : public GamePermitHost
{
public:
    // Starts at 1 because 0 is the refusal answer of IssuePermitNumber.
    uint32_t next = 1;
    std::vector<uint32_t> foreign; // requesters controlled by another peer
    std::vector<std::pair<uint32_t, uint32_t>> granted;

    uint32_t IssuePermitNumber(uint32_t requester) override
    {
        for (uint32_t f : foreign)
            if (f == requester)
                return 0;
        // Reached only by accepted requesters, so a refusal uses up no number.
        return next++;
    }
    void PostPermitGranted(uint32_t recipient, uint32_t permit) override { granted.emplace_back(recipient, permit); }
};

// Junction services whose permit hooks go to a real mutex.
class MutexServices : public JunctionServices
{
public:
    explicit MutexServices(GamePermitHost* host) : permits(host, 99) {}
    bool HasAuthority() const override { return true; }
    bool IsJoinedClient(uint32_t) const override { return false; }
    void PostMessage(const char* major, const char* minor) override
    {
        posted.push_back(std::string(major) + "/" + minor);
    }
    void SendToServer(const char*, const char*, int32_t) override {}
    void MarkDirty() override {}
    double Now() const override { return 0.0; }
    // Creating and releasing go to the same permits object, so a number returned here can be
    // looked up with permits.FindPermit.
    uint32_t CreatePermit(uint32_t node, int32_t mask) override { return permits.CreatePermit(node, mask); }
    void ReleasePermit(uint32_t permit, bool force) override { permits.ReleasePermit(permit, force); }
    const JunctionTrain* FindTrain(uint32_t node) const override
    {
        const auto it = trains.find(node);
        return it == trains.end() ? nullptr : it->second;
    }
    bool CreateOwnPermit(int32_t mask) override { return permits.CreateOwnPermit(mask); }
    void ReleaseOwnPermit() override { permits.ReleaseOwnPermit(); }

    JunctionMutexPermits permits;
    // Raw pointers to trains the test owns, keyed by message node; a node without an entry is
    // answered with null.
    std::map<uint32_t, const JunctionTrain*> trains;
    std::vector<std::string> posted;
};

// A train of one vehicle that stays on the stretch it was made with. It never moves by itself: a
// test makes it come or leave by reporting it, or no longer reporting it, before an update.
class NodeTrain : public JunctionTrain
{
public:
    NodeTrain(int32_t stretch, uint32_t node) : m_stretch(stretch), m_node(node) {}
    int CountVehicles() const override { return 1; }
    int32_t GetVehicleStretch(int) const override { return m_stretch; }
    float GetSmoothedVelocity() const override { return 1.0f; }
    uint32_t GetMessageNode() const override { return m_node; }

private:
    int32_t m_stretch;
    uint32_t m_node;
};

class QuietRouter : public TriggerRouter
{
public:
    bool NodeExists(int32_t) const override { return true; }
    bool NodeDeleting(int32_t) const override { return false; }
    void Post(int32_t, int32_t, const char*, const char*) override {}
    double Now() const override { return 0.0; }
};

// Three stretches meeting at (0, 0): the trunk from (-100, 0), and two branches to (100, 30) and
// (100, -30). The fields keep ids, not pointers, and J() looks the vertex up afresh on each call.
struct Y
{
    WorldCel cel;
    uint32_t junction = 0, trunk = 0, left = 0, right = 0;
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

} // namespace

// Follows one junction from the first grant to the last release. The host's list shows who was let
// in, CountPermits also counts those still waiting, and the vertex setting shows whether the
// points moved.
TEST(JunctionPermitTests, TrainsFromTwoBranchesTakeTheJunctionInTurn)
{
    Y y;
    CountingHost host;
    WorldList mutexes(nullptr, 1, 0);
    MutexServices services(&host);
    QuietRouter router;
    NodeTrain fromLeft(int32_t(y.left), 7), fromRight(int32_t(y.right), 8);
    services.trains = {{7, &fromLeft}, {8, &fromRight}};
    {
        JunctionBase j(&y.cel, &services);
        // The junction is built on the services, so the permits can learn of it only now, and
        // before the mutex is made for its vertex.
        services.permits.SetJunction(&j);
        ASSERT_TRUE(j.SetVertex(y.junction));
        ASSERT_TRUE(services.permits.EnsureMutex(&mutexes, GameMutexKey{4, y.junction, 0}));
        EXPECT_TRUE(services.permits.EnsureMutex(&mutexes, GameMutexKey{4, y.junction, 0})); // once
        EXPECT_EQ(mutexes.CountItems(), 1u);
        j.InitApproachTrigger(&router, 1);
        // The setting before any train comes; the junction has to return to it once the last
        // permit is gone.
        const int8_t before = y.J().GetSetting();

        // A report holds for a pass or so, not for good: a train that stays must be reported again
        // before later updates, and one that is left out loses its permit.
        j.ReportApproachingTrain(&fromLeft);
        j.UpdateApproach(0.4f);
        // The first train holds the junction: a user may not throw it.
        ASSERT_EQ(host.granted.size(), 1u);
        EXPECT_EQ(host.granted[0].first, 7u);
        EXPECT_TRUE(j.IsLockedForUser());
        EXPECT_FALSE(j.UserRequestToggle());
        EXPECT_EQ(y.J().GetSetting(), before);

        // The second comes by the other branch: it waits.
        j.ReportApproachingTrain(&fromLeft);
        j.ReportApproachingTrain(&fromRight);
        j.UpdateApproach(0.4f);
        EXPECT_EQ(host.granted.size(), 1u);
        // Two permits but still one grant: the request from the other branch is kept waiting, not
        // refused.
        EXPECT_EQ(services.permits.CountPermits(), 2u);

        // A route setter throws it while held; the first train leaves and the second is let in.
        EXPECT_TRUE(j.SetDirection(2));
        // SetDirection succeeds although the junction is locked for users. The new setting is kept
        // to show that the change of holder does not undo it.
        const int8_t thrown = y.J().GetSetting();
        // The left train is no longer reported. Two passes leave time for its permit to go and for
        // the waiting one to be granted.
        for (int pass = 0; pass < 2; ++pass) {
            j.ReportApproachingTrain(&fromRight);
            j.UpdateApproach(0.4f);
        }
        ASSERT_EQ(host.granted.size(), 2u);
        EXPECT_EQ(host.granted[1].first, 8u);
        EXPECT_TRUE(j.IsLockedForUser());
        EXPECT_EQ(y.J().GetSetting(), thrown); // never free in between: it stays thrown

        // The last one leaves: the mutex is free and the junction goes back to where it was held.
        for (int pass = 0; pass < 2; ++pass)
            j.UpdateApproach(0.4f);
        // Two passes without any report released the second permit as well, so the setting falls
        // back from the thrown one to that of the start.
        EXPECT_EQ(services.permits.CountPermits(), 0u);
        EXPECT_FALSE(j.IsLockedForUser());
        EXPECT_EQ(y.J().GetSetting(), before);
        EXPECT_TRUE(j.UserRequestToggle());

        // The junction's own permit keeps trains from other branches out.
        j.SetAllowsPermitControl(false);
        // Disallowing permit control makes the junction take a permit for itself, granted at once
        // because the mutex was free.
        ASSERT_NE(services.permits.GetOwnPermit(), nullptr);
        EXPECT_TRUE(services.permits.GetOwnPermit()->IsGranted());
        // Asks for a direction other than the one set: 1 when the junction stands at 0, otherwise
        // 0. The junction's own permit therefore blocks the request, which still gets a number and
        // waits.
        const uint32_t asked = services.CreatePermit(30, j.GetPermitMask(y.J().GetDirection() == 0 ? 1 : 0));
        ASSERT_NE(asked, 0u);
        EXPECT_FALSE(services.permits.FindPermit(asked)->IsGranted());
        j.SetAllowsPermitControl(true);
        // Granted by the call that dropped the junction's own permit; no update pass lies between.
        EXPECT_TRUE(services.permits.FindPermit(asked)->IsGranted());
        services.ReleasePermit(asked, false);
        EXPECT_EQ(services.permits.FindPermit(asked), nullptr);
        // The junction dies at the end of this block while the services live on, so their pointer
        // to it is taken back first.
        services.permits.SetJunction(nullptr);
    }
}

// Permits on a line are objects the caller owns: resetting the pointer releases the permit, and
// the line then grants whoever can be let in next.
TEST(LinePermitTests, ExclusiveAndDirectionalPermitsOnALine)
{
    WorldCel cel;
    CountingHost host;
    WorldList mutexes(nullptr, 1, 0);
    // Given before the first EnsureGraphLine, the call that makes the line and with it the mutex
    // in this list.
    cel.SetPermitServices(&mutexes, &host);
    const uint32_t v0 = cel.NewTrackVertex(At(0, 0));
    const uint32_t v1 = cel.NewTrackVertex(At(100, 0));
    const uint32_t v2 = cel.NewTrackVertex(At(200, 0));
    const uint32_t a = cel.Connect(v0, v1);
    const uint32_t b = cel.Connect(v1, v2);
    TrackGraphLine* line = cel.GetTrackStretch(b)->EnsureGraphLine();
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->GetGameMutex(), nullptr);
    // Both stretches belong to one line, keyed by the lower of their ids, so the key does not
    // depend on which stretch was asked.
    EXPECT_EQ(line->GetGameMutex()->GetKey(), (GameMutexKey{8, std::min(a, b), 0}));
    EXPECT_EQ(mutexes.CountItems(), 1u);

    // Equal masks of this form share the line, so both are granted together. Mask 0 asks for the
    // line alone and has to wait for both to go.
    std::unique_ptr<GamePermit> east(line->RequestPermit(10, int32_t(0x80000001u)));
    std::unique_ptr<GamePermit> east2(line->RequestPermit(11, int32_t(0x80000001u)));
    std::unique_ptr<GamePermit> alone(line->RequestPermit(12, 0));
    ASSERT_TRUE(east && east2 && alone);
    EXPECT_TRUE(east->IsGranted());
    EXPECT_TRUE(east2->IsGranted());
    EXPECT_FALSE(alone->IsGranted());
    EXPECT_TRUE(line->IsHeld());
    // No identity for a requester of another peer: no permit.
    host.foreign = {13};
    EXPECT_EQ(line->RequestPermit(13, 0), nullptr);
    east.reset();
    east2.reset();
    EXPECT_TRUE(alone->IsGranted());

    // A train on no neighbouring line asks for the line alone: it waits behind the exclusive one.
    std::unique_ptr<GamePermit> train(line->RequestPermitForTrain(14, {line}));
    ASSERT_TRUE(train);
    EXPECT_EQ(train->GetMask(), 0);
    EXPECT_FALSE(train->IsGranted());

    // Rebuilding the line makes a new mutex with the same key and revokes the old permits.
    line->Clear();
    // The permits are still owned by the test, so they outlive their mutex and are marked as
    // revoked; the list is empty until the line is built again.
    EXPECT_TRUE(alone->IsRevoked());
    EXPECT_TRUE(train->IsRevoked());
    EXPECT_EQ(mutexes.CountItems(), 0u);
    TrackGraphLine* again = cel.GetTrackStretch(a)->EnsureGraphLine();
    ASSERT_NE(again->GetGameMutex(), nullptr);
    EXPECT_EQ(again->GetGameMutex()->GetKey(), (GameMutexKey{8, std::min(a, b), 0}));
    EXPECT_FALSE(again->IsHeld());
}

// Searches the same route three times: with the short way free, held, and free again.
TEST(LinePermitTests, RouteSearchAvoidsLinesHeldOnTheirMutex)
{
    // Two ways from a junction to one end: a short one that is held and a long one.
    WorldCel cel;
    CountingHost host;
    WorldList mutexes(nullptr, 1, 0);
    cel.SetPermitServices(&mutexes, &host);
    const uint32_t start = cel.NewTrackVertex(At(-100, 0));
    const uint32_t split = cel.NewTrackVertex(At(0, 0));
    const uint32_t join = cel.NewTrackVertex(At(300, 0));
    const uint32_t goal = cel.NewTrackVertex(At(400, 0));
    const uint32_t in = cel.Connect(start, split);
    // The short way is 300 m. The long one runs over (150, 200) in two legs of 250 m, 500 m in
    // all, so it is taken only when the short one is avoided.
    const uint32_t shortWay = cel.Connect(split, join);
    const uint32_t mid = cel.NewTrackVertex(At(150, 200));
    const uint32_t longA = cel.Connect(split, mid);
    cel.Connect(mid, join);
    const uint32_t out = cel.Connect(join, goal);
    TrackGraphLine* startLine = cel.GetTrackStretch(in)->EnsureGraphLine();
    TrackGraphLine* shortLine = cel.GetTrackStretch(shortWay)->EnsureGraphLine();
    // Asked through the first leg only: the two legs meet at a vertex without a branch and make
    // one line, which is why the expected path names longLine once.
    TrackGraphLine* longLine = cel.GetTrackStretch(longA)->EnsureGraphLine();
    TrackGraphLine* goalLine = cel.GetTrackStretch(out)->EnsureGraphLine();
    ASSERT_NE(shortLine, longLine);

    RouteSearchParams params;
    params.target.line = goalLine;
    params.avoidHeldLines = 1;
    auto route = [&] {
        std::vector<TrackGraphLine*> path;
        float cost = 0.0f;
        EXPECT_TRUE(TrackGraphLine::FindRoute(startLine, path, cost, true, params));
        return path;
    };
    EXPECT_EQ(route(), (std::vector<TrackGraphLine*>{startLine, shortLine, goalLine}));
    // The line counts as held only while this pointer owns the granted permit; the reset below
    // opens the short way again.
    std::unique_ptr<GamePermit> held(shortLine->RequestPermit(5, 0));
    ASSERT_TRUE(held && held->IsGranted());
    EXPECT_EQ(route(), (std::vector<TrackGraphLine*>{startLine, longLine, goalLine}));
    held.reset();
    EXPECT_EQ(route(), (std::vector<TrackGraphLine*>{startLine, shortLine, goalLine}));
}
