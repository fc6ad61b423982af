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
#include "world/GSOWorldSoundMember.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace appdrivesounds {

// Sounds of this program go to OpenAL Soft's silent output (unless the run
// chooses another); set before any device opens.
const bool g_silentOutput = (setenv("ALSOFT_DRIVERS", "null", 0), true);

// The location of the installed built-in sound asset's files.
std::string SoundAssetLocation()
{
    SpecReference spec;
    KUID wanted(570470, 100003, 0);
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, false);
    CXString location;
    if (HolvarBaseSpec* found = spec.As<HolvarBaseSpec>(); found && found->GetAccessor())
        found->GetAccessor()->GetLocationString(location);
    return location.Text() ? location.Text() : "";
}

// A car of the drive held at the closed level crossing honks: the drive's
// world starts its sound manager for it (none runs before), and one playing
// sound of one of the built-in asset's horn files stands where the car
// stands, with the horns' reference distance.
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
    bool startedBefore = true;
    ASSERT_TRUE(drive.WithWorld([&](W2WorldState& world, WorldList* list) {
        GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
        ASSERT_NE(sounds, nullptr) << "the drive's world has its sound part";
        startedBefore = sounds->IsStarted();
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
    EXPECT_FALSE(startedBefore) << "no sound was made before the horn";

    drive.Step(drive::kDriveStepSeconds);
    size_t count = 0;
    std::string key;
    bool playing = false, positioned = false;
    float reference = 0.0f;
    WorldCoordinate::Vector off{1e9f, 1e9f, 1e9f};
    double hornTime = 0.0;
    ASSERT_TRUE(drive.WithWorld([&](W2WorldState& world, WorldList* list) {
        GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
        ASSERT_TRUE(sounds && sounds->IsStarted()) << "the horn started the world's sound manager";
        SoundManager* manager = sounds->GetStartedManager();
        ASSERT_NE(manager, nullptr);
        const std::vector<SoundManager::Sound*> listed = manager->GetSounds();
        count = listed.size();
        if (listed.empty())
            return;
        auto* sound = static_cast<SoundManagerSoundOpenAL*>(listed[0]);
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

} // namespace appdrivesounds
