/*
 * Takes screenshots from a small known picture into a temporary folder and checks what each
 * capture leaves behind: the JPEG, its tags in the section, a queued upload and the wish for a
 * review. The picture is written as a real file and decoded again, while the section and the
 * upload queue are held in memory by the fake services. File names come from a fixed time passed
 * in, so repeated captures can be made to collide. Failed captures are then compared with the
 * state before them.
 */
#include "screenshots/ScreenshotCapture.h"
#include "screenshots/ScreenshotReview.h"

#include "image/ZelBitmap.h"
#include "io/ZelMemoryBuffer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace screenshotcapturetests {

// The section and uploads in memory; the files are the real folder's.
struct Services : ScreenshotReviewServices
{
    TagContainer section = TagContainer::MakeNew();
    std::vector<std::string> queued;
    // Lets the failure test prove that the section was not written at all, even with unchanged
    // contents.
    int sectionWrites = 0;
    std::vector<std::string> ListScreenshots() override { return {}; }
    bool Decodes(const std::string&) override { return true; }
    bool Exists(const std::string&) override { return true; }
    bool Delete(const std::string&) override { return false; }
    TagContainer GetSection() override
    {
        // A copy is handed out, so section is replaced only through SetSection, where the write is
        // counted.
        TagContainer copy = TagContainer::MakeNew();
        copy.CopyFrom(section);
        return copy;
    }
    void SetSection(TagContainer written) override
    {
        section = written;
        ++sectionWrites;
    }
    Login GetLogin() override { return Login::kLoggedIn; }
    void QueueUpload(const std::string& file, const std::string& title, const std::string& tags) override
    {
        queued.push_back(file + "|" + title + "|" + tags);
    }
    float GetProgress(const std::string&) override { return -1.0f; }
};

// std::tm counts years from 1900 and months from 0: 2027 is stored as 127 and January as 0. The
// remaining fields stay zero.
std::tm At(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

std::string Tags(const TagContainer& section, const std::string& file)
{
    const Zel::PString name(file.c_str());
    if (section.GetTagKind(name) != BCSKindSoup)
        return "<none>";
    const Zel::PString tags = section.GetSoup(name).GetString(TagContainer::MakeTagName("tags"));
    return tags.Text() ? tags.Text() : "";
}

// A file that cannot be opened gives an empty vector and no error, so callers assert first that
// the capture was written.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// A 40 x 20 picture: its top half red, its bottom half green.
struct TwoBands
{
    // Rows are packed from the top with no padding, 120 bytes each and 2400 in all.
    std::vector<uint8_t> rgb = std::vector<uint8_t>(40 * 20 * 3);
    TwoBands()
    {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                // The pixel at x 20, y 10 starts at (10 * 40 + 20) * 3 = 1260.
                uint8_t* p = &rgb[size_t(y * 40 + x) * 3];
                p[0] = y < 10 ? 220 : 20;
                p[1] = y < 10 ? 20 : 200;
                p[2] = 20;
            }
    }
    // Hands out a pointer into rgb without copying, so the TwoBands must outlive any use of the
    // result.
    ScreenshotCapture::Picture Picture() const { return {40, 20, rgb.data()}; }
};

TEST(ScreenshotCapture, NamesAndTagsFollowTheTimeAndTheUsersChoice)
{
    EXPECT_EQ("2027-01-01 024512.jpg", ScreenshotCapture::FileNameFor(At(2027, 1, 1, 2, 45, 12)));
    EXPECT_EQ("1999-12-31 235959.jpg", ScreenshotCapture::FileNameFor(At(1999, 12, 31, 23, 59, 59)));
    // Single digits are padded with zeros, so names sorted as text are also in order of time.
    EXPECT_EQ("2030-10-05 000000.jpg", ScreenshotCapture::FileNameFor(At(2030, 10, 5, 0, 0, 0)));
    struct Case
    {
        std::vector<std::string> subjects;
        bool complex;
        std::string tags;
    };
    // With complex tags the non-empty subjects are joined by a comma and a space; without them the
    // first non-empty one is taken, which is why "driver" stands in for an empty route. No
    // subjects give no tags.
    const Case cases[] = {
        {{"Sample Route", "driver"}, true, "Sample Route, driver"},
        {{"Sample Route", "driver"}, false, "Sample Route"},
        {{"", "driver"}, false, "driver"},
        {{"", "driver", ""}, true, "driver"},
        {{}, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tags, ScreenshotCapture::TagsFor(c.subjects, c.complex)) << c.tags;
}

// The capture is a JPEG of the picture the right way up, its tags in the
// section beside what was there; only the user's choices upload it and ask
// for the review.
TEST(ScreenshotCapture, TheCaptureIsTheFolderJpegWithItsTagsAndTheChosenUploadAndReview)
{
    vosktest::TempFolder folder("appdialogs-capture");
    // Nothing here creates this folder, so the first capture has to.
    const std::string shots = std::string(folder / "screenshots");
    Services services;
    // An entry from before, there to show that a capture adds to the section and does not replace
    // it.
    services.section.GetOrAddSoup(Zel::PString("older.jpg"))
        .SetString(TagContainer::MakeTagName("caption"), Zel::PString("kept"));
    const TwoBands picture;

    // The default options neither upload nor ask for a review, but they do use every subject as a
    // tag.
    const ScreenshotCapture::Result plain = ScreenshotCapture::Capture(
        services, shots, picture.Picture(), At(2027, 1, 1, 2, 45, 12), {"Sample Route", "driver"}, {});
    ASSERT_TRUE(plain.written) << plain.error;
    EXPECT_EQ("2027-01-01 024512.jpg", plain.file);
    EXPECT_FALSE(plain.openReview);
    EXPECT_TRUE(services.queued.empty());
    EXPECT_EQ("Sample Route, driver", Tags(services.section, plain.file));
    EXPECT_EQ("kept", std::string(services.section.GetSoup(Zel::PString("older.jpg"))
                                      .GetString(TagContainer::MakeTagName("caption"))
                                      .Text()));

    std::vector<uint8_t> bytes = ReadAll(std::filesystem::path(shots) / plain.file);
    Zel::MemoryBuffer buffer;
    ASSERT_TRUE(buffer.Wrap(bytes.data(), uint32_t(bytes.size())));
    Zel::Bitmap read;
    ASSERT_TRUE(read.LoadFromMemory(buffer, plain.file.c_str()));
    ASSERT_EQ(40, read.Width());
    ASSERT_EQ(20, read.Height());
    uint32_t top = 0, bottom = 0;
    // One pixel from column 20 at 4 bytes each. Rows 2 and 17 lie well away from the colour change
    // at row 10, where JPEG blurs the bands together, and the limits below are loose because the
    // stored colours are not exact.
    read.RowToARGB()(&top, read.Row(2) + 20 * 4, 1);
    read.RowToARGB()(&bottom, read.Row(17) + 20 * 4, 1);
    EXPECT_GT((top >> 16) & 0xFF, 180u);   // red on top
    EXPECT_LT((top >> 8) & 0xFF, 70u);
    EXPECT_GT((bottom >> 8) & 0xFF, 160u); // green below
    EXPECT_LT((bottom >> 16) & 0xFF, 70u);

    ScreenshotCapture::Options chosen;
    chosen.alwaysReview = true;
    chosen.alwaysUpload = true;
    chosen.complexTags = false;
    const ScreenshotCapture::Result both = ScreenshotCapture::Capture(
        services, shots, picture.Picture(), At(2027, 1, 1, 2, 46, 0), {"Sample Route", "driver"}, chosen);
    ASSERT_TRUE(both.written) << both.error;
    EXPECT_TRUE(both.openReview);
    // File, title and tags: the title is empty because a capture has no caption yet, and the tags
    // are the same simple ones that go into the section.
    EXPECT_EQ((std::vector<std::string>{"2027-01-01 024600.jpg||Sample Route"}), services.queued);
    EXPECT_EQ("Sample Route", Tags(services.section, both.file));
    EXPECT_EQ((std::vector<std::string>{"2027-01-01 024512.jpg", "2027-01-01 024600.jpg"}), Names(shots));
}

// Two captures in one second keep both, the first untouched; a capture that
// cannot be written leaves no file, no part file and no section entry.
TEST(ScreenshotCapture, NoScreenshotIsReplacedAndAFailedOneLeavesNothing)
{
    vosktest::TempFolder folder("appdialogs-capture");
    const std::string shots = folder.Path();
    Services services;
    const TwoBands picture;
    const std::tm second = At(2027, 1, 1, 3, 0, 1);
    const ScreenshotCapture::Result first =
        ScreenshotCapture::Capture(services, shots, picture.Picture(), second, {"A"}, {});
    ASSERT_TRUE(first.written);
    const std::vector<uint8_t> firstBytes = ReadAll(folder / first.file);
    TwoBands other;
    // A flat grey in place of the two bands, so if the second capture overwrote the first its
    // bytes would differ.
    std::fill(other.rgb.begin(), other.rgb.end(), uint8_t(90));
    const ScreenshotCapture::Result again =
        ScreenshotCapture::Capture(services, shots, other.Picture(), second, {"B"}, {});
    ASSERT_TRUE(again.written);
    // The same second would give the same name, so the later file takes a number, starting at 2.
    EXPECT_EQ("2027-01-01 030001-2.jpg", again.file);
    EXPECT_EQ(firstBytes, ReadAll(folder / first.file));
    EXPECT_EQ("A", Tags(services.section, first.file));
    EXPECT_EQ("B", Tags(services.section, again.file));
    // The numbered name sorts first, since '-' comes before '.' in character order.
    EXPECT_EQ((std::vector<std::string>{"2027-01-01 030001-2.jpg", "2027-01-01 030001.jpg"}), Names(shots));

    const int writes = services.sectionWrites;
    std::ofstream(folder / "afile") << "x";
    struct Failure
    {
        std::string folder;
        ScreenshotCapture::Picture picture;
    };
    // No folder, a folder path that is a file, a picture of zero width, and one without pixels.
    // Each must be refused with an error text.
    const Failure failures[] = {
        {"", picture.Picture()},
        {std::string(folder / "afile"), picture.Picture()}, // a file where the folder should be
        {shots, {0, 20, picture.rgb.data()}},
        {shots, {40, 20, nullptr}},
    };
    for (const Failure& f : failures) {
        const ScreenshotCapture::Result failed = ScreenshotCapture::Capture(
            services, f.folder, f.picture, At(2027, 1, 1, 4, 0, 0), {"C"}, {true, true, true});
        EXPECT_FALSE(failed.written) << f.folder;
        EXPECT_FALSE(failed.openReview);
        EXPECT_FALSE(failed.error.empty());
    }
    EXPECT_EQ(writes, services.sectionWrites);
    EXPECT_TRUE(services.queued.empty());
    // Only afile has been added since the last listing, so no partly written file stayed behind.
    EXPECT_EQ((std::vector<std::string>{"2027-01-01 030001-2.jpg", "2027-01-01 030001.jpg", "afile"}), Names(shots));
}

} // namespace screenshotcapturetests
