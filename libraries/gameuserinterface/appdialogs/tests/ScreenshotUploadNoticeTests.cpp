#include "screenshots/ScreenshotUploadNotice.h"

#include "notification/DlgNotification.h"

#include "containers/TagContainer.h"
#include "element/UIWindowSystem.h"
#include "index/AssetIndex.h"
#include "static/IStatic.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace screenshotuploadnoticetests {

struct Bar : UIHelpModeHost
{
    bool IsHelpMode() const override { return false; }
    void SetHelpMode(bool) override {}
    void SetHelpText(const Zel::PString&) override {}
    float GetReservedHeight() const override { return 50.0f; }
};

class ScreenshotUploadNoticeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        system.SetScreenSize(1024, 768);
        system.SetHelpHost(&bar);
    }
    void TearDown() override
    {
        notice.reset();
        system.Update();
        system.SetHelpHost(nullptr);
    }
    void Make()
    {
        ScreenshotUploadNotice::Services services;
        services.openReview = [this] { ++reviews; };
        services.clock = [this] { return now; };
        services.busy = [this] { return busy; };
        services.record = [this](const std::map<std::string, int32_t>& results) { recorded.push_back(results); };
        notice = std::make_unique<ScreenshotUploadNotice>(&system, services);
    }
    // The notices open in the window system (closed ones swept first).
    std::vector<DlgNotification*> Open()
    {
        system.Update();
        std::vector<DlgNotification*> found;
        for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
            if (auto* shown = dynamic_cast<DlgNotification*>(child))
                found.push_back(shown);
        return found;
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    Bar bar;
    UIWindowSystem system;
    double now = 100.0;
    bool busy = true;
    int32_t reviews = 0;
    std::vector<std::map<std::string, int32_t>> recorded;
    std::unique_ptr<ScreenshotUploadNotice> notice;
};

// Results heard on the upload thread are recorded at the next frame; the
// notice waits until no upload is busy, then slides out from under the bar,
// centred, with the installed text; a click opens the review and closes it,
// and nothing more shows until another result comes.
TEST_F(ScreenshotUploadNoticeTest, ResultsShowOneNoticeOnceNothingIsBusyAndItsClickOpensTheReview)
{
    Make();
    notice->OnUploadResult("2027-01-01 024512.jpg", 0);
    notice->OnUploadResult("2027-01-01 024530.jpg", 105);
    notice->OnUploadResult("2027-01-01 024512.jpg", 6); // the later result stands
    notice->Update();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (std::map<std::string, int32_t>{{"2027-01-01 024512.jpg", 6}, {"2027-01-01 024530.jpg", 105}}));
    EXPECT_TRUE(Open().empty()) << "an upload is still busy";

    busy = false;
    notice->Update();
    std::vector<DlgNotification*> open = Open();
    ASSERT_EQ(open.size(), 1u);
    DlgNotification* shown = open[0];
    EXPECT_EQ(shown, notice->GetNotice());
    EXPECT_STREQ(shown->GetTextElement()->GetText().TextOrEmpty(),
                 "All screenshot uploads have finished. Click here to review them.");
    EXPECT_EQ((std::vector<float>{shown->left, shown->top, shown->right, shown->bottom}),
              (std::vector<float>{312, 28, 712, 50}))
        << "just above the bar's bottom edge";
    now += 0.5;
    shown->Animate();
    EXPECT_EQ((std::vector<float>{shown->left, shown->top, shown->right, shown->bottom}),
              (std::vector<float>{312, 50, 712, 72}))
        << "22 lower";
    EXPECT_EQ(recorded.size(), 1u) << "nothing new to record";

    // A press on it, as the window system takes the pointer.
    system.OnMouseButton(0, 512.0f, 68.0f, UIMouse::kLeftDown);
    system.OnMouseButton(0, 512.0f, 68.0f, 0);
    EXPECT_EQ(reviews, 1);
    EXPECT_EQ(notice->GetNotice(), nullptr);
    notice->Update();
    EXPECT_TRUE(Open().empty()) << "no new result, no notice";

    notice->OnUploadResult("2027-01-01 024600.jpg", 0);
    notice->Update();
    EXPECT_EQ(Open().size(), 1u);
    EXPECT_EQ(recorded.size(), 2u);
}

// One notice at a time: results arriving while one shows wait until it has
// slid away by itself (6.5 s), then bring their own.
TEST_F(ScreenshotUploadNoticeTest, ResultsWhileANoticeShowsBringTheNextOnceItHasGone)
{
    busy = false;
    Make();
    notice->OnUploadResult("a.jpg", 0);
    notice->Update();
    ASSERT_EQ(Open().size(), 1u);
    DlgNotification* first = notice->GetNotice();
    notice->OnUploadResult("b.jpg", 0);
    notice->Update();
    EXPECT_EQ(Open(), std::vector<DlgNotification*>{first});
    for (double step : {0.5, 5.0, 1.0}) {
        now += step;
        first->Animate();
    }
    notice->Update();
    std::vector<DlgNotification*> open = Open();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_NE(open[0], first);
    EXPECT_EQ(notice->GetNotice(), open[0]);
}

// Going, the listener records what it heard and no frame took, and closes
// its notice; a click on a notice that was still closing calls nothing.
TEST_F(ScreenshotUploadNoticeTest, GoingItRecordsWhatWasLeftAndItsNoticeCallsNothingMore)
{
    busy = false;
    Make();
    notice->OnUploadResult("a.jpg", 0);
    notice->Update();
    ASSERT_EQ(Open().size(), 1u);
    DlgNotification* shown = notice->GetNotice();
    notice->OnUploadResult("b.jpg", 104);
    notice.reset();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1], (std::map<std::string, int32_t>{{"b.jpg", 104}}));
    EXPECT_TRUE(system.IsQueuedForClose(shown));
    shown->GetMotion().clickCallback();
    EXPECT_EQ(reviews, 0);
}

// The results reach the files' entries of the "screenshots" section, the
// rest of each entry kept; a file without an entry gets none.
TEST(ScreenshotUploadNoticeRecord, WritesEachListedFilesResultIntoItsEntryOnly)
{
    AssetIndex::Global().Reset();
    AssetIndex::Global().StartEmptySettings();
    TagContainer section = TagContainer::MakeNew();
    TagContainer entry = TagContainer::MakeNew();
    entry.SetString(Zel::PString("caption"), Zel::PString("Evening at the halt"));
    entry.SetInt(Zel::PString("upload-result"), -1);
    section.SetSoup(Zel::PString("a.jpg"), entry);
    section.SetSoup(Zel::PString("b.jpg"), TagContainer::MakeNew());
    KOBSetSettingsSection("screenshots", section);

    ScreenshotUploadNotice::RecordInSettings({{"a.jpg", 0}, {"b.jpg", 105}, {"gone.jpg", 6}});

    const TagContainer stored = KOBGetSettingsSection("screenshots");
    ASSERT_TRUE(stored.IsAssigned());
    const TagContainer a = stored.GetSoup(Zel::PString("a.jpg"));
    EXPECT_EQ(a.GetInt(Zel::PString("upload-result"), -7), 0);
    EXPECT_EQ(std::string(a.GetString(Zel::PString("caption")).TextOrEmpty()), "Evening at the halt");
    EXPECT_EQ(stored.GetSoup(Zel::PString("b.jpg")).GetInt(Zel::PString("upload-result"), -7), 105);
    EXPECT_NE(stored.GetTagKind(Zel::PString("gone.jpg")), BCSKindSoup);
    KOBDeleteSettingsSection("screenshots");
}

} // namespace screenshotuploadnoticetests
