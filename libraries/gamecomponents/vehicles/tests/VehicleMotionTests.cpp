#include "VehiclesTestSupport.h"

#include "LogContextCapture.h"
#include "items/WorldList.h"
#include "physics/TrainCarPhysicsCore.h"

#include <cmath>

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

    // A bend under the bogeys at 18 km/h squeals on the vehicle with the focus.
    const uint32_t corner = cel.NewTrackVertex(At(3000, 0));
    const uint32_t start = cel.NewTrackVertex(At(2900, 0));
    const uint32_t beyond = cel.NewTrackVertex(At(3000 + 100 * std::cos(1.0f), 100 * std::sin(1.0f)));
    const uint32_t in = Lay(cel, start, corner);
    Lay(cel, corner, beyond);
    MOVehicle* wagon = Add(kWagon, in, 100.0f, "wagon");
    wagon->SetTrackSoundFocus(true);
    wagon->SetVelocity(5.0f);
    wagon->UpdateAfterPhysics();
    wagon->UpdatePlacement();
    wagon->UpdatePlacement();
    EXPECT_TRUE(s.Has("MOVehicle::UpdatePlacement: sample sounds/track/flange_squeal.wav"));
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

} // namespace vehicletest::motiontests
