// A toolkit window's menu bar on a real X server: opened by a click on its
// entry, an item chosen with the keyboard while the pop-up is open, a
// disabled item passed by without firing.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "XvfbServer.h"
#include "gdi/Screenshot.h"
#include "native/NativeUIElement.h"
#include "sdl/SdlDriver.h"
#include "shell/CXMenu.h"
#include "toplevel/UIWindow.h"

namespace {

struct Seen
{
    bool popupOpened = false;
    bool keysSent = false;
    std::vector<std::string> messages;
};

Seen g_seen;

class Owner final : public CXMessageTarget
{
public:
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        g_seen.messages.push_back(std::string(message.Name().View()));
        result = CXResultOK;
    }
};

// A menu the keys never reached closes, so the test ends with its failure.
void GiveUp(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    EndMenu();
}

// Runs inside the menu loop once the pop-up is up: the keys go to the X
// server, and the loop reads them as they come back.
void TypeIntoTheOpenMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    const std::string dir = vosktest::ArtefactsFolder();
    vosktest::RunQuiet({"import", "-window", "root", dir + "/toolkit-menubar-open.png"});
    // Down onto the disabled item, Enter (nothing), Down onto the next, Enter.
    g_seen.keysSent =
        vosktest::RunQuiet({"xdotool", "key", "--delay", "40", "Down", "Return", "Down", "Return"}) == 0;
    SetTimer(nullptr, 0, 5000, &GiveUp);
}

class BarWindow final : public UIWindow
{
public:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_INITMENUPOPUP && !g_seen.popupOpened) {
            g_seen.popupOpened = true;
            // Time for the X server to map and show the pop-up.
            SetTimer(nullptr, 0, 400, &TypeIntoTheOpenMenu);
        }
        return UIWindow::WndProc(msg, wParam, lParam);
    }
};

void ChooseFromTheBar()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    Owner owner;
    auto tools = std::make_unique<CXMenu>(&owner);
    tools->AddItem(CXString("Off"), CXString("off"));
    tools->AddItem(CXString("Copy & Paste"), CXString("copy-paste"), 'N');
    tools->AddItem(CXString("-"), CXString());
    tools->AddItem(CXString("Marked"), CXString("marked"));
    tools->SetItemEnabled(0, false);
    tools->SetItemCheckedAt(3, true);
    tools->SetTitle(CXString("Tools"));
    tools->SetMenuBarRole();

    auto* window = new BarWindow();
    window->SetHasMenuBar(true);
    window->SetText(CXString("vosk menu bar window"));
    window->Open();
    window->SetAnchors(60, 80, 360, 280, 0, 0);
    window->SetVisible(true);
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vosk menu bar window"}), 0);
    vosktest::PumpFor(std::chrono::milliseconds(500));
    HWND hwnd = window->GetHWND();
    ASSERT_NE(GetMenu(hwnd), nullptr);

    // The bar's entry: just above the client area.
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    POINT entry{-1, -1};
    for (int up = 1; up < 40 && entry.x < 0; ++up) {
        const POINT p{origin.x + 14, origin.y - up};
        if (SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) == HTMENU)
            entry = POINT{p.x, p.y - 4};
    }
    ASSERT_GE(entry.x, 0) << "no menu bar above the client area";
    ASSERT_TRUE(win32::Screenshot::SaveWindow(hwnd, vosktest::ArtefactsFolder() + "/toolkit-menubar.png"));

    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "mousemove", std::to_string(entry.x), std::to_string(entry.y), "click", "1"}),
              0);
    EXPECT_TRUE(vosktest::PumpFor([] { return !g_seen.messages.empty(); }, std::chrono::seconds(10)));
    // Whatever else arrives comes in the next moments.
    vosktest::PumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(g_seen.popupOpened);
    EXPECT_TRUE(g_seen.keysSent);
    EXPECT_EQ(g_seen.messages, (std::vector<std::string>{"copy-paste"}));

    window->RaiseMessage("ForceClose");
    DestroyHolderWindow();
    vosktest::PumpFor(std::chrono::milliseconds(0));
    tools.reset();
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(ToolkitMenuBar, OpenedByAClickUnderXvfbAndChosenWithTheKeyboard)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (tools/install-deps.sh lists it)";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild([] { ChooseFromTheBar(); })) << "the child's failures are printed above";
}
