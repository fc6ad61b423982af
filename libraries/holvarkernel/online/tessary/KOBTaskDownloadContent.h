#pragma once

#include "kuid/KUID.h"
#include "net/CXURL.h"
#include "tasks/KOBTask.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

class DownloadManager;
class DownloadTask;
class TagContainer;

// The content download job's average speed: each finished download of more
// than 5 s adds its speed, weighted by its time past those 5 s and by how
// many downloads ran beside it; older ones fade by 0.9999 a step.
class KOBDownloadSpeedHistory
{
public:
    static constexpr int64_t kIgnoredMs = 5000;
    void Fade()
    {
        m_weight *= 0.9999;
        m_sum *= 0.9999;
    }
    // A download that received bytes in durationMs ended while running
    // downloads ran (itself counted).
    void AddFinished(uint64_t bytes, int64_t durationMs, int running);
    // Bytes per second, counting the running downloads {received, age ms};
    // 0 without any weight.
    double Average(const std::vector<std::pair<uint64_t, int64_t>>& running) const;
    double Weight() const { return m_weight; }
    double Sum() const { return m_sum; }

private:
    double m_weight = 0;
    double m_sum = 0;
};

// One result of the content service's search page.
struct KOBTessarySearchResult
{
    KUID requested;
    KUID latest;
    CXURL url;
    int64_t size = 0;
    CXURL banner;
    std::string name;
    std::string result;
};

// The search page's results, one per latest KUID; "none" or a null reply
// gives none. Records the replacements the results name, and the download
// size of an asset not installed whose size the index does not know yet.
void KOBParseTessarySearchResults(const TagContainer& reply, std::vector<KOBTessarySearchResult>& results);

// The content manager's download job: searches the content service for each
// requested KUID (up to four searches at once), queues the package of every
// result that is not installed, searches for what the results and the
// dependencies of the requested assets name, downloads the queued packages
// two at a time once no search runs, and installs each as it arrives. It
// reports to its task (status, progress, results log) and ends when nothing
// is pending or the task's cancel flag is set.
//
// Packages are fetched only from the service host over verified TLS: a
// result naming any other place is refused with an error entry.
// Its state is touched only by its own thread.
class KOBTaskDownloadContent : public KOBTaskThread
{
public:
    static constexpr int kSearchSlots = 4;
    static constexpr int kDownloadSlots = 2;

    KOBTaskDownloadContent(DownloadManager& manager, const std::vector<KUID>& kuids);
    ~KOBTaskDownloadContent() override;

    // The program's download manager, for the windows that start downloads;
    // null before start-up made it and after shutdown removed it.
    static void SetProgramManager(DownloadManager* manager);
    static DownloadManager* ProgramManager();

    void Run() override;
    void AddRequest(const KUID& kuid, const CXURL& url);
    // One step; false once finished.
    bool Step();
    bool IsFinished() const { return m_finished; }
    static std::string ErrorText(int32_t code);
    // For tests: the most package downloads that ran at once.
    int MostDownloadsAtOnce() const { return m_mostDownloads; }

private:
    struct SearchSlot
    {
        DownloadTask* task = nullptr;
        KUID kuid;
    };
    struct DownloadSlot
    {
        DownloadTask* task = nullptr;
        int64_t started = 0;
    };

    void StartSearch(SearchSlot& slot, const KUID& kuid);
    void SearchDone(SearchSlot& slot);
    void StartDownload(DownloadSlot& slot, const CXURL& url);
    void DownloadDone(DownloadSlot& slot);
    void UpdateStatus();
    void Message(int32_t level, const std::string& text);
    void Status(const std::string& text);

    DownloadManager& m_manager;
    std::vector<KUID> m_requested;
    std::deque<KUID> m_pendingSearches;
    bool m_finished = true;
    std::deque<CXURL> m_queue;
    uint64_t m_expectedBytes = 0;
    uint64_t m_completedBytes = 0;
    uint32_t m_queuedCount = 0;
    uint32_t m_finishedCount = 0;
    SearchSlot m_searches[kSearchSlots];
    DownloadSlot m_downloads[kDownloadSlots];
    std::string m_serviceHost;
    int m_mostDownloads = 0;
    KOBDownloadSpeedHistory m_speed;
};
