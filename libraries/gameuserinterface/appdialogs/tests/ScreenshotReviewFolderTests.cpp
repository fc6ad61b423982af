#include "screenshots/ScreenshotReviewFolder.h"

#include "account/ZorviaLogin.h"
#include "image/ZelBitmap.h"
#include "index/AssetIndex.h"
#include "io/ZelIOSlaveMemoryDynamic.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

} // namespace screenshotreviewfoldertests
