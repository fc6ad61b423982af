/*
 * Runs a real window with a set of controls on a virtual X display and checks it by pixel values
 * and screenshots. The test body starts a child process for ShowWidgets, which builds the window,
 * adds each control through Add and lets PumpFor run the message loop so that painting can happen.
 * It then reads the window's surface back, samples single pixels, opens a sheet over the window
 * and closes both. Screenshots go to the directory that Artefacts creates.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "TestSupport.h"
#include "Win32Controls.h"
#include "XvfbServer.h"
#include "controls/UIDateTimeControl.h"
#include "controls/UIEditTextControl.h"
#include "controls/UISimpleControls.h"
#include "gdi/Screenshot.h"
#include "gdi/WindowSurfaces.h"
#include "labels/UICageStaticText.h"
#include "labels/UIDivider.h"
#include "labels/UIIconControl.h"
#include "labels/UITransparentButton.h"
#include "native/NativeUIElement.h"
#include "scroll/UIScrollBar.h"
#include "sdl/SdlDriver.h"
#include "shell/CXMenu.h"
#include "sheets/UIWindowSheet.h"
#include "toplevel/UIWindow.h"

namespace {

std::string Artefacts()
{
    std::error_code ec;
    // The non-throwing overloads share ec: if the link can't be read, the current directory takes
    // the place of the executable's directory.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto dir = (ec ? std::filesystem::current_path() : exe.parent_path()) / "artefacts";
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

void PumpFor(std::chrono::milliseconds limit)
{
    // GetMessageW blocks while the queue is empty, so a 10 ms timer keeps messages coming and the
    // deadline is tested again even when nothing else happens.
    UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    MSG msg;
    while (std::chrono::steady_clock::now() < deadline) {
        // 0 means WM_QUIT and a negative value an error; both end the pumping early.
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    KillTimer(nullptr, timer);
}

template <class T>
T* Add(UIWindow* window, T* element, int l, int t, int r, int b)
{
    // The anchors are set before Open, so the element has its place by the time it is opened, and
    // it joins the window last.
    element->SetAnchors(l, t, r, b, 0, 0);
    element->Open();
    window->AddChild(element);
    return element;
}

void ShowWidgets()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    win32::RegisterControlClasses();

    auto* window = new UIWindow();
    // Without title and menu bar the window has no frame around its client area, so the anchors
    // 40, 40, 440, 340 give a surface of exactly 400 by 300 pixels, as asserted below.
    window->SetTitled(false);
    window->SetHasMenuBar(false);
    window->SetText(CXString("vosk widgets window"));
    window->Open();
    window->SetAnchors(40, 40, 440, 340, 0, 0);

    auto* box = new UICheckbox();
    box->SetText(CXString("Show built-in assets"));
    Add(window, box, 10, 10, 200, 30);
    auto* popup = new UIPopupMenuButton();
    for (const char* item : {"Locomotives", "Rolling stock", "Scenery"})
        popup->GetMenu().AddItem(CXString(item), CXString());
    Add(window, popup, 10, 40, 200, 64)->SetSelection(1);
    auto* edit = Add(window, new UIEditTextControl(), 10, 74, 200, 96);
    edit->SetText(CXString("Sunny Valley"));
    auto* label = new UIStaticTextControl();
    label->SetLabel(CXString("Native label"));
    Add(window, label, 10, 104, 200, 124);
    auto* bar = Add(window, new UIProgressBar(), 10, 134, 210, 154);
    bar->SetMaximum(1000);
    // 500 of 1000 on a bar from x 10 to 210 puts the edge of the filling near x 110, between the
    // two pixels sampled later at 40 and 180.
    bar->SetValue(500);
    bar->SetDeterminate(true);
    auto* picker = Add(window, new UIDateTimeControl(), 10, 164, 200, 188);
    picker->SetValue(0);
    auto* scroll = Add(window, new UIScrollBar(0), 380, 10, 396, 200);
    scroll->range.SetValue(0);
    Add(window, new UIIconControl(), 240, 10, 272, 42);
    auto* divider = new UIDivider();
    divider->SetStyle(4);
    CXColor line;
    // The green part 0.5 becomes 127 of 255, hence the 7F in the expected 0x007FFF.
    line.SetRGBA(0, 0.5f, 1, 1);
    divider->SetColour(line);
    Add(window, divider, 240, 60, 360, 69);
    auto* text = new UICageStaticText();
    text->SetText(CXString("Drawn label"));
    Add(window, text, 240, 80, 360, 100);
    auto* button = new UITransparentButton();
    button->SetText(CXString("Transparent"));
    Add(window, button, 240, 110, 360, 130);
    Add(window, new UIDisclosureButton(), 240, 140, 256, 156);
    window->SetVisible(true);
    // The search waits until a visible window with this title exists, so the pumping and the
    // screenshot don't start too early.
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vosk widgets window"}), 0);
    PumpFor(std::chrono::milliseconds(500));
    HWND hwnd = window->GetHWND();
    ASSERT_TRUE(win32::Screenshot::SaveWindow(hwnd, Artefacts() + "/widgets-window.png"));
    int w = 0;
    int h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(win32::WindowSurfaces::Read(hwnd, &w, &h, &px));
    ASSERT_EQ(w, 400);
    ASSERT_EQ(h, 300);
    // Rows follow one another without padding, so pixel (300, 64) is element 64 * 400 + 300 =
    // 25900. The mask drops the top byte and leaves the colour.
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 400 + static_cast<size_t>(x)] & 0xFFFFFF; };
    // The icon without an image: its reddish box.
    EXPECT_EQ(at(256, 26), 0xCC6666u);
    // The separator's line on its middle row, the background above it.
    EXPECT_EQ(at(300, 64), 0x007FFFu);
    // The divider covers rows 60 to 68, so row 64 is its middle and row 62 still belongs to it but
    // lies above the line.
    EXPECT_EQ(at(300, 62), 0xD6D1CCu);
    // Half a bar: filled on the left, not on the right.
    EXPECT_NE(at(40, 144), at(180, 144));
    // The sheet over the window, the window disabled beneath it.
    TextPromptSheet* sheet = ShowConfirmSheet(window, CXString("Delete the selected assets?"), CXString("reply"));
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_TRUE(win32::Screenshot::SaveWindow(sheet->GetHWND(), Artefacts() + "/widgets-sheet.png"));
    sheet->RaiseMessage("ForceClose");
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    window->RaiseMessage("ForceClose");
    DestroyHolderWindow();
    PumpFor(std::chrono::milliseconds(0));
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(WidgetsWindow, ShownUnderXvfbThroughTheDesktopDriverAndScreenshotted)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (tools/install-deps.sh lists it)";
    // The child process keeps the desktop session, the registered classes and the toolkit's global
    // state away from the other tests of this program.
    EXPECT_TRUE(vosktest::RunDesktopTestInChild([] { ShowWidgets(); })) << "the child's failures are printed above";
}
