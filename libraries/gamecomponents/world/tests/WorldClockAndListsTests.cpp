/*
 * Exercises the parts that move world state forward in time, plus the distance from a train to its
 * target. The clock tests fix when a step counts as game time; the registry and list tests then
 * feed steps to small fakes that count or log their calls, so phase order and skipped work show up
 * as plain numbers and sequences. The signal test needs an installed test clock, because its time
 * budget is used up by nodes that advance that clock themselves. The target tests use fakes with
 * fixed positions and bounds.
 */
#include "state/TrainTarget.h"
#include "state/VehicleRegistry.h"
#include "state/WorldClock.h"
#include "state/WorldUpdateLists.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(WorldClock, PausersAndOverride)
{
    WorldClock clock(nullptr);
    // The pausers are just addresses that serve as identities. The ints are never read, so they
    // need no value.
    int dialogA, dialogB;
    clock.AddPauser(&dialogA);
    clock.AddPauser(&dialogB);
    EXPECT_TRUE(clock.RemovePauser(&dialogA)) << "one dialog still pauses";
    EXPECT_TRUE(clock.HasPauser(&dialogB));
    EXPECT_EQ(clock.ScaledStep(0.02f), 0.0f);
    // Real time runs on during a pause, while game time and the frame count stand still. The count
    // of 2 at the end therefore comes from the later steps of 0.25 and 0.02.
    clock.Advance(0.5f);
    EXPECT_EQ(clock.GetGameTime(), 0.0);
    EXPECT_EQ(clock.GetFrameCount(), 0u);
    EXPECT_DOUBLE_EQ(clock.GetRealTime(), 0.5);
    // The override lets time run although dialogB is still registered. It does not remove the
    // pauser, which is why RemovePauser is still needed after the override is switched off.
    clock.SetOverride(true);
    EXPECT_FLOAT_EQ(clock.ScaledStep(0.02f), 0.02f);
    clock.Advance(0.25f);
    EXPECT_DOUBLE_EQ(clock.GetGameTime(), 0.25);
    clock.SetOverride(false);
    EXPECT_FALSE(clock.RemovePauser(&dialogB));
    clock.SetSpeedFactor(10.0f);
    EXPECT_FLOAT_EQ(clock.ScaledStep(0.02f), 0.2f);
    clock.Advance(0.02f);
    EXPECT_DOUBLE_EQ(clock.GetGameTime(), 0.25 + double(0.02f)) << "game time adds the unscaled step";
    EXPECT_EQ(clock.GetFrameCount(), 2u);
    EXPECT_FLOAT_EQ(clock.GetLastStep(), 0.02f);
}

// Counts the calls of each phase, and writes to a shared log if it has one, so that the order
// between several vehicles can be compared. The log pointer may be null and must otherwise outlive
// the vehicle.
class Vehicle : public WorldVehicle
{
public:
    explicit Vehicle(std::vector<std::string>* log = nullptr, bool disabled = false) : m_log(log), m_disabled(disabled)
    {
    }
    void FrameUpdate(float) override { ++frames; }
    bool IsReady() const override { return ready; }
    void MakeReady() override
    {
        ready = true;
        if (m_log)
            m_log->push_back("ready");
    }
    bool IsDisabled() const override { return m_disabled; }
    void PrePhysics(float step) override
    {
        ++pre;
        preStep = step;
    }
    void PhysicsSubStepA(float) override
    {
        ++a;
        // Logging stops after two calls per vehicle and phase, so long updates do not flood the
        // log; the counter goes on.
        if (m_log && a <= 2)
            m_log->push_back("A");
    }
    void PhysicsSubStepB(float) override
    {
        ++b;
        if (m_log && b <= 2)
            m_log->push_back("B");
    }
    void PostPhysics(float) override { ++post; }
    void PeriodicTask() override { ++periodic; }

    int frames = 0, pre = 0, a = 0, b = 0, post = 0, periodic = 0;
    float preStep = 0.0f;
    bool ready = false;

private:
    std::vector<std::string>* m_log;
    bool m_disabled;
};

TEST(VehicleRegistry, SubStepsFollowTheFrameStepAndCarryTheRemainder)
{
    struct Case
    {
        std::vector<float> steps;
        std::vector<uint32_t> subSteps;
    };
    // The counts agree with a sub-step of 0.0015. A step of 0.02 holds 13 and leaves 0.0005; the
    // next frame has 0.0205, again 13, leaving 0.001; the third has 0.021, which is 14. A step of
    // 5.0 hits the cap, and the 13 after it shows that the sub-steps cut off are not caught up
    // later.
    const Case cases[] = {
        {{0.02f}, {13}},
        {{0.001f}, {0}},
        {{0.02f, 0.02f, 0.02f}, {13, 13, 14}},
        {{0.001f, 0.001f}, {0, 1}},
        {{0.0021f, 0.0021f, 0.0021f, 0.0021f, 0.0021f}, {1, 1, 2, 1, 2}},
        {{5.0f, 0.02f}, {VehicleRegistry::kMaxSubSteps, 13}},
        {{0.0f}, {0}},
    };
    for (const Case& c : cases) {
        // A fresh registry for each case, as the carried remainder would otherwise leak into the
        // next row.
        VehicleRegistry registry(nullptr);
        Vehicle v;
        registry.Add(&v);
        uint32_t total = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            registry.Update(c.steps[i]);
            EXPECT_EQ(registry.LastSubSteps(), c.subSteps[i]) << "frame " << i << " of " << c.steps[0];
            total += c.subSteps[i];
        }
        EXPECT_EQ(uint32_t(v.a), total);
        EXPECT_EQ(v.b, v.a);
        // Frames with a zero step are left out: they still reach FrameUpdate but not pre- or
        // post-physics.
        const int physicsFrames = int(std::count_if(c.steps.begin(), c.steps.end(), [](float s) { return s > 0; }));
        EXPECT_EQ(v.pre, physicsFrames) << "pre- and post-physics run even without a sub-step";
        EXPECT_EQ(v.post, physicsFrames);
        EXPECT_EQ(v.frames, int(c.steps.size()));
    }
}

TEST(VehicleRegistry, PhaseOrderReadinessDisabledVehiclesAndThePeriodicTask)
{
    std::vector<std::string> log;
    VehicleRegistry registry(nullptr);
    Vehicle first(&log), second(&log), disabled(nullptr, true);
    registry.Add(&first);
    registry.Add(&second);
    registry.Add(&disabled);
    // Adding the same vehicle twice must not make it run twice, so the count stays at 3.
    registry.Add(&first);
    EXPECT_EQ(registry.Count(), 3u);
    registry.Update(0.003f);
    // A step of 0.003 gives two sub-steps. Both vehicles are made ready before the first A, and
    // within a sub-step the A phase is finished for both vehicles before B starts for either.
    // Running A and B vehicle by vehicle would give A, B, A, B instead.
    EXPECT_EQ(log, (std::vector<std::string>{"ready", "ready", "A", "A", "B", "B", "A", "A", "B", "B"}));
    EXPECT_EQ(disabled.a, 0);
    EXPECT_EQ(disabled.frames, 1);
    EXPECT_FLOAT_EQ(first.preStep, 0.003f);

    registry.Update(0.02f, true);
    EXPECT_EQ(first.pre, 1) << "the train list's physics pause stops the physics phases";
    // Three frames add up to 75 and yield one periodic call, so the task follows elapsed time and
    // not the number of frames.
    for (int i = 0; i < 3; ++i)
        registry.Update(25.0f);
    EXPECT_EQ(first.periodic, 1);
    registry.MarkId(7, true);
    EXPECT_TRUE(registry.HasId(7));
    registry.MarkId(7, false);
    EXPECT_FALSE(registry.HasId(7));
    registry.Remove(&second);
    EXPECT_EQ(registry.Count(), 2u);
}

// Logs its id when updated and can pretend to be slow by moving the test clock forward by its
// cost. Without a clock the cost has no effect. The return value is the node's answer on whether
// it wants to stay linked.
class Node : public WorldUpdateNode
{
public:
    Node(std::vector<int>* log, int id, int64_t costMs = 0, bool keep = true)
        : m_log(log), m_id(id), m_cost(costMs), m_keep(keep)
    {
    }
    bool UpdateNode(float step) override
    {
        lastStep = step;
        m_log->push_back(m_id);
        if (m_cost && clock)
            clock->AdvanceMillis(m_cost);
        return m_keep;
    }
    CXTestClock* clock = nullptr;
    float lastStep = -1.0f;

private:
    std::vector<int>* m_log;
    int m_id;
    int64_t m_cost;
    bool m_keep;
};

TEST(WorldUpdateLists, SignalWalkIsTimeSlicedAndResumesWhereItStopped)
{
    CXTestClock clock;
    clock.Install();
    std::vector<int> log;
    WorldUpdateList signals;
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < 5; ++i) {
        nodes.push_back(std::make_unique<Node>(&log, i, 3));
        nodes.back()->clock = &clock;
        EXPECT_TRUE(LinkUpdateNode(signals, nodes.back().get()));
    }
    EXPECT_FALSE(LinkUpdateNode(signals, nodes[0].get())) << "a linked node is not linked again";
    // 3 ms each: the second signal passes the 5 ms budget.
    EXPECT_EQ(UpdateSignals(signals, 0.1f), 2u);
    // The first frame runs nodes 0 and 1: after 3 ms there is budget left, after 6 ms there is
    // not. The second runs 2 and 3, the third runs 4 and wraps round to 0, which leaves node 1
    // next in turn.
    EXPECT_EQ(UpdateSignals(signals, 0.1f), 2u);
    EXPECT_EQ(UpdateSignals(signals, 0.1f), 2u);
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3, 4, 0}));
    // A signal that leaves the list while it is next in turn is passed over.
    nodes[1]->Unlink();
    log.clear();
    UpdateSignals(signals, 0.1f);
    EXPECT_EQ(log, (std::vector<int>{2, 3}));
    // Cheap signals: the whole list in one frame, once.
    WorldUpdateList cheap;
    std::vector<int> cheapLog;
    Node n0(&cheapLog, 0), n1(&cheapLog, 1), n2(&cheapLog, 2);
    for (Node* n : {&n0, &n1, &n2})
        cheap.Link(n);
    // These nodes use no time, so the budget never ends the walk. It has to stop after one full
    // round, or it would loop for ever.
    EXPECT_EQ(UpdateSignals(cheap, 0.0f), 3u);
    EXPECT_EQ(cheapLog, (std::vector<int>{0, 1, 2}));
}

TEST(WorldUpdateLists, TriggersThatAnswerFalseLeaveAndNothingRunsWhilePaused)
{
    std::vector<int> log;
    WorldUpdateList triggers;
    // The middle node is the one that answers false, so the walk must reach node 3 although its
    // predecessor unlinks during the walk.
    Node keep(&log, 1), leave(&log, 2, 0, false), other(&log, 3);
    for (Node* n : {&keep, &leave, &other})
        triggers.Link(n);
    WorldClock clock(nullptr);
    int pauser;
    clock.AddPauser(&pauser);
    UpdateTriggers(triggers, clock, 0.0f);
    EXPECT_TRUE(log.empty());
    clock.SetOverride(true);
    UpdateTriggers(triggers, clock, 0.5f);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(leave.IsLinked());
    EXPECT_EQ(triggers.Count(), 2u);
    log.clear();
    UpdateTriggers(triggers, clock, 0.5f);
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    // The same node that left the trigger list is linked again to show the difference: its false
    // answer has no effect when the list is updated as turntables.
    EXPECT_TRUE(LinkUpdateNode(triggers, &leave));
    UpdateTurntables(triggers, 0.25f);
    EXPECT_EQ(leave.lastStep, 0.25f);
    EXPECT_TRUE(leave.IsLinked()) << "turntables ignore the answer";
}

class Object : public WorldTargetObject
{
public:
    explicit Object(const WorldCoordinate& at) : m_at(at) {}
    WorldCoordinate GetTargetPosition() const override { return m_at; }
    // Knows a single name, "platform", 100 to the side of the object. For other names it returns
    // false and leaves point untouched.
    bool GetNamedPoint(const CXString& name, WorldCoordinate& point) const override
    {
        if (std::string(name.Text()) != "platform")
            return false;
        point = m_at;
        point.x += 100.0f;
        return true;
    }

private:
    WorldCoordinate m_at;
};

class Line : public WorldTargetLine
{
public:
    explicit Line(const WorldBox& box) : m_box(box) {}
    void GetTargetBounds(WorldBox& bounds) const override { bounds = m_box; }

private:
    WorldBox m_box;
};

TEST(TrainTarget, DistanceIsTheNearestVehicleAndUnresolvedTargetsAreNotArrivals)
{
    const std::vector<WorldCoordinate> train = {WorldCoordinate(0, 0, 10.0f, 0.0f, 0.0f, true),
                                                WorldCoordinate(0, 0, 40.0f, 0.0f, 0.0f, true)};
    const Object station(WorldCoordinate(1, 0, 0.0f, 0.0f, 0.0f, true));
    WorldBox box;
    WorldCoordinate c0(0, 0, 50.0f, -5.0f, 0.0f, true), c1(0, 0, 60.0f, 5.0f, 0.0f, true);
    box.InitSpanning(c0, c1);
    const Line line(box);
    // Braces are needed here: with parentheses the line would declare a function that returns a
    // Line.
    const Line emptyLine{WorldBox()};

    struct Case
    {
        const char* name;
        TrainTarget target;
        std::vector<WorldCoordinate> vehicles;
        float want;
    };
    // Cell 1 begins at 720, so the station is 710 and 680 away from the two vehicles and the
    // nearer one counts. Its platform lies at 820, which gives 780. The line's box starts at 50,
    // 10 beyond the vehicle at 40.
    std::vector<Case> cases;
    cases.push_back({"object", {&station, CXString(), nullptr}, train, 680.0f});
    cases.push_back({"named point", {&station, CXString("platform"), nullptr}, train, 780.0f});
    // A name that cannot be found does not fall back to the object's own position, which would
    // give 680. The answer is -1, which cannot be mistaken for a distance of zero.
    cases.push_back({"missing named point", {&station, CXString("yard"), nullptr}, train, -1.0f});
    cases.push_back({"line", {nullptr, CXString(), &line}, train, 10.0f});
    cases.push_back({"line without bounds", {nullptr, CXString(), &emptyLine}, train, -1.0f});
    cases.push_back({"nothing set", {}, train, -1.0f});
    cases.push_back({"no vehicles", {&station, CXString(), nullptr}, {}, -1.0f});
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(GetTrainDistanceToTarget(c.target, c.vehicles), c.want) << c.name;
    }
    EXPECT_FALSE(TrainTarget().IsSet());
    EXPECT_TRUE((TrainTarget{nullptr, CXString(), &line}).IsSet());
}

} // namespace
