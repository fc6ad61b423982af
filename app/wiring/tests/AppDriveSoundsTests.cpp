// The drive's sounds: its road cars' horns on the drive world's sound manager.

#include "AppMapObjects.h"
#include "AppWorldEnvironment.h"

#include "DriveRun.h"
#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "SoundManager.h"
#include "SoundManagerOpenAL.h"
#include "TestSupport.h"
#include "files/HolvarAssetAccessor.h"
#include "manager/KOBSpecLookup.h"
#include "spec/HolvarBaseSpec.h"
#include "state/W2WorldState.h"
#include "traffic/Carz.h"
#include "vehicle/MOVehicle.h"
#include "world/GSOWorldSoundMember.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace appdrivesounds {

// Sounds of this program go to OpenAL Soft's silent output (unless the run
// chooses another); set before any device opens.
const bool g_silentOutput = (setenv("ALSOFT_DRIVERS", "null", 0), true);

// The location of an installed asset's files (by default the built-in sound asset's).
std::string SoundAssetLocation(const KUID& asset = KUID(570470, 100003, 0))
{
    SpecReference spec;
    KUID wanted = asset;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, false);
    CXString location;
    if (HolvarBaseSpec* found = spec.As<HolvarBaseSpec>(); found && found->GetAccessor())
        found->GetAccessor()->GetLocationString(location);
    return location.Text() ? location.Text() : "";
}

// The listed sounds the road cars' horns made.
std::vector<SoundManagerSoundOpenAL*> CarHorns(SoundManager& manager)
{
    std::vector<SoundManagerSoundOpenAL*> horns;
    for (SoundManager::Sound* sound : manager.GetSounds())
        if (std::strstr(sound->GetTag().TextOrEmpty(), "RoadTrafficHorns.cpp:"))
            horns.push_back(static_cast<SoundManagerSoundOpenAL*>(sound));
    return horns;
}

// A car of the drive held at the closed level crossing honks: one playing
// sound of one of the installed built-in asset's horn files, the only car
// horn listed, stands where the car stands, with the horns' reference
// distance.
TEST(AppDriveSounds, ACarHonkingInTheDriveWorldPlaysOneHornWhereItStands)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    // The installation's own sample content brings the built-in sounds.
    const std::string location = SoundAssetLocation();
    ASSERT_FALSE(location.empty()) << "the installed content's built-in sound asset resolves";
    InstallMapObjectServices();
    InstallWorldEnvironment();

    drive::DriveSession drive;
    std::string error;
    ASSERT_TRUE(drive.Load(drive::DriveRequest(), error)) << error;
    // The train stands five seconds before it opens its throttle, so that the
    // crossing closes while the road's car is still far enough off to stop
    // before the crossing's road (a car caught on that road drives on over).
    for (int frame = 0; frame < 150; ++frame)
        drive.Step(drive::kDriveStepSeconds);
    drive.SetThrottle(1.0f);
    // Round the oval to the level crossing, which closes for the train and
    // holds the car coming to it.
    bool held = false;
    for (int frame = 0; frame < 2400 && !held; ++frame) {
        drive.Step(drive::kDriveStepSeconds);
        for (const drive::DriveCarView& car : drive.Cars())
            held = held || (car.held && car.speed == 0.0f);
    }
    ASSERT_TRUE(held) << "a car stands at the closed crossing";
    float crossingY = 0.0f;
    for (const drive::DriveSceneryView& object : drive.Scenery())
        if (object.crossingState >= 0)
            crossingY = float(object.position.cellY) * WorldCoordinate::kCellSize + object.position.y;
    for (const drive::DriveCarView& car : drive.Cars())
        if (car.held && car.speed == 0.0f) {
            // Before the crossing's own road (5 m either side), which a car on it would drive on over.
            EXPECT_GT(std::fabs(car.position[1] - crossingY), 5.0f);
            EXPECT_LT(std::fabs(car.position[1] - crossingY), 7.0f) << "6.5 m from the crossing";
        }

    // Its horn is armed at its stop; as if it had stood its 30 s, it is due now.
    WorldCoordinate standing;
    const CarObject* honking = nullptr;
    size_t hornsBefore = 1;
    ASSERT_TRUE(drive.WithWorld([&](W2WorldState& world, WorldList* list) {
        GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
        ASSERT_NE(sounds, nullptr) << "the drive's world has its sound part";
        // The train's couplers may have started the manager (their slack sounds).
        hornsBefore = sounds->IsStarted() ? CarHorns(*sounds->GetStartedManager()).size() : 0;
        ASSERT_NE(list, nullptr);
        list->ForEach([&](WorldListItem* item) {
            auto* car = dynamic_cast<CarObject*>(item);
            if (car && !honking && car->speed == 0.0f && car->blockingObjectId != -1) {
                ASSERT_GT(car->hornTime, 0.0) << "armed at its first stop";
                car->hornTime = 1e-3;
                standing = car->GetPosition();
                honking = car;
            }
        });
    }));
    ASSERT_NE(honking, nullptr);
    EXPECT_EQ(hornsBefore, 0u) << "no car honked before";

    drive.Step(drive::kDriveStepSeconds);
    size_t count = 0;
    std::string key;
    bool playing = false, positioned = false;
    float reference = 0.0f;
    WorldCoordinate::Vector off{1e9f, 1e9f, 1e9f};
    double hornTime = 0.0;
    ASSERT_TRUE(drive.WithWorld([&](W2WorldState& world, WorldList* list) {
        GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
        ASSERT_TRUE(sounds && sounds->IsStarted()) << "the world's sound manager runs";
        SoundManager* manager = sounds->GetStartedManager();
        ASSERT_NE(manager, nullptr);
        const std::vector<SoundManagerSoundOpenAL*> listed = CarHorns(*manager);
        count = listed.size();
        if (listed.empty())
            return;
        SoundManagerSoundOpenAL* sound = listed[0];
        if (sound->GetFirstSample())
            key = sound->GetFirstSample()->GetKey().TextOrEmpty();
        playing = sound->IsPlaying();
        positioned = sound->IsPositioned();
        reference = sound->GetReferenceDistance();
        off = sound->GetPosition().Difference(standing);
        list->ForEach([&](WorldListItem* item) {
            if (item == honking)
                hornTime = static_cast<const CarObject*>(item)->hornTime;
        });
    }));
    EXPECT_EQ(count, 1u);
    bool aHorn = false;
    for (int i = 0; i < 4; ++i)
        aHorn = aHorn || key == location + ":sounds/cars/horn" + std::to_string(i) + ".wav";
    EXPECT_TRUE(aHorn) << key;
    EXPECT_TRUE(playing);
    EXPECT_TRUE(positioned);
    EXPECT_FLOAT_EQ(reference, 20.0f);
    EXPECT_NEAR(off.x, 0.0f, 1e-3f);
    EXPECT_NEAR(off.y, 0.0f, 1e-3f);
    EXPECT_NEAR(off.z, 0.0f, 1e-3f);
    EXPECT_GT(hornTime, 30.0) << "the next honk is 30 to 90 s away";
}

// The horn sounds of the sample diesel's horn-sound asset hung on
// the locomotive's cab.
struct HornSeen
{
    size_t horns = 0;
    std::string key;
    bool playing = false, positioned = false, detached = true;
    float reference = 0.0f;
    WorldCoordinate at;
    int32_t fadeOut = 0, references = 0;
};

// With `keep`, the test holds the horn sound too, so it stays listed
// whether or not its sample has played out meanwhile.
HornSeen SeeHorns(drive::DriveSession& drive, SoundHandle<SoundManager::Sound>* keep = nullptr)
{
    HornSeen seen;
    EXPECT_TRUE(drive.WithWorld([&](W2WorldState& world, WorldList*) {
        GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
        SoundManager* manager = sounds && sounds->IsStarted() ? sounds->GetStartedManager() : nullptr;
        if (!manager)
            return;
        for (SoundManager::Sound* listed : manager->GetSounds()) {
            if (std::string(listed->GetTag().TextOrEmpty()).rfind("MOVehicle::StartHorn", 0) != 0)
                continue;
            auto* sound = static_cast<SoundManagerSoundOpenAL*>(listed);
            ++seen.horns;
            if (sound->GetFirstSample())
                seen.key = sound->GetFirstSample()->GetKey().TextOrEmpty();
            seen.playing = sound->IsPlaying();
            seen.positioned = sound->IsPositioned();
            seen.reference = sound->GetReferenceDistance();
            seen.at = sound->GetPosition();
            seen.detached = sound->IsDetached();
            seen.fadeOut = sound->GetFadeOutRemaining();
            if (keep && !*keep)
                *keep = SoundHandle<SoundManager::Sound>::Share(listed);
            seen.references = listed->GetRefCount();
        }
    }));
    return seen;
}

// The driven train's horn, sounded in the drive, is its diesel's own: one
// sound of the locomotive's horn-sound asset's "horn.wav" plays from the
// cab's horn point, 2 m in from the locomotive's cab end and 3.9 m over its
// rails, with the horn's reference distance; it follows the locomotive as
// the train runs on with the horn held, and a plain horn let go is not
// cut: the diesel lets its sound go to play to its end.
TEST(AppDriveSounds, TheDrivenDieselsHornPlaysFromItsCabThroughTheDrivesSoundPass)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    const std::string hornFiles = SoundAssetLocation(KUID(-1, 990023, 127));
    ASSERT_FALSE(hornFiles.empty()) << "the sample diesel's horn is installed";
    InstallMapObjectServices();
    InstallWorldEnvironment();

    drive::DriveSession drive;
    std::string error;
    ASSERT_TRUE(drive.Load(drive::DriveRequest(), error)) << error;
    drive.SetThrottle(1.0f);
    const KUID diesel(-1, 990004, 127);
    const auto dieselView = [&] {
        for (const drive::DriveVehicleView& v : drive.TrainVehicles())
            if (v.kuid == diesel)
                return v;
        ADD_FAILURE() << "the sample train has its diesel";
        return drive::DriveVehicleView{};
    };
    // The picture looks at the diesel, so the train's meshes are made.
    const auto look = [&] {
        const drive::DriveVehicleView v = dieselView();
        drive.ShowFrom(v.front);
        return v;
    };
    for (int frame = 0; frame < 60; ++frame)
        drive.Step(drive::kDriveStepSeconds);
    look();
    drive.Step(drive::kDriveStepSeconds);
    EXPECT_EQ(SeeHorns(drive).horns, 0u) << "no horn before it is sounded";

    drive.SoundHorn(true);
    drive.Step(drive::kDriveStepSeconds);
    const drive::DriveVehicleView v = look();
    drive.Step(drive::kDriveStepSeconds);
    const HornSeen first = SeeHorns(drive);
    ASSERT_EQ(first.horns, 1u) << "the diesel's horn alone: the wagons have none";
    EXPECT_EQ(first.key, hornFiles + ":horn.wav");
    EXPECT_TRUE(first.playing);
    EXPECT_TRUE(first.positioned);
    EXPECT_FALSE(first.detached) << "on the diesel's body";
    EXPECT_FLOAT_EQ(first.reference, 150.0f);
    // The cab's end is the nearer one; the step after the look moved the
    // train on by less than a metre.
    const auto flat = [](const WorldCoordinate& a, const WorldCoordinate& b) {
        const WorldCoordinate::Vector d = a.Difference(b);
        return std::sqrt(d.x * d.x + d.y * d.y);
    };
    const float toEnd = std::min(flat(first.at, v.front), flat(first.at, v.rear));
    EXPECT_GT(toEnd, 1.0f);
    EXPECT_LT(toEnd, 3.0f);
    const float rails = 0.5f * (v.front.z + v.rear.z);
    EXPECT_GT(first.at.z - rails, 3.5f);
    EXPECT_LT(first.at.z - rails, 4.5f);

    // On along the line with the horn held (a held key sounds it again at
    // each frame; one press holds it for a second): the diesel keeps its
    // one horn sound, however long its sample takes to play, and the
    // sound goes with the diesel.
    SoundHandle<SoundManager::Sound> kept;
    for (int frame = 0; frame < 90; ++frame) {
        drive.SoundHorn(true);
        drive.Step(drive::kDriveStepSeconds);
    }
    const drive::DriveVehicleView later = look();
    drive.SoundHorn(true);
    drive.Step(drive::kDriveStepSeconds);
    const HornSeen moved = SeeHorns(drive, &kept);
    ASSERT_EQ(moved.horns, 1u) << "the held horn is still the diesel's";
    ASSERT_TRUE(kept);
    EXPECT_GT(flat(moved.at, first.at), 5.0f) << "the train ran on";
    EXPECT_LT(std::min(flat(moved.at, later.front), flat(moved.at, later.rear)), 3.0f);

    // Let go, the train's horn runs out within 0.1 s; ten frames are past it.
    drive.SoundHorn(false);
    for (int frame = 0; frame < 10; ++frame)
        drive.Step(drive::kDriveStepSeconds);
    const HornSeen let = SeeHorns(drive);
    ASSERT_EQ(let.horns, 1u) << "the same sound, held by the test alone";
    EXPECT_EQ(let.references, moved.references - 1) << "the diesel let its horn go";
    EXPECT_EQ(let.fadeOut, 0) << "a plain horn is not faded: it plays to its end";
    // Given back on the world's thread, as the diesel gives back its own.
    EXPECT_TRUE(drive.WithWorld([&](W2WorldState&, WorldList*) { kept.Reset(); }));
}

// The driven diesel's engine, its engine-sound asset's notches on the
// locomotive's body: standing with the throttle closed it idles in the
// first notch ("idle 1.wav", looping); with the throttle open it revs up, a
// notch at a time through each "up N - M.wav", to the eighth, and with the
// throttle closed again back down through the "down" files to the first; no
// single engine loop plays beside the notches.
TEST(AppDriveSounds, TheDrivenDieselsEngineNotchesFollowItsThrottle)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    const std::string engineFiles = SoundAssetLocation(KUID(-1, 990024, 127));
    ASSERT_FALSE(engineFiles.empty()) << "the sample diesel's engine sound is installed";
    InstallMapObjectServices();
    InstallWorldEnvironment();

    drive::DriveSession drive;
    std::string error;
    ASSERT_TRUE(drive.Load(drive::DriveRequest(), error)) << error;
    const KUID diesel(-1, 990004, 127);
    const auto look = [&] {
        for (const drive::DriveVehicleView& v : drive.TrainVehicles())
            if (v.kuid == diesel)
                drive.ShowFrom(v.front);
    };
    struct Notch
    {
        // The highest notch playing and not fading out (0 none).
        int32_t playing = 0;
        // The transition files playing.
        std::set<std::string> revs;
        size_t loops = 0;
        bool looping = false, positioned = false, detached = true;
    };
    // The engine's sounds listed, and the single loop's.
    const auto hear = [&] {
        Notch seen;
        EXPECT_TRUE(drive.WithWorld([&](W2WorldState& world, WorldList*) {
            GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
            SoundManager* manager = sounds && sounds->IsStarted() ? sounds->GetStartedManager() : nullptr;
            if (!manager)
                return;
            for (SoundManager::Sound* listed : manager->GetSounds()) {
                auto* sound = static_cast<SoundManagerSoundOpenAL*>(listed);
                if (std::string(listed->GetTag().TextOrEmpty()).rfind("MOVehicle::UpdateEngineLoop", 0) == 0)
                    ++seen.loops;
                const std::string key = sound->GetFirstSample() ? sound->GetFirstSample()->GetKey().TextOrEmpty() : "";
                if (key.rfind(engineFiles + ":", 0) != 0)
                    continue;
                int notch = 0;
                const std::string file = key.substr(engineFiles.size() + 1);
                if (sound->IsPlaying() && (file.rfind("up ", 0) == 0 || file.rfind("down ", 0) == 0))
                    seen.revs.insert(file);
                // A notch left behind fades out.
                if (!sound->IsPlaying() || sound->GetFadeOutRemaining() > 0 ||
                    std::sscanf(file.c_str(), "idle %d.wav", &notch) != 1)
                    continue;
                seen.playing = std::max(seen.playing, notch);
                seen.looping = sound->IsLooping();
                seen.positioned = sound->IsPositioned();
                seen.detached = sound->IsDetached();
            }
        }));
        return seen;
    };
    const auto run = [&](int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            drive.Step(drive::kDriveStepSeconds);
            look();
        }
    };

    drive.SetThrottle(0.0f);
    run(90);
    const Notch idling = hear();
    EXPECT_EQ(idling.playing, 1) << "idling in the first notch";
    EXPECT_TRUE(idling.looping);
    EXPECT_TRUE(idling.positioned);
    EXPECT_FALSE(idling.detached) << "on the diesel's body";
    EXPECT_EQ(idling.loops, 0u) << "no single loop";
    EXPECT_LT(drive.Speed(), 0.01f);

    drive.SetThrottle(1.0f);
    int32_t last = idling.playing;
    bool oneAtATime = true;
    std::set<std::string> revs;
    for (int step = 0; step < 80 && last < 8; ++step) {
        run(5);
        const Notch now = hear();
        revs.insert(now.revs.begin(), now.revs.end());
        // Between two notches only the transition may play.
        oneAtATime = oneAtATime && (now.playing == 0 || (now.playing >= last && now.playing <= last + 1));
        last = std::max(last, now.playing);
    }
    EXPECT_EQ(last, 8) << "full throttle is the eighth notch";
    EXPECT_TRUE(oneAtATime);
    EXPECT_EQ(revs, (std::set<std::string>{"up 1 - 2.wav", "up 2 - 3.wav", "up 3 - 4.wav", "up 4 - 5.wav",
                                           "up 5 - 6.wav", "up 6 - 7.wav", "up 7 - 8.wav"}))
        << "revving up through each transition";
    EXPECT_GT(drive.Speed(), 1.0f);

    drive.SetThrottle(0.0f);
    revs.clear();
    for (int step = 0; step < 80; ++step) {
        run(5);
        const std::set<std::string> now = hear().revs;
        revs.insert(now.begin(), now.end());
    }
    EXPECT_EQ(hear().playing, 1) << "back to idling";
    EXPECT_TRUE(revs.count("down 8 - 7.wav") && revs.count("down 2 - 1.wav")) << "down through the transitions";
}

// The driven train's wheels beat over the rail joints as it runs: one-shot
// sounds of the built-in sound asset's rail-joint files, one after another
// in turn, each on the body of the train's vehicle nearest the picture's
// point, with the train's near distance.
TEST(AppDriveSounds, TheDrivenTrainsWheelsBeatOverTheRailJointsAsItRuns)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    const std::string builtIn = SoundAssetLocation();
    ASSERT_FALSE(builtIn.empty());
    InstallMapObjectServices();
    InstallWorldEnvironment();

    drive::DriveSession drive;
    std::string error;
    ASSERT_TRUE(drive.Load(drive::DriveRequest(), error)) << error;
    const KUID diesel(-1, 990004, 127);
    const auto look = [&] {
        for (const drive::DriveVehicleView& v : drive.TrainVehicles())
            if (v.kuid == diesel)
                drive.ShowFrom(v.front);
    };
    struct Beat
    {
        std::string key;
        bool positioned, detached, looping;
        float reference;
    };
    const auto hear = [&] {
        std::vector<Beat> beats;
        EXPECT_TRUE(drive.WithWorld([&](W2WorldState& world, WorldList*) {
            GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
            SoundManager* manager = sounds && sounds->IsStarted() ? sounds->GetStartedManager() : nullptr;
            if (!manager)
                return;
            for (SoundManager::Sound* listed : manager->GetSounds()) {
                if (std::string(listed->GetTag().TextOrEmpty()).rfind("TrainControls", 0) != 0)
                    continue;
                auto* sound = static_cast<SoundManagerSoundOpenAL*>(listed);
                beats.push_back({sound->GetFirstSample() ? sound->GetFirstSample()->GetKey().TextOrEmpty() : "",
                                 sound->IsPositioned(), sound->IsDetached(), sound->IsLooping(),
                                 sound->GetReferenceDistance()});
            }
        }));
        return beats;
    };

    drive.SetThrottle(0.0f);
    for (int frame = 0; frame < 30; ++frame) {
        drive.Step(drive::kDriveStepSeconds);
        look();
    }
    EXPECT_TRUE(hear().empty()) << "a standing train beats nothing";

    drive.SetThrottle(1.0f);
    std::set<std::string> files;
    size_t most = 0;
    for (int frame = 0; frame < 600 && files.size() < 3; ++frame) {
        drive.Step(drive::kDriveStepSeconds);
        look();
        const std::vector<Beat> beats = hear();
        most = std::max(most, beats.size());
        for (const Beat& b : beats) {
            if (b.looping)
                continue;
            EXPECT_EQ(b.key.rfind(builtIn + ":sounds/track/wheel_clang", 0), 0u) << b.key;
            EXPECT_TRUE(b.positioned) << b.key;
            EXPECT_FALSE(b.detached) << "on a vehicle's body: " << b.key;
            EXPECT_FLOAT_EQ(b.reference, 30.0f) << b.key;
            files.insert(b.key);
        }
    }
    EXPECT_GE(files.size(), 3u) << "the joints' files in turn";
    EXPECT_GT(drive.Speed(), 1.0f);
}

// The driven diesel's air brakes hiss while its brake valve exhausts: the
// built-in sound asset's air-brake folder rises from silence ("start.wav")
// on the diesel's body as the brakes go on, and dies away ("stop.wav") once
// the valve has done; nothing of it sounds before.
TEST(AppDriveSounds, TheDieselsAirBrakesHissWhileItsBrakeValveExhausts)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    const std::string builtIn = SoundAssetLocation();
    ASSERT_FALSE(builtIn.empty());
    InstallMapObjectServices();
    InstallWorldEnvironment();

    drive::DriveSession drive;
    std::string error;
    ASSERT_TRUE(drive.Load(drive::DriveRequest(), error)) << error;
    const KUID diesel(-1, 990004, 127);
    const auto look = [&] {
        for (const drive::DriveVehicleView& v : drive.TrainVehicles())
            if (v.kuid == diesel)
                drive.ShowFrom(v.front);
    };
    // The air-brake files made so far, and whether any is on a body.
    const auto hear = [&](std::set<std::string>& files, bool& onBody) {
        EXPECT_TRUE(drive.WithWorld([&](W2WorldState& world, WorldList*) {
            GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
            SoundManager* manager = sounds && sounds->IsStarted() ? sounds->GetStartedManager() : nullptr;
            if (!manager)
                return;
            const std::string folder = builtIn + ":sounds/airbrakes/";
            for (SoundManager::Sound* listed : manager->GetSounds()) {
                auto* sound = static_cast<SoundManagerSoundOpenAL*>(listed);
                const std::string key = sound->GetFirstSample() ? sound->GetFirstSample()->GetKey().TextOrEmpty() : "";
                if (key.rfind(folder, 0) != 0)
                    continue;
                files.insert(key.substr(folder.size()));
                onBody = onBody || (sound->IsPositioned() && !sound->IsDetached());
            }
        }));
    };
    std::set<std::string> files;
    bool onBody = false;
    drive.SetBrake(false);
    drive.SetThrottle(1.0f);
    for (int frame = 0; frame < 90; ++frame) {
        drive.Step(drive::kDriveStepSeconds);
        look();
    }
    hear(files, onBody);
    EXPECT_TRUE(files.empty()) << "no hiss with the brakes off";

    drive.SetThrottle(0.0f);
    drive.SetBrake(true);
    for (int frame = 0; frame < 600 && !files.count("stop.wav"); ++frame) {
        drive.Step(drive::kDriveStepSeconds);
        look();
        hear(files, onBody);
    }
    EXPECT_TRUE(files.count("start.wav")) << "the hiss rises as the brakes go on";
    EXPECT_TRUE(files.count("stop.wav")) << "and dies away once the valve has done";
    EXPECT_TRUE(onBody) << "on the diesel's body";
}

// The sample tank engine driven by its cab's handles: its plant takes the
// regulator and the reverser, not the throttle, so with the throttle wide
// open and the regulator shut it stands and its exhaust is silent; with the
// reverser forward and the regulator open it moves off, its exhaust beating
// its engine sound's piston strokes in turn at its chimney, loud with the
// regulator open; with the regulator shut again the strokes beat on silent.
TEST(AppDriveSounds, TheDrivenTankEngineMovesOnItsRegulatorAndReverserAndItsExhaustBeats)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    const std::string exhaustFiles = SoundAssetLocation(KUID(-1, 990027, 127));
    ASSERT_FALSE(exhaustFiles.empty()) << "the tank engine's exhaust is installed";
    InstallMapObjectServices();
    InstallWorldEnvironment();

    const KUID tank(-1, 990006, 127);
    drive::DriveRequest request;
    request.consist = {tank};
    drive::DriveSession drive;
    std::string error;
    ASSERT_TRUE(drive.Load(request, error)) << error;
    ASSERT_EQ(drive.TrainVehicles().size(), 1u) << "the consist asked for, not the session's";
    EXPECT_EQ(drive.TrainVehicles()[0].kuid, tank);
    EXPECT_TRUE(drive.TrainVehicles()[0].steam);
    ASSERT_TRUE(drive.Handles().steam);
    EXPECT_FLOAT_EQ(drive.Handles().regulator, 0.0f);

    const auto look = [&] {
        for (const drive::DriveVehicleView& v : drive.TrainVehicles())
            if (v.kuid == tank)
                drive.ShowFrom(v.front);
    };
    struct Stroke
    {
        const void* sound = nullptr;
        std::string file;
        float volume = 0.0f;
        bool positioned = false, detached = true;
    };
    // The piston strokes playing now.
    const auto hear = [&] {
        std::vector<Stroke> strokes;
        EXPECT_TRUE(drive.WithWorld([&](W2WorldState& world, WorldList*) {
            GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
            SoundManager* manager = sounds && sounds->IsStarted() ? sounds->GetStartedManager() : nullptr;
            if (!manager)
                return;
            for (SoundManager::Sound* listed : manager->GetSounds()) {
                auto* sound = static_cast<SoundManagerSoundOpenAL*>(listed);
                const std::string key = sound->GetFirstSample() ? sound->GetFirstSample()->GetKey().TextOrEmpty() : "";
                if (!sound->IsPlaying() || key.rfind(exhaustFiles + ":piston_stroke", 0) != 0)
                    continue;
                strokes.push_back({listed, key.substr(exhaustFiles.size() + 1), sound->GetVolume(), sound->IsPositioned(),
                                   sound->IsDetached()});
            }
        }));
        return strokes;
    };
    // Strokes play out in the output's time, not the drive's: those heard
    // once are not heard again.
    std::set<const void*> heard;
    const auto run = [&](int frames, std::set<std::string>& files, float& loudest) {
        for (int frame = 0; frame < frames; ++frame) {
            drive.Step(drive::kDriveStepSeconds);
            look();
            for (const Stroke& stroke : hear()) {
                if (!heard.insert(stroke.sound).second)
                    continue;
                EXPECT_TRUE(stroke.positioned && !stroke.detached) << "on the engine's body: " << stroke.file;
                files.insert(stroke.file);
                loudest = std::max(loudest, stroke.volume);
            }
        }
    };

    std::set<std::string> files;
    float loudest = 0.0f;
    drive.SetThrottle(1.0f);
    run(90, files, loudest);
    EXPECT_LT(drive.Speed(), 0.05f) << "the throttle does not work the plant";
    EXPECT_EQ(loudest, 0.0f) << "no exhaust with the regulator shut";

    drive.SetSteamReverser(1.0f);
    drive.SetRegulator(1.0f);
    drive.Step(drive::kDriveStepSeconds);
    EXPECT_FLOAT_EQ(drive.Handles().regulator, 1.0f);
    EXPECT_FLOAT_EQ(drive.Handles().steamReverser, 1.0f) << "full forward gear";
    for (int second = 0; second < 40 && files.size() < 4; ++second)
        run(30, files, loudest);
    EXPECT_GT(drive.Speed(), 0.3f) << "it moves off";
    EXPECT_GT(drive.TrackDistance(), 1.0);
    EXPECT_EQ(files, (std::set<std::string>{"piston_stroke1.wav", "piston_stroke2.wav", "piston_stroke3.wav",
                                            "piston_stroke4.wav"}))
        << "each stroke in turn";
    EXPECT_GT(loudest, 0.5f) << "loud with the regulator open";

    // Shut off it coasts: the strokes beat on, silent.
    drive.SetRegulator(0.0f);
    drive.Step(drive::kDriveStepSeconds);
    EXPECT_FLOAT_EQ(drive.Handles().regulator, 0.0f);
    files.clear();
    loudest = 0.0f;
    run(60, files, loudest);
    EXPECT_FALSE(files.empty()) << "still at a walk, it beats strokes";
    EXPECT_EQ(loudest, 0.0f) << "shut, the exhaust is silent";
}

// The driven tank engine's whistle is a two-part one: sounded, one sound of
// its horn-sound asset starts with "horn_start.wav", its loop queued behind
// it, on the engine's body at its whistle on the boiler, ahead of the cab's
// horn point; let go, it fades out. Seen from its cab, it is heard at the
// listener.
TEST(AppDriveSounds, TheDrivenTankEnginesWhistleSoundsFromItsWhistleUntilLetGo)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    const std::string whistleFiles = SoundAssetLocation(KUID(-1, 990025, 127));
    ASSERT_FALSE(whistleFiles.empty()) << "the tank engine's whistle is installed";
    InstallMapObjectServices();
    InstallWorldEnvironment();

    const KUID tank(-1, 990006, 127);
    drive::DriveRequest request;
    request.consist = {tank};
    drive::DriveSession drive;
    std::string error;
    ASSERT_TRUE(drive.Load(request, error)) << error;
    const auto look = [&] {
        const drive::DriveVehicleView v = drive.TrainVehicles().at(0);
        drive.ShowFrom(v.front);
        return v;
    };
    for (int frame = 0; frame < 30; ++frame) {
        drive.Step(drive::kDriveStepSeconds);
        look();
    }
    drive.SoundHorn(true);
    drive.Step(drive::kDriveStepSeconds);
    const drive::DriveVehicleView v = look();
    drive.Step(drive::kDriveStepSeconds);
    const HornSeen seen = SeeHorns(drive);
    ASSERT_EQ(seen.horns, 1u);
    EXPECT_EQ(seen.key, whistleFiles + ":horn_start.wav");
    EXPECT_TRUE(seen.playing);
    EXPECT_TRUE(seen.positioned);
    EXPECT_FALSE(seen.detached) << "on the engine's body";
    size_t queued = 0;
    float fade = 0.0f;
    ASSERT_TRUE(drive.WithWorld([&](W2WorldState& world, WorldList*) {
        SoundManager* manager = GSOWorldSoundMember::Find(world)->GetStartedManager();
        for (SoundManager::Sound* listed : manager->GetSounds())
            if (std::string(listed->GetTag().TextOrEmpty()).rfind("MOVehicle::StartHorn", 0) == 0)
                queued = static_cast<SoundManagerSoundOpenAL*>(listed)->GetQueuedSampleCount();
    }));
    EXPECT_GE(queued, 8u) << "its loop queued behind the start";
    // The whistle stands 5.7 m from the engine's cab end and 5.3 m from
    // the other (the cab's horn point 4.7 m from the cab end), 3.3 m over its rails.
    const auto flat = [](const WorldCoordinate& a, const WorldCoordinate& b) {
        const WorldCoordinate::Vector d = a.Difference(b);
        return std::sqrt(d.x * d.x + d.y * d.y);
    };
    const float nearer = std::min(flat(seen.at, v.front), flat(seen.at, v.rear));
    EXPECT_NEAR(nearer, 5.3f, 0.25f);
    EXPECT_NEAR(seen.at.z - 0.5f * (v.front.z + v.rear.z), 3.3f, 0.3f);

    // Let go, it fades out. The test holds the whistle's sound too, so it
    // stays listed even when its 700 ms fade has run its course before it
    // is looked at (a slow machine): then it has stopped with its loops
    // still queued, where a sound played out has none left.
    SoundHandle<SoundManager::Sound> kept;
    int32_t held = 0;
    ASSERT_TRUE(drive.WithWorld([&](W2WorldState& world, WorldList*) {
        SoundManager* manager = GSOWorldSoundMember::Find(world)->GetStartedManager();
        for (SoundManager::Sound* listed : manager->GetSounds())
            if (std::string(listed->GetTag().TextOrEmpty()).rfind("MOVehicle::StartHorn", 0) == 0) {
                kept = SoundHandle<SoundManager::Sound>::Share(listed);
                held = listed->GetRefCount();
            }
    }));
    ASSERT_TRUE(kept);
    drive.SoundHorn(false);
    for (int frame = 0; frame < 10; ++frame) {
        drive.Step(drive::kDriveStepSeconds);
        look();
    }
    bool stillPlaying = false;
    size_t loopsLeft = 0;
    int32_t references = 0;
    ASSERT_TRUE(drive.WithWorld([&](W2WorldState&, WorldList*) {
        auto* sound = static_cast<SoundManagerSoundOpenAL*>(kept.Get());
        fade = float(sound->GetFadeOutRemaining());
        stillPlaying = sound->IsPlaying();
        loopsLeft = sound->GetQueuedSampleCount();
        references = kept->GetRefCount();
    }));
    EXPECT_EQ(references, held - 1) << "the engine let its whistle go";
    EXPECT_TRUE(fade > 0.0f || (!stillPlaying && loopsLeft > 0)) << "let go, it fades out";

    // Heard from the engine's own cab, it sounds at the listener. The
    // faded whistle, still held by the test, is told apart by what it is.
    drive.SetCabView(0);
    drive.SoundHorn(true);
    drive.Step(drive::kDriveStepSeconds);
    look();
    drive.Step(drive::kDriveStepSeconds);
    size_t atListener = 0, inWorld = 0;
    ASSERT_TRUE(drive.WithWorld([&](W2WorldState& world, WorldList*) {
        SoundManager* manager = GSOWorldSoundMember::Find(world)->GetStartedManager();
        for (SoundManager::Sound* listed : manager->GetSounds()) {
            auto* sound = static_cast<SoundManagerSoundOpenAL*>(listed);
            if (std::string(listed->GetTag().TextOrEmpty()).rfind("MOVehicle::StartHorn", 0) != 0 ||
                listed == kept.Get())
                continue;
            (sound->IsPositioned() ? inWorld : atListener) += 1;
        }
        kept.Reset();
    }));
    EXPECT_EQ(atListener, 1u);
    EXPECT_EQ(inWorld, 0u);
    drive.SoundHorn(false);
    drive.SetCabView(-1);
    drive.Step(drive::kDriveStepSeconds);
}

// A standing train's diesel sounded: its horn plays from its cab in the
// world while the picture is seen from outside or from the player's cab,
// and at the listener while it is seen from that diesel's own cab.
TEST(AppDriveSounds, AStandingDieselsHornIsHeardAtTheListenerFromItsOwnCab)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    InstallMapObjectServices();
    InstallWorldEnvironment();
    const KUID diesel(-1, 990004, 127);
    struct Case
    {
        const char* what;
        int32_t train, place;
        bool atListener;
    };
    const Case cases[] = {
        {"seen from outside", 0, -1, false},
        {"seen from the player's diesel's cab", 0, 0, false},
        {"seen from its own cab", 1, 0, true},
        {"seen from a standing train that is not there", 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive::DriveRequest request;
        request.standing.push_back(drive::DriveStandingTrain{{diesel}, 8, 45.0f});
        drive::DriveSession drive;
        std::string error;
        ASSERT_TRUE(drive.Load(request, error)) << error;
        ASSERT_EQ(drive.StandingTrains().size(), 1u);
        ASSERT_EQ(drive.TrainVehicles().at(0).kuid, diesel) << "the player's train is led by a diesel too";
        // The picture looks at the standing diesel, so its meshes are made.
        for (int frame = 0; frame < 30; ++frame) {
            drive.Step(drive::kDriveStepSeconds);
            drive.ShowFrom(drive.StandingTrains().at(0).at(0).front);
        }
        drive.SetCabView(c.train, c.place);
        ASSERT_TRUE(drive.WithTrainVehicle(1, 0, [](TrainVehicle& vehicle) {
            auto* v = dynamic_cast<MOVehicle*>(&vehicle);
            ASSERT_NE(v, nullptr);
            v->StartHorn();
        }));
        for (int frame = 0; frame < 2; ++frame) {
            drive.Step(drive::kDriveStepSeconds);
            drive.ShowFrom(drive.StandingTrains().at(0).at(0).front);
        }
        const HornSeen seen = SeeHorns(drive);
        ASSERT_EQ(seen.horns, 1u) << "the standing diesel's horn alone";
        EXPECT_TRUE(seen.playing);
        EXPECT_EQ(seen.positioned, !c.atListener);
        if (!c.atListener) {
            EXPECT_FALSE(seen.detached) << "on the standing diesel's body";
        }
        ASSERT_TRUE(
            drive.WithTrainVehicle(1, 0, [](TrainVehicle& vehicle) { dynamic_cast<MOVehicle&>(vehicle).StopHorn(); }));
        drive.SetCabView(-1);
        drive.Step(drive::kDriveStepSeconds);
    }
}

} // namespace appdrivesounds
