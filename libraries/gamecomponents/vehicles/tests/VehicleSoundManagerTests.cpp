#include "VehiclesTestSupport.h"

#include "SoundManager.h"
#include "SoundManagerOpenAL.h"
#include "controls/EngineControls.h"
#include "steam/SteamEngineControls.h"
#include "train/TrainWorld.h"
#include "renderables/W2AttachmentPoint.h"
#include "world/VehicleSoundManagerSounds.h"

#include <cstring>

namespace vehicletest::soundmanagertests {

class VehicleSoundManagerTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { EnsureVehicleAssets(); }

protected:
    void SetUp() override
    {
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
        straight = Lay(cel, a, b);
        world = std::make_unique<TestVehicleWorld>(&cel);
        world->sounds = &sounds;
    }
    void TearDown() override
    {
        vehicles.clear();
        world.reset();
    }
    MOVehicle* Add(const KUID& kuid, float at, const char* name)
    {
        vehicles.push_back(MakeVehicle(*world, kuid, Trackpos(&cel, straight, at, 1), name));
        return vehicles.back().get();
    }
    // The fuel aboard the vehicle's engine: without any it makes no engine sound.
    static void Fuel(MOVehicle& vehicle, double fuel)
    {
        auto* engine = dynamic_cast<EngineControls*>(vehicle.GetControls());
        ASSERT_NE(engine, nullptr);
        engine->fuel = fuel;
    }
    // The manager's sounds whose first sample is the file.
    std::vector<SoundManagerSoundOpenAL*> OfFile(const char* file) const
    {
        const std::string suffix = std::string(":") + file;
        std::vector<SoundManagerSoundOpenAL*> found;
        for (SoundManager::Sound* s : manager.GetSounds()) {
            auto* sound = static_cast<SoundManagerSoundOpenAL*>(s);
            const std::string key = sound->GetFirstSample() ? sound->GetFirstSample()->GetKey().TextOrEmpty() : "";
            if (key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(sound);
        }
        return found;
    }
    // The manager's sounds made at the tag.
    std::vector<SoundManagerSoundOpenAL*> Tagged(const char* tag) const
    {
        std::vector<SoundManagerSoundOpenAL*> found;
        for (SoundManager::Sound* s : manager.GetSounds())
            if (std::strncmp(s->GetTag().TextOrEmpty(), tag, std::strlen(tag)) == 0)
                found.push_back(static_cast<SoundManagerSoundOpenAL*>(s));
        return found;
    }

    SoundManager manager; // not started: no device needed
    W2AttachmentPoint body;
    VehicleSoundManagerSounds sounds{manager, nullptr,
                                     [this](MOVehicle& v) { return v.GetName() == "silent" ? nullptr : &body; }};
    WorldCel cel;
    uint32_t straight = 0;
    std::unique_ptr<TestVehicleWorld> world;
    std::vector<std::unique_ptr<MOVehicle>> vehicles;
};

TEST_F(VehicleSoundManagerTest, TheHornPlaysItsAssetsSampleOnTheVehiclesAttachment)
{
    MOVehicle* loco = Add(kLoco, 100.0f, "loco");
    loco->StartHorn();
    const auto horns = Tagged("MOVehicle::StartHorn");
    ASSERT_EQ(horns.size(), 1u);
    EXPECT_TRUE(horns[0]->IsPositioned());
    EXPECT_EQ(horns[0]->GetQueuedSampleCount(), 1u) << "horn.wav of the horn asset";
    ASSERT_NE(horns[0]->GetFirstSample(), nullptr);
    EXPECT_NE(std::strstr(horns[0]->GetFirstSample()->GetKey().TextOrEmpty(), ":horn.wav"), nullptr);
    EXPECT_FLOAT_EQ(horns[0]->GetReferenceDistance(), 150.0f);
    loco->StopHorn();

    // A vehicle without its render attachment makes no positional sound.
    MOVehicle* silent = Add(kLoco, 300.0f, "silent");
    silent->StartHorn();
    EXPECT_EQ(Tagged("MOVehicle::StartHorn").size(), 1u);
}

TEST_F(VehicleSoundManagerTest, ALoopingSoundStopsWhenLetGoAndAOnceSoundPlaysOut)
{
    MOVehicle* wagon = Add(kWagon, 100.0f, "wagon");
    std::unique_ptr<VehicleSound> loop = sounds.CreateSound(*wagon, true, "loop");
    std::unique_ptr<VehicleSound> once = sounds.CreateSound(*wagon, true, "once");
    ASSERT_TRUE(loop && once);
    for (VehicleSound* s : {loop.get(), once.get()})
        s->QueueSample(kHorn, "horn.wav");
    loop->SetLooping(true);
    loop->Play();
    once->Play();
    SoundManagerSoundOpenAL* looping = Tagged("loop")[0];
    SoundManagerSoundOpenAL* single = Tagged("once")[0];
    EXPECT_TRUE(looping->IsLooping());
    loop.reset();
    once.reset();
    EXPECT_EQ(looping->GetQueuedSampleCount(), 0u) << "stopped";
    EXPECT_EQ(single->GetQueuedSampleCount(), 1u) << "left to play out";

    // A sample of an asset that is not installed queues nothing; volumes are clamped.
    std::unique_ptr<VehicleSound> missing = sounds.CreateSound(*wagon, false, "missing");
    ASSERT_TRUE(missing);
    missing->QueueSample(KUID{400, 999, 0}, "horn.wav");
    missing->SetVolume(4.0f);
    SoundManagerSoundOpenAL* m = Tagged("missing")[0];
    EXPECT_EQ(m->GetQueuedSampleCount(), 0u);
    EXPECT_FALSE(m->IsPositioned()) << "at the listener";
    EXPECT_FLOAT_EQ(m->GetVolume(), 1.0f);
}

} // namespace vehicletest::soundmanagertests

namespace vehicletest::soundmanagertests {

// A vehicle's sound of a file that is not there is silent, so none is made:
// with the built-in sound asset not installed here, a wagon's coupler slack
// makes no sound, while the horn asset's own file makes one.
TEST_F(VehicleSoundManagerTest, ASoundOfAFileThatIsNotThereIsNotMade)
{
    struct Case
    {
        KUID asset;
        const char* file;
        bool there;
    };
    const Case cases[] = {
        {kHorn, "horn.wav", true},
        {kHorn, "HORN.WAV", true},
        {kHorn, "horn_start.wav", false},
        {kHorn, "", false},
        {KUID{400, 999, 0}, "horn.wav", false},
        {KUID{570470, 100003, 0}, "sounds/slack/slack0.wav", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sounds.HasFile(c.asset, c.file), c.there) << c.asset.ToString().TextOrEmpty() << " " << c.file;

    MOVehicle* wagon = Add(kWagon, 100.0f, "wagon");
    wagon->PlaySlackSound();
    EXPECT_TRUE(Tagged("MOVehicle::PlaySlackSound").empty());
    MOVehicle* loco = Add(kLoco, 300.0f, "loco");
    loco->StartHorn();
    EXPECT_EQ(Tagged("MOVehicle::StartHorn").size(), 1u);
    loco->StopHorn();
}

} // namespace vehicletest::soundmanagertests

namespace vehicletest::soundmanagertests {

// A locomotive whose engine-sound asset is not ramping plays the asset's
// "engine_loop.wav" as one loop on its body, with the distances 50 and
// 600; the loop's volume follows the speed (a tenth a metre a second, at
// most a half: 0.3 at 3 m/s, 0.5 at 10 m/s) and, its engine giving no top
// speed, its rate stays the base rate. A locomotive without an engine-sound
// asset makes none.
TEST_F(VehicleSoundManagerTest, TheEngineLoopPlaysOnTheBodyAndFollowsTheSpeed)
{
    MOVehicle* loco = Add(kEngineSoundLoco, 100.0f, "loco");
    MOVehicle* plain = Add(kLoco, 300.0f, "plain");
    // No engine sound without fuel.
    loco->SetVelocity(3.0f);
    loco->UpdateAfterPhysics();
    loco->UpdateSounds(0.02f);
    EXPECT_TRUE(Tagged("MOVehicle::UpdateEngineLoop").empty());
    Fuel(*loco, 100.0);
    Fuel(*plain, 100.0);
    struct Step
    {
        float velocity;
        float volume;
    };
    const Step steps[] = {{3.0f, 0.3f}, {10.0f, 0.5f}, {-2.0f, 0.2f}, {0.0f, 0.0f}};
    for (const Step& s : steps) {
        for (MOVehicle* v : {loco, plain}) {
            v->SetVelocity(s.velocity);
            v->UpdateAfterPhysics();
            v->UpdateSounds(0.02f);
        }
        const auto loops = Tagged("MOVehicle::UpdateEngineLoop");
        ASSERT_EQ(loops.size(), 1u) << s.velocity;
        SoundManagerSoundOpenAL* loop = loops[0];
        EXPECT_TRUE(loop->IsLooping());
        EXPECT_TRUE(loop->IsPlaying());
        EXPECT_TRUE(loop->IsPositioned());
        ASSERT_NE(loop->GetFirstSample(), nullptr);
        EXPECT_NE(std::strstr(loop->GetFirstSample()->GetKey().TextOrEmpty(), ":engine_loop.wav"), nullptr);
        EXPECT_FLOAT_EQ(loop->GetReferenceDistance(), 50.0f);
        EXPECT_NEAR(loop->GetVolume(), s.volume, 1e-5f) << s.velocity;
        EXPECT_EQ(loop->GetFrequency(), 22050) << s.velocity;
    }
}

} // namespace vehicletest::soundmanagertests

namespace vehicletest::soundmanagertests {

// A positional sound asks for its vehicle's attachment at each move: once
// the vehicle's meshes have gone (its lookup gives none) a move leaves the
// sound as it was rather than reaching the old point, and a new attachment
// takes it.
TEST_F(VehicleSoundManagerTest, APositionalSoundMovesOnlyOntoItsVehiclesCurrentAttachment)
{
    int key = 0;
    // Only compared, never read through (as the world's sound part keys its points).
    auto* pointsWorld = reinterpret_cast<W2RenderWorld*>(&key);
    auto first = std::make_unique<W2AttachmentPoint>();
    W2AttachmentPoint second;
    W2AttachmentPoint* current = first.get();
    VehicleSoundManagerSounds own{manager, pointsWorld, [&](MOVehicle&) { return current; }};
    MOVehicle* wagon = Add(kWagon, 100.0f, "wagon");
    std::unique_ptr<VehicleSound> sound = own.CreateSound(*wagon, true, "moving");
    ASSERT_TRUE(sound);
    SoundManagerSoundOpenAL* made = Tagged("moving")[0];
    EXPECT_FALSE(made->IsDetached());

    first.reset();
    current = nullptr;
    sound->SetPosition("a.limback");
    EXPECT_FALSE(made->IsDetached()) << "unchanged";
    current = &second;
    sound->SetPosition("a.limback");
    EXPECT_FALSE(made->IsDetached()) << "on the new attachment";
    sound.reset();
}

} // namespace vehicletest::soundmanagertests

namespace vehicletest::soundmanagertests {

// A locomotive whose engine-sound asset is ramping plays its folder as a
// ramping sound on the body's "a.limfront" (distances 25 and 500, priority
// 9), not a single loop. With the throttle closed the engine idles in its
// first notch ("idle 1.wav", reached through "start.wav" after the ramping
// sound's half-second hold); opening the throttle to 0.4 (a target of 0.35)
// steps it one notch at a time up to the third. Without fuel nothing sounds
// and the manager is not even asked for.
TEST_F(VehicleSoundManagerTest, ARampingEngineIdlesInItsFirstNotchAndClimbsWithTheThrottle)
{
    int asks = 0;
    VehicleSoundManagerSounds own{[&]() -> SoundManager* {
                                      ++asks;
                                      return &manager;
                                  },
                                  nullptr, [this](MOVehicle&) { return &body; }};
    world->sounds = &own;
    MOVehicle* loco = Add(kRampLoco, 100.0f, "loco");
    TrainControls* train = loco->GetTrain();
    ASSERT_NE(train, nullptr);
    const auto run = [&](float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.05f)
            loco->UpdateSounds(0.05f);
    };
    run(2.0f);
    EXPECT_EQ(asks, 0) << "an engine without fuel is silent";
    EXPECT_TRUE(manager.GetSounds().empty());

    Fuel(*loco, 100.0);
    train->throttle = 0.0f;
    run(0.4f);
    EXPECT_TRUE(OfFile("start.wav").empty()) << "held for half a second";
    run(1.5f);
    EXPECT_GT(asks, 0);
    EXPECT_EQ(OfFile("start.wav").size(), 1u);
    ASSERT_EQ(OfFile("idle 1.wav").size(), 1u);
    SoundManagerSoundOpenAL* idle = OfFile("idle 1.wav")[0];
    EXPECT_TRUE(idle->IsLooping());
    EXPECT_TRUE(idle->IsPlaying());
    EXPECT_TRUE(idle->IsPositioned());
    EXPECT_FLOAT_EQ(idle->GetReferenceDistance(), 25.0f);
    EXPECT_TRUE(Tagged("MOVehicle::UpdateEngineLoop").empty()) << "no single loop beside it";
    EXPECT_TRUE(OfFile("idle 2.wav").empty());

    train->throttle = 0.4f;
    run(3.0f);
    ASSERT_EQ(OfFile("idle 2.wav").size(), 1u) << "one notch at a time";
    ASSERT_EQ(OfFile("idle 3.wav").size(), 1u);
    EXPECT_TRUE(OfFile("idle 3.wav")[0]->IsLooping());
    EXPECT_TRUE(OfFile("idle 3.wav")[0]->IsPlaying());
    world->sounds = &sounds;
}

// A ramping sound hangs on the vehicle's attachment of the moment: once the
// vehicle's meshes are made again (a new attachment) its sounds on the old
// one stop and it sounds on the new one at the level it had, without
// rising through its transitions again; while the vehicle has none it is
// quiet and makes nothing.
TEST_F(VehicleSoundManagerTest, ARampingSoundStartsAfreshOnTheVehiclesNewAttachment)
{
    W2AttachmentPoint first, second;
    W2AttachmentPoint* current = &first;
    VehicleSoundManagerSounds own{manager, nullptr, [&](MOVehicle&) { return current; }};
    world->sounds = &own;
    MOVehicle* loco = Add(kRampLoco, 100.0f, "loco");
    Fuel(*loco, 100.0);
    const auto run = [&](float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.05f)
            loco->UpdateSounds(0.05f);
    };
    run(2.0f);
    ASSERT_EQ(OfFile("idle 1.wav").size(), 1u);
    SoundManagerSoundOpenAL* onFirst = OfFile("idle 1.wav")[0];
    EXPECT_TRUE(onFirst->IsPlaying());

    current = nullptr;
    run(1.0f);
    EXPECT_FALSE(onFirst->IsPlaying()) << "stopped with its attachment gone";
    EXPECT_EQ(OfFile("idle 1.wav").size(), 1u) << "nothing made meanwhile";

    current = &second;
    run(0.2f);
    ASSERT_EQ(OfFile("idle 1.wav").size(), 2u);
    SoundManagerSoundOpenAL* onSecond = OfFile("idle 1.wav")[1];
    EXPECT_TRUE(onSecond->IsPlaying());
    EXPECT_TRUE(onSecond->IsPositioned());
    EXPECT_EQ(OfFile("start.wav").size(), 1u) << "no second rise";
    world->sounds = &sounds;
}

} // namespace vehicletest::soundmanagertests

namespace vehicletest::soundmanagertests {

// A train's sound at one of its vehicles is a positional sound of the
// request's file on that vehicle's attachment, with the request's distances,
// priority, volume, looping and rate; asked to follow another vehicle it
// moves onto that one's attachment. A looping one stops when let go. A file
// the asset lacks, or a vehicle without an attachment, makes none.
TEST_F(VehicleSoundManagerTest, ATrainsSoundPlaysOnTheVehicleItIsPutAt)
{
    W2AttachmentPoint other;
    int key = 0;
    // Only compared, never read through.
    auto* pointsWorld = reinterpret_cast<W2RenderWorld*>(&key);
    VehicleSoundManagerSounds own{manager, pointsWorld,
                                  [&](MOVehicle& v) -> W2AttachmentPoint* {
                                      if (v.GetName() == "silent")
                                          return nullptr;
                                      return v.GetName() == "second" ? &other : &body;
                                  }};
    world->sounds = &own;
    MOVehicle* first = Add(kWagon, 100.0f, "first");
    MOVehicle* second = Add(kWagon, 120.0f, "second");
    MOVehicle* silent = Add(kWagon, 140.0f, "silent");

    TrainSoundRequest request;
    request.asset = kHorn;
    request.sample = "horn.wav";
    request.loop = true;
    request.priority = 3;
    request.nearDistance = 30.0f;
    request.farDistance = 400.0f;
    request.volume = 0.4f;
    request.baseFrequency = 22050;
    std::unique_ptr<TrainSound> beat = world->CreateTrainSound(request, *first);
    ASSERT_TRUE(beat);
    const auto made = Tagged("TrainControls");
    ASSERT_EQ(made.size(), 1u);
    SoundManagerSoundOpenAL* sound = made[0];
    EXPECT_TRUE(sound->IsPositioned());
    EXPECT_FALSE(sound->IsDetached());
    EXPECT_TRUE(sound->IsLooping());
    EXPECT_FLOAT_EQ(sound->GetReferenceDistance(), 30.0f);
    EXPECT_FLOAT_EQ(sound->GetVolume(), 0.4f);
    EXPECT_EQ(sound->GetFrequency(), 22050);
    ASSERT_NE(sound->GetFirstSample(), nullptr);
    EXPECT_NE(std::strstr(sound->GetFirstSample()->GetKey().TextOrEmpty(), ":horn.wav"), nullptr);
    beat->Play();
    EXPECT_TRUE(sound->IsPlaying());
    beat->AttachTo(*second);
    EXPECT_FALSE(sound->IsDetached()) << "on the second vehicle";
    beat->AttachTo(*silent);
    EXPECT_FALSE(sound->IsDetached()) << "left where it was";
    beat.reset();
    EXPECT_FALSE(sound->IsPlaying()) << "a loop stops when let go";

    request.loop = false;
    std::unique_ptr<TrainSound> once = world->CreateTrainSound(request, *second);
    ASSERT_TRUE(once);
    once->Play();
    once.reset();
    EXPECT_TRUE(Tagged("TrainControls")[1]->IsPlaying()) << "a one-shot plays out";

    EXPECT_FALSE(world->CreateTrainSound(request, *silent));
    request.sample = "sounds/track/wheel_clang1.wav";
    EXPECT_FALSE(world->CreateTrainSound(request, *first)) << "not in the horn asset";
    EXPECT_EQ(Tagged("TrainControls").size(), 2u);
    world->sounds = &sounds;
}

} // namespace vehicletest::soundmanagertests

namespace vehicletest::soundmanagertests {

// The train's horn sounded while its locomotive has no attachment yet (the
// drive's first picture not drawn) is silent only until it has one: then
// the horn is made once and plays from the cab; once let go nothing more
// is made.
TEST_F(VehicleSoundManagerTest, AHornSoundedBeforeTheVehicleHasItsAttachmentIsHeardOnceItHas)
{
    W2AttachmentPoint* current = nullptr;
    VehicleSoundManagerSounds own{manager, nullptr, [&](MOVehicle&) { return current; }};
    world->sounds = &own;
    MOVehicle* loco = Add(kLoco, 100.0f, "loco");
    loco->GetTrain()->SoundHorn(true);
    loco->UpdateSounds(0.02f);
    EXPECT_TRUE(loco->IsHornSounding());
    EXPECT_TRUE(Tagged("MOVehicle::StartHorn").empty()) << "nowhere to sound from yet";
    loco->UpdateSounds(0.02f);
    EXPECT_TRUE(Tagged("MOVehicle::StartHorn").empty());

    current = &body;
    loco->UpdateSounds(0.02f);
    ASSERT_EQ(Tagged("MOVehicle::StartHorn").size(), 1u);
    SoundManagerSoundOpenAL* horn = Tagged("MOVehicle::StartHorn")[0];
    EXPECT_TRUE(horn->IsPlaying());
    EXPECT_TRUE(horn->IsPositioned());
    EXPECT_FLOAT_EQ(horn->GetReferenceDistance(), 150.0f);
    loco->UpdateSounds(0.02f);
    EXPECT_EQ(Tagged("MOVehicle::StartHorn").size(), 1u) << "made once";

    // The train lets the horn go a tenth of a second after it is released.
    loco->GetTrain()->SoundHorn(false);
    loco->GetTrain()->PostUpdate(0.2f);
    loco->GetTrain()->PostUpdate(0.2f);
    loco->UpdateSounds(0.02f);
    loco->UpdateSounds(0.02f);
    EXPECT_FALSE(loco->IsHornSounding());
    EXPECT_EQ(Tagged("MOVehicle::StartHorn").size(), 1u);
    world->sounds = &sounds;
}

} // namespace vehicletest::soundmanagertests

namespace vehicletest::soundmanagertests {

// A steam locomotive's exhaust on the manager, from the vehicle's
// attachment: at a walk one piston-stroke file per beat of its driven
// wheels (four a turn: two cylinders of two strokes), in turn; above 30 rpm
// the recorded loop at or below the wheel speed, pitched by the ratio of
// the two; the next loop from its speed on. Out of steam the loop and the
// smoke stack's hiss stop.
TEST_F(VehicleSoundManagerTest, ASteamLocomotiveBeatsPistonStrokesAtAWalkAndPlaysItsLoopsAbove)
{
    MOVehicle* loco = Add(kChuffingLoco, 100.0f, "loco");
    auto* plant = dynamic_cast<SteamEngineControls*>(loco->GetControls());
    ASSERT_NE(plant, nullptr);
    plant->regulator = 1.0;
    oBogey& wheel = *loco->GetBogeys()[0];
    // The animation turns the wheels once in 8 frames at 30 a second: each
    // unit of its speed is 225 rpm.
    const auto turn = [&](float rpm, int frames) {
        wheel.SetWheelSpeed(rpm / 225.0f);
        for (int i = 0; i < frames; ++i) {
            wheel.SetWheelFrame(std::fmod(wheel.GetWheelFrame() + 1.0f, 8.0f));
            loco->UpdateSounds(0.02f);
        }
    };
    turn(20.0f, 8);
    for (const char* stroke : {"piston_stroke1.wav", "piston_stroke2.wav", "piston_stroke3.wav", "piston_stroke4.wav"}) {
        SCOPED_TRACE(stroke);
        const auto made = OfFile(stroke);
        ASSERT_EQ(made.size(), 1u) << "one beat each in a turn";
        EXPECT_TRUE(made[0]->IsPositioned());
        EXPECT_FALSE(made[0]->IsLooping());
        EXPECT_GT(made[0]->GetVolume(), 0.0f) << "regulator open, steam up";
    }
    EXPECT_TRUE(OfFile("steam_loop_30rpm.wav").empty());

    turn(45.0f, 3);
    const auto slow = OfFile("steam_loop_30rpm.wav");
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_TRUE(slow[0]->IsLooping());
    EXPECT_NEAR(slow[0]->GetFrequency(), 22050.0f * 45.0f / 30.0f, 2.0f);
    EXPECT_EQ(OfFile("piston_stroke1.wav").size(), 1u) << "no strokes beside the loop";

    turn(70.0f, 2);
    const auto fast = OfFile("steam_loop_60rpm.wav");
    ASSERT_EQ(fast.size(), 1u);
    EXPECT_GT(slow[0]->GetFadeOutRemaining(), 0) << "the slower loop fades out";
    EXPECT_NEAR(fast[0]->GetFrequency(), 22050.0f * 70.0f / 60.0f, 2.0f);

    const auto hiss = OfFile("smoke_stack_hiss.wav");
    ASSERT_EQ(hiss.size(), 1u);
    EXPECT_TRUE(hiss[0]->IsLooping());
    Fuel(*loco, 0.0);
    loco->UpdateSounds(0.02f);
    EXPECT_EQ(fast[0]->GetQueuedSampleCount(), 0u) << "stopped";
    EXPECT_EQ(hiss[0]->GetQueuedSampleCount(), 0u) << "stopped";

    // Without its attachment the locomotive beats nothing.
    MOVehicle* silent = Add(kChuffingLoco, 300.0f, "silent");
    const size_t before = manager.GetSounds().size();
    wheel.SetWheelSpeed(0.0f);
    oBogey& silentWheel = *silent->GetBogeys()[0];
    silentWheel.SetWheelSpeed(0.1f);
    for (int i = 0; i < 8; ++i) {
        silentWheel.SetWheelFrame(std::fmod(silentWheel.GetWheelFrame() + 1.0f, 8.0f));
        silent->UpdateSounds(0.02f);
    }
    EXPECT_EQ(manager.GetSounds().size(), before);
}

} // namespace vehicletest::soundmanagertests
