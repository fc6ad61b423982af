/*
 * Drives the download list and its worker with scripted tasks in place of real transfers. The
 * worker steps tasks created by a fake source, and the tasks record what happened in a shared
 * ledger guarded by a mutex. The test waits for worker passes and draws the list, since drawing is
 * where the rows take over what the worker has done. Scripts and settings are filled in before the
 * list and its rows are made. The list must be destroyed before the settings, source and ledger it
 * works with.
 */
#include "downloads/IDownloadList.h"
#include "menu/MenuSoup.h"
#include "scroll/IScrollBar.h"

#include "draw/DisplayInterface.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace downloadlisttest {

// What the fake tasks did, shared with the test thread (its own lock).
struct Ledger
{
    // The default is a task that completes on its third update.
    struct Script
    {
        int32_t updatesToFinish = 3;
        int32_t finalState = DownloadListTask::kComplete;
    };
    std::mutex lock;
    std::map<int32_t, Script> scripts; // by content id
    // Counters by content id. An id that was not touched reads as 0 through operator[].
    std::map<int32_t, int32_t> made, destroyed, stopped, updates;
    std::set<int32_t> installed;
    int32_t running = 0;
    // The highest value running has reached, which shows whether the concurrency limit was kept.
    int32_t mostRunning = 0;
    // While false, a stopped task that has been updated at least once still reports that it is
    // running.
    bool installsEnded = true;
};

// A task of a scripted length: running from its start for a number of
// updates, then complete or failed; a stopped task stays running until the
// ledger says the installations have ended.
class FakeTask : public DownloadListTask
{
public:
    // Copies its script when it is made, so a script has to be in the ledger before the download
    // is added. An id without one gets the defaults.
    FakeTask(Ledger& ledger, int32_t id) : m_ledger(ledger), m_id(id)
    {
        std::lock_guard<std::mutex> lock(m_ledger.lock);
        ++m_ledger.made[m_id];
        m_script = m_ledger.scripts[m_id];
    }
    ~FakeTask() override
    {
        std::lock_guard<std::mutex> lock(m_ledger.lock);
        ++m_ledger.destroyed[m_id];
        // A task destroyed in the middle of its run is taken off the count here, so running
        // returns to 0.
        if (m_counted)
            --m_ledger.running;
    }
    int32_t GetState() const override { return m_state; }
    void SetState(int32_t state) override
    {
        std::lock_guard<std::mutex> lock(m_ledger.lock);
        if (state == kStopped)
            ++m_ledger.stopped[m_id];
        m_state = state;
        // States from kResolving to kInstalling count as running. Any other state, kStopped among
        // them, takes the task off the count.
        Count(state >= kResolving && state <= kInstalling);
    }
    bool IsRunning() const override
    {
        if (m_state >= kResolving && m_state <= kInstalling)
            return true;
        std::lock_guard<std::mutex> lock(m_ledger.lock);
        // Requires an update before the stop: a task stopped before its first step has nothing to
        // wind up and ends at once.
        return m_state == kStopped && m_updates > 0 && !m_ledger.installsEnded;
    }
    // The divisor is at least 1, so a script with 0 updates does not divide by zero. After one of
    // three updates the progress is a third.
    float GetProgress() const override { return float(m_updates) / float(std::max(1, m_script.updatesToFinish)); }
    double GetDownloadedBytes() const override { return 1000.0 * m_updates; }
    std::string GetStatusText(bool detail) const override
    {
        if (IsFailed())
            return detail ? "failed: no server" : "failed";
        return m_state == kDownloading || m_state == kResolving ? "working" : "";
    }
    void Retry() override { SetState(kIdle); }
    // One step of work. With three updates to finish, the first two leave the state alone and the
    // third sets the final one. A stopped task goes on counting updates but keeps kStopped.
    void Update(float) override
    {
        std::lock_guard<std::mutex> lock(m_ledger.lock);
        ++m_ledger.updates[m_id];
        if (++m_updates >= m_script.updatesToFinish && m_state != kStopped) {
            m_state = m_script.finalState;
            Count(false);
        }
    }
    bool Release(bool) override { return true; }

private:
    // Under the ledger's lock.
    void Count(bool nowRunning)
    {
        // m_counted makes repeated calls harmless: a change from one running state to another does
        // not count the task twice. The mutex is not recursive, so this method must not lock it
        // again.
        if (nowRunning && !m_counted) {
            m_counted = true;
            m_ledger.mostRunning = std::max(m_ledger.mostRunning, ++m_ledger.running);
        } else if (!nowRunning && m_counted) {
            m_counted = false;
            --m_ledger.running;
        }
    }
    Ledger& m_ledger;
    int32_t m_id;
    Ledger::Script m_script;
    int32_t m_state = kIdle;
    int32_t m_updates = 0;
    bool m_counted = false;
};

class FakeSource : public DownloadTaskSource
{
public:
    explicit FakeSource(Ledger& ledger) : m_ledger(ledger) {}
    // A null KUID marks a URL download. A path of 12 characters, for example, gives id 1012, which
    // keeps such tasks apart from the small content ids used in the tests.
    std::unique_ptr<DownloadListTask> MakeTask(const KUID& kuid, const CXURL& url) override
    {
        // URL downloads are numbered from 1000 by their path's length.
        const int32_t id = kuid.IsNull() ? 1000 + int32_t(std::string(url.path).size()) : kuid.contentId;
        return std::make_unique<FakeTask>(m_ledger, id);
    }
    bool IsInstalled(const KUID& kuid) override
    {
        std::lock_guard<std::mutex> lock(m_ledger.lock);
        return m_ledger.installed.count(kuid.contentId) != 0;
    }
    std::string FormatAmount(double bytes) override { return std::to_string(int(bytes)) + " B"; }

private:
    Ledger& m_ledger;
};

class Settings : public UISettingsStore
{
public:
    // A key that was not set reads as an empty string. Section and key are joined as
    // "general/conc-downloads".
    std::string GetString(const char* section, const char* key) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_values[std::string(section) + "/" + key];
    }
    bool SetString(const char* section, const char* key, const std::string& value) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_values[std::string(section) + "/" + key] = value;
        return true;
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::string> m_values;
};

// The owner dialog: notes its closing and whether the worker had ended then.
class OwnerDialog : public IElement
{
public:
    // Takes the worker's state at the very moment of closing, since a check made later could not
    // show the order of the two events.
    void Close() override
    {
        ++closes;
        workerEndedAtClose = list && list->HasWorkerEnded();
    }
    IDownloadList* list = nullptr;
    int closes = 0;
    bool workerEndedAtClose = false;
};

class DownloadListFixture : public ::testing::Test
{
protected:
    void SetUp() override { UISettingsStore::Set(&settings); }
    // The list goes first, while the settings, source and ledger it uses still exist. The global
    // settings pointer is cleared after that.
    void TearDown() override
    {
        list.reset();
        UISettingsStore::Set(nullptr);
    }
    // Separate from SetUp so that a test can write settings and scripts before the list is built.
    void Make()
    {
        list = std::make_unique<IDownloadList>(&owner, &parent, &source);
        owner.list = list.get();
        list->left = 0;
        list->top = 0;
        list->right = 200;
        list->bottom = 100;
        list->SetDownloadsEnabled(true);
    }
    void Add(int32_t id) { ASSERT_TRUE(list->AddDownload(Zel::PString("asset"), true, KUID(1, id, 0), CXURL())); }
    void Draw()
    {
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        list->Draw(display);
        display.End();
    }
    // Worker passes and draws until the condition holds (at most 200 rounds).
    template <typename Done>
    bool RunUntil(Done done)
    {
        // The bound turns a condition that does not come true into a failed test and not an
        // endless loop. The draw follows the worker's pass, so the condition sees the rows up to
        // date.
        for (int i = 0; i < 200; ++i) {
            list->WaitForWorkerPasses(1);
            Draw();
            if (done())
                return true;
        }
        return false;
    }
    int32_t State(int32_t row) { return list->EntryAt(row)->GetTaskState(); }

    // Declared ahead of the source that refers to it. Members are destroyed in reverse order, so
    // the list declared last would go first.
    Ledger ledger;
    FakeSource source{ledger};
    Settings settings;
    uitest::RecordingDrawTarget target;
    IElement parent;
    OwnerDialog owner;
    std::unique_ptr<IDownloadList> list;
};

TEST_F(DownloadListFixture, FiveQueuedDownloadsRunAtMostTwoAtATime)
{
    Make();
    for (int32_t id = 1; id <= 5; ++id)
        Add(id);
    EXPECT_FALSE(list->IsAllRequested());
    list->DownloadAll();
    EXPECT_TRUE(list->IsDownloadAllActive());
    EXPECT_TRUE(list->IsAllRequested());
    ASSERT_TRUE(RunUntil([this] { return list->AreAllComplete(); }));
    {
        // The worker may still be passing, so the ledger is read under its lock. The block
        // releases it before the list is used again.
        std::lock_guard<std::mutex> lock(ledger.lock);
        // Five downloads with a limit of two must reach two and not exceed it, so the check is for
        // equality.
        EXPECT_EQ(ledger.mostRunning, 2);
        for (int32_t id = 1; id <= 5; ++id)
            EXPECT_EQ(ledger.updates[id], 3) << id;
    }
    EXPECT_EQ(list->GetMostStepped(), 2u);
    // Nothing left: the draw after the worker's change ends download-all.
    ASSERT_TRUE(RunUntil([this] { return !list->IsDownloadAllActive(); }));
    EXPECT_FALSE(list->HasActiveOrQueued());
}

TEST_F(DownloadListFixture, WithConcurrentDownloadsOffTheSecondWaitsForTheFirst)
{
    settings.SetString("general", "conc-downloads", "0");
    // The setting "0" turns concurrent downloads off, which gives a limit of one task.
    EXPECT_EQ(IDownloadList::ReadConcurrencyLimit(), 1);
    Make();
    Add(1);
    Add(2);
    list->DownloadAll();
    ASSERT_TRUE(RunUntil([this] { return list->AreAllComplete(); }));
    // Held until the body returns, which is before TearDown destroys the list. The tasks'
    // destructors need the same lock.
    std::lock_guard<std::mutex> lock(ledger.lock);
    EXPECT_EQ(ledger.mostRunning, 1);
}

TEST_F(DownloadListFixture, AFailedTaskBecomesCurrentAndIsScrolledToOnce)
{
    // Asset 2 fails on its first update, while assets 1 and 3 run through the default script.
    ledger.scripts[2] = Ledger::Script{1, DownloadListTask::kFailedLast};
    Make();
    for (int32_t id = 1; id <= 3; ++id)
        Add(id);
    EXPECT_EQ(list->GetCurrentDownload(), list->EntryAt(0)); // the first added is selected
    list->DownloadAll();
    // The scripts show the numbers' meaning: 5 is kComplete for rows 0 and 2, and 8 is kFailedLast
    // for row 1.
    ASSERT_TRUE(RunUntil([this] { return State(0) == 5 && State(1) == 8 && State(2) == 5; }));
    EXPECT_EQ(list->GetCurrentDownload(), list->EntryAt(1));
    EXPECT_TRUE(list->HasFailedEntry());
    EXPECT_FALSE(list->AreAllComplete());
    EXPECT_EQ(list->EntryAt(1)->GetToolTip().TextOrEmpty(), std::string("failed"));
    EXPECT_EQ(list->EntryAt(1)->GetStatusText().TextOrEmpty(), std::string("failed: no server"));
    float colour[4];
    list->EntryAt(1)->GetTitleColour(colour);
    EXPECT_FLOAT_EQ(colour[1], 0.2f); // red: current and failed
    // Once: choosing another row is not undone by later draws.
    list->SetSelected(0, true);
    for (int i = 0; i < 3; ++i) {
        list->WaitForWorkerPasses(1);
        Draw();
    }
    EXPECT_EQ(list->GetCurrentDownload(), list->EntryAt(0));
    // Removing completed rows keeps the failed one.
    list->RemoveCompleted();
    // A completed task is not enough for removal. The installed set is still empty, so all three
    // rows stay; with 1 and 3 in it, only the failed asset 2 is left and becomes row 0.
    EXPECT_EQ(list->RowCount(), 3); // the fake content database has none of them
    {
        std::lock_guard<std::mutex> lock(ledger.lock);
        ledger.installed = {1, 3};
    }
    list->RemoveCompleted();
    ASSERT_EQ(list->RowCount(), 1);
    EXPECT_EQ(list->EntryAt(0)->GetKUID(), KUID(1, 2, 0));
}

TEST_F(DownloadListFixture, BeginCloseClosesTheOwnerOnlyAfterTheWorkerHasEnded)
{
    // A thousand updates outlast the passes of this test, so the task cannot complete before it is
    // stopped.
    ledger.scripts[1] = Ledger::Script{1000, DownloadListTask::kComplete};
    ledger.installsEnded = false;
    Make();
    Add(1);
    list->DownloadAll();
    ASSERT_TRUE(RunUntil([this] { return State(0) == DownloadListTask::kResolving; }));
    // The fake reports itself as still ending only if it was updated before the stop. Without this
    // pass the row could disappear at once and the wait below would check nothing.
    list->WaitForWorkerPasses(1); // stepped at least once
    list->BeginClose();
    EXPECT_TRUE(list->IsClosing());
    EXPECT_EQ(State(0), DownloadListTask::kStopped);
    EXPECT_FALSE(list->AddDownload(Zel::PString("late"), true, KUID(1, 9, 0), CXURL()));
    // The stopped task is still ending its installation: the row stays.
    for (int i = 0; i < 3; ++i) {
        list->WaitForWorkerPasses(1);
        Draw();
    }
    EXPECT_EQ(list->RowCount(), 1);
    EXPECT_EQ(owner.closes, 0);
    EXPECT_FALSE(list->HasWorkerEnded());
    {
        std::lock_guard<std::mutex> lock(ledger.lock);
        ledger.installsEnded = true;
    }
    // Once the installation has ended, the row can go, then the worker can end, and only then may
    // the owner be closed.
    ASSERT_TRUE(RunUntil([this] { return owner.closes > 0; }));
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_EQ(owner.closes, 1);
    EXPECT_TRUE(owner.workerEndedAtClose);
    // A further draw must not close the owner a second time.
    Draw();
    EXPECT_EQ(owner.closes, 1);
    std::lock_guard<std::mutex> lock(ledger.lock);
    EXPECT_EQ(ledger.made[1], ledger.destroyed[1]); // every task deleted
}

TEST_F(DownloadListFixture, RemovingARowWhoseStartedTaskWasNotHandedOverStopsAndRetiresIt)
{
    ledger.scripts[1] = Ledger::Script{1000, DownloadListTask::kComplete};
    Make();
    Add(1);
    list->DownloadCurrent();
    // Waits without drawing on purpose, because a draw would hand the started task over to the
    // row.
    list->WaitForWorkerPasses(2); // started, never drawn: not handed to the row
    {
        std::lock_guard<std::mutex> lock(ledger.lock);
        EXPECT_EQ(ledger.made[1], 2); // the row's idle task and the started one
    }
    list->RemoveAt(0);
    EXPECT_FALSE(list->HasActiveOrQueued());
    list->WaitForWorkerPasses(2);
    std::lock_guard<std::mutex> lock(ledger.lock);
    // Only the started task is stopped; the row's idle one has nothing to stop. Both are
    // destroyed, which gives 2 below.
    EXPECT_EQ(ledger.stopped[1], 1);
    EXPECT_EQ(ledger.destroyed[1], 2);
    EXPECT_EQ(ledger.running, 0);
}

TEST_F(DownloadListFixture, StoppingAQueuedRowDropsItsRequestAndStoppingAnActiveOneStopsItsTask)
{
    ledger.scripts[1] = Ledger::Script{1000, DownloadListTask::kComplete};
    // "false" limits the list to one task as "0" does, so the second row is still queued while the
    // first is running.
    settings.SetString("general", "conc-downloads", "false");
    Make();
    Add(1);
    Add(2);
    list->DownloadAll();
    ASSERT_TRUE(RunUntil([this] { return State(0) == DownloadListTask::kResolving; }));
    DownloadListEntry* queued = list->EntryAt(1);
    EXPECT_TRUE(list->IsQueuedOrActive(queued));
    // The queued row has no running task, so stopping it withdraws the request and leaves its
    // state idle and not stopped.
    list->StopEntry(queued);
    EXPECT_FALSE(list->IsQueuedOrActive(queued));
    EXPECT_EQ(State(1), DownloadListTask::kIdle);
    list->StopEntry(list->EntryAt(0));
    EXPECT_EQ(State(0), DownloadListTask::kStopped);
    EXPECT_EQ(list->RowCount(), 2);
    // The context menu offers the download again for a stopped row.
    list->SetSelected(0, true);
    TagContainer soup = TagContainer::MakeNew();
    list->BuildContextMenu(soup);
    // The four items are the download command, a separator named "-" and the two remove commands.
    ASSERT_EQ(MenuSoup::CountItems(soup), 4);
    EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(soup, 0)), "download-selected");
    EXPECT_EQ(MenuSoup::GetName(MenuSoup::GetItemAt(soup, 1)), "-");
    EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(soup, 2)), "remove-selected");
    EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(soup, 3)), "remove-completed");
    // The message carries the item taken from the menu itself, so the handler sees what a real
    // choice would send.
    MenuSelectMessageData chosen(NuMessageNames::MenuItemSelected(), nullptr, MenuSoup::GetItemAt(soup, 0));
    EXPECT_EQ(list->HandleMessage(chosen), 0);
    EXPECT_TRUE(list->IsQueuedOrActive(list->EntryAt(0)));
    EXPECT_EQ(State(0), DownloadListTask::kIdle); // the stopped task was reset
    // A new container is used because the first still holds the items built for the stopped row.
    TagContainer busy = TagContainer::MakeNew();
    list->BuildContextMenu(busy);
    EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(busy, 0)), "stop-selected");
}

// Rows are told apart by KUID, or by URL when the KUID is null. The title plays no part: "again"
// is refused because of its KUID.
TEST_F(DownloadListFixture, DuplicatesAreRefusedAndURLDownloadsUseTheNullKUID)
{
    Make();
    CXURL url;
    url.Parse("https://content.example/files/a.cdp");
    ASSERT_TRUE(list->AddDownload(Zel::PString("one"), true, KUID(1, 1, 0), CXURL()));
    EXPECT_FALSE(list->AddDownload(Zel::PString("again"), true, KUID(1, 1, 0), CXURL()));
    ASSERT_TRUE(list->AddDownload(Zel::PString("file"), true, KUID::Null(), url));
    EXPECT_FALSE(list->AddDownload(Zel::PString("file"), true, KUID::Null(), url));
    EXPECT_EQ(list->RowCount(), 2);
    EXPECT_TRUE(list->SelectByKUID(KUID::Null()));
    EXPECT_EQ(list->GetCurrentDownload(), list->EntryAt(1));
    EXPECT_TRUE(list->SelectByURL(url));
    // A search that finds nothing leaves the current row as it was.
    EXPECT_FALSE(list->SelectByKUID(KUID(7, 7, 7)));
    EXPECT_EQ(list->GetCurrentDownload(), list->EntryAt(1));
    // A URL download is installed once its task completes.
    EXPECT_FALSE(list->EntryAt(1)->IsInstalled());
    list->DownloadCurrent();
    // The URL row has no KUID to look up as installed, so its task's completion decides, here
    // after the default three updates.
    ASSERT_TRUE(RunUntil([this] { return State(1) == DownloadListTask::kComplete; }));
    EXPECT_TRUE(list->EntryAt(1)->IsInstalled());
}

} // namespace downloadlisttest
