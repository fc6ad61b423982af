#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Win32Controls.h"
#include "DesktopTestSupport.h"
#include "XvfbServer.h"
#include "draw/CageGraf.h"
#include "draw/UIBitmap.h"
#include "gdi/Screenshot.h"
#include "gdi/WindowSurfaces.h"
#include "native/NativeUIElement.h"
#include "owner/UICustomControl.h"
#include "sdl/SdlDriver.h"
#include "fonts/CXFontSpec.h"
#include "toplevel/UIWindow.h"

namespace {

// A label its window draws: a line of text and a half-transparent bitmap.
class Label : public UICustomControl
{
public:
    Label() { SetDrawingMode(kDrawnByParent); }
    void Paint(CageGraf& graf) override
    {
        CXFontSpec font(12, 1, CXString("DejaVu Sans"));
        const char* text = "Vosk toolkit";
        graf.DrawText(4, 20, text, 12, font);
        CXBitmap source;
        source.Create(8, 8);
        source.Fill(0x800000FFu);
        UIBitmap bitmap;
        bitmap.Assign(source);
        CXColor opaque;
        opaque.SetRGBA(1, 1, 1, 1);
        graf.DrawBitmap(bitmap, CageRect::Make(120, 4, 152, 36), opaque);
    }
};

// An owner-drawn panel with a frame.
class Panel : public UICustomControl
{
public:
    void Paint(CageGraf& graf) override
    {
        UICustomControl::Paint(graf);
        graf.FrameRect(CageRect::Make(0, 0, GetWidth(), GetHeight()), CageGraf::GetStandardColour(13));
        graf.FillRect(CageRect::Make(10, 10, 50, 50), CageGraf::GetStandardColour(6));
    }
};

// The window is laid out (moved and sized) while hidden, then shown.
void ShowToolkitWindow(bool acceleratedSurfaces)
{
    // An accelerated window surface makes SDL recreate the X window as it is first shown.
    if (acceleratedSurfaces)
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    win32::RegisterControlClasses();

    auto* window = new UIWindow();
    window->SetTitled(false);
    window->SetHasMenuBar(false);
    window->SetText(CXString("vosk toolkit window"));
    window->Open();
    window->SetAnchors(60, 60, 360, 260, 0, 0);
    auto* panel = new Panel();
    panel->Open();
    window->AddChild(panel);
    panel->SetAnchors(180, 20, -20, -20, 2, 2);
    auto* label = new Label();
    label->Open();
    window->AddChild(label);
    label->SetAnchors(10, 10, 170, 60, 0, 0);
    window->SetVisible(true);
    ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "vosk toolkit window"}), 0);
    vosktest::PumpFor(std::chrono::milliseconds(500));
    const std::string dir = vosktest::ArtefactsFolder();
    HWND hwnd = window->GetHWND();
    ASSERT_TRUE(win32::Screenshot::SaveWindow(hwnd, dir + "/toolkit-window.png"));
    const std::string root = dir + (acceleratedSurfaces ? "/toolkit-window-root-accelerated.png" : "/toolkit-window-root.png");
    EXPECT_EQ(vosktest::RunQuiet({"import", "-window", "root", root}), 0);
    // On the screen where its anchors put it: the background at (60, 60), the root around it.
    EXPECT_EQ(vosktest::PixelOf(root, 60 + 5, 60 + 5), "D6D1CC");
    EXPECT_EQ(vosktest::PixelOf(root, 60 + 295, 60 + 195), "D6D1CC");
    EXPECT_EQ(vosktest::PixelOf(root, 5, 5), "000000");
    EXPECT_EQ(vosktest::PixelOf(root, 60 + 305, 60 + 100), "000000");
    int w = 0;
    int h = 0;
    std::vector<uint32_t> px;
    ASSERT_TRUE(win32::WindowSurfaces::Read(hwnd, &w, &h, &px));
    ASSERT_EQ(w, 300);
    // Standard colour 0 behind everything, the panel's fill in the highlight.
    EXPECT_EQ(px[5 * 300 + 5] & 0xFFFFFF, 214u << 16 | 209u << 8 | 204u);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const uint32_t fill = px[40 * 300 + 200];
    EXPECT_NEAR(static_cast<int>(fill >> 16 & 0xFF), static_cast<int>(highlight & 0xFF), 1);
    EXPECT_NEAR(static_cast<int>(fill >> 8 & 0xFF), static_cast<int>(highlight >> 8 & 0xFF), 1);
    EXPECT_NEAR(static_cast<int>(fill & 0xFF), static_cast<int>(highlight >> 16 & 0xFF), 1);
    window->RaiseMessage("ForceClose");
    DestroyHolderWindow();
    vosktest::PumpFor(std::chrono::milliseconds(0));
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(ToolkitWindow, ShownUnderXvfbThroughTheDesktopDriverAndScreenshotted)
{
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed (tools/install-deps.sh lists it)";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild([] { ShowToolkitWindow(false); }))
        << "the child's failures are printed above";
#if !defined(__SANITIZE_THREAD__)
    // SDL's accelerated surfaces run the system's GL libraries, whose own locking
    // ThreadSanitizer cannot follow; the variant runs in the other builds.
    EXPECT_TRUE(vosktest::RunDesktopTestInChild([] { ShowToolkitWindow(true); }))
        << "with accelerated window surfaces: the child's failures are printed above";
#endif
}
