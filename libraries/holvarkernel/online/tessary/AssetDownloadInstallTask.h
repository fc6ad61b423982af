#pragma once

#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"
#include "net/CXURL.h"
#include "tasks/KOBTask.h"
#include "tessary/KOBTaskDownloadContent.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DownloadManager;
class DownloadTask;

// The install job's results log and the owner of its thread; its progress,
// title, status and completion hooks do nothing.
class KOBTaskAssetInstall : public KOBTask
{};

// Installs the downloaded packages of one asset download on its own thread
// ("KOBTaskThreadInstall"), then counts what the installers reported. The
// files' downloads are released as each is installed.
class KOBTaskThreadAssetInstall : public KOBTaskThread
{
public:
    struct Downloaded
    {
        std::string path;
        DownloadTask* task = nullptr;
    };

    KOBTaskThreadAssetInstall(DownloadManager& manager, const KUID& asset, std::vector<Downloaded> files);
    // Files not installed yet are released.
    ~KOBTaskThreadAssetInstall() override;
    void Run() override;

    float Progress();
    bool IsFinished() const { return m_finished.load(); }
    // Empty until finished.
    std::string Summary();
    std::string Details();

private:
    DownloadManager& m_manager;
    const KUID m_asset;
    std::vector<Downloaded> m_files;
    std::mutex m_lock; // progress, summary, details
    float m_progress = 0.0f;
    std::string m_summary;
    std::string m_details;
    std::atomic<bool> m_finished{false};
};

// Brings one asset, with every dependency it lacks, from the content
// download service into the asset database: searches the service for it
// and its missing dependencies, downloads the packages one at a time,
// installs them on a worker thread, checks the dependencies again and
// searches for what is still missing, until nothing new is left. It has no
// thread of its own: its owner (the in-game download list) calls Update
// every frame, shows GetStatusText and Progress, and offers Retry, Cancel
// and Destroy, all from that one thread.
//
// Packages are fetched only over https from the service host (they carry
// scripts) and are installed as verified downloads; a result naming any
// other place fails as a download that could not be made.
//
// A task made from a URL downloads that one package and installs it: it
// has nothing to search for, so starting it in either way downloads, and
// after installing it checks nothing. Its URL is held to the same rule as a
// search result's: an address that is not https on the service host fails
// at the start without a request.
class AssetDownloadInstallTask
{
public:
    enum State : int32_t
    {
        kNotStarted = 0,
        kSearching = 1,
        kDownloading = 2,
        kInstalling = 3,
        kChecking = 4,
        kDone = 5,
        kTooNew = 6,
        kSearchFailed = 7,
        kDownloadFailed = 8,
        kStopped = 9
    };
    // Builds above 4.20 are newer than this program.
    static constexpr int32_t kNewestBuildHundredths = 420;
    // The installer's options for a downloaded package: committed, an
    // installed asset left as it is.
    static constexpr uint32_t kInstallOptions = 18;
    static constexpr const char* kSearchPath = "/holvar/TSYT_Search_Text.php";

    AssetDownloadInstallTask(DownloadManager& manager, const KUID& asset);
    // A download named by URL alone: its KUID is null.
    AssetDownloadInstallTask(DownloadManager& manager, const CXURL& url);
    virtual ~AssetDownloadInstallTask();
    AssetDownloadInstallTask(const AssetDownloadInstallTask&) = delete;
    AssetDownloadInstallTask& operator=(const AssetDownloadInstallTask&) = delete;

    // The creator's first state: searching while the asset is missing or
    // lacks dependencies, else done; downloading for a URL download.
    void Begin();
    virtual void Update(float seconds);
    virtual void SetState(int32_t state);
    virtual void SetProgress(float fraction) { m_progress = fraction; }
    virtual void SetDownloadStats(float bytes, float perSecond)
    {
        m_currentBytes = bytes;
        m_speed = perSecond;
    }

    bool IsBusy() const;
    void Retry();
    // False while the install thread still runs.
    bool Cancel(bool wait);
    // Cancels, then deletes the task; false (the task kept) while its
    // install thread still runs.
    static bool Destroy(AssetDownloadInstallTask* task, bool wait);

    std::string GetStatusText(bool shortText);
    std::string GetErrorText(bool shortText);
    float GetInstallProgress();
    const std::string& GetInstallSummary() const { return m_summary; }
    const std::string& GetInstallDetails() const { return m_details; }

    int32_t GetState() const { return m_state; }
    float GetProgress() const { return m_progress; }
    int32_t GetErrorCode() const { return m_errorCode; }
    const KUID& GetAsset() const { return m_asset; }
    const CXURL& GetURL() const { return m_url; }
    bool IsURLDownload() const { return m_asset.IsNull() && m_url.IsValid(); }
    // The bytes of the finished transfers and of the current one.
    float GetDownloadedBytes() const { return m_completedBytes + m_currentFileBytes; }
    // The search page's URL for a KUID.
    CXURL SearchURL(const KUID& kuid) const;
    // For tests: how many packages were requested, in order.
    const std::vector<std::string>& RequestedPackages() const { return m_requestedPackages; }

private:
    void CollectMissing(const KUID& kuid, KUIDSet& missing, KUIDSet& visited);
    void SearchStep();
    void DownloadStep();
    void InstallStep();
    void RequestFirstInQueue();
    void ReleaseCurrent();
    bool IsFirstInQueue(const CXURL& url) const;
    bool IsServicePackage(const CXURL& url) const;
    // Queues the URL download's package; false when its address is refused.
    bool QueueURL();

    DownloadManager& m_manager;
    const KUID m_asset;
    const CXURL m_url;
    DownloadTask* m_current = nullptr;
    CXURL m_currentURL;
    uint64_t m_bytesAtRequest = 0;
    int32_t m_state = kNotStarted;
    std::string m_currentName;
    float m_timeInState = 0.0f;
    float m_progress = 0.0f;
    std::string m_details;
    std::string m_summary;
    std::deque<KOBTessarySearchResult> m_queue;
    std::vector<KOBTessarySearchResult> m_failed;
    std::vector<KOBTaskThreadAssetInstall::Downloaded> m_downloaded;
    float m_totalBytes = 0.0f;
    float m_currentBytes = 0.0f;
    float m_speed = 0.0f;
    float m_completedBytes = 0.0f;
    float m_currentFileBytes = 0.0f;
    float m_firstByteBaseline = 0.0f;
    int32_t m_errorCode = 0;
    std::unique_ptr<KOBTaskAssetInstall> m_installTask;
    KOBTaskThreadAssetInstall* m_installThread = nullptr; // owned by the install task
    KUIDSet m_pendingSearches;
    KUIDSet m_searched;
    std::string m_serviceHost;
    std::vector<std::string> m_requestedPackages;
};

// A size for the status line: bytes, kilobytes, megabytes or gigabytes
// ("$asset_download_*"), per second when asked.
std::string KOBFormatDownloadSize(float bytes, bool perSecond);
