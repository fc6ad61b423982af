// The settings window on a real desktop (a private Xvfb through the window
// layer's desktop driver): opened the way the launch window's button opens it,
// its tabs shown one by one, closed by its close request, which writes the
// settings and, as the last window, ends the program. The screenshot stays in
// the artefacts folder.
#include "settings/HolvarSettingsWindow.h"

#include "Win32Controls.h"
#include "controls/UISimpleControls.h"
#include "controls/UITabControl.h"
#include "gdi/Screenshot.h"
#include "index/AssetIndex.h"
#include "launch/LaunchWindow.h"
#include "threads/CXThread.h"

#include "DesktopTestSupport.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

// Replaces only the resource and user data paths; the other host calls keep their base behaviour.
// The temporary folder lives as long as the host, so the path shown in the window stays valid
// while it is open.
class SettingsDesktopHost final : public SettingsWindowHost
{
public:
    CXString ResourcePath(const char* relative) override
    {
        return CXString((std::string(VOSK_RESOURCES_DIR) + "/" + relative).c_str());
    }
    // The folder the window shows as the user data folder: one of the test's own.
    CXString GetUserDataRedirect() override { return CXString(m_userData.Path().c_str()); }

private:
    vosktest::TempFolder m_userData{"vosk-user-data"};
};

// Runs in the child process. It is a void function because the ASSERT macros leave by a plain
// return.
void OpenSettingsShowEveryTabAndClose()
{
    // The desktop has to be running before control classes are registered and windows opened.
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    CXThreadInitMain();
    win32::RegisterControlClasses();
    UIWindow::ResetApplicationState();
    AssetIndex::Global().StartEmptySettings();
    InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
    SettingsDesktopHost host;
    SettingsWindowHost::Install(&host);
    {
        LaunchHost::Get().OpenSettings(nullptr);
        HolvarSettingsWindow* window = HolvarSettingsWindow::Current();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->IsShown());
        EXPECT_TRUE(IsWindowVisible(window->GetHWND()));
        for (int32_t page = 0; page < 5; ++page) {
            window->Tabs()->SelectPage(page);
            // The first short pump lets the page change take effect before it is checked; the
            // longer one after it gives the page time to paint before the screenshot.
            vosktest::PumpFor(std::chrono::milliseconds(50));
            EXPECT_TRUE(window->Tabs()->GetPage(page)->IsVisible());
            vosktest::PumpFor(std::chrono::milliseconds(150));
            EXPECT_TRUE(win32::Screenshot::SaveWindow(
                window->GetHWND(), vosktest::ArtefactsFolder() + "/settings-window-" + std::to_string(page) + ".png"));
        }
        window->Tabs()->SelectPage(HolvarSettingsWindow::kGeneral);
        // With --sync, xdotool waits until a visible window with this title exists, so the click
        // below cannot come too early.
        ASSERT_EQ(vosktest::RunQuiet({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Vosk Settings"}), 0);
        // The user's click on a tab shows its page.
        RECT tab{};
        // The rectangle comes in the tab control's client coordinates. Its centre is turned into
        // screen coordinates because xdotool moves the real pointer.
        ASSERT_TRUE(SendMessageW(window->Tabs()->GetHWND(), TCM_GETITEMRECT, HolvarSettingsWindow::kInternet,
                                 reinterpret_cast<LPARAM>(&tab)));
        POINT at{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
        ClientToScreen(window->Tabs()->GetHWND(), &at);
        ASSERT_EQ(vosktest::RunQuiet({"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"}),
                  0);
        // The click travels through the X server and arrives some time after xdotool has ended, so
        // messages are pumped until the page shows, for at most ten seconds.
        EXPECT_TRUE(vosktest::PumpFor(
            [&] { return window->Tabs()->GetPage(HolvarSettingsWindow::kInternet)->IsVisible(); },
            std::chrono::seconds(10)));
        EXPECT_EQ(window->Tabs()->GetSelectedPage(), HolvarSettingsWindow::kInternet);
        EXPECT_FALSE(window->Tabs()->GetPage(HolvarSettingsWindow::kGeneral)->IsVisible());
        window->Tabs()->SelectPage(HolvarSettingsWindow::kGeneral);
        // The store is later read with a default of false, so a true there can only come from the
        // write on closing.
        window->ThumbnailsBox()->SetChecked(true);
        vosktest::PumpFor(std::chrono::milliseconds(300));
        EXPECT_TRUE(
            win32::Screenshot::SaveWindow(window->GetHWND(), vosktest::ArtefactsFolder() + "/settings-window.png"));
        window->RequestClose();
        // The window is gone after the close request, so the window pointer must not be used from
        // here on.
        EXPECT_EQ(HolvarSettingsWindow::Current(), nullptr);
        EXPECT_TRUE(KOBGetSettingBool("holvarcontent", "manage_content_as_thumbnails", false));
        EXPECT_TRUE(UIWindow::IsQuitRequested());
    }
    // The installed host is a local object and has to be taken out before this function returns.
    // The driver is shut down last, after the holder window is destroyed and the remaining
    // messages are handled.
    SettingsWindowHost::Install(nullptr);
    DestroyHolderWindow();
    vosktest::PumpFor(std::chrono::milliseconds(0));
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(SettingsWindowOnADesktop, OpensFromTheLaunchWindowsButtonShowsEachTabAndWritesOnClosing)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the desktop driver's windows are left out of the ThreadSanitizer build";
#endif
    // GTEST_SKIP returns from the test, so no child is started without an X server.
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    // A child process keeps the quit request, the registered classes and the desktop driver out of
    // the other tests.
    EXPECT_TRUE(vosktest::RunDesktopTestInChild([] { OpenSettingsShowEveryTabAndClose(); }))
        << "the child's failures are printed above";
}
