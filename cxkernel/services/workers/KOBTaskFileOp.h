#pragma once

#include "tasks/KOBTaskFileOpServices.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The content database's task that applies one file operation to a list of
// assets. Its body announces the operation, logs a start line, runs the
// per-asset operation for every asset on a worker call chain (at most eight
// at once), watches for a stop request and for errors that may come from a
// full disk, completes the log line with the counts, and creates the asset
// for the "new" kind.
class KOBTaskFileOp
{
public:
    enum Kind : int32_t
    {
        kOpenForEditing = 1,
        kEditInFinder = 2,
        kRevertUnsubmitted = 3,
        kRevertToOriginal = 4,
        kRevertIfUnchanged = 5,
        kCommit = 6,
        kDelete = 7,
        kNew = 8,
        kDuplicate = 9,
        kEditConfigFile = 10,
        kEditPrimaryScript = 11,
    };

    // The thread name of the task.
    static constexpr const char* kThreadName = "KOBTaskFileOp";

    KOBTaskFileOp(int32_t kind, std::vector<KOBTaskAssetKUID> assets, bool report, KOBTaskFileOpServices& services);
    virtual ~KOBTaskFileOp() = default;
    KOBTaskFileOp(const KOBTaskFileOp&) = delete;
    KOBTaskFileOp& operator=(const KOBTaskFileOp&) = delete;

    // The task body, run once on the task's own thread.
    void Run();

    void RaiseSuccessCount() { m_successCount.fetch_add(1, std::memory_order_relaxed); }
    int64_t SuccessCount() const { return m_successCount.load(std::memory_order_relaxed); }
    int32_t Kind() const { return m_kind; }
    bool Report() const { return m_report; }
    const std::vector<KOBTaskAssetKUID>& Assets() const { return m_assets; }

    // The tags of a kind: status, title, start line, end line (the last two
    // empty for an unknown kind).
    struct Tags
    {
        const char* status;
        const char* title;
        const char* start;
        const char* end;
    };
    static Tags TagsForKind(int32_t kind);

protected:
    virtual void RunAssetOperation(const KOBTaskAssetKUID& kuid) { m_services.RunAssetOperation(*this, kuid); }
    virtual bool CheckFreeSpace(const CXString& folder) { return m_services.CheckFreeSpace(*this, folder); }

private:
    KOBTaskFileOpServices& m_services;
    std::atomic<int64_t> m_successCount{0};
    std::vector<KOBTaskAssetKUID> m_assets;
    int32_t m_kind;
    bool m_report;
};
