#include "exceptions/DlgExceptionNotify.h"

#include "controls/IRadio.h"
#include "element/UIWindowSystem.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"
#include "window/VWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace exceptionnotifywindowtests {

using Event = std::pair<std::string, int32_t>;

class ExceptionNotifyWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { system.SetScreenSize(1280, 720); }
    void TearDown() override
    {
        if (notice)
            notice->Close();
        system.Update();
    }
    DlgExceptionNotify* Open()
    {
        auto* window = new DlgExceptionNotify(
            &system, [this](const std::string& id, int32_t code) { events.emplace_back(id, code); }, &notice);
        notice = window;
        return window;
    }
    void Click(float x, float y)
    {
        system.OnMouseButton(0, x, y, UIMouse::kLeftDown);
        system.OnMouseButton(0, x, y, UIMouse::kLeftWasDown);
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    DialogRect* notice = nullptr;
    std::vector<Event> events;
};

// The icon is one tap button over the whole frameless window: the notice's
// image, its localised tooltip, a one-second flash.
TEST_F(ExceptionNotifyWindowTest, IsOneFlashingTapButtonShowingTheNoticeIcon)
{
    DlgExceptionNotify* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->HasFrame());
    IRadio* button = window->GetButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetId(), LayoutDialogWindow::IdOf("EXCP"));
    EXPECT_EQ((std::vector<float>{button->left, button->top, button->right, button->bottom}),
              (std::vector<float>{0, 0, 32, 32}));
    EXPECT_EQ(button->GetAssetImageKUID(), KUID(-1, 6410, 127));
    EXPECT_STREQ(button->GetToolTip().TextOrEmpty(), "The scripts reported errors. Click to see them.");
    EXPECT_FLOAT_EQ(window->Width(), 32.0f);
    EXPECT_FLOAT_EQ(window->Height(), 32.0f);
}

// Placed as the HUD places it, at (W - 38, H - 220) with the request
// (W - 6, H - 188): the request is clamped, the window stays 32 square.
TEST_F(ExceptionNotifyWindowTest, APlaceRequestIsClampedToItsOwnSize)
{
    DlgExceptionNotify* window = Open();
    ASSERT_NE(window, nullptr);
    struct Case
    {
        float w, h;
    };
    for (const Case c : {Case{1280, 720}, Case{800, 600}, Case{1920, 1080}}) {
        window->Place(c.w - 38.0f, c.h - 220.0f, c.w - 6.0f, c.h - 188.0f);
        EXPECT_EQ((std::vector<float>{window->left, window->top, window->right, window->bottom}),
                  (std::vector<float>{c.w - 38.0f, c.h - 220.0f, c.w - 6.0f, c.h - 188.0f}))
            << c.w << " x " << c.h;
    }
}

// A click on the icon, as the user makes it, reaches the owner as the
// button's id with the click's code; every other event of the button goes
// there too, unchanged. Hidden, the icon takes no click.
TEST_F(ExceptionNotifyWindowTest, ItsButtonsEventsGoUnchangedToTheOwner)
{
    DlgExceptionNotify* window = Open();
    ASSERT_NE(window, nullptr);
    window->Place(1242, 500, 1274, 532);
    Click(1258, 516);
    EXPECT_NE(std::find(events.begin(), events.end(), Event{"EXCP", 1}), events.end());
    EXPECT_GT(events.size(), 1u) << "the press and release too";
    for (const Event& event : events)
        EXPECT_EQ(event.first, "EXCP") << event.second;
    window->SetVisible(false);
    events.clear();
    Click(1258, 516);
    for (const int32_t code : {1, 102}) // the click, the press; the pointer leaving may be told
        EXPECT_EQ(std::find(events.begin(), events.end(), Event{"EXCP", code}), events.end()) << code;
}

// The icon takes no keyboard focus from the window that had it, and
// Escape, even sent to the icon itself, leaves it open.
TEST_F(ExceptionNotifyWindowTest, TakesNoFocusAndEscapeLeavesItOpen)
{
    auto* other = new VWindow(&system);
    other->right = 200;
    other->bottom = 200;
    other->SetCanTakeFocus(true);
    other->TakeFocus();
    ASSERT_EQ(system.GetFocusChild(), other);
    DlgExceptionNotify* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(system.GetFocusChild(), other);
    UIKeyEvent escape;
    escape.keyCode = 27;
    EXPECT_FALSE(window->OnKey(escape));
    system.OnKey(escape);
    EXPECT_FALSE(system.IsQueuedForClose(window));
    EXPECT_EQ(notice, window);
    // Its owner's close clears the owner's pointer.
    window->Close();
    EXPECT_EQ(notice, nullptr);
    EXPECT_TRUE(system.IsQueuedForClose(window));
    other->Close();
}

} // namespace exceptionnotifywindowtests
