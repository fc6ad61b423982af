#pragma once

#include "kuid/KUID.h"
#include "tasks/KOBTask.h"
#include "text/CXString.h"

#include "database/KOBRepairScan.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CXTextBuilder;
struct KOBLogEntry;
class KOBTaskGroup;
class TagContainer;

// Repair levels; any other value is reported as "unknown".
inline constexpr int32_t kKOBRepairBase = 20;
inline constexpr int32_t kKOBRepairBuiltins = 50;
inline constexpr int32_t kKOBRepairNormal = 100;
inline constexpr int32_t kKOBRepairExtended = 150;

// Merges a package manifest's cached data of this build ("cache"/"76401",
// one container per asset named by its KUID) into the database's.
void KOBRepairMergePackageCache(const TagContainer& manifest);

// "base", "builtins", "normal", "extended" or "unknown".
const char* KOBRepairLevelName(int32_t level);

// Whether a database repair is running in the process right now.
bool KOBIsDatabaseRepairRunning();

// Brings the global asset index back in line with the files on disk: drops
// duplicate records and records whose files are gone, imports what lies on
// disk unknown to the index, re-reads changed assets, re-imports damaged
// ones, re-reads the packages and, from level 100, validates again. It is
// the one job that deletes on its own judgement, so it never follows a link
// out of the user folder and moves what it does not recognise to the trash
// (the database's own file operations) instead of deleting it.
//
// Everything it finds goes into the results log given at construction, or
// the task itself; that log is linked to a group of the operation log, which
// is retitled with the counts however the repair ends. Cancellation
// (RequestCancel) is honoured between records and between phases; the job
// pools are drained before every phase ends, so no job outlives its phase.
//
// Threads: the caller's (the procedure and the status refresh), "KOBRepair"
// (the scan for new assets) and the worker pool (change checks, imports,
// validations). They share only the index's own locks, the results log's
// lock and this task's status lock, which is taken last and never held while
// waiting.
class KOBTaskRepairDatabase : public KOBTask
{
public:
    explicit KOBTaskRepairDatabase(ResultsLog* results = nullptr);
    ~KOBTaskRepairDatabase() override;

    // The task shell: one repair at a time in the process. A second one adds
    // "$kobtask_repair_err_duplicate" and does nothing else (false).
    bool Run(int32_t level, bool userRequested);
    // The procedure itself, on the calling thread.
    void RunRepair(int32_t level, bool userRequested);

    ResultsLog& Results() { return m_results ? *m_results : *this; }
    // Where the repair writes its messages: the log given at construction,
    // else the task.
    ResultsLog& GetLogTarget() { return Results(); }
    // The last status text and progress set (any thread).
    CXString GetStatus();
    // The status text copied into out under the status lock (any thread).
    void CopyStatusText(CXTextBuilder& out);
    float GetProgress();

    void SetProgress(float fraction) override;
    void SetStatusText(const char* text) override;

    // The record steps; false once the index is past the last record.
    bool CheckStorage(uint64_t index, int32_t level);
    bool CheckChanges(uint64_t index, int32_t level, KOBTaskGroup& pool);
    bool QueueValidation(uint64_t index, KOBTaskGroup& pool);
    bool UpdateDependencyFaults(uint64_t index);
    bool ReadObsoletion(uint64_t index);
    bool ReadDependencies(uint64_t index);
    void RemoveDuplicates();
    void ScanForNewAssets(int32_t level, KOBTaskGroup& pool);

    // A damaged asset's storage waiting for its re-import.
    struct Reparse
    {
        std::string location;
        int32_t kind;
    };
    std::vector<Reparse> TakeReparseList();

private:
    bool Cancelled() const { return IsCancelRequested(); }
    // The KUIDs of the index's records in load order, taken when a phase starts.
    void SnapshotKUIDs();
    // One folder of storages: unknown storages are imported on the pool,
    // plain files are moved aside with an error.
    void ScanArea(const CXString& folder, int32_t kind, const KOBKnownStorages& known, KOBTaskGroup& pool);
    void Status(const char* key);
    void CountedStatus(const char* key, uint64_t done, uint64_t count);
    void Add(int32_t level, const char* key);
    void AddAbout(int32_t level, const char* key, const KUID& kuid);
    void Retitle(KOBLogEntry* group);

    ResultsLog* m_results;
    std::vector<KUID> m_kuids;
    std::mutex m_reparseLock;
    std::vector<Reparse> m_reparse;
    std::mutex m_statusLock;
    CXString m_status;
    float m_progress = 0.0f;
    std::atomic<int32_t> m_scanned{0};
};
