// The debugger window under the platform's window layer: console lines become
// log entries with one refresh per burst, the command field feeds the
// console, and closing detaches it and ends the application when last.
#include "HolvarTextConsole.h"
#include "ScriptDebugWindow.h"
#include "ScriptDebugger.h"

#include "Win32Controls.h"
#include "controls/UIEditTextControl.h"
#include "native/NativeUIElement.h"
#include "results/ResultsLogPanel.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"

#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only command execution is replaced. Posting lines and the link to the window stay those of the
// base class, so the window handles it like a real console.
class RecordingConsole : public HolvarTextConsole
{
public:
    void ExecuteCommand(const CXString& text) override { commands.emplace_back(text.Text()); }
    std::vector<std::string> commands;
};

class ScriptDebugWindowTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        UIWindow::ResetApplicationState();
        // Nothing of an earlier test waits in the post queue.
        CXMessagePostTask::Get().Step();
        // The tests compare exact pending counts, so a leftover post would shift them.
        window = new ScriptDebugWindow();
        window->Open();
        window->SetVisible(true);
    }
    void TearDown() override
    {
        // Closes whatever windows a test left, front one first. The bound of 100 keeps a window
        // that survives its close message from hanging the run.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        DestroyHolderWindow();
        UIWindow::ResetApplicationState();
        win32test::Pump();
        Win32Test::TearDown();
    }
    // Reads the panel, not the log behind it, so entries still waiting for a refresh do not show
    // up here.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < window->Panel()->GetRowCount(); ++i)
            rows.emplace_back(window->Panel()->GetRowText(i).Text());
        return rows;
    }

    // Fixture members outlive TearDown, so a window closed there can still detach from this
    // console.
    RecordingConsole console;
    ScriptDebugWindow* window = nullptr;
};

} // namespace

TEST_F(ScriptDebugWindowTest, ConsoleLinesBecomeEntriesWithOneRefreshPerBurst)
{
    window->SetConsole(&console);
    console.AddTextLine(CXString("function F, line -1\nfunction G, line 4\n"));
    console.AddTextLine(CXString("Script execution resumed."));
    // One post per AddTextLine call, however many lines its text holds.
    EXPECT_EQ(CXMessagePostTask::Get().PendingCount(), 2u);
    CXMessagePostTask::Get().Step();
    EXPECT_EQ(window->Log().GetEntryCount(), 4u);
    EXPECT_TRUE(window->IsRefreshPending());
    // The refresh is posted while Step is delivering and is still pending afterwards: a step
    // leaves messages posted during it for the next one. Hence the second Step before the rows are
    // read.
    EXPECT_EQ(CXMessagePostTask::Get().PendingCount(), 1u) << "two lines, one refresh";
    EXPECT_TRUE(Rows().empty());
    CXMessagePostTask::Get().Step();
    EXPECT_FALSE(window->IsRefreshPending());
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"function F, line -1", "function G, line 4", "", "Script execution resumed."}));
}

TEST_F(ScriptDebugWindowTest, TheCommandFieldFeedsTheConsoleAndEmpties)
{
    ASSERT_NE(window->CommandField(), nullptr);
    window->CommandField()->SetText(CXString("b list"));
    window->CommandField()->RaiseMessage("UIEditTextControl::enter");
    // Enter without a console must also leave the text in the field, since the next Enter sends
    // the same "b list" without typing it again.
    EXPECT_TRUE(console.commands.empty()) << "no console attached";
    window->SetConsole(&console);
    window->CommandField()->RaiseMessage("UIEditTextControl::enter");
    EXPECT_EQ(console.commands, std::vector<std::string>{"b list"});
    EXPECT_EQ(std::string(window->CommandField()->GetText().Text()), "");
}

TEST_F(ScriptDebugWindowTest, ADebuggerAnswersThroughTheWindow)
{
    ScriptDebugger debugger;
    window->SetConsole(&debugger);
    window->CommandField()->SetText(CXString("filteroutput Exception"));
    window->CommandField()->RaiseMessage("UIEditTextControl::enter");
    // The first step turns the posted answer into a log entry, the second runs the refresh that
    // puts it in the panel.
    CXMessagePostTask::Get().Step();
    CXMessagePostTask::Get().Step();
    EXPECT_EQ(Rows(), std::vector<std::string>{"filtering output: Exception"});
    // The debugger is a local and dies before TearDown closes the window, so it has to be detached
    // here.
    window->SetConsole(nullptr);
    EXPECT_EQ(debugger.Window(), nullptr);
}

TEST_F(ScriptDebugWindowTest, AttachingReplacesTheConsoleAndClosingDetachesAndQuits)
{
    RecordingConsole other;
    window->SetConsole(&console);
    EXPECT_EQ(console.Window(), window);
    window->SetConsole(&other);
    EXPECT_EQ(console.Window(), nullptr);
    EXPECT_EQ(other.Window(), window);
    EXPECT_FALSE(UIWindow::IsQuitRequested());
    // From here on the fixture's window pointer must not be used; TearDown is unaffected because
    // it asks for the front window instead.
    window->RaiseMessage("Close"); // the window is gone after it
    EXPECT_EQ(other.Window(), nullptr);
    EXPECT_TRUE(UIWindow::IsQuitRequested()) << "the last shown window closed";
}
