/*
 * Brings a running job's progress, title and status from the job's thread to a results window that
 * is touched on the main thread. The setters store each change in one display record under its
 * lock and keep at most one update message pending; the handler of that message passes the record
 * to the window. Completion goes the same way and swaps the status for a summary. Every task stays
 * in a locked registry from construction to destruction, so shutdown can cancel the jobs, pump the
 * main thread and delete what remains. Otherwise a task deletes itself in Step, once its job has
 * ended and its window pointer is null.
 */
#include "tasks/KOBTaskHolvarContent.h"

#include "tasks/ContentTaskWindow.h"

#include "strings/InterfaceTextDB.h"
#include "log/ZelLogChannel.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "tasks/CXTaskHost.h"
#include "threads/CXThread.h"
#include "time/CXClock.h"
#include "time/CXTime.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

std::atomic<ContentTaskWindowFactory*> s_factory{nullptr};
std::atomic<CXMessageTarget*> s_application{nullptr};
std::atomic<uint64_t> s_completedJobs{0};

struct Registry
{
    std::mutex lock;
    std::set<KOBTaskHolvarContent*> tasks;
};

// Allocated once and never freed, so a task destroyed during static destruction still finds a
// usable lock and set.
Registry& TheRegistry()
{
    static Registry* registry = new Registry();
    return *registry;
}

std::string Localised(const char* key)
{
    const Zel::PString text = InterfaceTextDB::GetString(key, true);
    return std::string(text.TextOrEmpty());
}

// The search resumes behind the inserted value, so a value that contains the field text is not
// expanded again. The field must not be empty, as an empty string is found at every position and
// the loop would not end.
void ReplaceField(std::string& text, const std::string& field, const std::string& value)
{
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
}

CXString ToCX(const std::string& text)
{
    return CXString(text.data(), text.size());
}

// The due time is absolute, in Unix milliseconds: callers pass the current time for delivery
// without delay, or add to it to postpone the message.
void PostNamed(CXMessageTarget* target, const char* name, CXMessageTarget* subject, int64_t due)
{
    CXMessagePostTask::Get().Post(target, std::make_unique<CXMessage>(name, subject),
                                  CXMessagePostTask::KeepAlive(), due);
}

} // namespace

void ContentTaskWindowFactory::Install(ContentTaskWindowFactory* factory)
{
    s_factory.store(factory);
}

ContentTaskWindowFactory* ContentTaskWindowFactory::Installed()
{
    return s_factory.load();
}

CXMessageTarget* KOBTaskHolvarContent::StartWithWindow(const CXString& title, KOBTaskThread* thread, bool closeWhenDone)
{
    // No caller gets this pointer: the task is deleted by its own Step or by CancelAllAndWait.
    auto* task = new KOBTaskHolvarContent(title);
    task->SetCloseWhenDone(closeWhenDone);
    // Read before the job starts, so the task is not touched here once the job has it.
    CXMessageTarget* window = task->m_window ? task->m_window->MessageTarget() : nullptr;
    if (thread)
        KOBStartTask(thread, task);
    return window;
}

KOBTaskHolvarContent::KOBTaskHolvarContent(const CXString& title) : CXTask("KOBTaskHolvarContent")
{
    // Without a factory, or when it opens no window, the task still runs and collects messages;
    // the later window calls are guarded by the null pointer.
    if (ContentTaskWindowFactory* factory = s_factory.load()) {
        m_window = factory->OpenTaskWindow(title);
        if (m_window) {
            m_window->SetOwnerTask(this);
            m_window->ShowResultsLog(this);
        }
    }
    CXMainTaskHost().Attach(this);
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.tasks.insert(this);
}

KOBTaskHolvarContent::~KOBTaskHolvarContent()
{
    {
        // The inner scope releases the registry lock before the window is called below.
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> hold(registry.lock);
        registry.tasks.erase(this);
    }
    if (m_window) {
        m_window->ShowResultsLog(nullptr);
        m_window->SetOwnerTask(nullptr);
        m_window = nullptr;
    }
    // Posted updates must not reach a half-destroyed task.
    ClearSafePointers();
}

// The caller holds the display lock. The first change posts the message and later ones only alter
// the record: changes at 0, 30 and 80 ms give one update, due at 100 ms, that shows the values of
// 80 ms. Without a window Update returns before it clears the flag, so a single message is posted
// for the whole job.
void KOBTaskHolvarContent::RequestUpdateLocked()
{
    if (m_display.updatePending)
        return;
    m_display.updatePending = true;
    PostNamed(this, kUpdateMessage, this, CXUnixTimeMillis() + kUpdateDelayMillis);
}

void KOBTaskHolvarContent::SetProgress(float fraction)
{
    // The mode is compared as well as the value: after an indeterminate phase, setting the same
    // fraction again still needs an update to bring the bar back.
    std::lock_guard<std::mutex> hold(m_displayLock);
    // A NaN never equals the stored value, so it always asks.
    if (fraction != m_display.progress || !m_display.determinate) {
        m_display.progress = fraction;
        m_display.determinate = true;
        RequestUpdateLocked();
    }
}

void KOBTaskHolvarContent::SetProgressIndeterminate()
{
    std::lock_guard<std::mutex> hold(m_displayLock);
    if (m_display.determinate) {
        m_display.determinate = false;
        RequestUpdateLocked();
    }
}

void KOBTaskHolvarContent::SetTitle(const char* text)
{
    // Copied before the lock is taken, which keeps the locked part short. A null text counts as
    // empty.
    const std::string title(text ? text : "");
    std::lock_guard<std::mutex> hold(m_displayLock);
    if (title != m_display.title) {
        m_display.title = title;
        RequestUpdateLocked();
    }
}

void KOBTaskHolvarContent::SetStatusText(const char* text)
{
    // The status line keeps 511 bytes.
    std::string status(text ? text : "");
    if (status.size() > 511)
        status.resize(511);
    std::lock_guard<std::mutex> hold(m_displayLock);
    // The comparison sees the shortened text, so two statuses that differ only after byte 511
    // cause no update.
    if (status != m_display.status) {
        m_display.status = status;
        RequestUpdateLocked();
    }
}

KOBTaskHolvarContent::Display KOBTaskHolvarContent::CurrentDisplay()
{
    std::lock_guard<std::mutex> hold(m_displayLock);
    return m_display;
}

void KOBTaskHolvarContent::Update()
{
    // An update can fall due after completion, for example when the status changed 50 ms before
    // the end. Dropping it here keeps the old status from overwriting the summary.
    if (!m_window || m_complete)
        return;
    std::lock_guard<std::mutex> hold(m_displayLock);
    if (!m_display.updatePending)
        return;
    // Cleared under the same lock that guards the values read below, so a change made after this
    // update posts a new message and is not lost.
    m_display.updatePending = false;
    m_window->SetTaskStatusText(ToCX(m_display.status));
    // An empty title leaves the window with the title it already has.
    if (!m_display.title.empty())
        m_window->SetTaskTitle(ToCX(m_display.title));
    m_window->SetProgressDeterminate(m_display.determinate);
    // The bar counts in thousandths: 0.5 gives 500, 1.7 is held at 1000 and -0.2 at 0. Infinity,
    // like NaN, gives 0 and not 1000.
    const float scaled = m_display.progress * 1000.0f;
    // A NaN or an out-of-range fraction must not reach the integer conversion.
    int32_t value = 0;
    if (std::isfinite(scaled))
        value = scaled <= 0.0f ? 0 : (scaled >= 1000.0f ? 1000 : int32_t(scaled));
    m_window->SetProgressValue(value);
}

void KOBTaskHolvarContent::SetComplete()
{
    // The posted message comes back through HandleMessage on the main thread, so the window and
    // the completion flag are not touched from the job's thread.
    if (!CXIsMainThread()) {
        PostNamed(this, kSetCompleteMessage, this, CXUnixTimeMillis());
        return;
    }
    CompleteOnMainThread();
}

uint64_t KOBTaskHolvarContent::CompletedJobCount()
{
    return s_completedJobs.load();
}

void KOBTaskHolvarContent::CompleteOnMainThread()
{
    // Set before the window changes, since from here on Update must leave the window alone. The
    // job is counted even when it has no window.
    m_complete = true;
    s_completedJobs.fetch_add(1);
    if (!m_window)
        return;
    m_window->SetProgressVisible(false);

    std::string summary = Localised("$kobtask_done_title_summary");
    ReplaceField(summary, "$(ERR_COUNT)", std::to_string(GetErrorCount()));
    ReplaceField(summary, "$(WARN_COUNT)", std::to_string(GetWarningCount()));
    m_window->SetTaskStatusText(ToCX(summary));
    m_window->SetTaskTitle(ToCX(Localised("$kobtask_done_title")));

    const int64_t now = CXUnixTimeMillis();
    // A completion message closes the window whatever the result. Without one, the window closes
    // only if asked to, with no errors logged and the details hidden; warnings alone do not keep
    // it open.
    if (!m_completionMessage.IsEmpty()) {
        PostNamed(m_window->MessageTarget(), "Close", m_window->MessageTarget(), now);
        if (CXMessageTarget* application = s_application.load())
            PostNamed(application, m_completionMessage.Text(), this, now);
    } else if (m_closeWhenDone.load() && GetErrorCount() == 0 && !m_window->IsDetailsShown()) {
        PostNamed(m_window->MessageTarget(), "Close", m_window->MessageTarget(), now);
    }
}

// An empty name makes the window non-modal again and gives back its close box. Without a window
// the name is posted at once, because completion returns early in that case and would not send it.
void KOBTaskHolvarContent::SetCompletionMessage(const CXString& name)
{
    m_completionMessage = name;
    if (m_window) {
        m_window->SetTaskModal(!name.IsEmpty());
        m_window->SetTaskCloseBox(name.IsEmpty());
    } else if (!name.IsEmpty()) {
        if (CXMessageTarget* application = s_application.load())
            PostNamed(application, name.Text(), this, CXUnixTimeMillis());
    }
}

void KOBTaskHolvarContent::WindowClosed()
{
    // Clearing the pointer below is what lets Step delete the task, but only after the cancelled
    // job has really ended.
    RequestCancel();
    m_window = nullptr;
}

void KOBTaskHolvarContent::SetApplicationTarget(CXMessageTarget* target)
{
    s_application.store(target);
}

void KOBTaskHolvarContent::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is(kSetCompleteMessage)) {
        CompleteOnMainThread();
        result = CXResultOK;
        return;
    }
    if (message.Is(kUpdateMessage)) {
        Update();
        result = CXResultOK;
        return;
    }
    CXMessageTarget::HandleMessage(result, message);
}

void KOBTaskHolvarContent::Step()
{
    // Both must be gone first: the job reports into this object, and the window holds it as owner
    // and results log. No member may be used after the delete.
    if (!IsRunning() && !m_window)
        delete this;
}

size_t KOBTaskHolvarContent::LiveCount()
{
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    return registry.tasks.size();
}

// With the default limit of 10000 ms, passes is 101, so the loop sleeps at most 101 times even if
// the clock never moves.
size_t KOBTaskHolvarContent::CancelAllAndWait(int64_t limitMillis)
{
    Registry& registry = TheRegistry();
    {
        // Released before the pumping below: a task deleted there takes this lock in its
        // destructor, and the mutex is not recursive.
        std::lock_guard<std::mutex> hold(registry.lock);
        for (KOBTaskHolvarContent* task : registry.tasks)
            task->RequestCancel();
    }
    // Bounded by the kernel clock and by the number of 100 ms passes, so a
    // clock that stands still cannot hold shutdown either.
    const int64_t deadline = CXClock::MonotonicMillis() + limitMillis;
    const int64_t passes = limitMillis / 100 + 1;
    for (int64_t pass = 0;; ++pass) {
        CXMainTaskHost().Pump();
        CXMessagePostTask::Get().Step();
        if (LiveCount() == 0)
            return 0;
        if (CXClock::MonotonicMillis() >= deadline || pass >= passes)
            break;
        CXClock::SleepMillis(100);
    }

    // Windows left open would keep their tasks for ever: detach them and
    // delete the tasks whose jobs have ended.
    std::vector<KOBTaskHolvarContent*> ended;
    size_t running = 0;
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        for (KOBTaskHolvarContent* task : registry.tasks) {
            if (task->IsRunning())
                ++running;
            else
                ended.push_back(task);
        }
    }
    // Deleted outside the lock and from a separate list, because each destructor takes the lock
    // and erases its entry from the set walked above.
    for (KOBTaskHolvarContent* task : ended)
        delete task;
    if (running > 0)
        Zel::LogWarning("KOBTaskHolvarContent::CancelAllAndWait> %zu job(s) still running after %lld ms; left to end "
                        "with the process",
                        running, static_cast<long long>(limitMillis));
    return running;
}
