#include "VehiclesTestSupport.h"

#include "LogContextCapture.h"
#include "PlatformPhysics.h"
#include "MapKindsTestSupport.h"
#include "graph/TrackVertex.h"
#include "objects/MapKindSpec.h"
#include "controls/CarControls.h"
#include "controls/EngineControls.h"
#include "items/WorldList.h"
#include "physics/TrainCarPhysicsCore.h"
#include "steam/SteamEngineControls.h"
#include "system/CXRandomGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vehicletest::motiontests {

class VehicleMotionTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { EnsureVehicleAssets(); }

protected:
    WorldCel cel;
    uint32_t straight = 0;
    std::unique_ptr<TestVehicleWorld> world;
    std::vector<std::unique_ptr<MOVehicle>> vehicles;

    void SetUp() override
    {
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
        straight = Lay(cel, a, b);
        world = std::make_unique<TestVehicleWorld>(&cel);
    }
    void TearDown() override
    {
        vehicles.clear();
        world.reset();
    }
    MOVehicle* Add(const KUID& kuid, uint32_t stretch, float at, const char* name)
    {
        vehicles.push_back(MakeVehicle(*world, kuid, Trackpos(&cel, stretch, at, 1), name));
        return vehicles.back().get();
    }
    void Run(int frames, float dt)
    {
        for (int i = 0; i < frames; ++i) {
            world->simulationTime += dt;
            world->StepVehicles(dt);
        }
    }
    bool Posted(const std::string& line) const
    {
        for (const std::string& m : world->messages)
            if (m == line)
                return true;
        return false;
    }
};

TEST_F(VehicleMotionTest, ASixteenMillisecondFrameRunsTenSlackSubSteps)
{
    Add(kWagon, straight, 100.0f, "a");
    Run(1, 0.001f);
    EXPECT_EQ(world->Vehicles().LastSubSteps(), 0u);
    TestVehicleWorld other(&cel);
    other.StepVehicles(0.016f);
    EXPECT_EQ(other.Vehicles().LastSubSteps(), 10u);
}

TEST_F(VehicleMotionTest, ASlowPushCouplesAndMergesTheTrains)
{
    MOVehicle* a = Add(kWagon, straight, 100.0f, "a");
    MOVehicle* b = Add(kWagon, straight, 110.5f, "b"); // 0.5 m apart
    TrainControls* bTrain = b->GetTrain();
    ASSERT_NE(a->GetTrain(), bTrain);
    a->SetVelocity(0.5f);
    Run(150, 0.02f);
    EXPECT_EQ(a->GetNeighbourVehicle(1), b);
    EXPECT_EQ(b->GetNeighbourVehicle(2), a);
    EXPECT_TRUE(a->End(1).coupled);
    EXPECT_EQ(a->GetTrain(), b->GetTrain()) << "one train now";
    EXPECT_TRUE(Posted("a Coupled"));
    EXPECT_TRUE(Posted("b Coupled"));
    EXPECT_FALSE(Posted("a BadCouple"));
}

// A stretched coupler above the maximum expansion stress breaks only once
// its train's break hold-off has run out; a move along the track resets the
// train's count of passes since one of its vehicles moved.
TEST_F(VehicleMotionTest, AStretchedCouplerHoldsWhileItsTrainsBreakHoldOffLasts)
{
    MOVehicle* a = Add(kWagon, straight, 100.0f, "a");
    MOVehicle* b = Add(kWagon, straight, 110.5f, "b");
    a->SetVelocity(0.5f);
    Run(150, 0.02f);
    ASSERT_TRUE(a->End(1).coupled);
    a->SetVelocity(0.0f);
    TrainControls* train = a->GetTrain();
    ASSERT_EQ(train, b->GetTrain());
    ASSERT_GT(a->GetMaxExpansionStress(), 0.0f);
    const float over = a->GetMaxExpansionStress() * 1.5f;

    struct Case
    {
        const char* what;
        float stress;
        float holdOff;
        bool breaks;
    };
    const Case cases[] = {
        {"held off", over, 0.5f, false},
        {"below the maximum", a->GetMaxExpansionStress() * 0.5f, 0.0f, false},
        {"run out", over, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world->messages.clear();
        train->SetBreakHoldOff(c.holdOff);
        a->End(1).stress = c.stress;
        a->CheckCouplerStress();
        EXPECT_EQ(a->End(1).coupled, !c.breaks);
        EXPECT_EQ(Posted("a Coupler breakage (self)"), c.breaks);
    }

    for (int i = 0; i < 3; ++i) {
        train->Update(0.02f);
        train->UpdatePhysics(0.02f);
    }
    ASSERT_GT(train->GetStepContact(), 0) << "standing still";
    a->MoveAlongTrack(0.5f);
    EXPECT_EQ(a->GetTrain()->GetStepContact(), 0) << "reset by the move";
}

TEST_F(VehicleMotionTest, TheHostActsOnAClientsRequestOnlyForItsOwnTrainsVehicleAndARealEnd)
{
    MOVehicle* a = Add(kWagon, straight, 100.0f, "a");
    MOVehicle* b = Add(kWagon, straight, 110.5f, "b");
    a->SetVelocity(0.5f);
    Run(150, 0.02f);
    ASSERT_TRUE(a->End(1).coupled);
    a->SetVelocity(0.0f);
    // Requests name vehicles by their id in the world's object list.
    struct Listed
    {
        WorldList list{nullptr, 0, 0};
        MOVehicle* vehicle = nullptr;
        ~Listed()
        {
            if (vehicle)
                list.Remove(vehicle);
        }
    } listed;
    ASSERT_TRUE(listed.list.AddWithId(a, 42));
    listed.vehicle = a;
    auto request = [](int32_t id, int32_t dir, int32_t snd = -1) {
        TagContainer c = TagContainer::MakeNew();
        c.SetInt(TagContainer::MakeTagName("id"), id);
        if (dir >= 0)
            c.SetInt(TagContainer::MakeTagName("dir"), dir);
        if (snd >= 0)
            c.SetInt(TagContainer::MakeTagName("snd"), snd);
        return c;
    };
    const int32_t id = int32_t(a->GetId());
    struct Case
    {
        const char* minor;
        TagContainer data;
        bool owner;
        bool acted;
    };
    const Case refused[] = {
        {"Uncouple", request(id, 1), false, false},       // not the sender's train
        {"Uncouple", request(id + 1000, 1), true, false}, // not this vehicle
        {"Uncouple", request(id, 0), true, false},        {"Uncouple", request(id, 3), true, false},
        {"Uncouple", request(id, -1), true, false}, // no end
        {"Uncouple", TagContainer(), true, false},        {"Explode", request(id, 1), true, false},
        {nullptr, request(id, 1), true, false},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.minor ? c.minor : "(none)");
        EXPECT_EQ(a->HandleVehicleRequest(c.minor, c.data, c.owner), c.acted);
        EXPECT_TRUE(a->End(1).coupled);
    }
    EXPECT_TRUE(a->HandleVehicleRequest("Uncouple", request(id, 1), true));
    EXPECT_FALSE(a->End(1).coupled);
    EXPECT_NE(a->GetTrain(), b->GetTrain()) << "split";
    EXPECT_TRUE(a->HandleVehicleRequest("Couple", request(id, 1), true));
    EXPECT_TRUE(a->End(1).coupled);
    EXPECT_EQ(a->GetTrain(), b->GetTrain());
    EXPECT_TRUE(a->HandleVehicleRequest("Reverse", request(id, -1, 1), true));
    EXPECT_EQ(a->GetNeighbourVehicle(2), b) << "turned about";
    EXPECT_EQ(a->GetNeighbourVehicle(1), nullptr);
}

// Each physics step's motion, in the body's own frame, reaches the train's
// limit monitors: a run at 10 m/s passes a 5 m/s limit, the stop passes an
// along-the-track acceleration limit, and nothing on the straight passes an
// across-the-track one.
TEST_F(VehicleMotionTest, TheBodysEstimatedMotionReachesItsTrainsLimitMonitors)
{
    MOVehicle* a = Add(kWagon, straight, 100.0f, "a");
    TrainControls* train = a->GetTrain();
    ASSERT_NE(train, nullptr);
    const int speed = 1, along = 2, across = 3;
    train->SetLimitMonitor(&speed, 5.0f, 0.0f, 0.0f, 0.0f, "Speed");
    train->SetLimitMonitor(&along, 0.0f, 50.0f, 0.0f, 0.0f, "Along");
    train->SetLimitMonitor(&across, 0.0f, 0.0f, 1.0f, 0.0f, "Across");
    a->SetVelocity(10.0f);
    Run(10, 0.02f);
    train->UpdateLimitMonitors();
    EXPECT_EQ(world->trains.posts, (std::vector<std::string>{"Speed/over-limit", "Along/over-limit"}))
        << "the first estimate after the start is a jump from standing";
    world->trains.posts.clear();
    Run(10, 0.02f);
    train->UpdateLimitMonitors();
    EXPECT_EQ(world->trains.posts, std::vector<std::string>{"Along/under-limit"}) << "steady at speed";
    world->trains.posts.clear();
    a->SetVelocity(0.0f);
    Run(10, 0.02f);
    train->UpdateLimitMonitors();
    EXPECT_EQ(world->trains.posts, (std::vector<std::string>{"Speed/under-limit", "Along/over-limit"}));
}

TEST_F(VehicleMotionTest, AFastPushIsABadCouple)
{
    MOVehicle* a = Add(kWagon, straight, 100.0f, "a");
    Add(kWagon, straight, 110.5f, "b");
    a->SetVelocity(5.0f);
    Run(20, 0.02f);
    EXPECT_TRUE(Posted("a BadCouple"));
    EXPECT_TRUE(Posted("b BadCouple"));
    EXPECT_TRUE(Posted("a Coupled")) << "it still couples";
}

// With coupler breakage in the realistic model a fast contact breaks both
// couplers instead of posting "BadCouple": each loses its end's coupling
// permission until repaired, and "Coupled" is still posted when they coupled
// ("Collided" when they did not).
TEST_F(VehicleMotionTest, AFastContactWithBreakageBreaksBothCouplersAndStillSaysWhetherTheyCoupled)
{
    for (const bool coupling : {true, false}) {
        SCOPED_TRACE(coupling ? "coupling" : "not coupling");
        world->messages.clear();
        const float at = coupling ? 100.0f : 400.0f;
        MOVehicle* a = Add(kWagon, straight, at, coupling ? "a" : "c");
        MOVehicle* b = Add(kWagon, straight, at + 10.5f, coupling ? "b" : "d");
        if (!coupling) {
            a->SetCouplingMask(0);
            b->SetCouplingMask(0);
        }
        a->SetCouplerBreakage(true);
        a->GetTrain()->physicsModel = 2;
        a->SetVelocity(5.0f);
        const std::string name = a->GetName(), other = b->GetName();
        for (int i = 0; i < 20 && !Posted(name + " Coupler breakage (self)"); ++i)
            Run(1, 0.02f);
        EXPECT_TRUE(Posted(name + " Coupler breakage (self)"));
        EXPECT_TRUE(Posted(other + " Coupler breakage (self)"));
        EXPECT_FALSE(Posted(name + " BadCouple")) << "it breaks instead";
        EXPECT_EQ(Posted(name + " Coupled"), coupling);
        EXPECT_EQ(Posted(other + " Coupled"), coupling);
        EXPECT_EQ(Posted(name + " Collided"), !coupling);
        EXPECT_NE(a->GetTrain(), b->GetTrain()) << "broken apart";
        if (!coupling)
            continue;
        EXPECT_EQ(a->GetCouplingMask(), 2u) << "its front may not couple";
        EXPECT_EQ(b->GetCouplingMask(), 1u) << "nor the other's back";
        a->RepairCoupler(true);
        EXPECT_EQ(a->GetCouplingMask(), 3u);
        EXPECT_TRUE(Posted(name + " Coupler Repaired (self)"));
    }
}

TEST_F(VehicleMotionTest, ABendDerailsWhenItsAngleTimesTheSpeedPassesTheLevelsLimit)
{
    const uint32_t corner = cel.NewTrackVertex(At(2000, 0));
    const uint32_t start = cel.NewTrackVertex(At(1900, 0));
    const uint32_t beyond = cel.NewTrackVertex(At(2000 + 100 * std::cos(1.0f), 100 * std::sin(1.0f)));
    const uint32_t in = Lay(cel, start, corner);
    Lay(cel, corner, beyond);
    // The angle between the vehicle's two halves where it stands in the bend.
    world->derailLevel = 1;
    MOVehicle* probe = Add(kWagon, in, 100.0f, "probe");
    probe->SetVelocity(1.0f);
    probe->UpdateAfterPhysics();
    probe->UpdateCouplerPositions();
    const float angle = probe->GetCurveAngle();
    ASSERT_GT(angle, 0.02f) << "the vehicle stands in the bend";
    ASSERT_FALSE(probe->IsDerailedVehicle());
    vehicles.pop_back();
    struct Case
    {
        int32_t level;
        float limit; // of angle times speed
        float factor;
        bool derails;
    };
    // Scaled to the chords' angle: for a bend of 1 rad, 11 m/s derails at
    // level 1 and 9 m/s does not; level 2 derails at 6 m/s.
    for (const Case& c : {Case{1, 10.0f, 1.1f, true}, Case{1, 10.0f, 0.9f, false}, Case{2, 5.0f, 1.2f, true},
                          Case{2, 5.0f, 0.9f, false}, Case{0, 10.0f, 3.0f, false}}) {
        const float speed = c.limit * c.factor / angle;
        SCOPED_TRACE(testing::Message() << "level " << c.level << " at " << speed);
        world->derailLevel = c.level;
        MOVehicle* v = Add(kWagon, in, 100.0f, "v");
        v->SetVelocity(speed);
        v->UpdateAfterPhysics();
        v->UpdateCouplerPositions();
        EXPECT_EQ(v->IsDerailedVehicle(), c.derails);
        EXPECT_EQ(Posted("v Derailed"), c.derails);
        world->messages.clear();
        vehicles.pop_back();
    }
}

// A step that would pass an active travel limit holds the vehicle at it with
// its train's hand brakes on (a train creeping at under 0.1 m/s takes them)
// while it runs slower than the limit's
// threshold, and derails it (letting it run on) when faster; both limits'
// remaining distances follow every step, active or not.
TEST_F(VehicleMotionTest, ATravelLimitHoldsASlowVehicleAtItAndDerailsAFastOne)
{
    struct Case
    {
        const char* what;
        bool forward;    // the limit set
        bool active;
        float velocity;  // the vehicle's
        float step;      // the travel asked
        float moved;     // the travel allowed
        bool braked;
        bool derails;
        double forwardLeft, backwardLeft; // both limits' remaining distances after
    };
    const Case cases[] = {
        {"short of it", true, true, 0.05f, 0.3f, 0.3f, false, false, 0.7, 1.3},
        {"slow past it", true, true, 0.05f, 0.6f, 0.4f, true, false, 0.4, 1.6},
        {"slow, far past", true, true, 0.05f, 1.5f, 0.0f, true, false, -0.5, 2.5},
        {"fast past it", true, true, 6.0f, 0.6f, 0.6f, false, true, 0.4, 1.6},
        {"inactive", true, false, 0.05f, 0.6f, 0.6f, false, false, 0.4, 1.6},
        {"backward limit forward", false, true, 0.05f, 0.6f, 0.6f, false, false, 0.4, 1.6},
        {"slow back past it", false, true, -0.05f, -0.6f, -0.4f, true, false, 1.6, 0.4},
        {"fast back past it", false, true, -6.0f, -0.6f, -0.6f, false, true, 1.6, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MOVehicle* v = Add(kWagon, straight, 100.0f, "v");
        v->SetVelocity(c.velocity);
        v->UpdateAfterPhysics();
        v->SetTravelLimit(true, c.forward && c.active, 1.0, 5.0f);
        v->SetTravelLimit(false, !c.forward && c.active, 1.0, 5.0f);
        if (CarControls* controls = v->GetControls())
            controls->handBrake = 0;
        EXPECT_FLOAT_EQ(v->LimitTravel(c.step), c.moved);
        EXPECT_EQ(v->IsDerailedVehicle(), c.derails);
        ASSERT_NE(v->GetControls(), nullptr);
        EXPECT_EQ(v->GetControls()->handBrake != 0, c.braked);
        EXPECT_NEAR(v->GetTravelLimitRemaining(true), c.forwardLeft, 1e-6);
        EXPECT_NEAR(v->GetTravelLimitRemaining(false), c.backwardLeft, 1e-6);
        vehicles.pop_back();
    }
}

// After the physics step a frozen train's vehicle keeps the speed it had
// (its train stands still without losing it); a vehicle moving off at more
// than 1 m/s forgets what it loaded and unloaded at the stop, one creeping
// below that keeps it.
TEST_F(VehicleMotionTest, AfterThePhysicsStepAFrozenTrainKeepsItsSpeedAndMovingOffForgetsTheStopsLoads)
{
    MOVehicle* a = Add(kWagon, straight, 100.0f, "a");
    struct Case
    {
        float velocity;
        bool frozen;
        float after;
        bool forgets;
    };
    for (const Case& c : {Case{0.8f, false, 0.8f, false}, Case{3.0f, false, 3.0f, true},
                          Case{3.0f, true, 3.0f, false}}) {
        SCOPED_TRACE(testing::Message() << c.velocity << (c.frozen ? " frozen" : ""));
        a->GetTrain()->SetPhysicsDisabled(false);
        a->SetVelocity(c.velocity);
        a->UpdateAfterPhysics();
        ASSERT_FLOAT_EQ(a->GetVelocityValue(), c.velocity);
        a->ScriptState().loadedThisStop = a->ScriptState().unloadedThisStop = true;
        a->GetTrain()->SetPhysicsDisabled(c.frozen);
        // Frozen, the step moves nothing: the core is left without momentum.
        if (c.frozen)
            a->SetVelocity(0.0f);
        a->UpdateAfterPhysics();
        EXPECT_FLOAT_EQ(a->GetVelocityValue(), c.after);
        EXPECT_EQ(a->ScriptState().loadedThisStop, !c.forgets);
        EXPECT_EQ(a->ScriptState().unloadedThisStop, !c.forgets);
    }
    a->GetTrain()->SetPhysicsDisabled(false);
}

// After the physics step the vehicle takes its core's velocity only when it
// changed by more than 0.3 m/s or is below 0.1 m/s in size, so the small
// wobbles of the slack sub-steps leave its velocity and speed alone.
TEST_F(VehicleMotionTest, AfterThePhysicsStepOnlyALargeChangeOrACrawlReachesTheVehiclesVelocity)
{
    MOVehicle* a = Add(kWagon, straight, 100.0f, "a");
    struct Case
    {
        float core, velocity;
    };
    a->SetVelocity(2.0f);
    a->UpdateAfterPhysics();
    ASSERT_FLOAT_EQ(a->GetVelocityValue(), 2.0f);
    for (const Case& c : {Case{2.2f, 2.0f}, Case{1.8f, 2.0f}, Case{2.35f, 2.35f}, Case{-2.35f, -2.35f},
                          Case{0.05f, 0.05f}, Case{0.2f, 0.05f}, Case{0.0f, 0.0f}}) {
        SCOPED_TRACE(c.core);
        a->SetVelocity(c.core);
        a->UpdateAfterPhysics();
        EXPECT_FLOAT_EQ(a->GetVelocityValue(), c.velocity);
        EXPECT_FLOAT_EQ(a->GetSpeedValue(), std::fabs(c.velocity));
    }
}

// Through a bend the body turns during each frame's physics step; the
// frame-start orientation is where it pointed as the frame began.
TEST_F(VehicleMotionTest, TheFrameStartOrientationIsTheBodysAsTheFrameBegan)
{
    const uint32_t corner = cel.NewTrackVertex(At(2000, 0));
    const uint32_t start = cel.NewTrackVertex(At(1980, 0));
    const uint32_t beyond = cel.NewTrackVertex(At(2000 + 20 * std::cos(1.0f), 20 * std::sin(1.0f)));
    const uint32_t in = Lay(cel, start, corner);
    Lay(cel, corner, beyond);
    cel.GetTrackStretch(in)->SetTrackCondition(1.0f);
    MOVehicle* a = Add(kWagon, in, 12.0f, "a");
    EXPECT_EQ(a->GetFrameStartOrientation().w, 1.0f) << "none before the first frame";
    a->SetVelocity(10.0f);
    Run(1, 0.1f);
    for (int i = 0; i < 5; ++i) {
        const Zel::Quaternion before = a->GetOrientation();
        a->SetVelocity(10.0f);
        Run(1, 0.1f);
        const Zel::Quaternion& start = a->GetFrameStartOrientation();
        EXPECT_FLOAT_EQ(start.z, before.z) << i;
        EXPECT_FLOAT_EQ(start.w, before.w) << i;
        EXPECT_GT(std::fabs(a->GetOrientation().z - before.z), 1e-4f) << "the body turned in the step";
    }
}

// The "tunnel" controller is 1 while the vehicle runs on a tunnel stretch;
// the tunnel stays recent for 3 s of simulation time after it leaves one.
TEST_F(VehicleMotionTest, TheTunnelControllerFollowsTheStretchAndTheTunnelStaysRecentForThreeSeconds)
{
    TrackStretch* stretch = cel.GetTrackStretch(straight);
    ASSERT_NE(stretch, nullptr);
    const uint32_t plain = stretch->GetStateFlags() & ~TrackStretch::kFlagTunnel;
    stretch->SetStateFlags(plain | TrackStretch::kFlagStructureKnown | TrackStretch::kFlagTunnel);
    ASSERT_TRUE(stretch->IsTunnel());
    MOVehicle* a = Add(kWagon, straight, 100.0f, "a");
    EXPECT_FALSE(a->WasInTunnelRecently()) << "never in one yet";
    a->SetVelocity(2.0f);
    Run(1, 0.02f);
    EXPECT_FLOAT_EQ(a->GetControllers().tunnel, 1.0f);
    EXPECT_TRUE(a->WasInTunnelRecently());
    stretch->SetStateFlags(plain | TrackStretch::kFlagStructureKnown);
    Run(1, 0.02f);
    EXPECT_FLOAT_EQ(a->GetControllers().tunnel, 0.0f);
    EXPECT_TRUE(a->WasInTunnelRecently()) << "left it a frame ago";
    world->simulationTime += 2.9;
    EXPECT_TRUE(a->WasInTunnelRecently());
    world->simulationTime += 0.2;
    EXPECT_FALSE(a->WasInTunnelRecently());
}

namespace {

// How far the body leans across the track: its up axis along its heading's
// horizontal side (the side the body would have on level track).
float Lean(const MOVehicle& v)
{
    const Zel::Quaternion& q = v.GetOrientation();
    const Zel::Vector3 up = q.RotateVector(Zel::Vector3{0.0f, 0.0f, 1.0f});
    const Zel::Vector3 along = q.RotateVector(Zel::Vector3{0.0f, 1.0f, 0.0f});
    const float n = std::sqrt(along.x * along.x + along.y * along.y);
    // along x up, flattened: the heading frame's x axis.
    const float sx = along.y / n, sy = -along.x / n;
    return std::asin(up.x * sx + up.y * sy);
}

// How far the body's nose dips: its up axis along its heading, flattened.
float Pitch(const MOVehicle& v)
{
    const Zel::Quaternion& q = v.GetOrientation();
    const Zel::Vector3 up = q.RotateVector(Zel::Vector3{0.0f, 0.0f, 1.0f});
    const Zel::Vector3 along = q.RotateVector(Zel::Vector3{0.0f, 1.0f, 0.0f});
    const float n = std::sqrt(along.x * along.x + along.y * along.y);
    return -std::asin((up.x * along.x + up.y * along.y) / n);
}

} // namespace

// On rough track at speed the suspension pitches and rolls the body as its
// state says; on a canted bend the body leans by the cant as well.
TEST_F(VehicleMotionTest, TheBodyLeansWithTheCantAndPitchesAndRollsWithItsSuspension)
{
    cel.GetTrackStretch(straight)->SetTrackCondition(0.0f);
    MOVehicle* a = Add(kWagon, straight, 100.0f, "a");
    const float* s = a->GetSuspensionState();
    a->SetVelocity(10.0f);
    int frames = 0;
    for (; frames < 3000 && (std::fabs(s[3]) < 0.005f || std::fabs(s[2]) < 0.001f); ++frames) {
        a->SetVelocity(10.0f);
        Run(1, 0.02f);
    }
    ASSERT_LT(frames, 3000) << "rough track shakes the body";
    EXPECT_NEAR(Lean(*a), s[3], 2e-4f);
    EXPECT_NEAR(Pitch(*a), s[2], 2e-4f);

    // A canted bend: the cant and the suspension's roll lean the body together.
    const uint32_t corner = cel.NewTrackVertex(At(2000, 0));
    const uint32_t start = cel.NewTrackVertex(At(1900, 0));
    const uint32_t beyond = cel.NewTrackVertex(At(2000 + 100 * std::cos(1.0f), 100 * std::sin(1.0f)));
    for (uint32_t vertex : {corner, start, beyond})
        cel.GetTrackVertex(vertex)->SetSuperelevation(500.0f, 0.1f);
    const uint32_t in = Lay(cel, start, corner);
    Lay(cel, corner, beyond);
    cel.GetTrackStretch(in)->SetTrackCondition(1.0f);
    MOVehicle* b = Add(kWagon, in, 90.0f, "b");
    Run(1, 0.02f);
    const float cant = b->GetTrackpos().GetBankAngle();
    ASSERT_GT(std::fabs(cant), 0.01f) << "the bend is canted";
    const float* t = b->GetSuspensionState();
    EXPECT_NEAR(Lean(*b), cant + t[3], 2e-4f);
    EXPECT_NEAR(Pitch(*b), t[2], 2e-4f);
}

// The suspension's shake draws from the vehicle's own generator: two wagons
// alike on rough track, in worlds of their own, shake alike even while the
// process-wide generator is drawn between their frames (as other threads
// draw from it), so the same drive shows the same bodies every run.
TEST_F(VehicleMotionTest, TheSuspensionsShakeIsTheSameWhateverElseDrawsRandomNumbers)
{
    cel.GetTrackStretch(straight)->SetTrackCondition(0.0f);
    WorldCel otherCel;
    const uint32_t otherStraight =
        Lay(otherCel, otherCel.NewTrackVertex(At(0, 0)), otherCel.NewTrackVertex(At(1000, 0)));
    otherCel.GetTrackStretch(otherStraight)->SetTrackCondition(0.0f);
    TestVehicleWorld otherWorld(&otherCel);
    MOVehicle* a = Add(kWagon, straight, 100.0f, "a");
    std::unique_ptr<MOVehicle> b = MakeVehicle(otherWorld, kWagon, Trackpos(&otherCel, otherStraight, 100.0f, 1), "a");
    ASSERT_NE(b, nullptr);
    const float* sa = a->GetSuspensionState();
    const float* sb = b->GetSuspensionState();
    bool shook = false;
    for (int frame = 0; frame < 400; ++frame) {
        a->SetVelocity(10.0f);
        b->SetVelocity(10.0f);
        Run(1, 0.02f);
        for (int other = 0; other < frame % 7; ++other)
            CXRandomNext();
        otherWorld.simulationTime += 0.02f;
        otherWorld.StepVehicles(0.02f);
        ASSERT_EQ(sa[2], sb[2]) << "pitch, frame " << frame;
        ASSERT_EQ(sa[3], sb[3]) << "roll, frame " << frame;
        shook = shook || std::fabs(sa[2]) > 1e-4f;
    }
    EXPECT_TRUE(shook) << "rough track shakes the body";
    b.reset();
}

// The suspension's roughness is 1 less the track quality: a stretch whose
// condition was never set (-1, as every new stretch) is of middling quality,
// not the roughest, and a condition beyond 1 is as smooth as 1.
TEST(VehicleTrackRoughness, IsOneLessTheQualityAndAnUnsetConditionIsMiddling)
{
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0));
    TrackStretch* stretch = cel.GetTrackStretch(cel.Connect(a, b));
    ASSERT_NE(stretch, nullptr);
    EXPECT_FLOAT_EQ(MOVehicle::TrackRoughness(nullptr), 0.5f);
    EXPECT_FLOAT_EQ(MOVehicle::TrackRoughness(stretch), 0.5f) << "never set";
    struct Case
    {
        float condition, roughness;
    };
    for (const Case& c : {Case{-1.0f, 0.5f}, Case{0.0f, 1.0f}, Case{0.25f, 0.75f}, Case{1.0f, 0.0f}, Case{2.0f, 0.0f},
                          Case{std::nanf(""), 0.5f}}) {
        stretch->SetTrackCondition(c.condition);
        EXPECT_FLOAT_EQ(MOVehicle::TrackRoughness(stretch), c.roughness) << c.condition;
    }
}

// Standing on smooth track the suspension settles and rests (its body's turn
// no longer changes); it wakes once the vehicle moves.
TEST_F(VehicleMotionTest, ASettledSuspensionRestsUntilTheVehicleMoves)
{
    cel.GetTrackStretch(straight)->SetTrackCondition(1.0f);
    MOVehicle* a = Add(kWagon, straight, 100.0f, "a");
    a->SetVelocity(0.0f);
    a->UpdateAfterPhysics();
    a->UpdateSuspension(0.02f);
    EXPECT_TRUE(a->IsSuspensionAtRest());
    const Zel::Quaternion before = a->GetSuspensionOrientation();
    a->UpdateSuspension(0.02f);
    EXPECT_TRUE(a->IsSuspensionAtRest());
    EXPECT_EQ(a->GetSuspensionOrientation().w, before.w);
    a->SetVelocity(0.5f);
    a->UpdateAfterPhysics();
    a->UpdateSuspension(0.02f);
    // Moving, it works again (and rests again only once settled).
    a->UpdateSuspension(0.02f);
    EXPECT_GE(a->GetSpeedValue(), 1e-5f);
}

// A trackside object's bump lifts the body: slowly only while a bogey stands
// on it, by that bogey's share of the back length, until the body has pitched
// as far (or to its limit); fast, whole, its pitch turned for the back half
// and its roll for a reversed vehicle. Passed, it is forgotten.
TEST_F(VehicleMotionTest, ATracksideBumpPitchesTheBodyOnceUnderABogeyOrWholeAtSpeed)
{
    cel.GetTrackStretch(straight)->SetTrackCondition(1.0f);
    kindstest::SpecMaker specs;
    SpecReference spec = specs.Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\n");
    auto make = [&](float at) {
        std::unique_ptr<MOTrackside> mark(
            static_cast<MOTrackside*>(MapKindSpec::Of(spec)->ConstructObject(world.get())));
        mark->SetFlagBit(0, true);
        mark->SetTrackBumpAngles(2.0f, 1.0f);
        mark->SetTrackpos(Trackpos(&cel, straight, at, 1));
        mark->UpdateTrackAttachment();
        return mark;
    };
    constexpr float kPitch = 2.0f * 3.14159265f / 180.0f, kRoll = 1.0f * 3.14159265f / 180.0f;
    // The wagon stands at 100: 5 m either side, bogeys 3 m out (at 103 and 97).
    MOVehicle* a = Add(kWagon, straight, 100.0f, "a");
    ASSERT_EQ(a->GetBogeys().size(), 2u);
    // The two bogeys hang from their cached points, 3 m either side.
    EXPECT_FLOAT_EQ(a->GetBogeys()[0]->GetPivotOffset(), 3.0f);
    EXPECT_FLOAT_EQ(a->GetBogeys()[1]->GetPivotOffset(), -3.0f);
    const float* s = a->GetSuspensionState();
    const float pitchLimit = a->Spec().GetSuspensionPitchLimit();
    {
        std::unique_ptr<MOTrackside> between = make(100.0f);
        a->SetVelocity(4.0f);
        a->UpdateAfterPhysics();
        a->UpdateSuspension(0.02f);
        EXPECT_EQ(a->CountAppliedBumps(), 0u) << "no bogey stands on it";
        EXPECT_FLOAT_EQ(s[0], 0.0f);
    }
    std::unique_ptr<MOTrackside> under = make(103.0f);
    a->UpdateSuspension(0.02f);
    ASSERT_EQ(a->CountAppliedBumps(), 1u);
    EXPECT_NEAR(s[0], kPitch * 3.0f / 5.0f, 1e-6f) << "the front bogey's share";
    EXPECT_NEAR(s[1], kRoll, 1e-6f);
    int frames = 0;
    float highest = 0.0f;
    for (; frames < 20000 && (s[0] != 0.0f || s[1] != 0.0f); ++frames) {
        a->UpdateSuspension(0.05f);
        highest = std::fmax(highest, s[2]);
    }
    ASSERT_LT(frames, 20000) << "the bump is spent";
    EXPECT_GE(highest, std::fmin(kPitch * 3.0f / 5.0f, pitchLimit) - 1e-6f) << "once the body has pitched as far";
    EXPECT_EQ(a->CountAppliedBumps(), 1u) << "kept, done, while still under the body";
    under.reset();
    a->UpdateSuspension(0.02f);
    EXPECT_EQ(a->CountAppliedBumps(), 0u) << "passed";

    struct Case
    {
        float at;
        bool reversed;
        float pitch, roll;
    };
    for (const Case& c : {Case{103.0f, false, kPitch, kRoll}, Case{97.5f, false, -kPitch, kRoll},
                          Case{101.0f, true, kPitch, -kRoll}}) {
        SCOPED_TRACE(testing::Message() << c.at << (c.reversed ? " reversed" : ""));
        std::unique_ptr<MOTrackside> bump = make(c.at);
        a->SetReversedInTrain(c.reversed);
        a->SetVelocity(6.0f);
        a->UpdateAfterPhysics();
        a->UpdateSuspension(0.02f);
        EXPECT_NEAR(s[0], c.pitch, 1e-6f);
        EXPECT_NEAR(s[1], c.roll, 1e-6f);
        bump.reset();
        a->UpdateSuspension(0.02f);
        EXPECT_EQ(a->CountAppliedBumps(), 0u);
    }
    a->SetReversedInTrain(false);
}

TEST_F(VehicleMotionTest, AStretchOfATrackTheVehicleCannotRunOnDerailsIt)
{
    struct Case
    {
        const char* laid;
        KUID asset; // null: none set, as a generated course lays its stretches
        bool derails;
        const char* logged;
    };
    const KUID missing{400, 999, 0};
    // A stretch without an installed track asset runs on the default track.
    for (const Case& c : {Case{"the fixture track", kTrack, false, nullptr},
                          Case{"a road", kRoad, true, "1 Vehicle incompatible with track: Fixture Road"},
                          Case{"a track asset not installed", missing, false, nullptr},
                          Case{"a vehicle as its track", kWagon, false, nullptr},
                          Case{"no asset of its own", KUID::Null(), false, nullptr}}) {
        SCOPED_TRACE(c.laid);
        const uint32_t a = cel.NewTrackVertex(At(0, 50)), b = cel.NewTrackVertex(At(1000, 50));
        const uint32_t laid = cel.Connect(a, b);
        if (!c.asset.IsNull())
            cel.GetTrackStretch(laid)->SetTrackAsset(c.asset);
        vosktest::LogContextCapture log;
        MOVehicle* v = Add(kWagon, laid, 100.0f, "v");
        EXPECT_EQ(v->IsDerailedVehicle(), c.derails);
        if (c.logged)
            EXPECT_TRUE(log.Has(c.logged));
        else
            EXPECT_FALSE(log.Has("Vehicle incompatible with track"));
        Trackpos at;
        EXPECT_EQ(v->GetTrackpos(at), !c.derails);
        vehicles.pop_back();
    }
    MOVehicle* w = Add(kWagon, straight, 100.0f, "w");
    EXPECT_FALSE(w->IsDerailedVehicle());
}

TEST_F(VehicleMotionTest, TheSoundsOfHornSlackAndFlangeGoToTheSoundManager)
{
    MOVehicle* loco = Add(kLoco, straight, 100.0f, "loco");
    loco->GetTrain()->SoundHorn(true);
    loco->UpdateSounds(0.02f);
    RecordingSounds& s = world->soundLog;
    EXPECT_TRUE(loco->IsHornSounding());
    EXPECT_TRUE(s.Has("MOVehicle::StartHorn: sample horn.wav"));
    EXPECT_TRUE(s.Has("MOVehicle::StartHorn: play"));
    // The train lets the horn go a tenth of a second after it is released.
    loco->GetTrain()->SoundHorn(false);
    loco->GetTrain()->PostUpdate(0.2f);
    loco->GetTrain()->PostUpdate(0.2f);
    loco->UpdateSounds(0.02f);
    EXPECT_FALSE(loco->IsHornSounding());

    world->simulationTime = 10.0;
    loco->PlaySlackSound();
    loco->PlaySlackSound(); // within 0.2 s: once
    int slack = 0;
    for (const std::string& l : s.log)
        if (l.rfind("MOVehicle::PlaySlackSound: sample sounds/slack/slack", 0) == 0)
            ++slack;
    EXPECT_EQ(slack, 1);
    EXPECT_TRUE(s.Has("MOVehicle::PlaySlackSound: distances 25 200"));

    // A tight bend under the bogeys at 18 km/h squeals on the vehicle with the focus.
    const uint32_t corner = cel.NewTrackVertex(At(3000, 0));
    const uint32_t start = cel.NewTrackVertex(At(2980, 0));
    const uint32_t beyond = cel.NewTrackVertex(At(3000 + 20 * std::cos(1.0f), 20 * std::sin(1.0f)));
    const uint32_t in = Lay(cel, start, corner);
    Lay(cel, corner, beyond);
    MOVehicle* wagon = Add(kWagon, in, 20.0f, "wagon");
    wagon->SetTrackSoundFocus(true);
    wagon->SetVelocity(5.0f);
    wagon->UpdateAfterPhysics();
    wagon->UpdatePlacement();
    wagon->UpdatePlacement();
    EXPECT_TRUE(s.Has("MOVehicle::UpdatePlacement: sample sounds/track/flange_squeal.wav"));
}

// The fixture wagon's back bogey is set the other way round: it heads half
// a turn about, which is no bend. On straight track, either way along it,
// the bogeys read no bend and the wagon does not squeal.
TEST_F(VehicleMotionTest, ABogeySetTheOtherWayRoundReadsNoBendOnStraightTrack)
{
    for (const uint8_t forward : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(forward));
        vehicles.push_back(MakeVehicle(*world, kWagon, Trackpos(&cel, straight, 300.0f, forward), "w"));
        MOVehicle* w = vehicles.back().get();
        ASSERT_EQ(w->GetBogeys().size(), 2u);
        ASSERT_TRUE(w->GetBogeys()[1]->IsReversed());
        w->SetTrackSoundFocus(true);
        w->SetVelocity(5.0f);
        w->UpdateAfterPhysics();
        w->UpdatePlacement();
        w->UpdatePlacement();
        EXPECT_NEAR(w->GetBogeyAngleDifference(), 0.0f, 1e-4f);
        EXPECT_FALSE(world->soundLog.Has("MOVehicle::UpdatePlacement: sample sounds/track/flange_squeal.wav"));
        vehicles.pop_back();
    }
}

namespace {

Zel::Quaternion Then(const Zel::Quaternion& a, const Zel::Quaternion& b)
{
    return Zel::Quaternion{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                           a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

} // namespace

// A bogey's place and turn are the body's own frame's: on a diagonal the
// bogey with sideplay stands on the body's centre line at its pivot (no
// offset across or along), a reversed one turned half about; on a canted
// bend each bogey leans by the cant under its pivot and stands as much
// higher as its rails do than the body's.
TEST_F(VehicleMotionTest, ABogeyStandsAndTurnsInTheBodysFrameWithTheCantAndRailsUnderIt)
{
    const uint32_t a = cel.NewTrackVertex(At(2000, 0)), b = cel.NewTrackVertex(At(2500, 500));
    const uint32_t diagonal = Lay(cel, a, b);
    MOVehicle* v = Add(kWagon, diagonal, 300.0f, "v");
    ASSERT_EQ(v->GetBogeys().size(), 2u);
    for (oBogey* bogey : v->GetBogeys())
        bogey->SetSideplayPermitted(true);
    v->UpdatePlacement();
    for (const oBogey* bogey : v->GetBogeys()) {
        SCOPED_TRACE(bogey->IsReversed() ? "reversed" : "forward");
        const float* local = bogey->GetLocalPosition();
        EXPECT_NEAR(local[0], 0.0f, 1e-3f);
        EXPECT_NEAR(local[1], 0.0f, 1e-3f);
        EXPECT_NEAR(local[2], 0.0f, 1e-3f);
        const Zel::Quaternion& q = bogey->GetLocalOrientation();
        // Forward: no turn against the body; reversed: half a turn about z.
        EXPECT_NEAR(std::fabs(q.w), bogey->IsReversed() ? 0.0f : 1.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(q.z), bogey->IsReversed() ? 1.0f : 0.0f, 1e-4f);
    }

    const uint32_t corner = cel.NewTrackVertex(At(4000, 0));
    const uint32_t start = cel.NewTrackVertex(At(3900, 0));
    const uint32_t beyond = cel.NewTrackVertex(At(4000 + 100 * std::cos(1.0f), 100 * std::sin(1.0f)));
    // Banked from none at the start to the corner's.
    for (uint32_t vertex : {corner, beyond})
        cel.GetTrackVertex(vertex)->SetSuperelevation(500.0f, 0.1f);
    const uint32_t in = Lay(cel, start, corner);
    Lay(cel, corner, beyond);
    cel.GetTrackStretch(in)->SetTrackCondition(1.0f);
    MOVehicle* w = Add(kWagon, in, 60.0f, "w");
    w->UpdatePlacement();
    const float bodyRails = w->GetTrackpos().GetHeightAboveSpline();
    for (size_t i = 0; i < 2; ++i) {
        const oBogey& bogey = *w->GetBogeys()[i];
        SCOPED_TRACE(i);
        const Trackpos pivot = w->GetBogeyTrackpos(i == 0);
        const float cant = pivot.GetBankAngle();
        ASSERT_GT(std::fabs(cant), 0.01f) << "canted under the pivot";
        // Level track: the body barely pitches, so its frame's height is the world's.
        EXPECT_NEAR(bogey.GetLocalPosition()[2], pivot.GetHeightAboveSpline() - bodyRails, 2e-3f);
        // In the world the bogey leans by its own cant, whatever the body does.
        Zel::Quaternion world = Then(w->GetOrientation(), bogey.GetLocalOrientation());
        if (bogey.IsReversed())
            world = Then(world, Zel::Quaternion{0.0f, 0.0f, 1.0f, 0.0f});
        const Zel::Vector3 up = world.RotateVector(Zel::Vector3{0.0f, 0.0f, 1.0f});
        const Zel::Vector3 along = world.RotateVector(Zel::Vector3{0.0f, 1.0f, 0.0f});
        const float n = std::sqrt(along.x * along.x + along.y * along.y);
        EXPECT_NEAR(std::asin(up.x * along.y / n - up.y * along.x / n), cant, 2e-3f);
    }
    const float front = w->GetBogeyTrackpos(true).GetHeightAboveSpline();
    const float back = w->GetBogeyTrackpos(false).GetHeightAboveSpline();
    EXPECT_GT(std::fabs(front - back), 1e-3f) << "the rails rise along the bend";
}

// Where a horn sounds and what it plays: a two-part whistle from the body's
// whistle point (the cab's horn point without one), starting with its
// "horn_start.wav" and its loop queued eight times behind; a plain horn
// from the cab's point, whistle or not; either heard from its own cab at
// the listener, with no distances; a three-part chime's ramping sound from
// the whistle when the body had one as its sounds were bound.
TEST_F(VehicleMotionTest, AWhistleSoundsFromTheBodysWhistlePointAndAPlainHornFromTheCab)
{
    struct Case
    {
        const char* what;
        KUID vehicle;
        bool whistlePoint;
        bool fromCab;
        const char* point; // nullptr: at the listener
        const char* first;
        size_t loops;
    };
    const Case cases[] = {
        {"two-part, whistle point", kWhistleLoco, true, false, "a.whistle", "horn_start.wav", 8},
        {"two-part, no whistle point", kWhistleLoco, false, false, "a.cabfront", "horn_start.wav", 8},
        {"plain, whistle point", kLoco, true, false, "a.cabfront", "horn.wav", 0},
        {"two-part, from its cab", kWhistleLoco, true, true, nullptr, "horn_start.wav", 8},
        {"plain, from its cab", kLoco, false, true, nullptr, "horn.wav", 0},
    };
    float at = 100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSounds& s = world->soundLog;
        s.log.clear();
        MOVehicle* v = Add(c.vehicle, straight, at, "v");
        at += 100.0f;
        MOVehicle::EffectPoints points;
        points.whistle = c.whistlePoint;
        v->SetEffectPoints(points);
        world->viewedCab = c.fromCab ? v : nullptr;
        v->GetTrain()->SoundHorn(true);
        v->UpdateSounds(0.02f);
        world->viewedCab = nullptr;
        ASSERT_TRUE(v->IsHornSounding());
        std::vector<std::string> horn;
        for (const std::string& line : s.log)
            if (line.rfind("MOVehicle::StartHorn: ", 0) == 0)
                horn.push_back(line.substr(std::strlen("MOVehicle::StartHorn: ")));
        ASSERT_GE(horn.size(), 3u);
        EXPECT_EQ(horn[0], "made");
        EXPECT_EQ(horn[1], std::string("sample ") + c.first);
        EXPECT_EQ(s.lastPositional["MOVehicle::StartHorn"], c.point != nullptr);
        if (c.point) {
            EXPECT_EQ(horn[2], std::string("at ") + c.point);
            EXPECT_EQ(std::count(horn.begin(), horn.end(), "distances 150 2000"), 1);
        } else {
            EXPECT_FALSE(std::any_of(horn.begin(), horn.end(), [](const std::string& l) {
                return l.rfind("at ", 0) == 0 || l.rfind("distances", 0) == 0;
            }));
        }
        EXPECT_EQ(size_t(std::count(horn.begin(), horn.end(), "sample horn_loop.wav")), c.loops);
        v->GetTrain()->SoundHorn(false);
        v->UpdateSounds(0.02f);
        vehicles.pop_back();
    }

    for (const bool whistlePoint : {true, false}) {
        SCOPED_TRACE(whistlePoint ? "chime, whistle point" : "chime, no whistle point");
        RecordingSounds& s = world->soundLog;
        s.setups.clear();
        MOVehicle* v = Add(kChimeLoco, straight, at, "v");
        at += 100.0f;
        MOVehicle::EffectPoints points;
        points.whistle = whistlePoint;
        v->SetEffectPoints(points);
        v->UpdateSounds(0.02f);
        const auto chime = std::find_if(s.setups.begin(), s.setups.end(),
                                        [](const VehicleRampSetup& setup) { return setup.index == 5; });
        ASSERT_NE(chime, s.setups.end());
        EXPECT_EQ(chime->point, whistlePoint ? "a.whistle" : "a.cabfront");
        EXPECT_EQ(chime->folder, "horn");
        vehicles.pop_back();
    }
}

// A two-part whistle held on is queued its loop again as its player plays
// the loops out, eight always ahead, so it sounds for as long as it is held;
// let go, it fades out and nothing more is queued.
TEST_F(VehicleMotionTest, AHeldTwoPartWhistleIsQueuedItsLoopAgainAsItPlaysThemOut)
{
    MOVehicle* v = Add(kWhistleLoco, straight, 100.0f, "v");
    RecordingSounds& s = world->soundLog;
    s.log.clear();
    v->GetTrain()->SoundHorn(true);
    v->UpdateSounds(0.02f);
    RecordedSound* player = s.lastTagged["MOVehicle::StartHorn"];
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->queued, 1u + MOVehicle::kHornLoopsAhead) << "the start and eight loops";
    struct Step
    {
        size_t played;
        size_t queuedAfter;
    };
    // Played out so far (the start first; at the last all that was queued)
    // and all queued after the update.
    const Step steps[] = {{1, 9}, {3, 11}, {3, 11}, {11, 19}};
    for (const Step& step : steps) {
        player->played = step.played;
        v->UpdateSounds(0.02f);
        EXPECT_EQ(player->queued, step.queuedAfter) << step.played << " played";
        EXPECT_EQ(player->GetQueuedSamples(), MOVehicle::kHornLoopsAhead);
    }
    v->GetTrain()->SoundHorn(false);
    v->GetTrain()->PostUpdate(0.2f);
    v->GetTrain()->PostUpdate(0.2f);
    size_t loops = 0;
    for (const std::string& line : s.log)
        loops += line == "MOVehicle::StartHorn: sample horn_loop.wav";
    v->UpdateSounds(0.02f);
    EXPECT_FALSE(v->IsHornSounding());
    EXPECT_TRUE(s.Has("MOVehicle::StartHorn: fade out 700"));
    size_t after = 0;
    for (const std::string& line : s.log)
        after += line == "MOVehicle::StartHorn: sample horn_loop.wav";
    EXPECT_EQ(after, loops) << "nothing queued once let go";
}

// Let go, a two-part whistle fades out over 700 ms; a plain horn's one
// sample is neither faded nor stopped: it plays to its end.
TEST_F(VehicleMotionTest, AHornLetGoFadesOnlyWhenItLoops)
{
    struct Case
    {
        const char* what;
        KUID vehicle;
        bool fades;
    };
    const Case cases[] = {
        {"two-part", kWhistleLoco, true},
        {"plain", kLoco, false},
    };
    float at = 100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MOVehicle* v = Add(c.vehicle, straight, at, "v");
        at += 100.0f;
        RecordingSounds& s = world->soundLog;
        s.log.clear();
        v->GetTrain()->SoundHorn(true);
        v->UpdateSounds(0.02f);
        ASSERT_TRUE(v->IsHornSounding());
        ASSERT_TRUE(s.Has("MOVehicle::StartHorn: play"));
        v->GetTrain()->SoundHorn(false);
        v->GetTrain()->PostUpdate(0.2f);
        v->GetTrain()->PostUpdate(0.2f);
        v->UpdateSounds(0.02f);
        EXPECT_FALSE(v->IsHornSounding());
        EXPECT_EQ(s.Has("MOVehicle::StartHorn: fade out 700"), c.fades);
        EXPECT_FALSE(s.Has("MOVehicle::StartHorn: stop"));
    }
}

// The safety valves' hiss sounds from the body's valve points: the first
// valve's, else the front; the second valve moves it to its own point when
// the body has one and back as it shuts.
TEST_F(VehicleMotionTest, TheSafetyValvesHissFromTheirPointsOrTheFront)
{
    struct Case
    {
        bool safety0, safety1;
        const char* first;
        const char* second; // nullptr: it does not move
        const char* back;
    };
    const Case cases[] = {
        {true, true, "a.safety0", "a.safety1", "a.safety0"},
        {true, false, "a.safety0", nullptr, "a.safety0"},
        {false, false, "a.limfront", nullptr, "a.limfront"},
    };
    float at = 100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.safety0 ? "safety0" : "-") + (c.safety1 ? " safety1" : " -"));
        RecordingSounds& s = world->soundLog;
        MOVehicle* v = Add(kSteamLoco, straight, at, "v");
        at += 100.0f;
        MOVehicle::EffectPoints points;
        points.safety0 = c.safety0;
        points.safety1 = c.safety1;
        v->SetEffectPoints(points);
        s.log.clear();
        v->SetSafetyValveSound(true);
        EXPECT_TRUE(s.Has(std::string("MOVehicle::SetSafetyValve: at ") + c.first));
        s.log.clear();
        v->SetSecondSafetyValveSound(true);
        EXPECT_TRUE(s.Has("MOVehicle::SetSafetyValve: distances 50 500"));
        if (c.second)
            EXPECT_TRUE(s.Has(std::string("MOVehicle::SetSafetyValve: at ") + c.second));
        else
            EXPECT_FALSE(std::any_of(s.log.begin(), s.log.end(),
                                     [](const std::string& l) { return l.rfind("MOVehicle::SetSafetyValve: at", 0) == 0; }));
        s.log.clear();
        v->SetSecondSafetyValveSound(false);
        EXPECT_TRUE(s.Has(std::string("MOVehicle::SetSafetyValve: at ") + c.back));
        v->SetSafetyValveSound(false);
        vehicles.pop_back();
    }
}

// The steam effect points among the names of a body's points.
TEST(VehicleEffectPoints, AreTheWhistleAndTheSafetyValvesAmongTheBodysPoints)
{
    struct Case
    {
        std::vector<std::string> names;
        bool whistle, safety0, safety1;
    };
    const Case cases[] = {
        {{}, false, false, false},
        {{"a.limfront", "a.whistle", "a.limback"}, true, false, false},
        {{"a.safety1", "a.safety0"}, false, true, true},
        {{"a.whistle1", "whistle", "a.safety", "A.WHISTLE"}, false, false, false},
    };
    for (const Case& c : cases) {
        const MOVehicle::EffectPoints points = MOVehicle::EffectPoints::From(c.names);
        EXPECT_EQ(points.whistle, c.whistle) << c.names.size();
        EXPECT_EQ(points.safety0, c.safety0) << c.names.size();
        EXPECT_EQ(points.safety1, c.safety1) << c.names.size();
    }
}

// Each vehicle binds its ramping sounds from its spec's sound assets and
// the built-in one: a ramping engine sound the engine's (its folder's
// transitions and their lengths), every vehicle the air brakes, a horn
// asset the bell, a locomotive the wheelslip; an engine sound that is not
// ramping (a single loop) binds none.
TEST_F(VehicleMotionTest, TheRampingSoundsAreBoundFromTheVehiclesSoundAssets)
{
    struct Bound
    {
        int32_t index;
        KUID asset;
        const char* folder;
        size_t thresholds;
        float first;
        const char* point;
        float reference, maximum;
        int32_t priority;
    };
    const KUID builtIn = MOVehicle::kBuiltInSounds;
    const Bound engine{1, kRampSound, "", 8, 0.1f, "a.limfront", 25.0f, 500.0f, 9};
    const Bound brakes{2, builtIn, "sounds/airbrakes", 1, 0.15f, "a.limback", 3.0f, 1000.0f, 1};
    const Bound bell{3, kHorn, "", 1, 0.7f, "a.cabfront", 25.0f, 500.0f, 8};
    const Bound slip{4, builtIn, "sounds/wheelslip", 1, 0.6f, "a.limback", 120.0f, 210.0f, 3};
    struct Case
    {
        KUID vehicle;
        std::vector<Bound> bound;
    };
    const Case cases[] = {
        {kRampLoco, {engine, brakes, bell, slip}},
        {kEngineSoundLoco, {brakes, slip}},
        {kLoco, {brakes, bell, slip}},
        {kWagon, {brakes}},
    };
    float at = 100.0f;
    for (const Case& c : cases) {
        RecordingSounds& s = world->soundLog;
        s.setups.clear();
        MOVehicle* v = Add(c.vehicle, straight, at, "v");
        at += 100.0f;
        v->UpdateSounds(0.02f);
        v->UpdateSounds(0.02f);
        const std::string name = c.vehicle.ToString().TextOrEmpty();
        ASSERT_EQ(s.setups.size(), c.bound.size()) << name << ": bound once";
        for (size_t i = 0; i < c.bound.size(); ++i) {
            const Bound& b = c.bound[i];
            const VehicleRampSetup& got = s.setups[i];
            EXPECT_EQ(got.index, b.index) << name;
            EXPECT_EQ(got.asset, b.asset) << name << " " << b.index;
            EXPECT_EQ(got.folder, b.folder) << name << " " << b.index;
            ASSERT_EQ(got.thresholds.size(), b.thresholds) << name << " " << b.index;
            EXPECT_FLOAT_EQ(got.thresholds.front(), b.first) << name << " " << b.index;
            EXPECT_EQ(got.point, b.point) << name << " " << b.index;
            EXPECT_FLOAT_EQ(got.reference, b.reference) << name << " " << b.index;
            EXPECT_FLOAT_EQ(got.maximum, b.maximum) << name << " " << b.index;
            EXPECT_EQ(got.priority, b.priority) << name << " " << b.index;
        }
        if (c.vehicle == kRampLoco) {
            const VehicleRampSetup& e = s.setups[0];
            EXPECT_TRUE(e.transitions);
            EXPECT_FLOAT_EQ(e.defaultLength, 0.2f);
            EXPECT_EQ(e.upLengths, (std::vector<float>{0.1f, 0.3f}));
            EXPECT_TRUE(e.downLengths.empty());
            EXPECT_FLOAT_EQ(s.rampSeconds[1], 0.04f) << "updated every frame";
        }
    }
}

// A bogey's rolling sound is the track sound its rules choose for the
// stretch under its vehicle: none on plain track; on the sounding track an
// interpolated one of the track sound's levels and distances at each
// bogey's point, following the vehicle's speed (0 derailed); back on plain
// track it stops.
TEST_F(VehicleMotionTest, ABogeysRollingSoundIsTheTrackSoundItsRulesChooseForTheStretch)
{
    const uint32_t c = cel.NewTrackVertex(At(0, 50)), d = cel.NewTrackVertex(At(1000, 50)),
                   e = cel.NewTrackVertex(At(2000, 50));
    const uint32_t plain = Lay(cel, c, d), sounding = Lay(cel, d, e);
    cel.GetTrackStretch(sounding)->SetTrackAsset(kSoundingTrack);
    RecordingSounds& s = world->soundLog;
    s.setups.clear();
    MOVehicle* w = Add(kWagon, plain, 970.0f, "w");
    ASSERT_EQ(w->GetBogeys().size(), 2u);
    Run(2, 0.02f);
    for (const oBogey* bogey : w->GetBogeys()) {
        EXPECT_FALSE(bogey->GetTrackSound()) << "no rule for the plain track, no built-in sound";
        EXPECT_FALSE(bogey->HasRollingSound());
    }
    EXPECT_EQ(s.liveRamps[0], 0);

    const auto runOnto = [&](uint32_t stretch, float velocity) {
        for (int i = 0; i < 2000 && w->MOTrackside::GetTrackpos().stretchId != int32_t(stretch); ++i) {
            w->SetVelocity(velocity);
            Run(1, 0.02f);
        }
        w->SetVelocity(velocity);
        Run(2, 0.02f);
        return w->MOTrackside::GetTrackpos().stretchId == int32_t(stretch);
    };
    ASSERT_TRUE(runOnto(sounding, 5.0f));
    std::vector<std::string> points;
    for (const VehicleRampSetup& got : s.setups) {
        if (got.index != 0)
            continue;
        EXPECT_EQ(got.asset, kTrackSound);
        EXPECT_EQ(got.folder, "");
        EXPECT_EQ(got.thresholds, (std::vector<float>{1.0f, 8.0f, 20.0f}));
        EXPECT_FLOAT_EQ(got.reference, 12.0f);
        EXPECT_FLOAT_EQ(got.maximum, 300.0f);
        EXPECT_TRUE(got.interpolated);
        EXPECT_FALSE(got.transitions);
        points.push_back(got.point);
    }
    EXPECT_EQ(points, (std::vector<std::string>{"a.bog0", "a.bog1"})) << "one for each bogey, once";
    EXPECT_EQ(s.liveRamps[0], 2);
    for (const oBogey* bogey : w->GetBogeys()) {
        ASSERT_TRUE(bogey->GetTrackSound());
        EXPECT_EQ(bogey->GetTrackSound()->GetKUID(), kTrackSound);
    }
    EXPECT_GT(w->GetSpeedValue(), 1.0f);
    EXPECT_FLOAT_EQ(s.ramps[0], w->GetSpeedValue()) << "the speed is its input";
    EXPECT_GT(s.rampSeconds[0], 0.0f) << "played every frame";

    ASSERT_TRUE(runOnto(plain, -5.0f));
    EXPECT_EQ(s.liveRamps[0], 0) << "the plain track's choice is none";
    ASSERT_TRUE(runOnto(sounding, 5.0f));
    EXPECT_EQ(s.liveRamps[0], 2);
    w->Derail(true, true);
    Run(1, 0.02f);
    EXPECT_FLOAT_EQ(s.ramps[0], 0.0f) << "derailed";
    EXPECT_EQ(s.liveRamps[0], 2) << "still on the sounding track";
}

// A fuelled engine whose sound is ramping gives its engine the throttle's
// notch: a - a / 8, and an eighth (the first notch) while the throttle is
// below it; its air brakes follow the brake valve's exhaust. Without fuel,
// or derailed, the engine is given nothing new; a derailed engine's sound
// is stopped (a target below every notch).
TEST_F(VehicleMotionTest, AFuelledRampingEngineFollowsTheThrottleInNotches)
{
    MOVehicle* loco = Add(kRampLoco, straight, 100.0f, "loco");
    auto* engine = dynamic_cast<EngineControls*>(loco->GetControls());
    ASSERT_NE(engine, nullptr);
    TrainControls* train = loco->GetTrain();
    RecordingSounds& s = world->soundLog;
    struct Case
    {
        float throttle;
        float target;
    };
    const Case cases[] = {{0.0f, 0.125f}, {0.1f, 0.125f}, {0.125f, 0.125f}, {0.4f, 0.35f},
                          {1.0f, 0.875f}, {2.0f, 0.875f}, {-1.0f, 0.125f}};
    engine->fuel = 0.0;
    train->throttle = 1.0f;
    loco->UpdateSounds(0.02f);
    EXPECT_FLOAT_EQ(s.ramps[1], 0.0f) << "no fuel";
    engine->fuel = 100.0;
    for (const Case& c : cases) {
        train->throttle = c.throttle;
        engine->brakeValveActivity = c.throttle * 0.5f;
        loco->UpdateSounds(0.02f);
        EXPECT_FLOAT_EQ(s.ramps[1], c.target) << c.throttle;
        EXPECT_FLOAT_EQ(s.ramps[2], c.throttle * 0.5f) << c.throttle;
    }
    train->throttle = 1.0f;
    loco->Derail(true, true);
    EXPECT_LT(s.ramps[1], 0.1f) << "stopped by the derailment";
    loco->UpdateSounds(0.02f);
    EXPECT_LT(s.ramps[1], 0.1f) << "and left so";
}

// A boiler's safety valve blowing off hisses on the vehicle: one looping
// sound of the built-in asset's safety-valve file at "a.safety0" (25 and
// 500 m, priority 9); the second valve opening carries it further (50 m)
// from "a.safety1", its closing brings it back; the first closing stops it.
// The second valve alone makes nothing.
TEST_F(VehicleMotionTest, TheSafetyValveHissesWhileItBlowsOffAndTheSecondValveCarriesItFurther)
{
    MOVehicle* loco = Add(kLoco, straight, 100.0f, "loco");
    // A body with both valves' points.
    MOVehicle::EffectPoints points;
    points.safety0 = points.safety1 = true;
    loco->SetEffectPoints(points);
    RecordingSounds& s = world->soundLog;
    TrainCarPhysics& car = *loco;
    car.SetSecondSafetyValveSound(true);
    EXPECT_TRUE(s.log.empty()) << "no hiss without the first valve";
    car.SetSecondSafetyValveSound(false);

    car.SetSafetyValveSound(true);
    const std::vector<std::string> opened = {
        "MOVehicle::SetSafetyValve: made",
        "MOVehicle::SetSafetyValve: sample sounds/steam engine/Safety Valve/safety_valve.wav",
        "MOVehicle::SetSafetyValve: at a.safety0",
        "MOVehicle::SetSafetyValve: distances 25 500",
        "MOVehicle::SetSafetyValve: priority 9",
        "MOVehicle::SetSafetyValve: loop",
        "MOVehicle::SetSafetyValve: play",
    };
    EXPECT_EQ(s.log, opened);
    s.log.clear();
    car.SetSecondSafetyValveSound(true);
    car.SetSecondSafetyValveSound(false);
    car.SetSafetyValveSound(false);
    const std::vector<std::string> after = {
        "MOVehicle::SetSafetyValve: distances 50 500", "MOVehicle::SetSafetyValve: at a.safety1",
        "MOVehicle::SetSafetyValve: distances 25 500", "MOVehicle::SetSafetyValve: at a.safety0",
        "MOVehicle::SetSafetyValve: stop",
    };
    EXPECT_EQ(s.log, after);
    s.log.clear();
    car.SetSecondSafetyValveSound(true);
    EXPECT_TRUE(s.log.empty()) << "the hiss is gone";
}

// A fuelled steam locomotive standing with steam up plays its engine-sound
// asset's stationary loops: none for the first 30 s, then the fast one, the
// medium one after 90 s and the slow one after 150 s, each fading in over
// 2 s as the one before fades out (5 and 100 m, priority 5, half volume);
// moving off fades the loop out over 3 s and starts the count afresh.
// Without fuel it makes none.
TEST_F(VehicleMotionTest, AStandingSteamLocomotivesStationaryLoopsSlowAsItWaits)
{
    MOVehicle* loco = Add(kEngineSoundLoco, straight, 100.0f, "loco");
    loco->SetSteam(true);
    auto* engine = dynamic_cast<EngineControls*>(loco->GetControls());
    ASSERT_NE(engine, nullptr);
    RecordingSounds& s = world->soundLog;
    const std::string tag = "MOVehicle::UpdateStationarySteam: ";
    const auto made = [&] {
        std::vector<std::string> files;
        for (const std::string& l : s.log)
            if (l.rfind(tag + "sample ", 0) == 0)
                files.push_back(l.substr(tag.size() + 7));
        return files;
    };
    const auto wait = [&](float seconds) {
        for (float t = 0.0f; t < seconds - 0.25f; t += 0.5f)
            loco->UpdateSounds(0.5f);
    };
    engine->fuel = 0.0;
    wait(40.0f);
    EXPECT_TRUE(made().empty()) << "no steam without fuel";
    engine->fuel = 100.0;
    wait(29.0f);
    EXPECT_TRUE(made().empty()) << "not within 30 s";
    wait(2.0f);
    EXPECT_EQ(made(), (std::vector<std::string>{"loco_stationary_fast.wav"}));
    EXPECT_TRUE(s.Has(tag + "priority 5"));
    EXPECT_TRUE(s.Has(tag + "distances 5 100"));
    EXPECT_TRUE(s.Has(tag + "loop"));
    EXPECT_TRUE(s.Has(tag + "fade in 2000"));
    EXPECT_TRUE(s.Has(tag + "play"));
    wait(60.0f);
    EXPECT_EQ(made(), (std::vector<std::string>{"loco_stationary_fast.wav", "loco_stationary_med.wav"}));
    EXPECT_TRUE(s.Has(tag + "fade out 2000"));
    wait(60.0f);
    EXPECT_EQ(made(), (std::vector<std::string>{"loco_stationary_fast.wav", "loco_stationary_med.wav",
                                                "loco_stationary_slow.wav"}));
    wait(60.0f);
    EXPECT_EQ(made().size(), 3u) << "the slow loop plays on";

    loco->SetVelocity(2.0f);
    loco->UpdateAfterPhysics();
    loco->UpdateSounds(0.5f);
    EXPECT_TRUE(s.Has(tag + "fade out 3000"));
    loco->SetVelocity(0.0f);
    loco->UpdateAfterPhysics();
    wait(20.0f);
    EXPECT_EQ(made().size(), 3u) << "the count starts afresh";
    wait(12.0f);
    EXPECT_EQ(made().back(), "loco_stationary_fast.wav");
    EXPECT_EQ(made().size(), 4u);
}

// A fuelled steam locomotive's exhaust is its engine-sound asset's steam
// engine sound, given every frame its driven bogey's wheel (frame, frames,
// the animation's length and rate), its speed and its plant: fuel,
// regulator, boiler pressure, the safety valve's pressure as the boiler's
// most and the beats of two cylinders of two strokes. Out of fuel or
// derailed the exhaust is let go; with fuel again a new one is made.
TEST_F(VehicleMotionTest, ASteamLocomotivesExhaustFollowsItsDrivenWheelsAndItsPlant)
{
    MOVehicle* loco = Add(kChuffingLoco, straight, 100.0f, "loco");
    auto* plant = dynamic_cast<SteamEngineControls*>(loco->GetControls());
    ASSERT_NE(plant, nullptr);
    ASSERT_EQ(loco->GetBogeys().size(), 2u);
    oBogey& driven = *loco->GetBogeys()[0];
    ASSERT_TRUE(driven.IsDirectDrive());
    RecordingSounds& s = world->soundLog;
    plant->regulator = 0.4;
    driven.SetWheelSpeed(0.5f);
    driven.SetWheelFrame(3.0f);
    loco->SetVelocity(4.0f);
    loco->UpdateAfterPhysics();
    loco->UpdateSounds(0.02f);
    ASSERT_EQ(s.exhaustAssets, (std::vector<KUID>{kSteamSound}));
    ASSERT_EQ(s.exhaust.size(), 1u);
    const SteamExhaustState& e = s.exhaust.back();
    EXPECT_TRUE(e.hasSteamModel);
    EXPECT_FLOAT_EQ(e.engineState, float(plant->fuel));
    EXPECT_GT(e.engineState, 0.0f);
    EXPECT_TRUE(e.hasWheel);
    EXPECT_FLOAT_EQ(e.wheelFrame, 3.0f);
    EXPECT_EQ(e.wheelFrameCount, 9);
    EXPECT_FLOAT_EQ(e.wheelAnimationLength, 8.0f / 30.0f);
    EXPECT_FLOAT_EQ(e.wheelAnimationRate, 0.5f);
    EXPECT_FLOAT_EQ(e.speedMetresPerSecond, 4.0f);
    EXPECT_FLOAT_EQ(e.regulator, 0.4f);
    EXPECT_FLOAT_EQ(e.steamPressure, float(plant->boiler->GetPressure()));
    EXPECT_GT(e.steamPressure, 101325.0f) << "steam up";
    EXPECT_FLOAT_EQ(e.maximumPressure, 700.0f);
    EXPECT_EQ(e.beatsPerTurn, 4);

    loco->UpdateSounds(0.02f);
    EXPECT_EQ(s.exhaust.size(), 2u) << "every frame";
    EXPECT_EQ(s.exhaustAssets.size(), 1u) << "one exhaust";
    plant->fuel = 0.0;
    loco->UpdateSounds(0.02f);
    EXPECT_EQ(s.exhaustsGone, 1) << "no steam without fuel";
    EXPECT_EQ(s.exhaust.size(), 2u);
    plant->fuel = 100.0;
    loco->UpdateSounds(0.02f);
    EXPECT_EQ(s.exhaustAssets.size(), 2u) << "made again";
    loco->Derail(true, true);
    EXPECT_EQ(s.exhaustsGone, 2) << "a derailment silences it";
    loco->UpdateSounds(0.02f);
    EXPECT_EQ(s.exhaustAssets.size(), 2u);

    // A locomotive marked steam without a steam plant, and one without driven
    // or animated wheels, beat no exhaust.
    MOVehicle* marked = Add(kEngineSoundLoco, straight, 300.0f, "marked");
    marked->SetSteam(true);
    marked->UpdateSounds(0.02f);
    EXPECT_EQ(s.exhaustAssets.size(), 2u);
}

// The smoke stack's hiss: one looping sound of the engine-sound asset's
// "smoke_stack_hiss.wav" (5 and 35 m, priority 1) at half volume while the
// locomotive walks, fading to nothing from 13.5 to 14 km/h; it stops when
// the steam does.
TEST_F(VehicleMotionTest, TheSmokeStacksHissIsHeardAtAWalkAndFadesByFourteenKilometresAnHour)
{
    MOVehicle* loco = Add(kChuffingLoco, straight, 100.0f, "loco");
    RecordingSounds& s = world->soundLog;
    const std::string tag = "MOVehicle::UpdateSteamExhaust: ";
    struct Case
    {
        float kmh;
        float volume;
    };
    // Each a change the vehicle takes up (more than 0.3 m/s).
    const Case cases[] = {{0.0f, 0.5f},   {13.5f, 0.5f}, {5.0f, 0.5f}, {13.75f, 0.25f},
                          {20.0f, 0.0f},  {12.0f, 0.5f}, {14.0f, 0.0f}, {40.0f, 0.0f}};
    RecordedSound* hiss = nullptr;
    for (const Case& c : cases) {
        loco->SetVelocity(c.kmh / 3.6f);
        loco->UpdateAfterPhysics();
        loco->UpdateSounds(0.02f);
        if (!hiss) {
            const std::vector<std::string> made = {
                tag + "made",           tag + "sample smoke_stack_hiss.wav", tag + "at a.limfront",
                tag + "distances 5 35", tag + "priority 1",                  tag + "loop",
                tag + "play",
            };
            EXPECT_EQ(s.log, made);
            hiss = s.lastSound;
            ASSERT_NE(hiss, nullptr);
        }
        EXPECT_NEAR(hiss->volume, c.volume, 1e-4f) << c.kmh;
    }
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), tag + "made"), 1) << "made once";
    dynamic_cast<EngineControls*>(loco->GetControls())->fuel = 0.0;
    loco->UpdateSounds(0.02f);
    EXPECT_EQ(s.log.back(), tag + "stop");
}

// The engine sound's peak window: the largest average of its eight slots
// (a quarter second each over two seconds), the newest slot taking each
// sample; slots older than the window drop out, and a gap longer than the
// window starts it afresh.
TEST(VehiclePeakWindow, ReadsTheLargestAverageOfTheSlotsWithinTheWindow)
{
    struct Sample
    {
        double at;
        float value;
        float reading;
    };
    const Sample samples[] = {
        {10.0, 0.2f, 0.2f},   // the window starts
        {10.1, 0.4f, 0.3f},   // the same slot: their average
        {10.3, 0.1f, 0.3f},   // a slot later: the older slot still reads higher
        {10.6, 0.9f, 0.9f},   // a slot on
        {11.9, 0.05f, 0.9f},  // still within two seconds of that one's slot
        {12.7, 0.5f, 0.5f},   // the 0.9 slot has dropped out (the 0.05 slot holds 0.05)
        {20.0, 0.25f, 0.25f}, // long after: afresh
        {19.0, 0.75f, 0.5f},  // back in time: the start moves, the newest slot takes it
    };
    MOVehicle::PeakWindow window;
    EXPECT_FLOAT_EQ(window.Read(), -100000.0f) << "empty";
    for (const Sample& s : samples) {
        window.Add(s.at, s.value);
        EXPECT_NEAR(window.Read(), s.reading, 1e-5f) << s.at;
    }
}

TEST_F(VehicleMotionTest, TheTrainsHornBellAndDerailCallsReachItsVehicles)
{
    MOVehicle* loco = Add(kLoco, straight, 100.0f, "loco");
    MOVehicle* wagon = Add(kWagon, straight, 200.0f, "wagon");
    TrainVehicle& asCar = *loco;
    EXPECT_TRUE(asCar.HasHorn());
    EXPECT_FALSE(static_cast<TrainVehicle&>(*wagon).HasHorn()) << "no horn sound";
    loco->GetTrain()->SetBellState(true);
    EXPECT_TRUE(loco->GetTrain()->IsBellRinging());
    loco->GetTrain()->SetBellState(false);
    EXPECT_FALSE(asCar.IsBellRinging());
    asCar.Derail();
    EXPECT_TRUE(loco->IsDerailedVehicle());
    EXPECT_TRUE(Posted("loco Derailed"));
    asCar.SetBellRinging(true);
    EXPECT_FALSE(asCar.IsBellRinging()) << "a derailed vehicle rings no bell";
}

TEST_F(VehicleMotionTest, TailLightsBurnAtTheEndThatFacesTheTrainsRear)
{
    MOVehicle* wagon = Add(kWagon, straight, 100.0f, "wagon");
    wagon->SetTailLights(true);
    EXPECT_EQ(wagon->GetTailLightStates(), (std::vector<bool>{false, true}));
    wagon->SetReversedInTrain(true);
    wagon->UpdateTailLights();
    EXPECT_EQ(wagon->GetTailLightStates(), (std::vector<bool>{true, false}));
    wagon->SetTailLights(false);
    EXPECT_EQ(wagon->GetTailLightStates(), (std::vector<bool>{false, false}));
}

TEST_F(VehicleMotionTest, TenThousandFramesOfOddStepsLeaveEveryValueFinite)
{
    MOVehicle* a = Add(kWagon, straight, 300.0f, "a");
    MOVehicle* b = Add(kWagon, straight, 310.05f, "b");
    a->SetVelocity(1.0f);
    const float steps[] = {0.0f, 1e-7f, 0.016f, 5.0f, 0.0015f, 1e3f};
    for (int i = 0; i < 10000; ++i) {
        const float dt = steps[i % 6];
        world->simulationTime += dt;
        world->StepVehicles(dt);
        for (MOVehicle* v : {a, b}) {
            ASSERT_TRUE(std::isfinite(v->GetVelocityValue())) << i;
            ASSERT_TRUE(std::isfinite(v->GetTrackpos().distance)) << i;
            ASSERT_TRUE(std::isfinite(v->GetSlackPosition())) << i;
            ASSERT_TRUE(std::isfinite(v->End(1).gap) && std::isfinite(v->End(2).gap)) << i;
            for (int k = 0; k < 6; ++k)
                ASSERT_TRUE(std::isfinite(v->GetSuspensionState()[k])) << i;
            ASSERT_TRUE(std::isfinite(v->GetPosition().x) && std::isfinite(v->GetPosition().y)) << i;
        }
    }
}

// Over the diverging vertex of a junction each two-axle bogey sounds once,
// the file chosen by the speed: the third points file at 24 km/h, the bump
// at 45 and nothing at 8. Over a plain vertex the axles only take turns.
TEST_F(VehicleMotionTest, AJunctionsPointsSoundOncePerBogeyByTheSpeedAndAPlainVertexOnlyToggles)
{
    struct Case
    {
        float kmh;
        bool junction;
        const char* file;
    };
    const Case cases[] = {
        {24.0f, true, "sounds/junction/wheels_over_points_3.wav"},
        {45.0f, true, "sounds/junction/bump.wav"},
        {8.0f, true, nullptr},
        {24.0f, false, nullptr},
    };
    float y = 200.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.kmh)) + (c.junction ? " km/h over the junction" : " km/h over a plain vertex"));
        y += 200.0f;
        const uint32_t a = cel.NewTrackVertex(At(0, y)), j = cel.NewTrackVertex(At(500, y)),
                       b = cel.NewTrackVertex(At(1000, y));
        const uint32_t in = Lay(cel, a, j);
        Lay(cel, j, b);
        if (c.junction)
            Lay(cel, j, cel.NewTrackVertex(At(1000, y + 60.0f)));
        world->soundLog.log.clear();
        MOVehicle* w = Add(kWagon, in, 470.0f, "w");
        ASSERT_EQ(w->GetBogeys().size(), 2u);
        const float v = c.kmh / 3.6f;
        bool toggled = false;
        // Until the hindmost axle (5.5 m behind the body) is 5 m past the vertex.
        for (int i = 0; i < 20000; ++i) {
            const Trackpos& at = w->MOTrackside::GetTrackpos();
            if (at.stretchId != int32_t(in) && at.GetDistanceFromStart() > 10.5f)
                break;
            w->SetVelocity(v);
            Run(1, 0.02f);
            for (const oBogey* bogey : w->GetBogeys())
                toggled = toggled || bogey->IsCrossingToggled();
        }
        ASSERT_NE(w->MOTrackside::GetTrackpos().stretchId, int32_t(in));
        EXPECT_NEAR(w->GetSpeedValue(), v, 0.05f);
        EXPECT_TRUE(toggled) << "the first axle of each bogey flips it";
        int made = 0;
        for (const std::string& line : world->soundLog.log)
            made += line.rfind("oBogey::Update: sample ", 0) == 0;
        for (const oBogey* bogey : w->GetBogeys()) {
            EXPECT_FALSE(bogey->IsCrossingToggled()) << "the second axle flips it back";
            EXPECT_EQ(bogey->CountJunctionSounds(), c.file ? 1u : 0u);
        }
        if (c.file) {
            EXPECT_EQ(made, 2);
            EXPECT_TRUE(world->soundLog.Has(std::string("oBogey::Update: sample ") + c.file));
            EXPECT_TRUE(world->soundLog.Has(c.kmh >= 40.0f ? "oBogey::Update: distances 40 210"
                                                           : "oBogey::Update: distances 25 210"));
            EXPECT_TRUE(world->soundLog.Has("oBogey::Update: play"));
        } else {
            EXPECT_EQ(made, 0);
        }
        vehicles.clear();
    }
}

TEST(VehicleJunctionSound, TheFileFollowsTheSpeedInFiveKilometreSteps)
{
    const std::pair<float, const char*> cases[] = {
        {8.0f, nullptr},
        {9.99f, nullptr},
        {10.0f, "sounds/junction/wheels_over_points_1.wav"},
        {24.0f, "sounds/junction/wheels_over_points_3.wav"},
        {35.0f, "sounds/junction/wheels_over_points_6.wav"},
        {39.9f, "sounds/junction/wheels_over_points_6.wav"},
        {40.0f, "sounds/junction/bump.wav"},
        {45.0f, "sounds/junction/bump.wav"},
        {std::nanf(""), nullptr},
    };
    for (const auto& [kmh, file] : cases) {
        SCOPED_TRACE(kmh);
        const char* got = oBogey::JunctionSoundFile(kmh);
        EXPECT_EQ(got ? std::string(got) : std::string("none"), file ? std::string(file) : std::string("none"));
    }
}

// The wheel sound loops on the vehicle with the track sound focus once it
// passes 20 km/h, its volume (kmh - 20) / 300 up to a half; it fades out
// over half a second when the focus goes or the vehicle derails.
TEST_F(VehicleMotionTest, TheWheelSoundLoopsOnTheFocusedVehicleAboveTwentyKilometresAnHour)
{
    MOVehicle* w = Add(kWagon, straight, 300.0f, "w");
    RecordingSounds& s = world->soundLog;
    const char* const tag = "MOVehicle::UpdateWheelSound";
    const auto speed = [&](float kmh) {
        w->SetVelocity(kmh / 3.6f);
        w->UpdateAfterPhysics();
        w->UpdateSounds(0.02f);
    };
    speed(36.0f);
    EXPECT_FALSE(s.Has(std::string(tag) + ": made")) << "no focus, no sound";
    w->SetTrackSoundFocus(true);
    speed(18.0f);
    EXPECT_FALSE(s.Has(std::string(tag) + ": made")) << "too slow to start";
    speed(36.0f);
    ASSERT_TRUE(s.Has(std::string(tag) + ": made"));
    for (const char* line : {": sample sounds/track/in_between_wheel.wav", ": priority 2", ": distances 15 100",
                             ": loop", ": fade in 500", ": play"})
        EXPECT_TRUE(s.Has(tag + std::string(line))) << line;
    ASSERT_NE(s.lastTagged[tag], nullptr);
    RecordedSound* wheel = s.lastTagged[tag];
    EXPECT_NEAR(wheel->volume, 16.0f / 300.0f, 1e-4f);
    speed(360.0f);
    EXPECT_FLOAT_EQ(wheel->volume, 0.5f) << "at most a half";
    speed(18.0f);
    EXPECT_FLOAT_EQ(wheel->volume, 0.0f) << "kept, silent, below 20 km/h";
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), std::string(tag) + ": made"), 1) << "one loop, kept";
    EXPECT_FALSE(s.Has(std::string(tag) + ": fade out 500"));
    w->SetTrackSoundFocus(false);
    speed(36.0f);
    EXPECT_TRUE(s.Has(std::string(tag) + ": fade out 500")) << "the focus went";

    s.log.clear();
    w->SetTrackSoundFocus(true);
    speed(36.0f);
    ASSERT_TRUE(s.Has(std::string(tag) + ": made"));
    w->Derail(true, true);
    w->UpdateSounds(0.02f);
    EXPECT_TRUE(s.Has(std::string(tag) + ": fade out 500")) << "derailed";
}

// The curve value is the angle 15.25 m of track turn through on the curve
// under the body, in degrees; a curve of 15 m radius or less reads 180, a
// straight 0.
TEST_F(VehicleMotionTest, TheCurveValueIsTheAngleOfTheBendAndATightOneReadsHalfATurn)
{
    struct Case
    {
        float radius;
        double value;
        double tolerance;
    };
    const Case cases[] = {
        {10.0f, 180.0, 0.0},
        {15.0f, 180.0, 0.0},
        {200.0f, 2.0 * std::asin(15.25 / 200.0) * 180.0 / 3.14159265358979, 0.3},
        {0.0f, 0.0, 0.0},
    };
    float x0 = 5000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        x0 += 1000.0f;
        // Vertices every 3 m around the circle (a straight when the radius is 0), 60 m of it.
        std::vector<uint32_t> stretches;
        uint32_t last = 0;
        for (int k = 0; k <= 20; ++k) {
            const float s = 3.0f * float(k);
            const WorldCoordinate p = c.radius > 0.0f
                                          ? At(x0 + c.radius * std::sin(s / c.radius), c.radius * (1.0f - std::cos(s / c.radius)))
                                          : At(x0 + s, 0.0f);
            const uint32_t vertex = cel.NewTrackVertex(p);
            if (k > 0)
                stretches.push_back(Lay(cel, last, vertex));
            last = vertex;
        }
        MOVehicle* w = Add(kWagon, stretches[10], 1.5f, "w");
        w->UpdateCurveValue();
        if (c.tolerance == 0.0)
            EXPECT_DOUBLE_EQ(w->GetCurveValue(), c.value);
        else
            EXPECT_NEAR(w->GetCurveValue(), c.value, c.tolerance);
        vehicles.clear();
    }
}

// In a tunnel a vehicle derails only when it is forced to; out of one an
// unforced derailment takes it off the track.
TEST_F(VehicleMotionTest, AVehicleInATunnelDerailsOnlyWhenForced)
{
    struct Case
    {
        bool tunnel;
        bool forced;
        bool derails;
    };
    const Case cases[] = {{true, false, false}, {true, true, true}, {false, false, true}, {false, true, true}};
    TrackStretch* stretch = cel.GetTrackStretch(straight);
    ASSERT_NE(stretch, nullptr);
    const uint32_t plain = stretch->GetStateFlags() & ~TrackStretch::kFlagTunnel;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tunnel ? "in a tunnel" : "in the open") + (c.forced ? ", forced" : ""));
        stretch->SetStateFlags(plain | TrackStretch::kFlagStructureKnown | (c.tunnel ? TrackStretch::kFlagTunnel : 0u));
        ASSERT_EQ(stretch->IsTunnel(), c.tunnel);
        world->messages.clear();
        MOVehicle* w = Add(kWagon, straight, 100.0f, "w");
        EXPECT_EQ(w->Derail(c.forced, true), c.derails);
        EXPECT_EQ(w->IsDerailedVehicle(), c.derails);
        EXPECT_EQ(Posted("w Derailed"), c.derails);
        vehicles.clear();
    }
    stretch->SetStateFlags(plain | TrackStretch::kFlagStructureKnown);
}

// Derailed at speed, a vehicle leaves the track: it falls onto the world's
// ground, slides along its heading and comes to rest there, its bogeys
// with it; re-railed, it stands on the track again and follows it.
TEST_F(VehicleMotionTest, ADerailedVehicleFollowsAFreeBodyToRestOnTheGroundUntilReRailed)
{
    vx::Transform pose;
    pose.p = vx::Vec3{500.0f, 0.0f, -3.0f};
    vx::RigidActor slab(vx::RigidActor::Kind::kStatic, pose);
    ASSERT_NE(slab.CreateShape(vx::Geometry::Box(vx::Vec3{600.0f, 100.0f, 1.0f}),
                               vx::Ref<vx::Material>::Adopt(new vx::Material(0.5f, 0.5f, 0.0f)),
                               vx::kSimulationShape | vx::kSceneQueryShape),
              nullptr);
    world->ground = {&slab};
    MOVehicle* v = Add(kWagon, straight, 300.0f, "v");
    v->SetVelocity(6.0f);
    v->UpdateAfterPhysics();
    ASSERT_GT(v->GetSpeedValue(), 5.0f);
    v->OnTimeUpdate(0.02f);
    const WorldCoordinate onTrack = v->GetPosition();
    ASSERT_GT(onTrack.z, -2.0f) << "above the ground";
    const float heading = v->GetOrientation().RotateVector(Zel::Vector3{0.0f, -1.0f, 0.0f}).x;
    ASSERT_GT(std::fabs(heading), 0.9f) << "along the track";

    ASSERT_TRUE(v->Derail(true, true));
    ASSERT_NE(v->GetFreeBody(), nullptr);
    // The world's time updates carry it from the derailment on.
    for (int i = 0; i < 1000 && !v->GetFreeBody()->IsResting(); ++i)
        world->RunTimeUpdates(0.02f);
    ASSERT_TRUE(v->GetFreeBody()->IsResting());
    const WorldCoordinate rest = v->GetPosition();
    float top = 0.0f, friction = 0.0f;
    ASSERT_TRUE(vx::FreeBody::FindGround(v->GetFreeBody()->GetPosition(), world->ground, top, friction));
    EXPECT_NEAR(rest.z, top, 1e-4f) << "on the ground as the ray finds it";
    EXPECT_NEAR(rest.z, -2.0f, 0.02f) << "the ground's top";
    const WorldCoordinate::Vector moved = rest.Difference(onTrack);
    EXPECT_GT(moved.x * heading, 3.0f) << "on along its heading";
    EXPECT_NEAR(moved.y, 0.0f, 1e-3f);
    for (const oBogey* bogey : v->GetBogeys())
        EXPECT_NEAR(bogey->GetLastPosition().z, onTrack.z, 1.0f) << "a derailed vehicle's bogeys are not re-placed";
    v->OnTimeUpdate(0.5f);
    EXPECT_EQ(v->GetPosition().x, rest.x) << "at rest it stays";
    EXPECT_TRUE(v->IsDerailedVehicle());

    // Back on the track.
    v->ResetRunState();
    v->SetTrackpos(Trackpos(&cel, straight, 300.0f, 1));
    v->OnTimeUpdate(0.02f);
    EXPECT_EQ(v->GetFreeBody(), nullptr);
    EXPECT_FALSE(v->IsDerailedVehicle());
    const WorldCoordinate::Vector back = v->GetPosition().Difference(onTrack);
    EXPECT_LT(std::hypot(back.x, back.y, back.z), 1e-3f);
    world->ground.clear();
}

// The world's terrain is ground too: derailed, a vehicle comes to rest at
// the terrain's height where it stops, or on an actor's top where that is
// higher; terrain above the body's probe (a vehicle in a cutting's tunnel)
// is not what it falls onto.
TEST_F(VehicleMotionTest, ADerailedVehicleComesToRestOnTheHigherOfTheTerrainAndTheGroundActors)
{
    vx::Transform pose;
    pose.p = vx::Vec3{500.0f, 0.0f, -3.0f};
    vx::RigidActor slab(vx::RigidActor::Kind::kStatic, pose);
    ASSERT_NE(slab.CreateShape(vx::Geometry::Box(vx::Vec3{600.0f, 100.0f, 1.0f}),
                               vx::Ref<vx::Material>::Adopt(new vx::Material(0.5f, 0.5f, 0.0f)),
                               vx::kSimulationShape | vx::kSceneQueryShape),
              nullptr);
    // Sloping down 1 m in 100 m along x.
    const auto terrainAt = [](const WorldCoordinate& at, float base) {
        return base - 0.01f * (float(at.cellX) * WorldCoordinate::kCellSize + at.x);
    };
    struct Case
    {
        const char* what;
        bool withSlab;
        float terrainBase;
        bool onSlab;
    };
    const Case cases[] = {
        {"terrain alone", false, -1.0f, false},
        {"terrain above the slab", true, 2.0f, false},
        {"slab above the terrain", true, -4.0f, true},
        {"terrain far above the probe", true, 40.0f, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        world->ground.clear();
        if (c.withSlab)
            world->ground = {&slab};
        const float base = c.terrainBase;
        world->terrainHeight = [&terrainAt, base](const WorldCoordinate& at, float& height) {
            height = terrainAt(at, base);
            return true;
        };
        MOVehicle* v = Add(kWagon, straight, 300.0f, (std::string("t") + std::to_string(n++)).c_str());
        v->SetVelocity(6.0f);
        v->UpdateAfterPhysics();
        v->OnTimeUpdate(0.02f);
        const WorldCoordinate onTrack = v->GetPosition();
        ASSERT_TRUE(v->Derail(true, true)) << c.what;
        for (int i = 0; i < 1000 && !v->GetFreeBody()->IsResting(); ++i)
            world->RunTimeUpdates(0.02f);
        ASSERT_TRUE(v->GetFreeBody()->IsResting()) << c.what;
        const WorldCoordinate rest = v->GetPosition();
        const WorldCoordinate::Vector moved = rest.Difference(onTrack);
        EXPECT_GT(std::fabs(moved.x), 3.0f) << c.what << ": it slid on";
        const float expected = c.onSlab ? -2.0f : terrainAt(rest, base);
        EXPECT_NEAR(rest.z, expected, 0.02f) << c.what;
        v->ResetRunState();
        v->SetTrackpos(Trackpos(&cel, straight, 300.0f, 1));
        v->OnTimeUpdate(0.02f);
        vehicles.pop_back();
    }
    world->ground.clear();
    world->terrainHeight = nullptr;
}

} // namespace vehicletest::motiontests
