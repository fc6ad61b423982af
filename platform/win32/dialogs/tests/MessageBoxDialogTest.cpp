// The real message box, driven headlessly through its buttons and keys: the
// buttons each type names, the default button, what Escape and the close box
// answer, and the icon drawn beside the text.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <functional>
#include <string>
#include <vector>

#include "DisplayDriver.h"
#include "Win32Controls.h"
#include "Win32Dialogs.h"
#include "Win32TestSupport.h"
#include "gdi/WindowSurfaces.h"
#include "DesktopTestSupport.h"
#include "XvfbServer.h"
#include "internal/MessageBoxDialog.h"
#include "sdl/SdlDriver.h"
#include "TestSupport.h"

using win32::dialogs::RunMessageBoxDialog;

namespace {

// Narrows each UTF-16 unit to one char, which keeps the text intact only for ASCII. The captions
// and labels compared in these tests are ASCII.
std::string N(std::u16string_view s)
{
    return std::string(s.begin(), s.end());
}

struct Look
{
    std::vector<std::string> buttons; // left to right
    int defaultId = 0;
    std::string caption;
    bool iconPainted = false;
};

// Gathers the labels of the button children in enumeration order, skipping children of other
// classes. It returns TRUE so that the enumeration runs on to the last child.
BOOL CALLBACK_Collect(HWND child, LPARAM out)
{
    auto* look = reinterpret_cast<Look*>(out);
    char16_t cls[32] = {}, text[64] = {};
    GetClassNameW(child, cls, 32);
    // Building a string makes this compare characters; two bare char16_t arrays would compare as
    // addresses.
    if (std::u16string(cls) == WC_BUTTONW) {
        GetWindowTextW(child, text, 64);
        look->buttons.push_back(N(text));
    }
    return TRUE;
}

class MessageBoxDialogTest : public win32test::Win32Test
{
protected:
    void TearDown() override
    {
        // Show leaves its observer installed, and that lambda refers to locals of a call that has
        // returned. It is cleared here so that no later dialog can reach them.
        win32::SetCommonDialogObserver(nullptr);
        Win32Test::TearDown();
    }

    // Shows a box, reads how it looks, then runs the input on it.
    int Show(UINT type, const std::function<void(HWND, win32::HeadlessDriver*)>& input, Look* look = nullptr,
             HWND owner = nullptr)
    {
        // Must be installed before the box runs, because the call below returns only once the box
        // is answered. The captures by reference hold for that reason too: Show's locals outlive
        // the dialog. The look is read before the input, which may end the box.
        win32::SetCommonDialogObserver([&](HWND dialog) {
            if (look) {
                EnumChildWindows(dialog, &CALLBACK_Collect, reinterpret_cast<LPARAM>(look));
                // DM_GETDEFID puts the button's id in the low word and a flag in the high word, so
                // the flag is cut off before ids are compared.
                look->defaultId = LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0));
                char16_t caption[64] = {};
                GetWindowTextW(dialog, caption, 64);
                look->caption = N(caption);
                int w = 0, h = 0;
                std::vector<uint32_t> px;
                // If the surface cannot be read, iconPainted keeps its false.
                if (win32::WindowSurfaces::Read(dialog, &w, &h, &px)) {
                    // Inside the icon's disc, left of its glyph: the warning colour.
                    RECT wr, cr;
                    GetWindowRect(dialog, &wr);
                    GetClientRect(dialog, &cr);
                    POINT origin{0, 0};
                    ClientToScreen(dialog, &origin);
                    // The pixels cover the whole window, frame included, so the client area's
                    // offset inside the window is added to the client point (22, 32). With a frame
                    // 4 wide and a top edge 24 high, the pixel read would be (26, 56).
                    const int x = origin.x - wr.left + 16 + 6, y = origin.y - wr.top + 16 + 16;
                    // The mask drops the top byte, so only the colour is compared.
                    look->iconPainted = (px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) == 0xDCA000;
                }
            }
            input(dialog, driver_);
        });
        return RunMessageBoxDialog(owner, u"The line is blocked.\nWait for the signal?", u"Signals", type);
    }
};

} // namespace

TEST_F(MessageBoxDialogTest, EachTypeShowsItsButtonsAndEnterPressesTheDefault)
{
    struct Case
    {
        UINT type;
        std::vector<std::string> buttons;
        int enter;
    };
    // Each row gives the labels in order and the id that Enter must answer. MB_YESNO with
    // MB_DEFBUTTON2, for instance, makes No the default, so Enter gives IDNO. The labels keep
    // their ampersands, since the window text holds the mnemonic mark.
    const Case cases[] = {
        {MB_OK, {"OK"}, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {"OK", "Cancel"}, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {"&Abort", "&Retry", "&Ignore"}, IDIGNORE},
        {MB_YESNOCANCEL, {"&Yes", "&No", "Cancel"}, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, {"&Yes", "&No"}, IDNO},
        {MB_RETRYCANCEL, {"&Retry", "Cancel"}, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, {"Cancel", "&Try Again", "&Continue"}, IDCONTINUE},
        {MB_YESNO | MB_DEFBUTTON4, {"&Yes", "&No"}, IDYES}, // past the last button: the first
        {MB_OKCANCEL | MB_ICONERROR, {"OK", "Cancel"}, IDOK},
    };
    for (const Case& c : cases) {
        Look look;
        const int answer = Show(
            c.type, [](HWND, auto* d) { d->TypeKey(VK_RETURN); }, &look);
        EXPECT_EQ(answer, c.enter) << c.type;
        EXPECT_EQ(look.buttons, c.buttons) << c.type;
        EXPECT_EQ(look.defaultId, c.enter) << c.type;
        EXPECT_EQ(look.caption, "Signals");
        // Ties the dialog to the driver's own rule for the default, so the two cannot drift apart
        // unnoticed.
        EXPECT_EQ(answer, win32::DisplayDriver::DefaultButton(c.type)) << "as the headless box answers";
    }
}

TEST_F(MessageBoxDialogTest, EscapeAndTheCloseBoxCancelOnlyWhereABoxCan)
{
    EXPECT_EQ(Show(MB_OKCANCEL, [](HWND, auto* d) { d->TypeKey(VK_ESCAPE); }), IDCANCEL);
    // OK is the sole button here, so Escape answers with it.
    EXPECT_EQ(Show(MB_OK, [](HWND, auto* d) { d->TypeKey(VK_ESCAPE); }), IDOK);
    EXPECT_EQ(Show(MB_YESNOCANCEL, [](HWND dialog, auto*) { PostMessageW(dialog, WM_CLOSE, 0, 0); }), IDCANCEL);
    // Yes and No: Escape and closing do nothing; only a button answers (Tab reaches No).
    EXPECT_EQ(Show(MB_YESNO,
                   [](HWND dialog, auto* d) {
                       // Yes is the default at first. The close message and Escape must leave the
                       // box open, Tab then moves to No and Enter answers IDNO. Were Tab ignored,
                       // the answer would be IDYES.
                       PostMessageW(dialog, WM_CLOSE, 0, 0);
                       d->TypeKey(VK_ESCAPE);
                       d->TypeKey(VK_TAB);
                       d->TypeKey(VK_RETURN);
                   }),
              IDNO);
    // Tab moves to the next button, whose Enter presses it.
    EXPECT_EQ(Show(MB_YESNOCANCEL,
                   [](HWND, auto* d) {
                       d->TypeKey(VK_TAB);
                       d->TypeKey(VK_RETURN);
                   }),
              IDNO);
}

TEST_F(MessageBoxDialogTest, TheIconIsDrawnAndTheOwnerWaits)
{
    HWND owner = TopLevel(0, 0, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    Look look;
    bool ownerDisabled = false;
    const int answer = Show(
        MB_YESNO | MB_ICONWARNING,
        [&](HWND dialog, auto*) {
            // Recorded while the box is up, because the owner is enabled again by the time Show
            // returns.
            ownerDisabled = !IsWindowEnabled(owner);
            EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
            // Stands for a click on Yes: the id goes in the low word and the notification in the
            // high word. Posting leaves it in the queue until the observer has returned.
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
        },
        &look, owner);
    EXPECT_EQ(answer, IDYES);
    EXPECT_TRUE(look.iconPainted);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner)) << "the owner comes back when the box goes";
    // The counter-check: without an icon the same pixel must not have the warning colour, so the
    // check above cannot pass on the background alone.
    Look plain;
    Show(
        MB_OK, [](HWND, auto* d) { d->TypeKey(VK_RETURN); }, &plain);
    EXPECT_FALSE(plain.iconPainted);
}

namespace {

// Under Xvfb, MessageBoxW through the desktop driver is this dialog, a real window on the X display.
void ShowOnTheDesktop()
{
    vosktest::DesktopSession desktop;
    // A fatal assertion returns from the function it stands in, which is why this helper returns
    // void and checks its results itself.
    ASSERT_TRUE(desktop.Start());
    bool mapped = false;
    win32::SetCommonDialogObserver([&](HWND dialog) {
        // With --sync the search waits for a visible window of that name, so the box has time to
        // be mapped. The No click is posted only afterwards; the box stays up during the search.
        mapped = vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vosk question"}) == 0;
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    });
    // Capture spans just the MessageBoxW call. It shows whether the box fell back to printing its
    // caption and text.
    testing::internal::CaptureStderr();
    const int answer = MessageBoxW(nullptr, u"Replace the file?", u"vosk question", MB_YESNO | MB_ICONQUESTION);
    const std::string err = testing::internal::GetCapturedStderr();
    // The observer refers to the local mapped, so it must go before this function returns.
    win32::SetCommonDialogObserver(nullptr);
    EXPECT_EQ(answer, IDNO);
    EXPECT_TRUE(mapped) << "the box is a window on the display";
    EXPECT_EQ(err.find("vosk question:"), std::string::npos) << "not the standard-error form";
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(MessageBoxDesktop, DesktopDriversShowTheRealDialog)
{
    // Stands before the skip, so the installed presenter is checked even on machines without Xvfb.
    EXPECT_EQ(win32::InstalledMessageBoxPresenter(), &RunMessageBoxDialog);
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (tools/install-deps.sh lists it)";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild(&ShowOnTheDesktop)) << "the child's failures are printed above";
}
