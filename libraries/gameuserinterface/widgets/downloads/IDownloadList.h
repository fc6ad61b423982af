#pragma once

#include "downloads/DownloadTaskSource.h"
#include "progress/IProgressList.h"

#include "kuid/KUID.h"
#include "net/CXURL.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IDownloadList;

namespace Zel {
class Thread;
}

// One content download: the asset (or the null KUID for a download named
// only by a URL) and the task that fetches it. Every text, colour and the
// progress are read from the task under the list's lock when drawn; the
// entry keeps no copy of the task's state.
class DownloadListEntry : public ProgressListEntry
{
public:
    DownloadListEntry(IDownloadList& list, const Zel::PString& title, bool downloadable, const KUID& kuid,
                      const CXURL& url);
    // The task goes to the list's retired tasks (deleted by its worker).
    ~DownloadListEntry() override;

    Zel::PString GetTitle() const override;
    float GetProgress() const override;
    void GetTitleColour(float colour[4]) const override;
    Zel::PString GetStatusText() const override;
    void GetStatusColour(float colour[4]) const override;
    Zel::PString GetToolTip() const override;

    // A URL download: its task is complete; an asset: the content database
    // holds it with every dependency.
    bool IsInstalled() const;
    bool Denotes(const KUID& kuid, const CXURL& url) const { return kuid == m_kuid && url.Equals(m_url); }
    const KUID& GetKUID() const { return m_kuid; }
    const CXURL& GetURL() const { return m_url; }
    bool IsDownloadable() const { return m_downloadable; }
    // The task's state, read under the list's lock.
    int32_t GetTaskState() const;

private:
    friend class IDownloadList;
    IDownloadList& m_list;
    KUID m_kuid;
    CXURL m_url;
    bool m_downloadable;
    std::unique_ptr<DownloadListTask> m_task;
};

// The progress list of content downloads. Requests wait in a queue; the
// worker thread "AssetListUpd" starts at most two of them at a time (one
// when the user setting "conc-downloads" of "general" is off), steps the
// running tasks every 100 ms and hands each started task to its row at the
// next draw. A failed task makes its row current and scrolls to it once.
// The context menu and the owner's buttons download, stop and remove rows.
// BeginClose stops everything; the draws then remove the rows whose tasks
// have stopped, and once the worker has ended the owner dialog is closed.
//
// Threads: the interface thread (construction, draw, input, owner calls,
// destruction) and the worker. Lock order: the list's lock (recursive) is
// the only one; it guards the queue, the task vectors, the reveal request and
// every task read. The worker holds it for a whole pass, the draw for the
// whole drawing of the rows. The flags shared with the worker are atomic.
class IDownloadList : public IProgressList
{
public:
    struct Request
    {
        KUID kuid;
        CXURL url;
        bool Denotes(const KUID& k, const CXURL& u) const { return k == kuid && u.Equals(url); }
    };

    // The source is the installed one (DownloadTaskSource::Get) unless given.
    IDownloadList(IElement* ownerDialog, IElement* parent, DownloadTaskSource* source = nullptr);
    ~IDownloadList() override;

    // ---- owner operations (interface thread) ----
    bool AddDownload(const Zel::PString& title, bool downloadable, const KUID& kuid, const CXURL& url);
    void DownloadAll();
    void DownloadCurrent();
    void StopEntry(DownloadListEntry* entry);
    void StopAll();
    void RemoveCompleted();
    void RemoveFinished();
    void BeginClose();
    DownloadListEntry* GetCurrentDownload() const { return static_cast<DownloadListEntry*>(m_current); }
    DownloadListEntry* EntryAt(int32_t row) const { return static_cast<DownloadListEntry*>(RowAt(row)); }
    bool IsQueuedOrActive(const DownloadListEntry* entry) const;
    bool HasActiveOrQueued() const;
    bool IsAllRequested() const;
    bool HasFailedEntry() const;
    bool AreAllComplete() const;
    bool SelectByKUID(const KUID& kuid);
    bool SelectByURL(const CXURL& url);

    void SetDownloadsEnabled(bool on) { m_downloadsEnabled.store(on); }
    bool AreDownloadsEnabled() const { return m_downloadsEnabled.load(); }
    bool IsDownloadAllActive() const { return m_downloadAll.load(); }
    bool IsClosing() const { return m_closing.load(); }
    // The worker thread has ended (after BeginClose, once nothing is left).
    bool HasWorkerEnded() const;
    // 2 with "conc-downloads" on (the default), else 1.
    static int32_t ReadConcurrencyLimit();

    // Runs the worker's next pass at once and returns once passes more have
    // ended (or the worker has ended): for owners that wait on it and tests.
    void WaitForWorkerPasses(uint32_t passes);
    // The most tasks the worker has stepped in one pass.
    size_t GetMostStepped() const;

    // ---- overrides ----
    void Draw(DisplayInterface& display) override;
    void RemoveAt(int32_t row) override;
    int HandleMessage(NuMessageData& message) override;
    void OpenContextMenu(UIPoint point) override;
    void BuildContextMenu(TagContainer& soup) override;

    std::recursive_mutex& GetLock() const { return m_lock; }
    DownloadTaskSource& GetSource() const { return m_source; }

private:
    friend class DownloadListEntry;
    struct Running
    {
        Request request;
        DownloadListTask* task;
    };

    static int32_t WorkerMain(void* argument);
    void WorkerLoop();
    // Each under the lock.
    void AdoptStartedTasks();
    void Retire(DownloadListTask* task);
    void PurgeRetiredTasks(bool abort);
    bool IsQueuedOrActiveLocked(const KUID& kuid, const CXURL& url) const;
    DownloadListEntry* FindEntry(const KUID& kuid, const CXURL& url) const;
    template <typename Match>
    bool SelectFirst(Match match);

    IElement* m_owner;
    DownloadTaskSource& m_source;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_downloadsEnabled{false};
    std::atomic<bool> m_downloadAll{false};
    std::atomic<bool> m_changed{true};
    std::atomic<bool> m_workerExit{false};
    bool m_ownerClosed = false;

    mutable std::recursive_mutex m_lock;
    std::vector<Request> m_pending;
    std::vector<Running> m_active;
    std::vector<Running> m_started; // owns the tasks
    std::vector<DownloadListTask*> m_retired; // owns the tasks
    Request m_reveal;
    size_t m_mostStepped = 0;

    // The worker's pacing: a pass every 100 ms, or at once when woken.
    std::mutex m_paceLock;
    std::condition_variable m_pace;
    bool m_wake = false;
    uint64_t m_passes = 0;
    bool m_workerDone = false;

    std::unique_ptr<Zel::Thread> m_worker;
};
