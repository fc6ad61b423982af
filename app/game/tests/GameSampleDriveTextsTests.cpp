// The game window's drive shows its meshes' texts. The program's render
// server runs before a drive opens, so the drive's world makes its texts on
// it as it loads; the drive's frames are drawn on that server too.

#include "GameSampleDrive.h"

#include "DriveRenderer.h"
#include "DriveSampleContent.h"
#include "PictureServer.h"
#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "manager/RenderServerManager.h"
#include "precache/PrecacheManager.h"
#include "server/ServerInterfaceMain.h"
#include "textures/ServerResourceRenderClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace gamesampledrivetexts {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

drive::DriveOptions Options()
{
    drive::DriveOptions options;
    options.shaderFolder = VOSK_SOURCE_DIR "/data";
    return options;
}

// The game window's drive seen from above the sample platform, whose name
// ("Vosk", in white) lies on its top.
bool DrawPlatform(game::GameDrive& drive, drive::DrivePicture& picture, std::string& error)
{
    drive::DriveSceneryView platform;
    for (const drive::DriveSceneryView& object : drive.Scenery())
        if (object.kuid.ToString() == Zel::PString("<kuid:-1:990018>"))
            platform = object;
    if (platform.kuid.IsNull()) {
        error = "the platform is not on the route";
        return false;
    }
    drive::DriveView view;
    view.target = platform.position;
    view.target.z += 1.0f;
    view.eye = platform.position;
    view.eye.y -= 2.0f;
    view.eye.z += 9.0f;
    view.eye.Normalise();
    drive.SetView(&view);
    return drive.Draw(picture, error);
}

// With the program's server running as the drive opens, the drive's world
// makes the platform's name on it and the drive's frame shows the letters:
// against the frame of a drive opened while no program server ran (whose
// world makes no texts), from the same view, its letters are pixels whiter
// than the platform around the picture's centre, and nothing else differs
// but their edges.
TEST(GameSampleDriveTexts, TheGameWindowsDriveShowsTheTextsItsWorldMadeOnTheProgramsServer)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    ServerResourceRenderClient textures;
    ResourceRenderClient::Install(&textures);
    game::GameSampleDriveSource source(Options());
    std::string error;
    drive::DrivePicture without, shown;
    {
        ASSERT_EQ(E2::ServerInterface::Get(), nullptr);
        std::unique_ptr<game::GameDrive> drive = source.Open(kWidth, kHeight, error);
        ASSERT_NE(drive, nullptr) << error;
        ASSERT_TRUE(DrawPlatform(*drive, without, error)) << error;
        drive.reset();
        PrecacheManager::Shutdown();
    }
    {
        E2::PictureServer program;
        ASSERT_TRUE(program.Start(64, 64, VOSK_SOURCE_DIR "/data"));
        ASSERT_EQ(E2::ServerInterface::Get(), program.Manager().GetInterface()) << "the program's server";
        std::unique_ptr<game::GameDrive> drive = source.Open(kWidth, kHeight, error);
        ASSERT_NE(drive, nullptr) << error;
        ASSERT_EQ(E2::ServerInterface::Get(), program.Manager().GetInterface()) << "still the program's server";
        ASSERT_TRUE(DrawPlatform(*drive, shown, error)) << error;
        drive.reset();
        PrecacheManager::Shutdown();
    }
    // The program's server's event threads end with it, as the drive's
    // renderer ends those of a server of its own.
    Zel::EventThreadManager::DeleteExisting();
    ResourceRenderClient::Install(nullptr);
    ASSERT_EQ(shown.rgb.size(), without.rgb.size());
    size_t letters = 0, whiter = 0, changed = 0;
    double meanX = 0, meanY = 0;
    for (size_t at = 0; at + 2 < shown.rgb.size(); at += 3) {
        const uint8_t* a = &shown.rgb[at];
        const uint8_t* b = &without.rgb[at];
        changed += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
        whiter += a[2] > b[2] + 40;
        if (std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])}) >= 20) {
            ++letters;
            meanX += double((at / 3) % size_t(kWidth));
            meanY += double((at / 3) / size_t(kWidth));
        }
    }
    ASSERT_GT(letters, size_t(kWidth) * kHeight / 200) << "the letters on the platform";
    EXPECT_GT(whiter, 20u) << "their white";
    EXPECT_NEAR(meanX / double(letters), kWidth / 2.0, kWidth / 10.0);
    EXPECT_NEAR(meanY / double(letters), kHeight / 2.0, kHeight / 8.0);
    EXPECT_LT(changed, letters * 4) << "only the letters and their edges";
}

} // namespace gamesampledrivetexts
