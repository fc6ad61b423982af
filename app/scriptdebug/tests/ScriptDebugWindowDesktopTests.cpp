// The debugger window on a real desktop (a private Xvfb through the window
// layer's desktop driver): a command typed into the field is answered in the
// log, which draws its rows; the screenshot stays in the artefacts folder.
#include "ScriptDebugWindow.h"
#include "ScriptDebugger.h"

#include "Win32Controls.h"
#include "controls/UIEditTextControl.h"
#include "gdi/Screenshot.h"
#include "native/NativeUIElement.h"
#include "results/ResultsLogPanel.h"
#include "tasks/CXMessagePostTask.h"
#include "threads/CXThread.h"

#include "DesktopTestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

void OpenTypeAndLook()
{
    // ASSERT_TRUE returns from this function on failure, so a desktop that does not start skips
    // everything below, the shutdown calls included.
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    CXThreadInitMain();
    win32::RegisterControlClasses();
    UIWindow::ResetApplicationState();
    {
        // The inner scope ends the debugger's life before the holder window and the driver are
        // taken down.
        ScriptDebugger debugger;
        auto* window = new ScriptDebugWindow();
        window->Open();
        window->SetText(CXString("Script Debugger"));
        window->SetVisible(true);
        window->SetConsole(&debugger);
        window->CommandField()->SetText(CXString("help"));
        window->CommandField()->RaiseMessage("UIEditTextControl::enter");
        // One queue step is not enough: the first delivers the console's lines and posts the
        // refresh, a later one fills the panel. The count is the whole help answer: 2 heading
        // lines, 12 commands and a closing line of one space make 15.
        EXPECT_TRUE(vosktest::PumpFor(
            [&] {
                CXMessagePostTask::Get().Step();
                return window->Panel()->GetRowCount() == 15;
            },
            std::chrono::seconds(10)));
        EXPECT_EQ(std::string(window->Panel()->GetRowText(0).Text()), "RuvoZeradu Debugger");
        EXPECT_EQ(std::string(window->CommandField()->GetText().Text()), "");
        // The result is dropped on purpose; this only gives the window time to draw before the
        // screenshot.
        vosktest::PumpFor(std::chrono::milliseconds(300));
        EXPECT_TRUE(
            win32::Screenshot::SaveWindow(window->GetHWND(), vosktest::ArtefactsFolder() + "/script-debugger.png"));
        window->RaiseMessage("ForceClose");
        EXPECT_EQ(debugger.Window(), nullptr);
    }
    DestroyHolderWindow();
    vosktest::PumpFor(std::chrono::milliseconds(0));
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(ScriptDebugWindowOnADesktop, ACommandTypedInTheFieldIsAnsweredInTheLog)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the desktop driver's windows are left out of the ThreadSanitizer build";
#endif
    if (!vosktest::XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    // Expectations that fail in a child process do not reach this one's test result, so the
    // outcome has to come back as the return value.
    EXPECT_TRUE(vosktest::RunDesktopTestInChild([] { OpenTypeAndLook(); })) << "the child's failures are printed above";
}
