#pragma once

#include "net/CXURL.h"
#include "threads/CXThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CXStream;
class DownloadManager;
class DownloadTask;

// The client that keeps the asset database's copy of the content download
// service's catalogue current: at most once every six hours it asks the
// record-manager page which listing files are newer than the last one
// received, fetches them one after another and hands each to the index.
// Its state (last token, time of the last listing, files still to fetch) is
// a record of the asset database file, so an interrupted update resumes.
// A thread "KOBTessary" steps it every 500 ms.
//
// Lock order: the thread lock (thread object only), then the state lock
// (every Idle step, Read and Write whole), then the download manager's.
class KOBTessary
{
public:
    static constexpr const char* kListingPath = "/games/gamefiles/holvar/scripts/RecordManager/client.php";
    static constexpr const char* kDefaultServiceHost = "https://www.tessary.com";
    static constexpr int64_t kListingIntervalSeconds = 21600;
    static constexpr uint32_t kRecordVersion = 3;
    static constexpr uint32_t kMaxPendingFiles = 100000;

    // What the client needs of the database; defaults use the process-wide
    // index.
    struct Services
    {
        std::function<bool(const std::string& path)> mergeListing;
        std::function<bool()> databaseBusy;
        std::function<void()> markModified;
    };

    static KOBTessary& Get();
    KOBTessary();
    ~KOBTessary();
    KOBTessary(const KOBTessary&) = delete;
    KOBTessary& operator=(const KOBTessary&) = delete;

    void SetDownloadManager(DownloadManager* manager);
    // Scheme, host and port of the record-manager page.
    void SetServiceHost(const CXURL& host);
    void SetServices(Services services);
    void SetEnabled(bool enabled);
    // How long UpdateListingsNow waits for a pass, on the kernel clock.
    void SetUpdateWaitLimitMs(int64_t ms);
    // Run between the waits of UpdateListingsNow when it is called on the
    // main thread (the program's main-thread service step).
    void SetMainThreadStep(std::function<void()> step);

    void StartIfEnabled();
    void StartThread();
    void StopThread();
    void StopListings();
    void Shutdown();
    void Reset(bool stopFirst);
    bool RequestCheck();
    // Forces a pass and waits for its end, at most the wait limit; false
    // when it failed or did not end in time.
    bool UpdateListingsNow();
    void Idle();
    bool Read(CXStream& stream);
    void Write(CXStream& stream);

    // State, for tests and displays.
    std::string Token();
    int64_t LastListingTime();
    std::vector<std::string> PendingFiles();
    uint32_t PassCount() const { return m_passCount.load(); }
    // 0 when the last pass ended with the listing received, 1 when it failed
    // (a retry is due).
    int32_t LastPassStatus();
    bool IsThreadRunning();
    uint32_t FailureCount();
    double RetryNotBefore();
    bool CheckRequested();
    // The record-manager page's URL for the current token.
    CXURL ListingURL();

private:
    class ListingThread : public CXThread
    {
    public:
        explicit ListingThread(KOBTessary& owner) : CXThread("KOBTessary"), m_owner(owner) {}
        void Run() override;

    private:
        KOBTessary& m_owner;
    };

    // Seconds since this client was made, on the kernel clock.
    double EngineSeconds() const;
    static int64_t CalendarSeconds();
    void RequestListingLocked();
    void ParseSearchResults(const std::string& path);
    void ReleaseDownloadsLocked();
    void ResetLocked();
    bool IsRunning() const { return m_running.load(); }

    std::mutex m_threadLock;
    std::unique_ptr<ListingThread> m_thread;
    std::atomic<bool> m_running{false};
    std::condition_variable m_wake;
    std::mutex m_wakeLock;

    std::recursive_mutex m_stateLock;
    DownloadManager* m_manager = nullptr;
    CXURL m_host;
    Services m_services;
    DownloadTask* m_listingDownload = nullptr;
    DownloadTask* m_fileDownload = nullptr;
    CXURL m_listingURL;
    std::vector<CXURL> m_pending;
    std::string m_token = "0";
    int64_t m_lastListingTime = 0;
    bool m_checkRequested = false;
    double m_retryNotBefore = 30.0;
    uint32_t m_failureCount = 0;
    std::atomic<uint32_t> m_passCount{0};
    bool m_enabled = false;
    int64_t m_waitLimitMs = 300000;
    std::function<void()> m_mainThreadStep;
    const int64_t m_epochNanos;
};
