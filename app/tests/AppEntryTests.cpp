// The program entry's use of the window layer: the common controls and OLE
// around the program's run, and fatal errors shown in its message box.

#include "AppEntry.h"
#include "services/AppContainerService.h"
#include "AppTestSupport.h"
#include "log/ZelAssertEx.h"
#include "CommonControls.h"
#include "HeadlessDriver.h"
#include "OleThreadState.h"
#include "Win32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The headless driver, telling standard error what each box was given.
class BoxReporter final : public win32::HeadlessDriver
{
public:
    int ShowMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) override
    {
        std::fprintf(stderr, "box owner=%s type=0x%x\n", owner ? "window" : "none", type);
        return HeadlessDriver::ShowMessageBox(owner, text, caption, type);
    }
};

TEST(AppEntryDeathTest, FatalErrorShowsAnErrorBoxWithoutOwnerThenExitsWithOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            win32::DisplayDriver::Install(std::make_unique<BoxReporter>());
            AppInstallFatalErrorBox();
            Zel::FatalError("Could not create the %s.", "ClientRenderManager");
        },
        ::testing::ExitedWithCode(1),
        "box owner=none type=0x10\nError: Could not create the ClientRenderManager\\. \\[OK\\]\n");
}

// What the services see of the window layer while the program runs.
class ObservingServices final : public AppContainerService
{
public:
    void RegisterSpecFactories() override
    {
        controlsDuringStartUp = win32::CommonControls::AreRegistered(ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES);
        oleDuringStartUp = win32::OleThreadState::InitCount();
    }
    bool controlsDuringStartUp = false;
    uint32_t oleDuringStartUp = 0;
};

int RunWinMain()
{
    apptest::TempFolder home;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME"})
        unsetenv(name);
    setenv("HOME", home.Path().c_str(), 1);
    ObservingServices services;
    AppContainerService::Install(&services);
    const char* const args[] = {"vosk", "--quit"};
    AppSetArgumentVector(2, args);
    char commandText[] = "--quit";
    if (WinMain(GetModuleHandleW(nullptr), nullptr, commandText, SW_SHOWDEFAULT) != 0)
        return 10;
    AppContainerService::Install(nullptr);
    if (!services.controlsDuringStartUp)
        return 20;
    if (services.oleDuringStartUp != 1)
        return 30;
    // Uninitialised again before WinMain returned.
    return win32::OleThreadState::InitCount() == 0 ? 0 : 40;
}

TEST(AppEntryDeathTest, WinMainRunsWithTheControlsRegisteredAndOleInitialisedOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RunWinMain()), ::testing::ExitedWithCode(0), "");
}

} // namespace
