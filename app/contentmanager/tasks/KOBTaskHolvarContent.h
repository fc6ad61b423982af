#pragma once

#include "tasks/CXMessageTarget.h"
#include "tasks/CXTask.h"
#include "tasks/KOBTask.h"
#include "text/CXString.h"

#include <cstdint>
#include <mutex>
#include <string>

class ContentTaskWindow;
class CXMessage;

// The task behind every content-manager job: the job (a KOBTaskThread) runs
// on its own thread and reports here; this object is the job's results log,
// owns the link to its results window and brings every display change over
// to the main thread. Changes made within 100 ms are folded into one window
// update ("KOBTaskHolvarContent::Update", posted to itself 100 ms ahead).
// At the end the window shows the summary with the error and warning counts
// and may close; the task deletes itself on the first main-thread step after
// its job has ended and its window is gone.
//
// Lock order: the display lock is a leaf (nothing is called while it is held
// but the window's setters, on the main thread). The registry lock is never
// held while pumping or sleeping.
class KOBTaskHolvarContent : public KOBTask, public CXTask, public CXMessageTarget
{
public:
    static constexpr const char* kUpdateMessage = "KOBTaskHolvarContent::Update";
    static constexpr const char* kSetCompleteMessage = "KOBTaskHolvarContent::SetComplete";
    static constexpr int64_t kUpdateDelayMillis = 100;

    // Main thread. A new task with its window (when the program has one),
    // then the job started on it. Returns the window's message target, or
    // null without a window.
    static CXMessageTarget* StartWithWindow(const CXString& title, KOBTaskThread* thread, bool closeWhenDone);

    explicit KOBTaskHolvarContent(const CXString& title);
    ~KOBTaskHolvarContent() override;

    // Any thread.
    void SetProgress(float fraction) override;
    void SetProgressIndeterminate();
    void SetTitle(const char* text) override;
    void SetStatusText(const char* text) override;
    // Off the main thread it posts itself there; on the main thread it shows
    // the summary and closes the window as the flags say.
    void SetComplete() override;

    void SetCloseWhenDone(bool close) { m_closeWhenDone.store(close); }
    bool CloseWhenDone() const { return m_closeWhenDone.load(); }
    // Main thread. A non-empty name makes the window modal without a close
    // box; posted to the application at completion (at once when the window
    // has already closed).
    void SetCompletionMessage(const CXString& name);

    // Main thread: the window has closed; the job is asked to stop.
    void WindowClosed();
    ContentTaskWindow* Window() const { return m_window; }
    bool IsComplete() const { return m_complete; }

    // Main thread, at shutdown: asks every job to stop and pumps the main
    // thread until every task has gone, for at most the limit on the kernel
    // clock. Tasks whose jobs have ended but whose windows stayed open are
    // then deleted with their windows detached; a job still running past the
    // limit is left to end with the process (logged). Returns the tasks left.
    static size_t CancelAllAndWait(int64_t limitMillis = 10000);
    static size_t LiveCount();
    // Jobs completed in this process; lists that show the database compare
    // it to refresh after a job changed it.
    static uint64_t CompletedJobCount();

    // Where completion messages go (the application object).
    static void SetApplicationTarget(CXMessageTarget* target);

    void Step() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    CXString GetName() const override { return CXString("KOBTaskHolvarContent"); }

    // What the window was last given; for tests and the window's own use.
    struct Display
    {
        bool determinate = true;
        float progress = 0.0f;
        std::string status;
        std::string title;
        bool updatePending = false;
    };
    Display CurrentDisplay();

private:
    void RequestUpdateLocked();
    void Update();
    void CompleteOnMainThread();

    ContentTaskWindow* m_window = nullptr;
    CXString m_completionMessage;
    std::atomic<bool> m_closeWhenDone{false};
    bool m_complete = false;

    std::mutex m_displayLock;
    Display m_display;
};
