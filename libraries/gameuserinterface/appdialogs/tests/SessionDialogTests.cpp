/*
 * Checks the session saving dialog without a window: the thumbnail arithmetic first, then the
 * dialog driven by child events as its buttons, name field and list would send them. The dialog
 * starts hidden, is shown by a delivered capture or by its timeout, and then takes a name that is
 * either new or that of an installed session. Installed names go through a warning whose answer is
 * passed back with OnReplaceAnswered. The Host stub supplies text and counts the closes.
 */
#include "session/DlgSession.h"

#include <gtest/gtest.h>

namespace sessiondialogtests {

struct Host : DialogHost
{
    int32_t closes = 0;
    std::string Localise(const std::string& key) const override
    {
        // The template carries the token that the dialog fills with the typed name, so a test can
        // expect "Replace 'valley'?". Other keys come back unchanged.
        return key == "$drvr_warn_replace" ? "Replace '$(SAVE_NAME)'?" : key;
    }
    float MeasureWidestLine(const std::string& text) const override { return float(text.size()); }
    float GetLineHeight() const override { return 15.0f; }
    std::vector<std::string> GetBoundCommands(const std::string&, uint32_t) const override { return {}; }
    void CloseWindow() override { ++closes; }
};

TEST(SessionThumbnail, ViewsAreCroppedToFourByThreeAndScaledToAtMost512)
{
    struct Case
    {
        int32_t width, height;
        Zel::Rect crop;
        int32_t outWidth, outHeight;
    };
    // For 1920x1080 the 4:3 width is 1080 * 4 / 3 = 1440, which leaves (1920 - 1440) / 2 = 240 on
    // each side. The square view loses height instead: 768 rows are kept, from row 128. 400x300 is
    // below the limit and is not enlarged, while 640x480 shrinks by 0.8.
    const Case cases[] = {
        {1920, 1080, {240, 0, 1440, 1080}, 512, 384},
        {1024, 1024, {0, 128, 1024, 768}, 512, 384},
        {400, 300, {0, 0, 400, 300}, 400, 300},
        {640, 480, {0, 0, 640, 480}, 512, 384},
    };
    for (const Case& c : cases) {
        const Zel::Rect crop = SessionThumbnail::CropRect(c.width, c.height);
        EXPECT_EQ(c.crop.x, crop.x) << c.width << "x" << c.height;
        EXPECT_EQ(c.crop.y, crop.y) << c.width << "x" << c.height;
        EXPECT_EQ(c.crop.width, crop.width) << c.width << "x" << c.height;
        EXPECT_EQ(c.crop.height, crop.height) << c.width << "x" << c.height;
        const Zel::Size size = SessionThumbnail::ScaledSize(crop.width, crop.height);
        EXPECT_EQ(c.outWidth, size.width);
        EXPECT_EQ(c.outHeight, size.height);
    }
}

TEST(SessionThumbnail, TheCaptureKeepsTheCentreAndDropsTheSides)
{
    // Red sides outside the 4:3 centre, which is green.
    Zel::Bitmap view(Zel::Size{1920, 1080}, Zel::Bitmap::ARGB32);
    view.Fill(0xFFFF0000);
    view.DrawRect(Zel::Rect{240, 0, 1440, 1080}, 0xFF00FF00, Zel::Bitmap::DrawFilled, Zel::Rect{0, 0, 1920, 1080});
    const std::unique_ptr<Zel::Bitmap> thumbnail = SessionThumbnail::Make(view);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(512, thumbnail->Width());
    EXPECT_EQ(384, thumbnail->Height());
    // The opposite corners would pick up red if the crop reached into the sides.
    for (const Zel::Point p : {Zel::Point{0, 0}, Zel::Point{511, 383}, Zel::Point{256, 192}})
        EXPECT_EQ(0xFF00FF00u, thumbnail->GetPixel(p)) << p.x << "," << p.y;
    // An empty view gives a null pointer, not an empty thumbnail.
    EXPECT_FALSE(SessionThumbnail::Make(Zel::Bitmap()));
}

TEST(DlgSession, TypingAnInstalledNameAsksBeforeReplacingIt)
{
    Host host;
    std::vector<std::string> warnings;
    int32_t reports = 0;
    DlgSession dialog(host, "My run", [&](DlgSession&) { ++reports; }, [&](const std::string& t) { warnings.push_back(t); },
                      0.0);
    EXPECT_FALSE(dialog.IsShown()); // hidden for the capture
    // Given out of order: the dialog sorts by name, so Coast gets index 0 and Valley index 1.
    dialog.FillSessions({{"Valley", KUID(5, 2, 0)}, {"Coast", KUID(5, 1, 0)}});
    EXPECT_EQ("Coast", dialog.GetSessions()[0].name);
    EXPECT_EQ(-1, dialog.GetSelected());
    Zel::Bitmap view(Zel::Size{400, 300}, Zel::Bitmap::ARGB32);
    view.Fill(0xFF102030);
    dialog.OnThumbnailCaptured(&view);
    EXPECT_TRUE(dialog.IsShown());

    dialog.SetName("valley");
    // The match with the list is made on this event and ignores case, so "valley" selects Valley.
    dialog.OnChildEvent("NAME", 108);
    EXPECT_EQ(1, dialog.GetSelected());
    // A name already installed does not close the dialog: it sends the warning and hides until the
    // answer comes.
    dialog.OnChildEvent("VW_L", 1);
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ("Replace 'valley'?", warnings[0]);
    EXPECT_FALSE(dialog.IsShown());
    dialog.OnReplaceAnswered(false); // another name, then
    EXPECT_TRUE(dialog.IsShown());
    EXPECT_FALSE(dialog.IsClosed());
    // Code 2 presses the button just as code 1 did above.
    dialog.OnChildEvent("VW_L", 2);
    dialog.OnReplaceAnswered(true);
    EXPECT_TRUE(dialog.IsClosed());
    EXPECT_TRUE(dialog.IsAccepted());
    EXPECT_EQ(1, reports);
    EXPECT_EQ(1, host.closes);
    const DlgSession::Result result = dialog.GetResult();
    // The result keeps the name as typed, while the KUID to replace comes from the matching list
    // entry.
    EXPECT_EQ("valley", result.name);
    EXPECT_EQ(KUID(5, 2, 0), result.replace);
    ASSERT_TRUE(result.thumbnail);
    EXPECT_EQ(400, result.thumbnail->Width());
}

TEST(DlgSession, PickingCopiesTheNameAndAnEmptyNameDisablesAccept)
{
    Host host;
    DlgSession dialog(host, "", nullptr, nullptr, 0.0);
    dialog.FillSessions({{"Coast", KUID(5, 1, 0)}});
    EXPECT_EQ(DlgSession::kAcceptDisabled, dialog.GetAcceptKind());
    // With the name empty the press is ignored and the dialog stays open.
    dialog.OnChildEvent("VW_L", 1);
    EXPECT_FALSE(dialog.IsClosed());
    dialog.SelectSession(0);
    dialog.OnChildEvent("LIST", 108);
    EXPECT_EQ("Coast", dialog.GetName());
    EXPECT_EQ(DlgSession::kAccept, dialog.GetAcceptKind());
    dialog.SetName("New one");
    // A name that matches no entry clears the selection, so the result below has a null KUID to
    // replace.
    dialog.OnChildEvent("NAME", 108);
    EXPECT_EQ(-1, dialog.GetSelected());
    dialog.OnChildEvent("VW_L", 1); // no such session: saved as new
    EXPECT_TRUE(dialog.IsAccepted());
    EXPECT_EQ(KUID::Null(), dialog.GetResult().replace);
    // No capture was delivered here, and accepting does not need one.
    EXPECT_EQ(nullptr, dialog.GetResult().thumbnail);
}

TEST(DlgSession, ACaptureThatNeverAnswersShowsTheDialogWithoutAThumbnail)
{
    Host host;
    DlgSession dialog(host, "Run", nullptr, nullptr, 100.0);
    // Opened at 100.0, the dialog waits five seconds for the capture: still hidden at 104.9, shown
    // at 105.0.
    dialog.Tick(104.9);
    EXPECT_FALSE(dialog.IsShown());
    dialog.Tick(105.0);
    EXPECT_TRUE(dialog.IsShown());
    Zel::Bitmap late(Zel::Size{400, 300}, Zel::Bitmap::ARGB32);
    dialog.OnThumbnailCaptured(&late); // would show the dialog itself
    // Once the wait has run out, a late capture is dropped and the thumbnail stays null.
    EXPECT_EQ(nullptr, dialog.GetThumbnail());
    dialog.OnChildEvent("VW_R", 1);
    EXPECT_TRUE(dialog.IsClosed());
    EXPECT_FALSE(dialog.IsAccepted());
}

} // namespace sessiondialogtests
