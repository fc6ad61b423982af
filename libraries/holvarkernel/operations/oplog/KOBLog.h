#pragma once

#include "oplog/KOBLogEntry.h"
#include "results/ResultsLogListener.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

class CXStream;
class KOBLogIterator;

// The one log of everything done to the asset database. Each job's messages
// form a group (a header with its messages below it), other messages stand
// alone; finished groups and stand-alone messages make the history, which the
// asset database saves in its file. A trimming thread ("KOBLog") keeps the
// log at most kMaxEntries long, removing the oldest leaves first so that
// every remaining child stays below its header.
//
// Any thread may write. A linked result list is mirrored into a group of its
// own; the mirroring takes this log's lock and then the list's, never the
// other way round (the list tells its listeners after leaving its lock).
class KOBLog : public ResultsLogListener
{
public:
    static constexpr uint32_t kChangeFlag = 256;
    static constexpr int32_t kMaxEntries = 10000;
    static constexpr int32_t kMaxChildren = 10000;
    static constexpr int32_t kTrimDelayMs = 2000;
    static constexpr int32_t kIdleWaitMs = 300000;
    static constexpr int32_t kTrimBurst = 100;

    // The process's log, made at first use and kept until exit.
    static KOBLog& Get();

    KOBLog();
    ~KOBLog() override;
    KOBLog(const KOBLog&) = delete;
    KOBLog& operator=(const KOBLog&) = delete;

    // A new open entry (below parent, or a new group without one); null after
    // Shutdown, for a parent no longer in progress, and past a group's cap.
    KOBLogEntry* OpenGroup(KOBLogEntry* parent, int32_t level, const char* text, const KUID& kuid);
    // One closed message in the group, or a stand-alone entry without one.
    void Add(KOBLogEntry* group, int32_t level, const char* text, const KUID& kuid);
    // Closes the entry and clears the handle (after Shutdown the handle stays).
    void Close(KOBLogEntry*& entry);
    // Changes an entry still in progress: level 3 keeps the level, a null
    // text keeps the text, the null KUID keeps the KUID.
    void Update(KOBLogEntry* entry, int32_t level, const char* text, const KUID& kuid);

    // Opens a group titled with the text and mirrors the list into it until
    // the list goes away; the group's header is raised to the list's worst
    // level then (3 with errors, 2 with warnings).
    KOBLogEntry* LinkResultsLog(const char* title, ResultsLog& results);
    int32_t HandleResultsLogMessage(Message message, ResultsLog* source) override;

    int32_t GetSerial();
    void ClearHistory();
    void ResetHistory();
    void Shutdown();
    bool IsShutDown();

    // The history block of the asset database file (layout in KOBLog.cpp).
    void Write(CXStream& stream);
    bool Read(CXStream& stream);

    // Removes the oldest leaves while the log is longer than kMaxEntries.
    void Trim();
    size_t GetHistoryCount();
    size_t GetActiveCount();
    bool IsTrimThreadRunning();

    // Where the "operation log changed" flag goes (the asset database's
    // change notification); nothing until one is installed.
    using ChangePoster = void (*)(uint32_t flags);
    static ChangePoster SetChangePoster(ChangePoster poster);

private:
    friend class KOBLogIterator;
    using Sequence = std::list<std::unique_ptr<KOBLogEntry>>;

    struct Link
    {
        KOBLogEntry* group = nullptr;
        uint32_t mirrored = 0;
    };

    static std::unique_ptr<KOBLogEntry> MakeEntry(int32_t level, const char* text, const KUID& kuid);
    KOBLogEntry* OpenGroupLocked(KOBLogEntry* parent, int32_t level, const char* text, const KUID& kuid);
    void CloseLocked(KOBLogEntry* entry);
    void Post();
    void ScheduleTrim(bool immediate);
    void TrimLocked();
    void TrimThreadBody();
    void StopTrimThread();
    void MirrorLocked(ResultsLog* source, Link& link);
    void FreeHistoryLocked();

    std::recursive_mutex m_lock;
    std::map<ResultsLog*, Link> m_links;
    Sequence m_active;
    std::unordered_map<KOBLogEntry*, Sequence::iterator> m_activeIndex;
    Sequence m_history;
    int32_t m_serial = 0;
    bool m_closed = false;

    bool m_trimPending = false;
    int32_t m_changesSinceTrim = 0;
    int32_t m_trimDelay = 0;
    std::thread m_trimThread;
    std::atomic<bool> m_trimRunning{false};
    bool m_stop = false;

    // The wake-up event of the trimming thread (manual reset).
    std::mutex m_eventLock;
    std::condition_variable m_eventChanged;
    bool m_eventSet = false;
};

// Reads the log for display: history first, then the entries in progress.
// Holds the log's lock from Begin to End.
class KOBLogIterator
{
public:
    explicit KOBLogIterator(KOBLog& log) : m_log(log) {}
    ~KOBLogIterator();
    KOBLogIterator(const KOBLogIterator&) = delete;
    KOBLogIterator& operator=(const KOBLogIterator&) = delete;

    void Begin();
    bool IsValid() const { return m_entry != nullptr; }
    const KOBLogEntry& Get() const { return *m_entry; }
    void Next();
    void End();

private:
    KOBLog& m_log;
    bool m_locked = false;
    bool m_inHistory = true;
    KOBLog::Sequence::iterator m_at;
    const KOBLogEntry* m_entry = nullptr;
};
