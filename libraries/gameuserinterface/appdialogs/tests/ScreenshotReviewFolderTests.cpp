#include "screenshots/ScreenshotReviewFolder.h"

#include "account/ZorviaLogin.h"
#include "image/ZelBitmap.h"
#include "index/AssetIndex.h"
#include "io/ZelIOSlaveMemoryDynamic.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace screenshotreviewfoldertests {

void WriteJpeg(const std::string& path)
{
    Zel::Bitmap bitmap(Zel::Size{64, 48}, Zel::Bitmap::XRGB32);
    bitmap.Fill(0xFF336699);
    Zel::IOSlaveMemoryDynamic sink;
    ASSERT_TRUE(bitmap.Save(sink, "shot.jpg"));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(sink.Data()), sink.GetSize());
}

TEST(ScreenshotReviewFolder, ListsDecodableJpegsAndDeletesOnlyPlainNames)
{
    vosktest::TempFolder folder("appdialogs-shots");
    WriteJpeg(folder / "2026-12-30 210001.jpg");
    WriteJpeg(folder / "2026-12-29 080000.JPG");
    std::ofstream(folder / "broken.jpg") << "not a picture";
    std::ofstream(folder / "notes.txt") << "x";
    std::filesystem::create_directories(folder / "sub.jpg");

    ScreenshotReviewFolder services(folder.Path());
    EXPECT_EQ((std::vector<std::string>{"2026-12-29 080000.JPG", "2026-12-30 210001.jpg", "broken.jpg"}),
              services.ListScreenshots());
    EXPECT_TRUE(services.Decodes("2026-12-30 210001.jpg"));
    EXPECT_FALSE(services.Decodes("broken.jpg"));
    EXPECT_FALSE(services.Decodes("../elsewhere.jpg"));
    EXPECT_FALSE(services.Delete("../notes.txt"));
    EXPECT_TRUE(services.Exists("broken.jpg"));
    EXPECT_TRUE(services.Delete("broken.jpg"));
    EXPECT_FALSE(services.Exists("broken.jpg"));
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
}

TEST(ScreenshotReviewFolder, TheReviewOverTheFolderWritesTheSettingsSection)
{
    AssetIndex::Global().Reset();
    AssetIndex::Global().StartEmptySettings();
    AssetIndex::Global().DeleteSettingsSection("screenshots");
    ZorviaLogin::ResetForTests();
    vosktest::TempFolder folder("appdialogs-shots");
    WriteJpeg(folder / "a.jpg");
    ScreenshotReviewFolder services(folder.Path());
    EXPECT_EQ(ScreenshotReviewServices::Login::kLoggedOut, services.GetLogin());
    {
        ScreenshotReview review(services);
        ASSERT_EQ(1u, review.GetEntries().size());
        EXPECT_EQ("$dlg_screenshot_login", review.UploadLabel());
        review.SetCaption("Evening");
        review.Save();
    }
    const TagContainer entry = KOBGetSettingsSection("screenshots").GetSoup(Zel::PString("a.jpg"));
    const Zel::PString caption = entry.GetString(TagContainer::MakeTagName("caption"));
    EXPECT_STREQ("Evening", caption.Text());
    AssetIndex::Global().DeleteSettingsSection("screenshots");
}

TEST(ScreenshotReviewFolder, AStoredPairWithoutASessionIsPendingUntilItsAttemptHasEnded)
{
    ZorviaLogin::ResetForTests();
    ScreenshotReviewFolder services("/nonexistent");
    EXPECT_EQ(ScreenshotReviewServices::Login::kLoggedOut, services.GetLogin()); // nothing stored
    ZorviaLogin::SetCredentials("walker", "secret");
    // Without a download manager the attempt ends without a session.
    EXPECT_EQ(ScreenshotReviewServices::Login::kPending, services.GetLogin());
    ScreenshotReviewServices::Login login = ScreenshotReviewServices::Login::kPending;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (login == ScreenshotReviewServices::Login::kPending && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        login = services.GetLogin();
    }
    EXPECT_EQ(ScreenshotReviewServices::Login::kLoggedOut, login);
    EXPECT_EQ(ScreenshotReviewServices::Login::kLoggedOut, services.GetLogin()); // no second attempt
    ASSERT_TRUE(ZorviaLogin::AcceptLoginResult("walker", "secret", "session-1"));
    EXPECT_EQ(ScreenshotReviewServices::Login::kLoggedIn, services.GetLogin());
    ZorviaLogin::ResetForTests();
}

} // namespace screenshotreviewfoldertests
