/*
 * Tests the review's own logic over services held entirely in memory: which files become entries,
 * how typed captions reach the section, when the controls lock, and where the selection goes after
 * a delete. The tests play the outside world by editing the fake's lists, progress and login
 * directly, then telling the review to refresh or to take results. The review holds edits until
 * Save merges them with the section as it stands then. The last test checks the preview fitting,
 * which needs no review at all.
 */
#include "screenshots/ScreenshotReview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace screenshotreviewtests {

// An absent text reads as an empty string, so a missing tag and an empty one look alike here.
std::string TextOf(const TagContainer& entry, const char* name)
{
    const Zel::PString text = entry.GetString(TagContainer::MakeTagName(name));
    return text.Text() ? std::string(text.Text()) : std::string();
}

TagContainer Entry(const char* caption, const char* tags)
{
    TagContainer entry = TagContainer::MakeNew();
    entry.SetString(TagContainer::MakeTagName("caption"), Zel::PString(caption));
    entry.SetString(TagContainer::MakeTagName("tags"), Zel::PString(tags));
    return entry;
}

struct Services : ScreenshotReviewServices
{
    std::vector<std::string> files;
    std::set<std::string> broken; // listed but not decodable
    std::set<std::string> undeletable;
    TagContainer section = TagContainer::MakeNew();
    Login login = Login::kLoggedIn;
    // Files with an upload under way. A file that is not in here reports -1, and one just queued
    // reports 0.
    std::map<std::string, float> progress;
    std::vector<std::string> queued;

    std::vector<std::string> ListScreenshots() override { return files; }
    bool Decodes(const std::string& file) override { return !broken.count(file); }
    bool Exists(const std::string& file) override
    {
        return std::find(files.begin(), files.end(), file) != files.end();
    }
    bool Delete(const std::string& file) override
    {
        if (undeletable.count(file))
            return false;
        // The name must be one of files, since erase needs a valid iterator.
        files.erase(std::find(files.begin(), files.end(), file));
        return true;
    }
    TagContainer GetSection() override
    {
        // The review gets a copy, so its edits show in section only after it calls SetSection.
        TagContainer copy = TagContainer::MakeNew();
        copy.CopyFrom(section);
        return copy;
    }
    void SetSection(TagContainer written) override { section = written; }
    Login GetLogin() override { return login; }
    void QueueUpload(const std::string& file, const std::string& title, const std::string& tags) override
    {
        queued.push_back(file + "|" + title + "|" + tags);
        // From here GetProgress returns 0 for the file, which makes the review busy; a test ends
        // the upload by erasing this entry.
        progress[file] = 0;
    }
    float GetProgress(const std::string& file) override
    {
        const auto found = progress.find(file);
        return found == progress.end() ? -1.0f : found->second;
    }
};

TEST(ScreenshotReview, AnEmptyFolderDisablesEverything)
{
    Services services;
    ScreenshotReview review(services);
    EXPECT_TRUE(review.IsEmpty());
    EXPECT_FALSE(review.AreEditsEnabled());
    EXPECT_FALSE(review.IsUploadEnabled());
    EXPECT_EQ("", review.GetCurrentFile());
    // True means that nothing went wrong, not that a file was deleted.
    EXPECT_TRUE(review.DeleteSelected(true)); // nothing selected: nothing done
}

TEST(ScreenshotReview, CaptionsAreKeptPerFileAndMergedIntoTheSectionOnClose)
{
    Services services;
    // Three kinds of old entry follow: a.jpg can be shown, broken.jpg is listed but does not
    // decode, and gone.jpg has an entry but no file.
    services.files = {"a.jpg", "b.jpg", "broken.jpg"};
    services.broken = {"broken.jpg"};
    TagContainer oldEntry = Entry("Old", "x");
    services.section.SetSoup(TagContainer::MakeTagName("a.jpg"), oldEntry);
    TagContainer brokenEntry = Entry("Kept", "y");
    services.section.SetSoup(Zel::PString("broken.jpg"), brokenEntry);
    TagContainer goneEntry = Entry("Gone", "z");
    services.section.SetSoup(Zel::PString("gone.jpg"), goneEntry);
    {
        ScreenshotReview review(services);
        // Only a.jpg and b.jpg become entries; the file that does not decode is left out of the
        // review.
        ASSERT_EQ(2u, review.GetEntries().size());
        EXPECT_EQ("a.jpg", review.GetCurrentFile());
        EXPECT_EQ("Old", review.GetCaption());
        review.SetCaption("Dawn at the depot");
        review.Select(1);
        // b.jpg has no stored entry, so its caption starts empty and the text typed for a.jpg does
        // not carry over.
        EXPECT_EQ("", review.GetCaption());
        review.SetTags("night");
        review.Select(0);
        EXPECT_EQ("Dawn at the depot", review.GetCaption()); // typed, kept
        // A capture meanwhile writes a new file and its tags.
        services.files.push_back("c.jpg");
        TagContainer capture = Entry("", "auto");
        // Added after the review was made, so it survives only if Save starts from the section as
        // it is now and not from the one read at the start.
        services.section.SetSoup(Zel::PString("c.jpg"), capture);
        review.Save();
    }
    const TagContainer& section = services.section;
    EXPECT_EQ("Dawn at the depot", TextOf(section.GetSoup(Zel::PString("a.jpg")), "caption"));
    EXPECT_EQ("night", TextOf(section.GetSoup(Zel::PString("b.jpg")), "tags"));
    EXPECT_EQ("auto", TextOf(section.GetSoup(Zel::PString("c.jpg")), "tags"));
    // The entry is kept because its file still exists, even though the review could not show it.
    // gone.jpg loses its entry because it has no file.
    EXPECT_EQ("Kept", TextOf(section.GetSoup(Zel::PString("broken.jpg")), "caption"));
    EXPECT_FALSE(section.HasTag(Zel::PString("gone.jpg")));
}

TEST(ScreenshotReview, UploadingLocksTheControlsUntilTheResultArrives)
{
    Services services;
    services.files = {"a.jpg", "b.jpg"};
    ScreenshotReview review(services);
    review.SetCaption("Bridge");
    review.SetTags("steel");
    EXPECT_EQ("$dlg_screenshot_upload", review.UploadLabel());
    ASSERT_TRUE(review.Upload());
    // The typed caption and tags go up as they stand, without a Save beforehand.
    EXPECT_EQ((std::vector<std::string>{"a.jpg|Bridge|steel"}), services.queued);
    EXPECT_TRUE(review.IsBusy());
    EXPECT_FALSE(review.AreEditsEnabled());
    EXPECT_FALSE(review.IsUploadEnabled());

    // The transfer is over as far as the services know, but the result code has yet to arrive.
    services.progress.erase("a.jpg");
    review.OnUploadResult("a.jpg", 8); // upload thread
    review.OnUploadResult("b.jpg", 106); // not selected: its entry only
    // Results are only stored by OnUploadResult and applied here, so the entries change on the
    // thread that makes this call.
    review.TakePendingResults();
    EXPECT_EQ(8, review.GetUploadResult());
    // A failure such as 8 opens the controls again for another try, and the button's label changes
    // to match.
    EXPECT_TRUE(review.AreEditsEnabled());
    EXPECT_EQ("$dlg_screenshot_retry", review.UploadLabel());
    EXPECT_EQ(106, review.GetEntries()[1].uploadResult);
    EXPECT_EQ(8, review.GetEntries()[0].uploadResult);

    // Zero is success. It locks the edits until the result is cleared, so an uploaded picture is
    // not changed by accident while its message shows.
    review.OnUploadResult("a.jpg", 0);
    review.TakePendingResults();
    EXPECT_FALSE(review.AreEditsEnabled()); // success keeps them locked
    review.ClearUploadResult("a.jpg");      // the band clicked away
    EXPECT_TRUE(review.AreEditsEnabled());

    services.login = ScreenshotReviewServices::Login::kLoggedOut;
    // Called after each change of login before the label or the upload state is checked again.
    review.RefreshState();
    EXPECT_EQ("$dlg_screenshot_login", review.UploadLabel());
    // Returning false with nothing queued tells the caller that no upload was started.
    EXPECT_FALSE(review.Upload()); // the login dialog instead
    services.login = ScreenshotReviewServices::Login::kPending;
    review.RefreshState();
    EXPECT_FALSE(review.IsUploadEnabled());
}

TEST(ScreenshotReview, DeletingTheLastSelectsTheOneBeforeAndAFailureKeepsTheFile)
{
    Services services;
    services.files = {"a.jpg", "b.jpg", "c.jpg"};
    TagContainer cEntry = Entry("C", "");
    services.section.SetSoup(Zel::PString("c.jpg"), cEntry);
    services.undeletable = {"a.jpg"};
    ScreenshotReview review(services);
    review.Select(2);
    // False stands for a declined confirmation, which counts as handled: the result is true and
    // all three entries remain.
    EXPECT_TRUE(review.DeleteSelected(false)); // cancelled
    EXPECT_EQ(3u, review.GetEntries().size());
    ASSERT_TRUE(review.DeleteSelected(true));
    EXPECT_FALSE(services.section.HasTag(Zel::PString("c.jpg")));
    // Index 2 no longer exists, so the selection moves back to 1, and c.jpg's section entry has
    // gone with its file.
    EXPECT_EQ(1, review.GetSelected());
    EXPECT_EQ("b.jpg", review.GetCurrentFile());
    review.Select(0);
    // The services refuse a.jpg, so the call fails and the entry stays with the file.
    EXPECT_FALSE(review.DeleteSelected(true));
    EXPECT_EQ(2u, review.GetEntries().size());
    review.Select(1);
    ASSERT_TRUE(review.DeleteSelected(true));
    services.undeletable.clear();
    // Deleting b.jpg moved the selection back to a.jpg, which can now be deleted as the last one
    // left.
    ASSERT_TRUE(review.DeleteSelected(true));
    EXPECT_TRUE(review.IsEmpty());
    EXPECT_EQ("", review.GetCurrentFile());
}

TEST(ScreenshotReview, PreviewsFitTheAreaWithoutDistortionWhateverItsShape)
{
    struct Case
    {
        float areaWidth, areaHeight, imageWidth, imageHeight;
        PreviewQuad quad;
    };
    // For the first case the scale is 400 / 800 = 0.5, giving 400 by 100 with (300 - 100) / 2 =
    // 100 above. For the second it is 300 / 800 = 0.375, giving 75 by 300 with (400 - 75) / 2 =
    // 162.5 to the left.
    const Case cases[] = {
        {400, 300, 800, 200, {10, 20 + 100, 400, 100}},  // wide: full width
        {400, 300, 200, 800, {10 + 162.5f, 20, 75, 300}}, // tall: full height
        {400, 200, 300, 200, {10 + 50, 20, 300, 200}},   // between INTR's aspect and 1: full height
        {400, 300, 400, 300, {10, 20, 400, 300}},
    };
    for (const Case& c : cases) {
        // The image is passed as twice as wide and four times as high, with fractions 0.5 and 0.25
        // that undo this: 1600 by 800 stands for 800 by 200. A fit that ignored the fractions
        // would get the shape wrong.
        const PreviewQuad q = FitPreview(10, 20, c.areaWidth, c.areaHeight, c.imageWidth * 2, c.imageHeight * 4, 0.5f,
                                         0.25f);
        EXPECT_FLOAT_EQ(c.quad.left, q.left) << c.imageWidth << "x" << c.imageHeight;
        EXPECT_FLOAT_EQ(c.quad.top, q.top) << c.imageWidth << "x" << c.imageHeight;
        EXPECT_FLOAT_EQ(c.quad.width, q.width) << c.imageWidth << "x" << c.imageHeight;
        EXPECT_FLOAT_EQ(c.quad.height, q.height) << c.imageWidth << "x" << c.imageHeight;
        // The small allowance covers float rounding when a side fills the area exactly.
        EXPECT_LE(q.width, c.areaWidth + 0.001f);
        EXPECT_LE(q.height, c.areaHeight + 0.001f);
    }
}

} // namespace screenshotreviewtests
