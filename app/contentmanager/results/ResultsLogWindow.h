#pragma once

#include "tasks/ContentTaskWindow.h"

#include "tasks/CXTask.h"
#include "toplevel/UIWindow.h"

class ResultsLogPanel;
class UICageStaticText;
class UIIconControl;
class UIProgressBar;

// The window of one content task: a status line, a progress bar (0 to
// 1000) and a details area with the task's results log that opens by the
// disclosure icon, by itself at the first error (once, unless the user
// opened it before), or for a command run. Closing it asks the task to stop.
class ResultsLogWindow : public UIWindow, public CXTask, public ContentTaskWindow
{
public:
    static constexpr int64_t kRefreshMillis = 250;

    ResultsLogWindow();
    ~ResultsLogWindow() override;

    void Open() override;
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Step() override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void SetDetailsShown(bool shown);
    ResultsLogPanel* Panel() const { return m_panel; }
    UIIconControl* Disclosure() const { return m_disclosure; }
    bool DetailsEverShown() const { return m_detailsEverShown; }
    bool IsProgressVisible() const { return m_progressVisible; }
    const CXString& StatusText() const { return m_statusText; }
    // Runs a command line of the utility in this window's task.
    void RunUtilityCommand(const CXString& parameters);

    // ContentTaskWindow.
    void SetTaskStatusText(const CXString& text) override;
    void SetTaskTitle(const CXString& title) override;
    void SetProgressDeterminate(bool determinate) override;
    void SetProgressValue(int32_t value) override;
    void SetProgressVisible(bool visible) override;
    bool IsDetailsShown() const override { return m_detailsShown; }
    void SetTaskModal(bool modal) override;
    void SetTaskCloseBox(bool shown) override;
    void ShowResultsLog(ResultsLog* log) override;
    void SetOwnerTask(KOBTaskHolvarContent* task) override { m_task = task; }
    CXMessageTarget* MessageTarget() override { return this; }

    // Opens results windows for new content tasks.
    static ContentTaskWindowFactory& Factory();
    // Raises every visible results window without activating it, so a
    // content window opened or activated later (the content manager at
    // start-up) does not cover a job's progress.
    static void BringAllToFront();
    // The developer menu's "run a command": a results window over a task
    // that has no job yet, with a prompt for the command line; the line
    // entered runs in that window. Null without results windows (headless).
    static ResultsLogWindow* OpenUtilityCommandPrompt();

private:
    bool m_detailsShown = true;
    bool m_progressVisible = true;
    bool m_detailsEverShown = false;
    bool m_openDetailsPosted = false;

    // What the task asked to show, applied from the message loop: window
    // calls draw, and the task's messages arrive inside the main thread's
    // task step.
    struct Pending
    {
        bool status = false;
        bool title = false;
        bool determinate = false;
        bool value = false;
        bool visible = false;
        CXString statusText;
        CXString titleText;
        bool determinateOn = false;
        int32_t progressValue = 0;
        bool progressVisible = true;
    };
    void PostApply();
    void ApplyPending();
    Pending m_pending;
    bool m_applyPosted = false;
    UICageStaticText* m_status = nullptr;
    UIIconControl* m_disclosure = nullptr;
    UIProgressBar* m_progress = nullptr;
    ResultsLogPanel* m_panel = nullptr;
    KOBTaskHolvarContent* m_task = nullptr;
    CXString m_statusText;
};
