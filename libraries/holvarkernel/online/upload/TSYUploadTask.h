#pragma once

#include "kuid/KUID.h"
#include "results/ResultsLog.h"
#include "threads/CXThread.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class DownloadManager;
class DownloadTask;

// Sends assets of the user's own to the content download service on a
// thread of its own ("TSYUploadTask"): checks each asset, packs the accepted
// ones into one content package, posts it as a multipart form to the upload
// page on the account's web site over HTTPS (so the web login applies),
// waits for the answer and reports every step in its log. A process-wide
// registry owns the uploads: an abandoned one finishes or stops on its own
// thread and is deleted by ReapFinished.
//
// Lock order: the registry lock, then an upload's lock, then the manager's.
class TSYUploadTask : public CXThread
{
public:
    static constexpr const char* kUploadPath = "/games/gamefiles/holvar/scripts/TSY_CDP_upload.php";

    // The manager uploads go through (its web host is the upload's host).
    static void SetDownloadManager(DownloadManager* manager);
    static TSYUploadTask* Create(const std::vector<KUID>& assets, bool preview);
    static void Abandon(TSYUploadTask* upload);
    static void ReapFinished();
    // Cancels the active uploads and waits for every thread (exit).
    static void ShutdownAll();

    ~TSYUploadTask() override;
    void Run() override;

    float GetProgress();
    bool IsFinished() const { return m_finished.load(); }
    ResultsLog& GetLog() { return m_log; }
    int32_t GetId() const { return m_id; }
    int32_t GetUploadId();

    // "kuid2 123 456 1.cdp" for one asset, else the local time and date with
    // / \ : * ? " < > | removed, then ".cdp".
    static std::string PackageFileName(const std::vector<KUID>& assets);

private:
    TSYUploadTask(int32_t id, const std::vector<KUID>& assets, bool preview, DownloadManager* manager);
    bool CanUpload(const KUID& kuid);
    void Say(int32_t level, const char* key, const KUID& kuid, const char* name = nullptr, const char* value = nullptr);

    const int32_t m_id;
    const std::vector<KUID> m_assets;
    std::atomic<bool> m_cancelled{false};
    const bool m_preview;
    DownloadManager* const m_manager;
    std::mutex m_lock;
    DownloadTask* m_download = nullptr;
    std::atomic<bool> m_finished{false};
    int32_t m_uploadId = 0;
    ResultsLog m_log;
};
