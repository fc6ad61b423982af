#pragma once

#include "text/CXString.h"

#include <cstdint>

class CXMessageTarget;
class KOBTaskHolvarContent;
class ResultsLog;

// What a content task drives of its results window: the status line, the
// title, the progress bar (range 0 to 1000), the details area and the close
// box. The desktop's results log window implements it; tests use a fake.
// The task and the window point at each other and neither owns the other:
// the window tells its task when it closes (KOBTaskHolvarContent::WindowClosed).
// Main thread only.
class ContentTaskWindow
{
public:
    virtual ~ContentTaskWindow() = default;

    virtual void SetTaskStatusText(const CXString& text) = 0;
    virtual void SetTaskTitle(const CXString& title) = 0;
    virtual void SetProgressDeterminate(bool determinate) = 0;
    virtual void SetProgressValue(int32_t value) = 0;
    virtual void SetProgressVisible(bool visible) = 0;
    virtual bool IsDetailsShown() const = 0;
    // Modal: every other top-level window is disabled while it is open.
    virtual void SetTaskModal(bool modal) = 0;
    virtual void SetTaskCloseBox(bool shown) = 0;
    // The window's results panel shows the log (not owned by the panel).
    virtual void ShowResultsLog(ResultsLog* log) = 0;
    virtual void SetOwnerTask(KOBTaskHolvarContent* task) = 0;
    // Where "Close" is posted.
    virtual CXMessageTarget* MessageTarget() = 0;
};

// Makes and opens the window of a new task (titled, visible); null when the
// program has no desktop. The content manager's windows install theirs.
class ContentTaskWindowFactory
{
public:
    virtual ~ContentTaskWindowFactory() = default;
    virtual ContentTaskWindow* OpenTaskWindow(const CXString& title) = 0;

    // The factory new tasks use; null (the default) gives windowless tasks.
    static void Install(ContentTaskWindowFactory* factory);
    static ContentTaskWindowFactory* Installed();
};
