// A click on the game window's drive of the sample route: the object a
// pixel of the picture shows gets it, so a click on the junction lever
// throws the junction; a click on the sky reaches nothing. What a pixel
// shows is read as the driver's pointer reads it.

#include "GameSampleDrive.h"

#include "DriveRenderer.h"
#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "precache/PrecacheManager.h"
#include "Objects.h"
#include "junctions/MOJunction.h"
#include "signals/MOSignal.h"
#include "state/W2WorldState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace gamesampledriveclick {

constexpr int32_t kWidth = 160, kHeight = 120;

class GameSampleDriveClick : public ::testing::Test
{
protected:
    static void TearDownTestSuite() { PrecacheManager::ResetForTests(); }
    void SetUp() override
    {
        ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
        drive::DriveOptions options;
        options.shaderFolder = VOSK_SOURCE_DIR "/data";
        source = std::make_unique<game::GameSampleDriveSource>(options);
        std::string error;
        open = source->Open(kWidth, kHeight, error);
        ASSERT_NE(open, nullptr) << error;
    }
    // The sample route's junction lever as the drive shows it (classId 0: none).
    drive::DriveSceneryView Lever() const
    {
        for (const drive::DriveSceneryView& view : open->Scenery())
            if (view.classId == drive::kDriveLeverClass)
                return view;
        return {};
    }

    // From above and beside a place, 6 m off, looking down at it, and drawn so.
    drive::DriveView LookDownBeside(const WorldCoordinate& at)
    {
        drive::DriveView view;
        view.target = at;
        view.target.z += 0.5f;
        view.eye = at;
        view.eye.x += 4.0f;
        view.eye.y += 4.0f;
        view.eye.z += 3.0f;
        view.eye.Normalise();
        open->SetView(&view);
        drive::DrivePicture picture;
        std::string error;
        EXPECT_TRUE(open->Draw(picture, error)) << error;
        return view;
    }

    std::unique_ptr<game::GameSampleDriveSource> source;
    std::unique_ptr<game::GameDrive> open;
};

TEST_F(GameSampleDriveClick, AClickOnTheJunctionLeverThrowsItsJunctionAndOneOnTheSkyReachesNothing)
{
    open->Step(1.0f / 30.0f);
    const drive::DriveSceneryView lever = Lever();
    ASSERT_EQ(lever.classId, drive::kDriveLeverClass) << "the sample route has its lever";
    const int32_t before = lever.junctionDirection;
    ASSERT_GE(before, 0);
    const drive::DriveView view = LookDownBeside(lever.position);

    // The top corner shows the sky: nothing takes its click.
    EXPECT_FALSE(open->ClickAt(&view, kWidth, kHeight, 1.0f, 1.0f));
    open->Step(1.0f / 30.0f);
    EXPECT_EQ(Lever().junctionDirection, before);
    // The first pixel whose click the lever takes throws the junction.
    bool taken = false;
    for (int32_t y = kHeight / 4; y < kHeight && !taken; y += 2)
        for (int32_t x = kWidth / 4; x < kWidth * 3 / 4 && !taken; x += 2)
            taken = open->ClickAt(&view, kWidth, kHeight, float(x), float(y));
    ASSERT_TRUE(taken) << "no pixel of the picture clicks the lever";
    open->Step(1.0f / 30.0f);
    EXPECT_NE(Lever().junctionDirection, before);
}

// What the driver's pointer reads of a pixel: the lever and the signal that
// take clicks, each with how far off it was met, the signal with its reason
// as its hint; the sky shows nothing.
TEST_F(GameSampleDriveClick, APixelShowsTheObjectTakingClicksThereWithItsDistanceAndASignalsReason)
{
    open->Step(1.0f / 30.0f);
    for (const uint32_t classId : {drive::kDriveLeverClass, drive::kDriveSignalClass}) {
        drive::DriveSceneryView object;
        for (const drive::DriveSceneryView& view : open->Scenery())
            if (view.classId == classId)
                object = view;
        ASSERT_EQ(object.classId, classId) << "the sample route has one";
        const drive::DriveView view = LookDownBeside(object.position);

        bool found = true;
        drive::DrivePicked picked;
        ASSERT_TRUE(open->PointAt(&view, kWidth, kHeight, 1.0f, 1.0f, found, picked));
        EXPECT_FALSE(found) << "the sky shows nothing";
        found = false;
        for (int32_t y = kHeight / 4; y < kHeight && !found; y += 2)
            for (int32_t x = kWidth / 4; x < kWidth * 3 / 4 && !found; x += 2) {
                ASSERT_TRUE(open->PointAt(&view, kWidth, kHeight, float(x), float(y), found, picked));
                found = found && picked.classId == classId;
            }
        ASSERT_TRUE(found) << "no pixel shows the object of class " << classId;
        EXPECT_GT(picked.distance, 1.0f) << classId;
        EXPECT_LT(picked.distance, 8.0f) << classId << ": the eye stands about 6.4 m off it";
        if (classId == drive::kDriveSignalClass) {
            EXPECT_EQ(picked.hint, object.reason);
            const std::string tail = " - " + object.reason;
            ASSERT_GE(picked.debugHint.size(), tail.size());
            EXPECT_EQ(picked.debugHint.substr(picked.debugHint.size() - tail.size()), tail) << picked.debugHint;
        } else {
            EXPECT_TRUE(picked.hint.empty()) << "a lever hints nothing";
        }
    }
}

// A click on a signal whose script named a hint object asks the driver's
// camera to look from that object: the drive hands its id and place on
// once (TakeClickTarget).
TEST_F(GameSampleDriveClick, AClickOnASignalWithAHintObjectNamesThatObjectForTheDriversCamera)
{
    open->Step(1.0f / 30.0f);
    drive::DriveSceneryView signal;
    for (const drive::DriveSceneryView& view : open->Scenery())
        if (view.classId == drive::kDriveSignalClass)
            signal = view;
    ASSERT_EQ(signal.classId, drive::kDriveSignalClass) << "the sample route has a signal";
    uint32_t leverId = 0;
    WorldCoordinate leverAt;
    ASSERT_TRUE(open->WithWorldState([&](W2WorldState& world) {
        Objects* objects = Objects::Find(&world);
        ASSERT_NE(objects, nullptr);
        MOSignal* found = nullptr;
        MOJunction* lever = nullptr;
        objects->GetList().ForEach([&](WorldListItem* item) {
            if (auto* s = dynamic_cast<MOSignal*>(item); s && s->GetPosition().Equals(signal.position))
                found = s;
            if (auto* j = dynamic_cast<MOJunction*>(item); j && !lever)
                lever = j;
        });
        ASSERT_TRUE(found && lever);
        found->SetAutopilotHintObject(lever);
        leverId = lever->GetId();
        leverAt = lever->GetPosition();
    }));
    const drive::DriveView view = LookDownBeside(signal.position);
    uint32_t object = 0;
    WorldCoordinate at;
    EXPECT_FALSE(open->TakeClickTarget(object, at)) << "nothing clicked yet";
    bool named = false;
    for (int32_t y = kHeight / 4; y < kHeight && !named; y += 2)
        for (int32_t x = kWidth / 4; x < kWidth * 3 / 4 && !named; x += 2) {
            open->ClickAt(&view, kWidth, kHeight, float(x), float(y));
            named = open->TakeClickTarget(object, at);
        }
    ASSERT_TRUE(named) << "no pixel of the picture clicks the signal";
    EXPECT_EQ(object, leverId);
    EXPECT_TRUE(at.Equals(leverAt));
    EXPECT_FALSE(open->TakeClickTarget(object, at)) << "taken once";
}

} // namespace gamesampledriveclick
