/*
 * Gives a content task a window and carries the task's display requests over to the window's
 * message loop. The setters record what to show in m_pending and post one message; WndProc then
 * applies everything collected to the controls. Step, run by the main task host between Open and
 * Close, polls the results panel and posts a second message when the first error should unfold the
 * details. The task and the window point at each other, so Close or the destructor must tell the
 * task that the window has gone.
 */
#include "results/ResultsLogWindow.h"

#include "results/ResultsLogPanel.h"
#include "tasks/KOBTaskDisable.h"
#include "tasks/KOBTaskHolvarContent.h"

#include "Win32Calls.h"
#include "Win32Messages.h"
#include "controls/UISimpleControls.h"
#include "native/NativeUIElement.h"
#include "labels/UICageStaticText.h"
#include "labels/UIIconControl.h"
#include "results/ResultsLog.h"
#include "log/ZelLogChannel.h"
#include "sheets/UIWindowSheet.h"
#include "shell/CageShellServices.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTime.h"

#include <algorithm>
#include <string>

namespace {

// Private messages from the WM_APP range, which Windows leaves to applications. The two values
// must stay distinct, as WndProc tells them apart by number alone.
constexpr UINT kOpenDetailsMessage = WM_APP + 0x2D1;
constexpr UINT kApplyMessage = WM_APP + 0x2D2;

class WindowFactory : public ContentTaskWindowFactory
{
public:
    ContentTaskWindow* OpenTaskWindow(const CXString& title) override
    {
        auto* window = new ResultsLogWindow();
        // Open creates the child controls, so it has to come before the window is handed to a task
        // that will set their contents.
        window->Open();
        window->SetText(title);
        window->SetVisible(true);
        return window;
    }
};

} // namespace

ContentTaskWindowFactory& ResultsLogWindow::Factory()
{
    static WindowFactory factory;
    return factory;
}

namespace {

// Main thread only.
std::vector<ResultsLogWindow*>& Shown()
{
    // Allocated once and never deleted, so a window destroyed late during program exit can still
    // take itself off the list.
    static std::vector<ResultsLogWindow*>* windows = new std::vector<ResultsLogWindow*>();
    return *windows;
}

} // namespace

ResultsLogWindow::ResultsLogWindow() : CXTask("ResultsLogWindow")
{
    Shown().push_back(this);
}

void ResultsLogWindow::BringAllToFront()
{
    // Works on a copy: SetWindowPos sends window messages while it runs, and a window added to or
    // removed from the list meanwhile would invalidate the loop's iterators.
    const std::vector<ResultsLogWindow*> windows = Shown();
    for (ResultsLogWindow* window : windows) {
        // Above the others, leaving the keyboard where it is.
        if (window->IsVisible() && window->GetHWND())
            SetWindowPos(window->GetHWND(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

ResultsLogWindow::~ResultsLogWindow()
{
    auto& shown = Shown();
    shown.erase(std::remove(shown.begin(), shown.end(), this), shown.end());
    CXMainTaskHost().Detach(this);
    // Covers a window destroyed without Close. After Close m_task is null, so the task is told
    // only once.
    if (m_task)
        m_task->WindowClosed();
}

void ResultsLogWindow::Open()
{
    UIWindow::Open();
    SetAnchors(150, 200, 600, 450, 0, 0);

    m_status = new UICageStaticText();
    m_status->Open();
    AddChild(m_status);
    m_status->SetAnchors(13, 13, -13, 45, 2, 0);

    m_disclosure = new UIIconControl();
    m_disclosure->Open();
    AddChild(m_disclosure);
    m_disclosure->SetAnchors(13, 54, 29, 70, 0, 0);

    m_progress = new UIProgressBar();
    m_progress->Open();
    AddChild(m_progress);
    m_progress->SetAnchors(37, 53, -13, 73, 2, 0);
    m_progress->SetMinimum(0);
    m_progress->SetMaximum(1000);

    m_panel = new ResultsLogPanel();
    m_panel->Open();
    AddChild(m_panel);
    m_panel->SetAnchors(0, 89, 0, 0, 2, 2);

    // m_detailsShown starts as true, yet the window opens folded. This comes after the children
    // exist because SetDetailsShown skips controls that are still null.
    SetDetailsShown(false);
    CXMainTaskHost().Attach(this);
}

void ResultsLogWindow::Close()
{
    CXMainTaskHost().Detach(this);
    if (m_task) {
        m_task->WindowClosed();
        // Cleared so that the destructor does not notify the task again and a later command
        // message no longer reaches it.
        m_task = nullptr;
    }
    UIWindow::Close();
}

void ResultsLogWindow::SetDetailsShown(bool shown)
{
    if (m_disclosure)
        m_disclosure->LoadFile(GetToolkitResourcePath(CXString(shown ? "disclosure-open.bmp" : "disclosure-closed.bmp")));
    // Keeps the top left corner and resets the size, dropping any size the user gave the window.
    // With the corner at (150, 200) the folded window ends at (650, 288) and the unfolded one at
    // (650, 500).
    const CageRect frame = GetFrame();
    SetAnchors(frame.left, frame.top, frame.left + 500, frame.top + (shown ? 300 : 88), 0, 0);
    SetResizable(shown);
    if (m_panel)
        m_panel->SetVisible(shown);
    m_detailsShown = shown;
    // Never set back to false: once the details have been open, folding them is the user's choice
    // and later errors do not unfold them.
    if (shown)
        m_detailsEverShown = true;
}

void ResultsLogWindow::Step()
{
    if (!m_panel)
        return;
    if (CXUnixTimeMillis() - m_panel->LastRefreshMillis() > kRefreshMillis)
        m_panel->Refresh();
    ResultsLog* log = m_panel->GetResultsLog();
    // The posted flag keeps each further step from queueing the same message while the first one
    // waits. Without a native window nothing is posted and the next step tries again.
    if (!m_detailsEverShown && !m_openDetailsPosted && log && log->GetErrorCount() > 0) {
        // Resizing the window draws its frame: done from the message loop,
        // never inside a step of the main thread's tasks.
        if (HWND hwnd = GetNativeWindow(this)) {
            m_openDetailsPosted = true;
            PostMessageW(hwnd, kOpenDetailsMessage, 0, 0);
        }
    }
}

LRESULT ResultsLogWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kApplyMessage) {
        ApplyPending();
        return 0;
    }
    if (msg == kOpenDetailsMessage) {
        m_openDetailsPosted = false;
        // The user may have opened, or opened and folded, the details while the message was
        // waiting; that choice stands.
        if (!m_detailsEverShown)
            SetDetailsShown(true);
        return 0;
    }
    return UIWindow::WndProc(msg, wParam, lParam);
}

void ResultsLogWindow::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("click") && message.Subject() == m_disclosure) {
        SetDetailsShown(!m_detailsShown);
        result = CXResultOK;
        return;
    }
    // Accepted only while the task has no thread, that is, no job running on it. Otherwise the
    // message goes on to the base class.
    if (message.Is("developer-run-holvarutil-command-params") && m_task && !m_task->GetThread()) {
        RunUtilityCommand(message.GetParameter(0));
        result = CXResultOK;
        return;
    }
    UIWindow::HandleMessage(result, message);
}

ResultsLogWindow* ResultsLogWindow::OpenUtilityCommandPrompt()
{
    CXMessageTarget* target = KOBTaskHolvarContent::StartWithWindow(CXString("HolvarUtil command"), nullptr, false);
    // The cast gives null both for no target and for a target that is not a results window.
    auto* window = dynamic_cast<ResultsLogWindow*>(target);
    if (!window) {
        Zel::LogWarning("ResultsLogWindow::OpenUtilityCommandPrompt> no results window: commands are run from a "
                        "desktop's task window");
        return nullptr;
    }
    auto localised = [](const char* key) { return CXString(InterfaceTextDB::GetString(key, true).TextOrEmpty()); };
    // The prompt is given the command name that HandleMessage waits for, so the entered line comes
    // back as parameter 0 and runs through RunUtilityCommand.
    ShowTextPromptSheet(window, localised("$holvarutil_prompt_command"),
                        CXString("developer-run-holvarutil-command-params"), CXString(), localised("$dlg_msgbox_okay"),
                        localised("$dlg_msgbox_cancel"));
    return window;
}

void ResultsLogWindow::RunUtilityCommand(const CXString& parameters)
{
    if (ResultsLog* log = m_panel ? m_panel->GetResultsLog() : nullptr)
        log->AddMessage(1, CXString::ConcatTextFirst("HolvarUtil ", parameters).Text());
    SetText(parameters);
    if (!m_task)
        return;
    m_task->SetStatusText("Running HolvarUtil command");
    m_task->SetProgressIndeterminate();
    // Unfolds at once instead of waiting for an error, so the command's output can be followed.
    SetDetailsShown(true);
    KOBStartTask(new KOBTaskCommandLine(parameters), m_task);
}

void ResultsLogWindow::PostApply()
{
    // One message serves all changes made before it is handled. If there is no native window to
    // post to, the changes are applied directly.
    if (m_applyPosted)
        return;
    if (HWND hwnd = GetNativeWindow(this)) {
        m_applyPosted = true;
        PostMessageW(hwnd, kApplyMessage, 0, 0);
    } else {
        ApplyPending();
    }
}

void ResultsLogWindow::ApplyPending()
{
    // The flag and m_pending are reset before any control is touched. A setter called while the
    // controls update then queues a new message, and its value is not wiped out.
    m_applyPosted = false;
    Pending pending = m_pending;
    m_pending = Pending();
    if (pending.status && m_status)
        m_status->SetText(pending.statusText);
    if (pending.title)
        SetText(pending.titleText);
    // The mode is set before the value, so a request for both ends with the value placed on a bar
    // already in its new mode.
    if (pending.determinate && m_progress)
        m_progress->SetDeterminate(pending.determinateOn);
    if (pending.value && m_progress)
        m_progress->SetValue(pending.progressValue);
    if (pending.visible && m_progress)
        m_progress->SetVisible(pending.progressVisible);
}

void ResultsLogWindow::SetTaskStatusText(const CXString& text)
{
    // Kept apart from m_pending so that StatusText() returns the newest text even before the label
    // shows it.
    m_statusText = text;
    m_pending.status = true;
    m_pending.statusText = text;
    PostApply();
}

void ResultsLogWindow::SetTaskTitle(const CXString& title)
{
    m_pending.title = true;
    m_pending.titleText = title;
    PostApply();
}

void ResultsLogWindow::SetProgressDeterminate(bool determinate)
{
    m_pending.determinate = true;
    m_pending.determinateOn = determinate;
    PostApply();
}

void ResultsLogWindow::SetProgressValue(int32_t value)
{
    // Only the latest value survives: if 100, 250 and 400 arrive before the message is handled,
    // the bar goes straight to 400.
    m_pending.value = true;
    m_pending.progressValue = value;
    PostApply();
}

void ResultsLogWindow::SetProgressVisible(bool visible)
{
    // Compared with the last request, not with the control. As m_progressVisible starts as true, a
    // first request to show the bar posts nothing.
    if (visible == m_progressVisible)
        return;
    m_progressVisible = visible;
    m_pending.visible = true;
    m_pending.progressVisible = visible;
    PostApply();
}

void ResultsLogWindow::SetTaskModal(bool modal)
{
    // Applied immediately, unlike the text and progress setters; it does not wait for the posted
    // message.
    SetModal(modal);
}

void ResultsLogWindow::SetTaskCloseBox(bool shown)
{
    SetClosable(shown);
}

void ResultsLogWindow::ShowResultsLog(ResultsLog* log)
{
    // The panel only borrows the log and will not delete it, so the log must outlive its use here
    // or be replaced first.
    if (m_panel)
        m_panel->SetResultsLog(log, false);
}
