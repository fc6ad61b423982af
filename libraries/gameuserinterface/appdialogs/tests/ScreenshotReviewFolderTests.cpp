/*
 * Runs the screenshot services against real files in temporary folders: listing, decoding and
 * deleting pictures, making the small tile copies, storing captions in the settings and reporting
 * the login state. Pictures are made as bitmaps, saved to memory and written out, so the code
 * under test reads real image data. The settings and the login are global to the process, so the
 * tests that use them reset them first and clean up at the end. The login test polls, because an
 * attempt finishes on its own time.
 */
#include "screenshots/ScreenshotReviewFolder.h"

#include "account/ZorviaLogin.h"
#include "image/ZelBitmap.h"
#include "index/AssetIndex.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "io/ZelMemoryBuffer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace screenshotreviewfoldertests {

void WriteJpeg(const std::string& path)
{
    Zel::Bitmap bitmap(Zel::Size{64, 48}, Zel::Bitmap::XRGB32);
    bitmap.Fill(0xFF336699);
    Zel::IOSlaveMemoryDynamic sink;
    // A failure leaves this helper before any file is written, though the calling test runs on.
    ASSERT_TRUE(bitmap.Save(sink, "shot.jpg"));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(sink.Data()), sink.GetSize());
}

TEST(ScreenshotReviewFolder, ListsDecodableJpegsAndDeletesOnlyPlainNames)
{
    vosktest::TempFolder folder("appdialogs-shots");
    WriteJpeg(folder / "2026-12-30 210001.jpg");
    // The upper-case extension must be accepted and the name listed unchanged.
    WriteJpeg(folder / "2026-12-29 080000.JPG");
    std::ofstream(folder / "broken.jpg") << "not a picture";
    std::ofstream(folder / "notes.txt") << "x";
    // A folder with a picture's name, which must not appear in the list.
    std::filesystem::create_directories(folder / "sub.jpg");

    ScreenshotReviewFolder services(folder.Path());
    // Names come sorted. broken.jpg is listed because listing goes by name and kind; whether a
    // file decodes is a separate question, asked below.
    EXPECT_EQ((std::vector<std::string>{"2026-12-29 080000.JPG", "2026-12-30 210001.jpg", "broken.jpg"}),
              services.ListScreenshots());
    EXPECT_TRUE(services.Decodes("2026-12-30 210001.jpg"));
    EXPECT_FALSE(services.Decodes("broken.jpg"));
    // A name that steps out of the folder is refused by Decodes and Delete alike, before the plain
    // names are tried.
    EXPECT_FALSE(services.Decodes("../elsewhere.jpg"));
    EXPECT_FALSE(services.Delete("../notes.txt"));
    EXPECT_TRUE(services.Exists("broken.jpg"));
    EXPECT_TRUE(services.Delete("broken.jpg"));
    EXPECT_FALSE(services.Exists("broken.jpg"));
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
}

// A picture of the size: its left half red, its right half blue.
void WriteHalves(const std::string& path, int32_t width, int32_t height)
{
    Zel::Bitmap bitmap(Zel::Size{width, height}, Zel::Bitmap::XRGB32);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // For a width of 640, columns 0 to 319 are red and the rest blue. The colours are
            // opaque 32-bit values copied in as bytes, 4 to a pixel.
            const uint32_t colour = x < width / 2 ? 0xFFE01010u : 0xFF1010E0u;
            std::memcpy(bitmap.Row(y) + size_t(x) * 4, &colour, 4);
        }
    Zel::IOSlaveMemoryDynamic sink;
    ASSERT_TRUE(bitmap.Save(sink, "shot.jpg"));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(sink.Data()), sink.GetSize());
}

// Compares each 8-bit channel by itself, alpha included, so a large error in one cannot be hidden
// by the others.
bool Near(uint32_t colour, uint32_t expected, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((colour >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// A tile is the picture's copy, its longer side at most 256 and never
// enlarged, at the top-left of a picture padded to powers of two and clear
// beyond it; files that do not decode or are no plain names make none.
TEST(ScreenshotReviewFolder, ATilePictureIsASmallCopyPaddedToPowersOfTwo)
{
    vosktest::TempFolder folder("appdialogs-tiles");
    const std::string tiles = folder.Path() + "/tiles";
    struct Case
    {
        const char* file;
        int32_t width, height;   // the screenshot's
        int32_t tileW, tileH;    // the copy's
        int32_t paddedW, paddedH;
    };
    // 640 by 480 shrinks by 256 / 640 to 256 by 192, and only its height is padded. 300 by 600
    // becomes 128 by 256, already powers of two. 40 by 30 keeps its size and is padded to 64 by
    // 32.
    const Case cases[] = {
        {"wide.jpg", 640, 480, 256, 192, 256, 256},
        {"tall.jpg", 300, 600, 128, 256, 128, 256},
        {"small.jpg", 40, 30, 40, 30, 64, 32},
    };
    ScreenshotReviewFolder services(folder.Path(), tiles);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteHalves(folder / c.file, c.width, c.height);
        ScreenshotTile tile;
        ASSERT_TRUE(services.MakeTile(c.file, tile));
        EXPECT_EQ(tile.folder, tiles);
        // Drops the four characters of ".jpg" and puts the tile's extension in their place.
        EXPECT_EQ(tile.file, std::string(c.file).substr(0, std::strlen(c.file) - 4) + ".tga");
        EXPECT_EQ(tile.width, c.tileW);
        EXPECT_EQ(tile.height, c.tileH);
        std::ifstream in(tiles + "/" + tile.file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Zel::MemoryBuffer buffer;
        ASSERT_TRUE(buffer.Wrap(bytes.data(), uint32_t(bytes.size())));
        Zel::Bitmap read;
        ASSERT_TRUE(read.LoadFromMemory(buffer, tile.file.c_str()));
        ASSERT_EQ(read.Width(), c.paddedW);
        ASSERT_EQ(read.Height(), c.paddedH);
        // Converts a single pixel to ARGB, so the checks do not depend on the bitmap's own format;
        // alpha is the top byte.
        auto texel = [&](int32_t x, int32_t y) {
            uint32_t out = 0;
            read.RowToARGB()(&out, read.Row(y) + size_t(x) * 4, 1);
            return out;
        };
        // Samples near the left and right ends at mid-height, clear of the seam in the middle. The
        // tolerance of 24 allows for JPEG loss and scaling.
        EXPECT_TRUE(Near(texel(2, c.tileH / 2), 0xFFE01010u, 24)) << std::hex << texel(2, c.tileH / 2);
        EXPECT_TRUE(Near(texel(c.tileW - 3, c.tileH / 2), 0xFF1010E0u, 24)) << std::hex << texel(c.tileW - 3, c.tileH / 2);
        // Column tileW exists only when the width was padded. The wide tile fills all 256 columns,
        // so reading there would run past the row; the height check below has the same reason.
        if (c.paddedW > c.tileW) {
            EXPECT_EQ(texel(c.tileW, 0) >> 24, 0u) << "clear beyond the copy";
        }
        if (c.paddedH > c.tileH) {
            EXPECT_EQ(texel(0, c.tileH) >> 24, 0u) << "clear below the copy";
        }
        // The temporary name used while writing must be gone once the tile is finished.
        EXPECT_FALSE(std::filesystem::exists(tiles + "/" + tile.file + ".tmp"));
    }
    std::ofstream(folder / "broken.jpg") << "not a picture";
    ScreenshotTile none;
    EXPECT_FALSE(services.MakeTile("broken.jpg", none));
    EXPECT_FALSE(services.MakeTile("../wide.jpg", none));
    EXPECT_FALSE(services.MakeTile("missing.jpg", none));
    // The same tile is passed to all three failures, so none of them may have put a file name into
    // it.
    EXPECT_TRUE(none.file.empty());
}

TEST(ScreenshotReviewFolder, TheReviewOverTheFolderWritesTheSettingsSection)
{
    // Settings and login outlive a single test, so whatever earlier tests left is cleared before
    // the folder is reviewed.
    AssetIndex::Global().Reset();
    AssetIndex::Global().StartEmptySettings();
    AssetIndex::Global().DeleteSettingsSection("screenshots");
    ZorviaLogin::ResetForTests();
    vosktest::TempFolder folder("appdialogs-shots");
    WriteJpeg(folder / "a.jpg");
    ScreenshotReviewFolder services(folder.Path());
    EXPECT_EQ(ScreenshotReviewServices::Login::kLoggedOut, services.GetLogin());
    {
        // The review ends with this block, so the caption read afterwards comes from the settings
        // and not from its memory.
        ScreenshotReview review(services);
        ASSERT_EQ(1u, review.GetEntries().size());
        EXPECT_EQ("$dlg_screenshot_login", review.UploadLabel());
        review.SetCaption("Evening");
        review.Save();
    }
    // Read past the services, straight from the settings, to show that Save really reached them.
    const TagContainer entry = KOBGetSettingsSection("screenshots").GetSoup(Zel::PString("a.jpg"));
    const Zel::PString caption = entry.GetString(TagContainer::MakeTagName("caption"));
    EXPECT_STREQ("Evening", caption.Text());
    AssetIndex::Global().DeleteSettingsSection("screenshots");
}

TEST(ScreenshotReviewFolder, AStoredPairWithoutASessionIsPendingUntilItsAttemptHasEnded)
{
    ZorviaLogin::ResetForTests();
    // The folder need not exist, as the login state does not depend on it.
    ScreenshotReviewFolder services("/nonexistent");
    EXPECT_EQ(ScreenshotReviewServices::Login::kLoggedOut, services.GetLogin()); // nothing stored
    ZorviaLogin::SetCredentials("walker", "secret");
    // Without a download manager the attempt ends without a session.
    EXPECT_EQ(ScreenshotReviewServices::Login::kPending, services.GetLogin());
    ScreenshotReviewServices::Login login = ScreenshotReviewServices::Login::kPending;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Yields until the attempt ends, for at most 10 seconds. If it never does, login is still
    // kPending and the check below fails instead of the test hanging.
    while (login == ScreenshotReviewServices::Login::kPending && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        login = services.GetLogin();
    }
    EXPECT_EQ(ScreenshotReviewServices::Login::kLoggedOut, login);
    // Asking again must not start another attempt for the same stored pair, which would show as
    // pending once more.
    EXPECT_EQ(ScreenshotReviewServices::Login::kLoggedOut, services.GetLogin()); // no second attempt
    // With a session accepted for that pair the state becomes logged in, although the earlier
    // attempt had failed.
    ASSERT_TRUE(ZorviaLogin::AcceptLoginResult("walker", "secret", "session-1"));
    EXPECT_EQ(ScreenshotReviewServices::Login::kLoggedIn, services.GetLogin());
    // Removes the stored pair and session so that later tests start logged out.
    ZorviaLogin::ResetForTests();
}

} // namespace screenshotreviewfoldertests
