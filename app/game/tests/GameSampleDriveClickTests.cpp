// A click on the game window's drive of the sample route: the object a
// pixel of the picture shows gets it, so a click on the junction lever
// throws the junction; a click on the sky reaches nothing.

#include "GameSampleDrive.h"

#include "DriveRenderer.h"
#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "precache/PrecacheManager.h"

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
    // From above and beside the lever, looking down at it.
    drive::DriveView view;
    view.target = lever.position;
    view.target.z += 0.5f;
    view.eye = lever.position;
    view.eye.x += 4.0f;
    view.eye.y += 4.0f;
    view.eye.z += 3.0f;
    view.eye.Normalise();
    open->SetView(&view);
    drive::DrivePicture picture;
    std::string error;
    ASSERT_TRUE(open->Draw(picture, error)) << error;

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

} // namespace gamesampledriveclick
