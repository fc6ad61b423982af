/*
 * Supplies what a test of KOBTaskHolvarContent needs: a window, a window factory, a job and a pump
 * loop. The factory installs itself when constructed, so it must exist before a task opens its
 * window. The fake window keeps the last value it was given and counts the status and progress
 * writes. Window and task refer to each other: the task registers through SetOwnerTask, and the
 * window reports WindowClosed when it is closed or destroyed. LambdaJob supplies the work, and
 * PumpUntil drives the main thread until a condition holds.
 */
#pragma once
// A results window that records what its task shows, and jobs whose bodies
// the tests give.

#include "tasks/ContentTaskWindow.h"
#include "tasks/KOBTaskHolvarContent.h"

#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "tasks/CXMessageTarget.h"
#include "tasks/CXTaskHost.h"
#include "tasks/KOBTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace cmtest {

class FakeTaskWindow : public ContentTaskWindow, public CXMessageTarget
{
public:
    ~FakeTaskWindow() override
    {
        // A task that is still attached must learn that its window is going, or it would keep a
        // dangling pointer. After Close the pointer is null, so the task is not told twice.
        if (task)
            task->WindowClosed();
        ClearSafePointers();
    }

    void SetTaskStatusText(const CXString& text) override
    {
        status = std::string(text.View());
        ++statusWrites;
    }
    void SetTaskTitle(const CXString& text) override { title = std::string(text.View()); }
    void SetProgressDeterminate(bool on) override { determinate = on; }
    void SetProgressValue(int32_t v) override
    {
        value = v;
        ++valueWrites;
    }
    void SetProgressVisible(bool on) override { progressVisible = on; }
    bool IsDetailsShown() const override { return detailsShown; }
    void SetTaskModal(bool on) override { modal = on; }
    void SetTaskCloseBox(bool on) override { closeBox = on; }
    void ShowResultsLog(ResultsLog* shown) override { log = shown; }
    void SetOwnerTask(KOBTaskHolvarContent* owner) override { task = owner; }
    CXMessageTarget* MessageTarget() override { return this; }

    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        if (message.Is("Close")) {
            Close();
            result = CXResultOK;
            return;
        }
        CXMessageTarget::HandleMessage(result, message);
    }
    // As the user closing it.
    void Close()
    {
        // Closing does not delete the object; the factory does that later, so a test can still
        // read the recorded values of a closed window.
        closed = true;
        if (task)
            task->WindowClosed();
        task = nullptr;
    }

    std::string status;
    std::string title;
    // The title the window opened with (the task retitles it at the end).
    std::string openedTitle;
    bool determinate = true;
    int32_t value = -1;
    int statusWrites = 0;
    int valueWrites = 0;
    bool progressVisible = true;
    bool detailsShown = false;
    bool modal = false;
    bool closeBox = true;
    bool closed = false;
    ResultsLog* log = nullptr;
    KOBTaskHolvarContent* task = nullptr;
};

// Hands out fake windows and keeps them for the test to read.
class FakeWindowFactory : public ContentTaskWindowFactory
{
public:
    FakeWindowFactory() { ContentTaskWindowFactory::Install(this); }
    ~FakeWindowFactory() override
    {
        // Uninstalled before the windows are deleted, so that no new window is requested from a
        // factory being torn down.
        ContentTaskWindowFactory::Install(nullptr);
        for (FakeTaskWindow* w : windows)
            delete w;
    }
    ContentTaskWindow* OpenTaskWindow(const CXString& title) override
    {
        auto* window = new FakeTaskWindow();
        window->title = std::string(title.View());
        window->openedTitle = window->title;
        windows.push_back(window);
        return window;
    }
    FakeTaskWindow* Last() { return windows.empty() ? nullptr : windows.back(); }
    std::vector<FakeTaskWindow*> windows;
};

class LambdaJob : public KOBTaskThread
{
public:
    explicit LambdaJob(std::function<void(KOBTask&)> body, const char* name = "KOBTaskTestJob")
        : KOBTaskThread(name), m_body(std::move(body))
    {
    }
    void Run() override
    {
        // Without a task the body is skipped, because it takes the task by reference.
        if (KOBTask* task = GetTask())
            m_body(*task);
    }

private:
    std::function<void(KOBTask&)> m_body;
};

// Pumps the main thread until the condition holds (bounded).
inline bool PumpUntil(const std::function<bool()>& done, int limitMillis = 5000)
{
    // The limit turns a condition that never comes true into a false result instead of a hang. A
    // condition that already holds returns true without pumping at all.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMillis);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Both are stepped in every round: task steps and posted messages travel separately, and a
        // finished job may need both before its effect shows.
        CXMainTaskHost().Pump();
        CXMessagePostTask::Get().Step();
        std::this_thread::yield();
    }
    return true;
}

} // namespace cmtest
