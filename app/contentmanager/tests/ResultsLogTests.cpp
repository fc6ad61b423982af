/*
 * Tests the results log from the list of rows up to the real windows that show it. The first group
 * drives a panel directly over a log filled by the test and checks filtering, copying and keyboard
 * movement. The second opens native windows through the installed window factory and runs jobs
 * whose messages reach the panel. Those tests have to pump the task host, the posted messages or
 * the window messages, since the windows change only as these are handled.
 */
#include "results/ResultsLogPanel.h"
#include "results/ResultsLogWindow.h"
#include "results/KOBLogWindow.h"
#include "oplog/KOBLog.h"
#include "tasks/KOBTaskHolvarContent.h"

#include "Win32Clipboard.h"
#include "Win32Controls.h"
#include "native/NativeUIElement.h"
#include "containers/TagContainer.h"
#include "results/HolvarPropertyAssetID.h"
#include "results/ResultsLog.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "tasks/CXTaskHost.h"
#include "threads/CXThread.h"

#include "ContentTaskTestSupport.h"
#include "Win32TestSupport.h"

#include "controls/UIEditTextControl.h"
#include "controls/UISimpleControls.h"
#include "labels/UIIconControl.h"
#include "sheets/UIWindowSheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each text is copied into a string of its own, so the result stays as it was when the panel is
// filtered or refreshed later.
std::vector<std::string> Rows(const ResultsLogPanel& panel)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < panel.GetRowCount(); ++i)
        out.push_back(std::string(panel.GetRowText(i).View()));
    return out;
}

bool Key(ResultsLogPanel& panel, char16_t code, int32_t modifiers)
{
    // Passes the address of a single char16_t together with its length of 2 bytes.
    return panel.TextInput(&code, 2, modifiers);
}

// Gives the row numbers in ascending order, whatever the order in which the rows were selected.
std::vector<int32_t> Selected(const ResultsLogPanel& panel)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < panel.GetRowCount(); ++i)
        if (panel.IsRowSelected(i))
            out.push_back(i);
    return out;
}

// The tests rely on this order: the errors are rows 1 and 4, and the warning is row 2. The last
// text carries an asset id, from which the panel takes the subject of that row.
void Fill(ResultsLog& log)
{
    log.AddMessage(1, "note one");
    log.AddMessage(3, "first error");
    log.AddMessage(2, "a warning");
    log.AddMessage(4, "done it");
    log.AddMessage(3, "<kuid:400:101> second error about the shed");
}

TEST(ResultsLogPanelRows, ViewWarningsFiltersToErrorsAndBack)
{
    ResultsLog log;
    Fill(log);
    ResultsLogPanel panel;
    panel.SetResultsLog(&log, false);
    ASSERT_EQ(panel.GetRowCount(), 5);
    CXResult result = CXResultNotHandled;
    panel.HandleMessage(result, CXMessage("toggle-view-warnings", nullptr));
    // Only the two errors are left: the note, the warning and the \"done\" message are all hidden.
    EXPECT_EQ(Rows(panel), (std::vector<std::string>{"first error", "<kuid:400:101> second error about the shed"}));
    panel.HandleMessage(result, CXMessage("toggle-view-warnings", nullptr));
    EXPECT_EQ(Rows(panel).size(), 5u);
    // The warning is back in its old place between the errors, not added at the end.
    EXPECT_EQ(Rows(panel)[2], "a warning");

    // A growing log appends rows and keeps the selection.
    panel.SetRowSelected(1, true);
    log.AddMessage(2, "later");
    // The new entry is shown after a refresh. The selected row 1 stays selected because the entry
    // is added after it.
    panel.Refresh();
    EXPECT_EQ(panel.GetRowCount(), 6);
    EXPECT_TRUE(panel.IsRowSelected(1));
}

TEST(ResultsLogPanelRows, CopyMarksAndSubjects)
{
    ResultsLog log;
    Fill(log);
    TagContainer none;
    // The text names no asset here. The subject is given on its own, so both ways of attaching one
    // are covered.
    log.AddEntry(1, CXString("about the platform"), none, KUID(400, 102, 1));
    ResultsLogPanel panel;
    panel.SetResultsLog(&log, false);
    panel.SetAllSelected(true);
    // Each kind has its mark: ; for level 1, - for 3, ! for 2 and + for 4. Every selected row
    // gives one line that ends in a line break.
    EXPECT_EQ(panel.CopyText(), "; note one\n- first error\n! a warning\n+ done it\n"
                                "- <kuid:400:101> second error about the shed\n; about the platform\n");
    // Subjects come in row order, and rows without one add nothing. The id in the text has no
    // third part, which reads as 0.
    EXPECT_EQ(panel.SelectedSubjects(), (std::vector<KUID>{KUID(400, 101, 0), KUID(400, 102, 1)}));
    panel.SetAllSelected(false);
    EXPECT_EQ(panel.CopyText(), "");
    CXResult result = CXResultNotHandled;
    panel.HandleMessage(result, CXMessage(CXString("update-command-status"), nullptr, std::vector<CXString>{CXString("edit-copy")}));
    EXPECT_EQ(result, CXResultWrongState) << "nothing selected";
}

TEST(ResultsLogPanelRows, AltArrowsJumpBetweenErrors)
{
    ResultsLog log;
    Fill(log);
    ResultsLogPanel panel;
    panel.SetResultsLog(&log, false);
    // The key counts as handled even though there is nowhere to go.
    EXPECT_TRUE(Key(panel, 30, 8));
    EXPECT_TRUE(Selected(panel).empty()) << "Alt+Up with no selection does nothing";
    // With no selection, Alt+Down starts from the top and finds the error in row 1. The next press
    // skips the warning and the \"done\" row and lands on row 4.
    Key(panel, 31, 8);
    EXPECT_EQ(Selected(panel), std::vector<int32_t>{1});
    Key(panel, 31, 8);
    EXPECT_EQ(Selected(panel), std::vector<int32_t>{4});
    Key(panel, 31, 8);
    EXPECT_EQ(Selected(panel), std::vector<int32_t>{4}) << "no later error";
    Key(panel, 30, 8);
    EXPECT_EQ(Selected(panel), std::vector<int32_t>{1});
}

// Runs each test with real windows and the interface texts from the resources folder. Tear-down
// has to leave no window, task or application state behind for the next test.
class ResultsWindowTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        UIWindow::ResetApplicationState();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        // Drops texts that may have been loaded from another folder, so that the new folder takes
        // effect.
        InterfaceTextDB::Invalidate();
        // From here on, tasks open real ResultsLogWindow objects. The factory is taken out again
        // first thing in TearDown, so that nothing opens a window while the rest is being closed.
        ContentTaskWindowFactory::Install(&ResultsLogWindow::Factory());
    }
    void TearDown() override
    {
        ContentTaskWindowFactory::Install(nullptr);
        // The front window is closed until there is none. The bound of 100 ends the loop even if a
        // window does not go away.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        // Comes after the windows are closed, because a task whose window is still open would use
        // up the whole wait.
        EXPECT_EQ(KOBTaskHolvarContent::CancelAllAndWait(3000), 0u);
        DestroyHolderWindow();
        UIWindow::ResetApplicationState();
        win32test::Pump();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
        Win32Test::TearDown();
    }
};

TEST_F(ResultsWindowTest, AJobsFirstErrorOpensTheDetailsAndTheSummaryFollows)
{
    cmtest::LambdaJob* job = new cmtest::LambdaJob([](KOBTask& task) {
        task.AddMessage(1, "working");
        task.AddMessage(3, "it broke");
    });
    CXMessageTarget* target = KOBTaskHolvarContent::StartWithWindow(CXString("Job"), job, true);
    auto* window = dynamic_cast<ResultsLogWindow*>(target);
    ASSERT_NE(window, nullptr);
    // Nothing has been pumped yet, so the window is still in its first state even if the job has
    // already reported its error.
    EXPECT_FALSE(window->IsDetailsShown()) << "a new window shows the status line only";
    ASSERT_NE(window->Disclosure(), nullptr);
    EXPECT_NE(window->Disclosure()->GetBitmap(), nullptr) << "the closed disclosure triangle has its image";
    // The predicate does part of the work: each check runs the main thread's tasks and delivers
    // posted messages, while the helper around it handles the window messages.
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            CXMessagePostTask::Get().Step();
            return window->IsDetailsShown() && !window->IsProgressVisible();
        },
        std::chrono::seconds(5), 5));
    EXPECT_TRUE(window->DetailsEverShown());
    EXPECT_NE(window->Disclosure()->GetBitmap(), nullptr) << "the open disclosure triangle has its image";
    // The window is still there to be read although it was asked to close when done, because the
    // error keeps it open.
    EXPECT_EQ(std::string(window->StatusText().View()), "Finished with 1 error(s) and 0 warning(s).");
    window->Panel()->Refresh();
    EXPECT_EQ(window->Panel()->GetRowCount(), 2);
}

TEST_F(ResultsWindowTest, TheCommandPromptRunsTheTypedCommandInItsTaskWindowOnce)
{
    ResultsLogWindow* window = ResultsLogWindow::OpenUtilityCommandPrompt();
    ASSERT_NE(window, nullptr);
    auto* sheet = dynamic_cast<TextPromptSheet*>(UIWindow::GetFrontWindow(false));
    ASSERT_NE(sheet, nullptr) << "the prompt is in front";
    ASSERT_NE(sheet->GetField(), nullptr);
    sheet->GetField()->SetText(CXString("echo typed at the prompt"));
    CXResult result = CXResultNotHandled;
    // The click is sent straight to the sheet with its OK button as the sender, so no mouse input
    // is needed.
    sheet->HandleMessage(result, CXMessage("click", sheet->GetOKButton()));
    ResultsLog* log = window->Panel()->GetResultsLog();
    ASSERT_NE(log, nullptr);
    // Tells whether an entry starts with the text. The lock is needed because the job adds entries
    // from its own thread. The loop runs to the end without an early return, so Unlock is reached.
    auto logged = [&](const char* text) {
        log->Lock();
        bool found = false;
        for (uint32_t i = 0; i < log->GetEntryCount(); ++i)
            found = found || log->GetEntry(i).text.View().starts_with(text);
        log->Unlock();
        return found;
    };
    // Collects the whole log for the failure message, so a command that did not run can be
    // understood from the test output.
    auto dump = [&] {
        std::string text;
        log->Lock();
        for (uint32_t i = 0; i < log->GetEntryCount(); ++i)
            text += std::string(log->GetEntry(i).text.View()) + "\n";
        log->Unlock();
        return text;
    };
    ASSERT_TRUE(cmtest::PumpUntil([&] { return logged("typed at the prompt"); })) << dump();
    // The log holds the command line itself as well as the output checked above.
    EXPECT_TRUE(logged("HolvarUtil echo typed at the prompt"));
    EXPECT_TRUE(window->IsDetailsShown());
    // The task has its job now: a second command for this window is not run.
    CXResult again = CXResultNotHandled;
    window->HandleMessage(again, CXMessage(CXString("developer-run-holvarutil-command-params"), window,
                                           {CXString("echo second")}));
    EXPECT_NE(again, CXResultOK);
    window->RaiseMessage("ForceClose");
    ASSERT_TRUE(cmtest::PumpUntil([] { return KOBTaskHolvarContent::LiveCount() == 0; }));
}

TEST_F(ResultsWindowTest, ClosingTheWindowStopsTheTask)
{
    // The job holds its own share of the flag, so the flag still exists for it even if the test
    // returns early.
    auto sawCancel = std::make_shared<std::atomic<bool>>(false);
    cmtest::LambdaJob* job = new cmtest::LambdaJob([sawCancel](KOBTask& task) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!task.IsCancelRequested() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawCancel->store(task.IsCancelRequested());
    });
    CXMessageTarget* target = KOBTaskHolvarContent::StartWithWindow(CXString("Job"), job, false);
    auto* window = dynamic_cast<ResultsLogWindow*>(target);
    ASSERT_NE(window, nullptr);
    window->RaiseMessage("ForceClose");
    // The last window closing asks the loop to quit, so the main thread's
    // tasks are pumped without the window messages.
    ASSERT_TRUE(cmtest::PumpUntil([] { return KOBTaskHolvarContent::LiveCount() == 0; }));
    EXPECT_TRUE(sawCancel->load());
}

} // namespace

namespace {

TEST_F(ResultsWindowTest, TheOperationLogWindowShowsNewEntries)
{
    KOBLogWindow* window = KOBLogWindow::OpenNew();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Panel()->IsGlobal());
    ResultsLog results;
    KOBLogEntry* entry = KOBLog::Get().LinkResultsLog("Test operation for the log window", results);
    ASSERT_NE(entry, nullptr);
    // Looks for the exact text in any row, since the operation log is shared and may hold entries
    // of other operations.
    auto shown = [&] {
        for (int32_t i = 0; i < window->Panel()->GetRowCount(); ++i)
            if (window->Panel()->GetRowText(i).View() == "Test operation for the log window")
                return true;
        return false;
    };
    // No Refresh is called here, so the window has to pick up the new entry by itself while
    // messages are pumped.
    EXPECT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            return shown();
        },
        std::chrono::seconds(5), 5));
}

} // namespace
