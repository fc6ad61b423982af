// The application's menus as a toolkit window shows them: the bar of File,
// Edit and Developer, an entry opened by a click and an item chosen with the
// keyboard reaching the application's command, and the check mark of a
// developer switch showing in the bar already open.

#include "application/RovAzidEvi.h"

#include <string>
#include <vector>

#include "Win32TestSupport.h"
#include "native/NativeUIElement.h"
#include "toplevel/UIWindow.h"
#include "tasks/CXMessage.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the application's surroundings: it notes open and close calls as text in the order
// they arrive. Queued jobs are dropped, so nothing handed to QueueJob ever runs.
class NotingHost final : public AppObjectHost
{
public:
    bool CreatePlatform() override { return true; }
    void QueueJob(std::function<void()>) override {}
    bool OpenWindow(AppWindow window) override
    {
        calls.push_back(std::string("open ") + AppWindowName(window));
        return true;
    }
    void CloseFrontWindow() override { calls.push_back("close"); }
    std::vector<std::string> calls;
};

class AppMenuBarWindowTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        UIWindow::ResetApplicationState();
    }
    void TearDown() override
    {
        // The front window is looked up again on each pass, since the previous one may have
        // closed. The limit of 100 ends the loop even if a window stays open after ForceClose.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        DestroyHolderWindow();
        // Messages left over from the closing are handled before the switches and the window state
        // are reset.
        win32test::Pump();
        AppDeveloperSwitches::ResetForTests();
        UIWindow::ResetApplicationState();
        Win32Test::TearDown();
    }
    // Options for an application that the test drives itself: not attached to the main task host,
    // no housekeeping, and the developer tools switched on.
    static RovAzidEvi::Options ByHand()
    {
        RovAzidEvi::Options options;
        options.quit = true;
        options.developerTools = true;
        options.attachToMainTaskHost = false;
        options.startHousekeeping = false;
        return options;
    }
    UIWindow* OpenWindow()
    {
        // Not deleted here; TearDown sends ForceClose to the windows still open.
        auto* window = new UIWindow();
        window->SetTitled(false);
        window->Open();
        window->SetAnchors(40, 60, 440, 360, 0, 0);
        window->SetVisible(true);
        win32test::Pump();
        return window;
    }
    // A point of the bar's first entry on the screen: just above the client area.
    static POINT FirstEntry(UIWindow* window)
    {
        POINT origin{0, 0};
        ClientToScreen(window->GetHWND(), &origin);
        // Goes up from the top of the client area one pixel at a time until the window reports its
        // menu there, then 4 pixels further so that the click lands inside the bar and not on its
        // lower edge. If the first hit is at y 119, the result is y 115. WM_NCHITTEST takes screen
        // coordinates, hence the conversion above.
        for (int up = 1; up < 40; ++up) {
            const POINT p{origin.x + 10, origin.y - up};
            if (SendMessageW(window->GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) == HTMENU)
                return POINT{p.x, p.y - 4};
        }
        ADD_FAILURE() << "no menu bar above the client area";
        return origin;
    }
    static std::u16string EntryText(HMENU menu, int position)
    {
        // Zeroed, so a position without text reads as an empty string.
        char16_t text[128] = {};
        GetMenuStringW(menu, UINT(position), text, 128, MF_BYPOSITION);
        return text;
    }
    NotingHost host;
};

TEST_F(AppMenuBarWindowTest, TheApplicationsMenusFormTheBarAndReachItsCommands)
{
    // Made before the window, so the menus already exist when the window opens.
    RovAzidEvi application(host, ByHand());
    UIWindow* window = OpenWindow();
    HMENU bar = GetMenu(window->GetHWND());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    EXPECT_EQ(EntryText(bar, 0), u"$lnch_file_menu");
    EXPECT_EQ(EntryText(bar, 1), u"$gamemain_edit_title");
    EXPECT_EQ(EntryText(bar, 2), u"$gamemain_developer_title");
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    // The text after the tab is the shortcut, which Windows draws in a column of its own.
    EXPECT_EQ(EntryText(file, 1), u"$lnch_launch_content\tCtrl+N");

    struct Case
    {
        std::vector<BYTE> keys;
        const char* call;
    };
    // The first Down highlights position 0, so two Downs reach position 1, the entry checked above
    // with Ctrl+N.
    const Case cases[] = {
        {{VK_DOWN, VK_RETURN}, "open launch"},
        {{VK_DOWN, VK_DOWN, VK_RETURN}, "open content manager"},
        {{VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}, "close"},
    };
    win32::ManualClock& clock = UseManualClock();
    for (const Case& c : cases) {
        host.calls.clear();
        // Moves the manual clock on, so that clicks of successive cases at the same point lie
        // apart in time.
        clock.Advance(5000);
        const POINT p = FirstEntry(window);
        driver_->Click(p.x, p.y);
        for (const BYTE key : c.keys)
            driver_->TypeKey(key);
        win32test::Pump();
        EXPECT_EQ(host.calls, std::vector<std::string>{c.call}) << c.call;
    }

    // The suspend switch's check mark shows in the Developer pop-up of the bar already built.
    HMENU developer = GetSubMenu(bar, 2);
    ASSERT_NE(developer, nullptr);
    const CXMenu& model = *application.Menus()[2];
    // The index in the model is used below as the position in the native menu, which holds only
    // while both list the same items, separators included, in the same order.
    const int32_t suspend = model.FindItemByMessage(CXString("developer-suspend-loading"));
    ASSERT_GE(suspend, 0);
    EXPECT_EQ(GetMenuState(developer, UINT(suspend), MF_BYPOSITION) & MF_CHECKED, 0u);
    CXResult result = CXResultNotHandled;
    // Sent straight to the application, without a click. The check mark is then read through the
    // same menu handle, so the existing pop-up itself has to change.
    application.HandleMessage(result, CXMessage("developer-suspend-loading", &application));
    EXPECT_NE(GetMenuState(developer, UINT(suspend), MF_BYPOSITION) & MF_CHECKED, 0u);
}

} // namespace
