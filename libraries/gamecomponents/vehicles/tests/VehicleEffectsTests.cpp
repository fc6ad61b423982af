#include "VehiclesTestSupport.h"

#include "PFXEmitterRegistry.h"
#include "PFXEmitterSmoke.h"
#include "PFXManager.h"
#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"
#include "controls/EngineControls.h"
#include "renderables/W2AttachmentPoint.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "world/VehicleEffects.h"

#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <utility>

namespace vehicletest::effectstests {

// A particle manager with no physics: nothing ticks its emitters, so each
// keeps the transform it took when it was made. Its chunks take a bare
// material, so a test can have an emitter emit.
struct QuietParticleWorld : PFXWorld
{
    CXAutoReference<ClientMaterial> MakeMaterial(const KUID&, uint32_t) override
    {
        return CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
    }
};

class VehicleEffectsTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { EnsureVehicleAssets(); }

protected:
    void SetUp() override
    {
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
        straight = Lay(cel, a, b);
        world = std::make_unique<TestVehicleWorld>(&cel);
        manager.Start();
        ASSERT_TRUE(manager.IsRunning(true));
        body.SetLocalPosition({100, 0, 0});
        auto* chimney = new W2AttachmentPoint(); // the body owns it
        chimney->SetName(Zel::PString("a.chimney"));
        body.AddChild(chimney);
        chimney->SetLocalPosition({4, 0, 3});
    }
    void TearDown() override
    {
        vehicles.clear();
        world.reset();
        manager.StopFrameLoop();
        manager.Close();
        manager.StopAndWait();
    }
    MOVehicle* Add(const KUID& kuid, float at, const char* name)
    {
        vehicles.push_back(MakeVehicle(*world, kuid, Trackpos(&cel, straight, at, 1), name));
        return vehicles.back().get();
    }
    template <typename F>
    auto OnParticleThread(F f)
    {
        std::promise<decltype(f())> done;
        auto result = done.get_future();
        EXPECT_TRUE(manager.Post([&] { done.set_value(f()); }));
        return result.get();
    }
    size_t EmitterCount()
    {
        return OnParticleThread([this] { return manager.GetEmitterCount(); });
    }

    RecordingServerInterface server;
    ScriptedFrameClock clock;
    QuietParticleWorld particleWorld;
    PFXManager manager{particleWorld, nullptr, &PFXManagerStatic::Get(), 64 * 64};
    W2AttachmentPoint body;
    WorldCel cel;
    uint32_t straight = 0;
    std::unique_ptr<TestVehicleWorld> world;
    std::vector<std::unique_ptr<MOVehicle>> vehicles;
};

// A steam locomotive's spec registers its two smoke effects as a vehicle's
// (colliding with everything); its vehicle's smoke stands at the chimney,
// the effect whose point the body lacks at the body, and the chimney smoke
// runs on the vehicle's speed.
TEST_F(VehicleEffectsTest, ASteamLocomotivesSmokeComesFromItsChimneyAndRunsOnItsSpeed)
{
    MOVehicle* loco = Add(kSteamLoco, 100.0f, "steam");
    ASSERT_NE(loco, nullptr);
    const std::vector<uint64_t>& ids = loco->Spec().GetEffectSpecIds();
    ASSERT_EQ(ids.size(), 2u);
    for (const uint64_t id : ids) {
        const CXAutoReference<PFXEmitterSpec> spec = PFXManagerStatic::Get().FindEmitterSpec(id);
        ASSERT_TRUE(spec.Get());
        EXPECT_TRUE(spec->groundCollision && spec->staticCollision && spec->dynamicCollision);
    }

    VehicleEffects effects(*loco);
    const size_t before = EmitterCount();
    ASSERT_EQ(effects.Start(manager, nullptr, body), 2u);
    EXPECT_EQ(EmitterCount(), before + 2);

    loco->SetVelocity(-6.0f); // backwards: the smoke reads the speed
    loco->UpdateAfterPhysics();
    effects.Update();
    struct Seen
    {
        bool smoke = false;
        uint64_t owner = 0;
        float x = 0, z = 0, input = -1;
    };
    const auto seen = [&](uint64_t key) {
        return OnParticleThread([&] {
            Seen s;
            const CXAutoReference<PFXEmitter> e = manager.FindEmitter(key);
            if (auto* smoke = dynamic_cast<PFXEmitterSmoke*>(e.Get())) {
                s.smoke = true;
                s.owner = smoke->id;
                s.x = smoke->position.x;
                s.z = smoke->position.z;
                s.input = smoke->input.Get();
            }
            return s;
        });
    };
    const Seen chimney = seen(effects.GetEmitters().GetKeys()[0]);
    ASSERT_TRUE(chimney.smoke);
    EXPECT_EQ(chimney.owner, uint64_t(loco->GetVehicleId()));
    EXPECT_FLOAT_EQ(chimney.x, 104);
    EXPECT_FLOAT_EQ(chimney.z, 3);
    EXPECT_FLOAT_EQ(chimney.input, 6);
    const Seen cylinder = seen(effects.GetEmitters().GetKeys()[1]);
    ASSERT_TRUE(cylinder.smoke);
    EXPECT_FLOAT_EQ(cylinder.x, 100);

    // The vehicle's effects go with it; the manager runs on.
    effects.Stop();
    EXPECT_EQ(EmitterCount(), before);
}

// The exhaust smoke of the "smoke_*" values comes out of every exhaust point
// up to the first missing number.
TEST_F(VehicleEffectsTest, TheExhaustSmokeOfTheSmokeValuesComesFromEachExhaustPoint)
{
    MOVehicle* loco = Add(kSteamLoco, 100.0f, "steam");
    ASSERT_NE(loco, nullptr);
    const uint64_t exhaustId = loco->Spec().GetExhaustSmokeSpecId();
    const CXAutoReference<PFXEmitterSpec> found = PFXManagerStatic::Get().FindEmitterSpec(exhaustId);
    auto* exhaust = dynamic_cast<PFXEmitterSmokeSpec*>(found.Get());
    ASSERT_NE(exhaust, nullptr);
    EXPECT_EQ(exhaust->mode, 4);
    EXPECT_EQ(exhaust->texture, VehicleExhaustSmoke::kTexture);
    EXPECT_EQ(exhaust->faceMode, 0x101u);
    EXPECT_TRUE(exhaust->groundCollision && exhaust->staticCollision && exhaust->dynamicCollision);
    EXPECT_FLOAT_EQ(exhaust->colour[0], 0.6f);
    EXPECT_FLOAT_EQ(exhaust->endColour[3], 0.0f);
    EXPECT_FLOAT_EQ(exhaust->cone[0], 0.6f); // 0.3 x the default random 2
    ASSERT_EQ(exhaust->keyframes.size(), 2u);
    EXPECT_FLOAT_EQ(exhaust->keyframes[0].lifetime, 3.0f);
    EXPECT_FLOAT_EQ(exhaust->keyframes[0].maxSize, 0.6f * 3.0f + 0.25f);
    EXPECT_FLOAT_EQ(exhaust->keyframes[0].velocity, 1.0f); // no height: 0 + 1
    EXPECT_FLOAT_EQ(exhaust->keyframes[1].start, 20.0f);
    EXPECT_FLOAT_EQ(exhaust->keyframes[1].lifetime, 0.5f);
    EXPECT_FLOAT_EQ(exhaust->keyframes[1].physicsDelay, 0.5f);

    for (int n : {0, 1, 3}) { // "a.exhaust3" is past the missing 2
        auto* point = new W2AttachmentPoint();
        point->SetName(Zel::PString(("a.exhaust" + std::to_string(n)).c_str()));
        body.AddChild(point);
        point->SetLocalPosition({float(-n), 0, 4});
    }
    VehicleEffects effects(*loco);
    ASSERT_EQ(effects.Start(manager, nullptr, body), 4u);
    const auto& keys = effects.GetExhaust().GetKeys();
    ASSERT_EQ(keys.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto [spec, x] = OnParticleThread([&] {
            const CXAutoReference<PFXEmitter> e = manager.FindEmitter(keys[i]);
            return std::make_pair(e.Get() ? e->GetSpecID() : 0, e.Get() ? e->position.x : 0.0f);
        });
        EXPECT_EQ(spec, exhaustId) << i;
        EXPECT_FLOAT_EQ(x, 100.0f - float(i)) << i;
    }
}

// The exhaust smoke's direction turns each exhaust point so that its y axis,
// the axis a smoke emitter blows along, faces it: a point the modeller
// tilted still sends its smoke straight up from a level vehicle, whichever
// way the vehicle faces.
TEST_F(VehicleEffectsTest, ATiltedExhaustPointsSmokeRises)
{
    MOVehicle* loco = Add(kSteamLoco, 100.0f, "steam");
    ASSERT_NE(loco, nullptr);
    Zel::Quaternion yaw;
    yaw.FromEuler(0.0f, 0.0f, 1.2f);
    body.SetLocalOrientation(yaw);
    auto* point = new W2AttachmentPoint();
    point->SetName(Zel::PString("a.exhaust0"));
    body.AddChild(point);
    Zel::Quaternion tilt;
    tilt.FromEuler(0.9f, -0.4f, 2.0f);
    point->SetLocalOrientation(tilt);
    VehicleEffects effects(*loco);
    ASSERT_EQ(effects.Start(manager, nullptr, body), 3u);
    const Zel::Vector3 axis = point->GetWorldOrientation().RotateVector(Zel::Vector3{0, 1, 0});
    EXPECT_NEAR(axis.z, 1.0f, 1e-5f) << axis.x << " " << axis.y;

    const std::vector<PFXParticle> puffs = OnParticleThread([&] {
        const CXAutoReference<PFXEmitter> e = manager.FindEmitter(effects.GetExhaust().GetKeys()[0]);
        PFXChunk* chunk = e.Get() ? manager.GetChunkForEmitter(e.Get(), 16) : nullptr;
        if (!chunk)
            return std::vector<PFXParticle>{};
        const size_t before = chunk->particles.size();
        e->Emit(0.01f, 16, chunk);
        return std::vector<PFXParticle>(chunk->particles.begin() + ptrdiff_t(before), chunk->particles.end());
    });
    ASSERT_FALSE(puffs.empty());
    for (const PFXParticle& p : puffs) {
        const float speed = std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] +
                                      p.velocity[2] * p.velocity[2]);
        ASSERT_GT(speed, 0.0f);
        // The cone (0.6 either side of 1) leans at most 0.6 of the way in x
        // and in y: up is at least 1 / sqrt(1.72) of the speed.
        EXPECT_GT(p.velocity[2] / speed, 0.76f) << p.velocity[0] << " " << p.velocity[1] << " " << p.velocity[2];
    }
    effects.Stop();
}

// The turn: y along the direction, up from z unless the direction is
// mostly vertical (then from x), and none for a direction of 0.1 or less.
TEST(VehicleEffectsFacing, TheTurnPointsYAlongTheDirection)
{
    struct Case
    {
        Zel::Vector3 direction;
        bool turns;
        Zel::Vector3 x; // where the point's x axis goes
    };
    const Case cases[] = {
        {{0, 0, 1}, true, {0, 1, 0}},      // up: x from (0, 0, 1) x (1, 0, 0)
        {{1, 0, 0}, true, {0, -1, 0}},     // level: the up is z
        {{0, 0.8f, 0.59f}, true, {1, 0, 0}}, // below 0.6: still z
        {{0, 0, -2}, true, {0, -1, 0}},    // down, any length
        {{0.06f, 0.06f, 0.05f}, false, {}}, // 0.0977 long
        {{0, 0, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction.x) + " " + std::to_string(c.direction.y) + " " +
                     std::to_string(c.direction.z));
        const float d[3] = {c.direction.x, c.direction.y, c.direction.z};
        Zel::Quaternion q{0.1f, 0.2f, 0.3f, 0.9f};
        ASSERT_EQ(VehicleEffects::FacingOf(d, q), c.turns);
        if (!c.turns) {
            EXPECT_FLOAT_EQ(q.w, 0.9f) << "untouched";
            continue;
        }
        const Zel::Vector3 n = c.direction.Normalised();
        const Zel::Vector3 y = q.RotateVector(Zel::Vector3{0, 1, 0});
        const Zel::Vector3 x = q.RotateVector(Zel::Vector3{1, 0, 0});
        EXPECT_NEAR(y.x, n.x, 1e-5f);
        EXPECT_NEAR(y.y, n.y, 1e-5f);
        EXPECT_NEAR(y.z, n.z, 1e-5f);
        EXPECT_NEAR(x.x, c.x.x, 1e-5f);
        EXPECT_NEAR(x.y, c.x.y, 1e-5f);
        EXPECT_NEAR(x.z, c.x.z, 1e-5f);
    }
}

// A wagon's bogeys with a wheel animation (9 frames at 30 fps, wheels of
// radius 0.5: pi m round) turn once, their 8 frames, for each pi m they run
// at the wheel speed, looping either way, and without driven wheels the
// first one's frame and speed are the cycle.
TEST_F(VehicleEffectsTest, AnimatedBogeysPlayAtTheWheelSpeedAndGiveAWagonItsCycle)
{
    MOVehicle* wagon = Add(kAnimatedWagon, 300.0f, "animated");
    ASSERT_TRUE(wagon && wagon->GetTrain());
    ASSERT_EQ(wagon->GetBogeys().size(), 2u);
    for (const oBogey* bogey : wagon->GetBogeys()) {
        EXPECT_EQ(bogey->GetWheelFrames(), 9u);
        EXPECT_EQ(bogey->GetWheelFramesPerSecond(), 30u);
        // The rear bogey faces backwards: its wheels turn the other way.
        EXPECT_NEAR(std::fabs(bogey->GetWheelAnimDistance()), 3.14159265f, 1e-5f);
    }
    oBogey& first = *wagon->GetBogeys().front();
    ASSERT_GT(first.GetWheelAnimDistance(), 0.0f);
    const float round = first.GetWheelAnimDistance();

    // Each step: the wheel speed, then the frame moved on by the time it
    // takes to run that far. The animation's speed plays 8 frames at 30 a
    // second for every pi m: 8 / 30 x the wheel speed / pi.
    struct Step
    {
        float rate, metres, cycle;
    };
    const Step steps[] = {
        {2.0f, round / 4.0f, 0.0f},          // a quarter turn: the frame moves 2 on
        {2.0f, round, 0.25f},                // from frame 2, a whole turn: round to 2 again
        {-2.0f, -round * 3.0f / 8.0f, 0.25f}, // backward: 3 frames back, past 0 to 7
        {0.5f, round * 2.0f, 7.0f / 8.0f},    // slowly, two whole turns: where it was
        {0.0f, 0.0f, 7.0f / 8.0f},           // standing: the frame stays
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.rate) + " m/s for " + std::to_string(s.metres) + " m");
        wagon->AnimateDrivingWheels(0.0f, s.rate);
        const float speed = 8.0f / 30.0f * s.rate / round;
        EXPECT_NEAR(wagon->GetControllers().cycle, s.cycle, 1e-4f);
        EXPECT_NEAR(wagon->GetControllers().cycleSpeed, std::fabs(speed), 1e-5f);
        EXPECT_NEAR(wagon->GetControllers().cycleSpeed2, std::fabs(speed), 1e-5f);
        const float seconds = s.rate != 0.0f ? s.metres / s.rate : 1.0f;
        for (oBogey* bogey : wagon->GetBogeys()) {
            EXPECT_NEAR(bogey->GetWheelSpeed(), bogey == &first ? speed : -speed, 1e-5f);
            EXPECT_FALSE(bogey->IsWheelFrameMode()) << "not driven";
            bogey->AdvanceWheelAnimation(seconds);
        }
    }
    EXPECT_NEAR(first.GetWheelFrame(), 7.0f, 1e-3f);
    // Played at the speed for as long as it takes to run a distance, a wheel
    // turns as far as rolling that distance turns it.
    for (const float metres : {round / 8.0f, round / 2.0f, round * 5.0f / 8.0f}) {
        SCOPED_TRACE(metres);
        const float from = first.GetWheelFrame();
        wagon->AnimateDrivingWheels(0.0f, 3.0f);
        first.AdvanceWheelAnimation(metres / 3.0f);
        const float played = std::fmod(first.GetWheelFrame() - from + 8.0f, 8.0f);
        const float rolledFrom = first.GetWheelFrame();
        first.RollWheels(metres);
        EXPECT_NEAR(played, std::fmod(first.GetWheelFrame() - rolledFrom + 8.0f, 8.0f), 1e-3f);
        EXPECT_NEAR(played, std::fmod(8.0f * metres / round, 8.0f), 1e-3f);
    }

    // A multiplayer client's wheels are the server's.
    wagon->AnimateDrivingWheels(0.0f, 0.0f);
    world->multiplayerClient = true;
    wagon->AnimateDrivingWheels(0.0f, 8.0f);
    EXPECT_FLOAT_EQ(first.GetWheelSpeed(), 0.0f);
    world->multiplayerClient = false;
}

// Wheels no running gear gives a speed turn as far as they rolled: a whole
// turn of the 8 frames for the bogey's wheel distance (pi m: radius 0.5),
// backward when rolled back; the reversed bogey turns the other way; a
// frame the vehicle set holds.
TEST_F(VehicleEffectsTest, WheelsWithoutASpeedTurnAsFarAsTheyRolled)
{
    MOVehicle* wagon = Add(kAnimatedWagon, 300.0f, "rolled");
    ASSERT_TRUE(wagon && wagon->GetTrain());
    ASSERT_EQ(wagon->GetBogeys().size(), 2u);
    oBogey& bogey = *wagon->GetBogeys().front();
    ASSERT_GT(bogey.GetWheelAnimDistance(), 0.0f);
    const float turn = bogey.GetWheelAnimDistance();
    struct Roll
    {
        float metres, frame;
    };
    const Roll rolls[] = {
        {turn / 4.0f, 2.0f},        // a quarter turn
        {turn, 2.0f},               // a whole turn: where it was
        {-turn * 3.0f / 8.0f, 7.0f}, // back past frame 0
        {0.0f, 7.0f},               // standing
    };
    for (const Roll& r : rolls) {
        SCOPED_TRACE(r.metres);
        bogey.RollWheels(r.metres);
        EXPECT_NEAR(bogey.GetWheelFrame(), r.frame, 1e-3f);
    }
    oBogey& reversed = *wagon->GetBogeys().back();
    reversed.SetReversed(true);
    const float from = reversed.GetWheelFrame();
    reversed.RollWheels(turn / 8.0f);
    EXPECT_NEAR(reversed.GetWheelFrame(), std::fmod(from + 7.0f, 8.0f), 1e-3f) << "one frame back";
    bogey.SetWheelFrame(3.0f);
    bogey.RollWheels(turn / 2.0f);
    EXPECT_NEAR(bogey.GetWheelFrame(), 3.0f, 1e-3f) << "frame mode holds";
}

// A driven bogey's animation shows the crank's turn in the realistic model
// (frame mode: the frame stays where the turn put it) and plays on in the
// simple one; the driven wheels give the cycle.
TEST_F(VehicleEffectsTest, ADrivenBogeysAnimationShowsTheCranksTurnInTheRealisticModel)
{
    MOVehicle* wagon = Add(kAnimatedDrivenWagon, 300.0f, "driven");
    ASSERT_TRUE(wagon && wagon->GetTrain());
    ASSERT_EQ(wagon->GetBogeys().size(), 2u);
    oBogey& driven = *wagon->GetBogeys().front();
    oBogey& trailing = *wagon->GetBogeys().back();
    ASSERT_TRUE(driven.IsDirectDrive());
    ASSERT_FALSE(trailing.IsDirectDrive());

    wagon->GetTrain()->physicsModel = 2;
    wagon->AnimateDrivingWheels(3.14159265f, 1.0f);
    EXPECT_TRUE(driven.IsWheelFrameMode());
    EXPECT_NEAR(driven.GetWheelFrame(), 4.0f, 1e-4f) << "half a turn of 8 frames";
    driven.AdvanceWheelAnimation(1.0f);
    EXPECT_NEAR(driven.GetWheelFrame(), 4.0f, 1e-4f);
    EXPECT_FALSE(trailing.IsWheelFrameMode());
    // One turn of 8 frames at 30 a second for each pi m at 1 m/s (the
    // trailing bogey faces backwards: the other way).
    const float speed = 8.0f / 30.0f / 3.14159265f;
    EXPECT_NEAR(trailing.GetWheelSpeed(), -speed, 1e-5f);
    // Beyond a whole turn the frame holds at the last.
    wagon->AnimateDrivingWheels(9.0f, 1.0f);
    EXPECT_NEAR(driven.GetWheelFrame(), 8.0f, 1e-4f);
    // The driven wheels' turn and spin are the cycle (radius 0.5).
    EXPECT_NEAR(wagon->GetControllers().cycle, 9.0f / 6.28318531f, 1e-4f);
    EXPECT_NEAR(wagon->GetControllers().cycleSpeed, 2.0f, 1e-4f);

    // In the simple model the driven bogey plays at its speed like the others.
    MOVehicle* simple = Add(kAnimatedDrivenWagon, 600.0f, "simple");
    ASSERT_TRUE(simple && simple->GetTrain());
    simple->GetTrain()->physicsModel = 1;
    simple->AnimateDrivingWheels(3.14159265f, 1.0f);
    oBogey& plays = *simple->GetBogeys().front();
    EXPECT_FALSE(plays.IsWheelFrameMode());
    EXPECT_NEAR(plays.GetWheelSpeed(), speed, 1e-5f);
    // A quarter turn (pi / 4 m at 1 m/s): 2 frames.
    plays.AdvanceWheelAnimation(3.14159265f / 4.0f);
    EXPECT_NEAR(plays.GetWheelFrame(), 2.0f, 1e-3f);
}

// The engine's load, smoothed each train frame, is the exhaust's rate; the
// driven wheels' turn and spin are the cycle values; a wagon without driven
// wheels and a multiplayer client's vehicle keep theirs.
TEST_F(VehicleEffectsTest, TheExhaustRateFollowsTheEnginesLoadAndTheCycleTheDrivenWheels)
{
    MOVehicle* loco = Add(kSteamLoco, 100.0f, "steam");
    MOVehicle* wagon = Add(kWagon, 300.0f, "wagon");
    ASSERT_TRUE(loco && wagon && loco->GetTrain());
    auto* engine = dynamic_cast<EngineControls*>(loco->GetControls());
    ASSERT_NE(engine, nullptr);
    const double maximum = loco->GetMaximumTractiveEffort();
    ASSERT_GT(maximum, 0.0);

    // No fuel: no load.
    engine->fuel = 0.0;
    engine->averageForce = 0.5 * maximum;
    loco->UpdateControllers();
    EXPECT_FLOAT_EQ(loco->GetControllers().load, 0.0f);
    // Half the tractive effort: 0.4 of it the first frame, 0.4 x 0.5 + 0.6 x that the next.
    engine->fuel = 100.0;
    engine->appliedThrottle = 0.75f;
    loco->GetTrain()->Update(0.1f);
    EXPECT_NEAR(loco->GetControllers().load, 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(loco->GetControllers().throttle, 0.75f);
    engine->averageForce = 0.5 * maximum;
    loco->UpdateControllers();
    EXPECT_NEAR(loco->GetControllers().load, 0.32f, 1e-5f);

    // The driven bogey's animdist is pi: a wheel of radius 0.5.
    struct Turn
    {
        float angle, rate, cycle, speed;
    };
    for (const Turn& t : {Turn{3.14159265f, 3.0f, 0.5f, 6.0f}, Turn{0.0f, -2.0f, 0.0f, 4.0f}}) {
        loco->AnimateDrivingWheels(t.angle, t.rate);
        EXPECT_NEAR(loco->GetControllers().cycle, t.cycle, 1e-5f) << t.angle;
        EXPECT_NEAR(loco->GetControllers().cycleSpeed, t.speed, 1e-5f) << t.rate;
        EXPECT_NEAR(loco->GetControllers().cycleSpeed2, t.speed, 1e-5f) << t.rate;
    }
    wagon->AnimateDrivingWheels(1.0f, 5.0f);
    EXPECT_FLOAT_EQ(wagon->GetControllers().cycleSpeed, 0.0f) << "no driven wheels";
    world->multiplayerClient = true;
    loco->AnimateDrivingWheels(3.14159265f, 3.0f);
    EXPECT_NEAR(loco->GetControllers().cycleSpeed, 4.0f, 1e-5f) << "the server turns a client's wheels";
    world->multiplayerClient = false;

    // The exhaust at "a.exhaust0" runs at the load, in the exhaust's scale:
    // 0.32 of full power is 16 times its key rate.
    auto* point = new W2AttachmentPoint();
    point->SetName(Zel::PString("a.exhaust0"));
    body.AddChild(point);
    VehicleEffects effects(*loco);
    ASSERT_EQ(effects.Start(manager, nullptr, body), 3u);
    effects.Update();
    const float rate = OnParticleThread([&] {
        const CXAutoReference<PFXEmitter> e = manager.FindEmitter(effects.GetExhaust().GetKeys()[0]);
        auto* smoke = dynamic_cast<PFXEmitterSmoke*>(e.Get());
        return smoke ? smoke->rateScale.Get() : -1.0f;
    });
    EXPECT_NEAR(rate, 0.32f * VehicleEffects::kExhaustLoadScale, 1e-4f);
    EXPECT_EQ(effects.GetEmitters().GetKeys().size(), 2u) << "the configuration's";
    effects.Stop();
}

// A wagon with no effect containers makes no emitters; a vehicle whose
// effects go while the manager has not run their start leaves none.
TEST_F(VehicleEffectsTest, AVehicleWithoutSmokeMakesNoneAndEffectsThatGoAtOnceLeaveNone)
{
    MOVehicle* wagon = Add(kWagon, 100.0f, "wagon");
    MOVehicle* loco = Add(kSteamLoco, 200.0f, "steam");
    ASSERT_NE(wagon, nullptr);
    ASSERT_NE(loco, nullptr);
    const size_t before = EmitterCount();
    {
        VehicleEffects quiet(*wagon);
        EXPECT_EQ(quiet.Start(manager, nullptr, body), 0u);
        VehicleEffects brief(*loco);
        EXPECT_EQ(brief.Start(manager, nullptr, body), 2u);
    }
    EXPECT_EQ(EmitterCount(), before);
}

// The smoke its spec hangs at drain-cock points ("a.drain" and at most one
// more character) burns exactly while the drain cocks are open: off as the
// effects start with the cocks shut, on after SetDrainCocks(true) and the
// next update, off again after ToggleDrainCocks' state; the chimney's smoke
// and one at "a.drainage" (no drain cock's name) burn throughout.
TEST_F(VehicleEffectsTest, TheDrainCocksSmokeBurnsWhileTheyAreOpen)
{
    std::ifstream in(std::string(VOSK_VEHICLES_FIXTURES) + "/steamloco/config.txt");
    std::stringstream text;
    text << in.rdbuf();
    text << "smoke2\n{\n  attachment \"a.drain0\"\n  rate 2\n}\n"
         << "smoke3\n{\n  attachment \"a.drain1\"\n  rate 2\n}\n"
         << "smoke4\n{\n  attachment \"a.drainage\"\n  rate 2\n}\n";
    CXStreamDynamicBuffer stream;
    const std::string config = text.str();
    stream.Write(config.data(), config.size());
    stream.Seek(0, 0);
    TagContainer tags = TagContainer::MakeNew();
    ASSERT_TRUE(tags.LoadFromStream(stream, false));
    SpecReference installed = FindVehicleSpec(kSteamLoco);
    ASSERT_NE(installed.Get(), nullptr);
    MOVehicleAssetSpec spec(kSteamLoco, installed.Get()->GetAccessor(), tags);
    ASSERT_TRUE(MarrowinSpec::EnsureInitialised(&spec));
    ASSERT_EQ(spec.GetEffectSpecIds().size(), 5u);
    std::unique_ptr<MOVehicle> loco(spec.CreateVehicle(world.get(), 2));
    ASSERT_NE(loco, nullptr);
    for (const char* name : {"a.drain0", "a.drain1", "a.drainage"}) {
        auto* point = new W2AttachmentPoint(); // the body owns it
        point->SetName(Zel::PString(name));
        body.AddChild(point);
    }
    const auto enabled = [&](const VehicleEffects& effects) {
        return OnParticleThread([&] {
            std::vector<bool> on;
            for (const uint64_t key : effects.GetEmitters().GetKeys()) {
                const CXAutoReference<PFXEmitter> e = manager.FindEmitter(key);
                on.push_back(e.Get() && e->enabled);
            }
            return on;
        });
    };
    EXPECT_TRUE(VehicleEffects::IsDrainCockPoint("a.drain"));
    EXPECT_TRUE(VehicleEffects::IsDrainCockPoint("a.drain9"));
    EXPECT_FALSE(VehicleEffects::IsDrainCockPoint("a.drain10"));
    EXPECT_FALSE(VehicleEffects::IsDrainCockPoint("a.drai"));
    EXPECT_FALSE(VehicleEffects::IsDrainCockPoint(nullptr));

    VehicleEffects effects(*loco);
    ASSERT_EQ(effects.Start(manager, nullptr, body), 5u);
    EXPECT_EQ(effects.GetDrainCockEmitters(), (std::vector<size_t>{2, 3}));
    // Chimney, cylinder (at the body), the two drain cocks, the "a.drainage" smoke.
    EXPECT_EQ(enabled(effects), (std::vector<bool>{true, true, false, false, true})) << "shut at the start";
    loco->SetDrainCocks(true);
    EXPECT_TRUE(loco->GetDrainCocks());
    effects.Update();
    EXPECT_EQ(enabled(effects), (std::vector<bool>{true, true, true, true, true})) << "open";
    loco->SetDrainCocks(false);
    effects.Update();
    EXPECT_EQ(enabled(effects), (std::vector<bool>{true, true, false, false, true})) << "shut again";
    // Started with the cocks open, they burn at once.
    loco->SetDrainCocks(true);
    ASSERT_EQ(effects.Start(manager, nullptr, body), 5u);
    EXPECT_EQ(enabled(effects), (std::vector<bool>{true, true, true, true, true}));
    effects.Stop();
    EXPECT_TRUE(effects.GetDrainCockEmitters().empty());
    loco.reset();
}

} // namespace vehicletest::effectstests
