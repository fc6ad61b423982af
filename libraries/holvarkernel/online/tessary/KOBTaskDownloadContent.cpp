/*
 * Runs a download job as a loop of small steps, which Run repeats with a 50 ms pause. A step first
 * drives the searches: a finished reply is parsed and its results go back through AddRequest,
 * which queues package URLs and further searches. When the last search has ended, missing
 * dependencies are fed in the same way, and only with no search left running do the download slots
 * empty the URL queue and install what arrives. A slot counts as free while its task pointer is
 * null, so whatever ends a download must release the task and clear the pointer.
 */
#include "tessary/KOBTaskDownloadContent.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "dbtasks/KOBDatabaseStatus.h"
#include "download/DownloadManager.h"
#include "kuid/KUIDSet.h"
#include "packages/KOBInstallAsset.h"
#include "packages/KOBInstallFromTessary.h"
#include "packages/KOBInstallPackages.h"
#include "packages/KOBPackageServices.h"
#include "results/ResultsLog.h"
#include "streams/CXStreamFile.h"
#include "tessary/DownloadTaskTexts.h"
#include "text/CXTextBuilder.h"
#include "time/CXClock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

namespace {

using downloadtexts::Fill;
using downloadtexts::KUIDText;
using downloadtexts::Localised;

// A std::string must not be built from a null pointer, so a text without characters becomes an
// empty string here.
std::string TextOf(const Zel::PString& text) { return text.Text() ? std::string(text.Text()) : std::string(); }

bool LoadText(const std::string& path, TagContainer& reply)
{
    CXStreamFile file;
    return file.Open(path.c_str(), CXStreamFile::kModeRead) && reply.LoadFromStream(file, false) &&
           reply.IsAssigned();
}

} // namespace

void KOBParseTessarySearchResults(const TagContainer& reply, std::vector<KOBTessarySearchResult>& results)
{
    if (!reply.IsAssigned() || reply.IsNull() || reply.HasTag(Zel::PString("none")))
        return;
    // Results sit under the tags "0", "1", "2" and so on. The first missing or empty one ends the
    // list: with 0, 1 and 3 present, 3 is not reached.
    for (uint32_t i = 0;; ++i) {
        const TagContainer item = reply.GetSoup(Zel::PString(std::to_string(i).c_str()));
        if (!item.IsAssigned() || item.IsNull() || item.GetTagCount() == 0)
            break;
        KUID latest = item.GetAsKUID(Zel::PString("latest-version"), KUID::Null());
        const KUID requested = item.GetAsKUID(Zel::PString("requires"), KUID::Null());
        // Recorded before latest is resolved, so that the lookup on the next line can already
        // follow the replacement this reply names.
        KOBRecordObsoletion(requested, latest);
        latest = KOBResolveObsoletion(latest);
        const int64_t size = item.GetInt(Zel::PString("latest-version-size"), 0);
        // The index takes a 32-bit size: 3000000000 is stored as 2147483647 and -1 as 0. The
        // result itself keeps the unclamped number.
        if (KOBIsAssetUnavailable(latest, true))
            KOBSetAssetSizeIfUnknown(latest, int32_t(std::clamp<int64_t>(size, 0, INT32_MAX)));
        // Compared after resolving, so two results whose latest versions lead to the same
        // replacement become one, and the first one's URL wins. Results already in the caller's
        // vector count too.
        bool known = false;
        for (const KOBTessarySearchResult& held : results)
            known = known || held.latest == latest;
        if (known)
            continue;
        KOBTessarySearchResult result;
        result.requested = requested;
        result.latest = latest;
        result.url.Parse(TextOf(item.GetString(Zel::PString("latest-version-path"))).c_str());
        result.size = size;
        result.banner.Parse(TextOf(item.GetString(Zel::PString("banner-uri"))).c_str());
        result.name = TextOf(item.GetString(Zel::PString("asset-name")));
        result.result = TextOf(item.GetString(Zel::PString("result")));
        results.push_back(result);
    }
}

namespace {

// Atomic, so the pointer can be set and read from different threads without a lock. It does not
// keep the manager alive.
std::atomic<DownloadManager*> g_programManager{nullptr};

} // namespace

void KOBTaskDownloadContent::SetProgramManager(DownloadManager* manager)
{
    g_programManager.store(manager);
}

DownloadManager* KOBTaskDownloadContent::ProgramManager()
{
    return g_programManager.load();
}

// The job starts out as finished and AddRequest reopens it, so a list that is empty or holds only
// null KUIDs ends at the first Step. The KUIDs go in without a URL; their package addresses come
// from the search replies.
KOBTaskDownloadContent::KOBTaskDownloadContent(DownloadManager& manager, const std::vector<KUID>& kuids)
    : KOBTaskThread("KOBTaskDownloadContent"), m_manager(manager)
{
    m_serviceHost = KOBPackageServices::Get().ServiceHost().Text() ? KOBPackageServices::Get().ServiceHost().Text() : "";
    for (const KUID& kuid : kuids)
        AddRequest(kuid, CXURL());
}

// A cancelled Run returns between two steps and leaves its slots filled; their downloads are given
// back here. The manager must therefore outlive the job.
KOBTaskDownloadContent::~KOBTaskDownloadContent()
{
    for (SearchSlot& slot : m_searches)
        m_manager.ReleaseDownload(slot.task, true);
    for (DownloadSlot& slot : m_downloads)
        m_manager.ReleaseDownload(slot.task, true);
}

void KOBTaskDownloadContent::Message(int32_t level, const std::string& text)
{
    if (KOBTask* task = GetTask()) {
        CXTextBuilder builder = CXTextBuilder::InitFromText(text.c_str());
        task->AddEntry(level, nullptr, builder, nullptr);
    }
}

void KOBTaskDownloadContent::Status(const std::string& text)
{
    if (KOBTask* task = GetTask())
        task->SetStatusText(text.c_str());
}

void KOBTaskDownloadContent::AddRequest(const KUID& kuid, const CXURL& url)
{
    if (kuid.IsNull())
        return;
    // A URL counts only if no newer asset replaces this KUID and the asset is not local; otherwise
    // the KUID is merely searched. The URL is handled before the test for repeated KUIDs because a
    // reply often names the very KUID that was searched: the constructor added it without a URL,
    // and SearchDone brings it again with one.
    const KUID newest = KOBResolveObsoletion(kuid);
    if ((newest.IsNull() || newest == kuid) && url.IsValid() && !KOBIsAssetLocal(kuid)) {
        const std::string text = url.Format().Text();
        if (!KOBIsServiceURL(CXString(text.c_str()), CXString(m_serviceHost.c_str()))) {
            // Packages carry scripts: only the service itself, over verified TLS.
            Message(ResultsLevelError, "The package of " + KUIDText(kuid) +
                                           " is not offered over HTTPS by the download service; it was not fetched.");
        } else {
            bool queued = false;
            for (const CXURL& held : m_queue)
                queued = queued || held.Equals(url);
            if (!queued) {
                m_queue.push_back(url);
                // Unlike the queue, this total does not shrink when a download starts; the status
                // text needs it as the "of how many".
                ++m_queuedCount;
            }
        }
    }
    // This is what ends the job's search loop. A KUID stays in m_requested after its search, so a
    // dependency the service cannot supply is searched once and not again each time the
    // dependencies are worked out.
    if (std::find(m_requested.begin(), m_requested.end(), kuid) != m_requested.end())
        return;
    m_requested.push_back(kuid);
    m_pendingSearches.push_back(kuid);
    m_finished = false;
}

void KOBTaskDownloadContent::Run()
{
    Status(Localised("$cm_downloads_idle"));
    KOBTask* task = GetTask();
    // Cancelling is noticed between steps, so an install in progress is completed first. The pause
    // also sets the pace of the speed history: at up to 20 steps a second, old weight shrinks to
    // about 0.998 of itself per second.
    while (!(task && task->IsCancelRequested()) && Step())
        CXClock::SleepMillis(50);
}

void KOBTaskDownloadContent::StartSearch(SearchSlot& slot, const KUID& kuid)
{
    const CXString url = CXString::Format("https://%s/holvar/TSYT_Search_Text.php?Banners=1&SearchCriteria=%s&"
                                          "textsearchID=1&DependencyLevel=5",
                                          m_serviceHost.c_str(), kuid.ToSeparatedText(':').Text());
    CXURL parsed;
    parsed.Parse(url.Text());
    slot.task = m_manager.RequestDownload(parsed, DownloadTask::kBypassCache, -1);
    slot.kuid = kuid;
    // The caller has already taken this KUID off the list, so COUNT is the number of searches
    // still waiting behind it.
    const std::string line = Fill(Localised("$holvarcontent_status_searching"), "NAME", KUIDText(kuid));
    Message(ResultsLevelInformation, line);
    Status(line + "\n" +
           Fill(Localised("$holvarcontent_status_searching_line2"), "COUNT", std::to_string(m_pendingSearches.size())));
}

// Expects a slot whose task is done. A reply that cannot be read stays unassigned and then simply
// yields no results.
void KOBTaskDownloadContent::SearchDone(SearchSlot& slot)
{
    std::string path;
    if (slot.task->GetResult(path)) {
        TagContainer reply;
        LoadText(path, reply);
        // The login refusal arrives as a tag "not" with the value "LOGGED IN". It is tested before
        // parsing, because the parser would find no result "0" in it and report an empty search
        // instead of an error.
        if (reply.IsAssigned() && TextOf(reply.GetString(Zel::PString("not"))) == "LOGGED IN") {
            Message(ResultsLevelError, "Unable to search asset \"" + KUIDText(slot.kuid) + "\" (Account not authorised.)");
        } else {
            std::vector<KOBTessarySearchResult> results;
            KOBParseTessarySearchResults(reply, results);
            for (const KOBTessarySearchResult& result : results)
                AddRequest(result.latest, result.url);
        }
    } else {
        std::string text = Localised("$holvarcontent_download_srch_err");
        text = Fill(text, "KUID", KUIDText(slot.kuid));
        text = Fill(text, "REASON", ErrorText(slot.task->GetError()));
        Message(ResultsLevelError, text);
    }
    // Released last, since the result and the error code are read from the task. The null pointer
    // then lets Step give the slot a new search in the same pass.
    m_manager.ReleaseDownload(slot.task, false);
    slot.task = nullptr;
    slot.kuid = KUID::Null();
}

void KOBTaskDownloadContent::StartDownload(DownloadSlot& slot, const CXURL& url)
{
    slot.task = m_manager.RequestDownload(url, 0, -1);
    // Milliseconds of the real-time clock; UpdateStatus and Step subtract this from the same
    // clock, so the unit must match in all three places.
    slot.started = CXClock::RealtimeNanos() / 1000000;
    UpdateStatus();
    Message(ResultsLevelInformation,
            Fill(Localised("$holvarcontent_status_downloading"), "FILENAME", url.GetFileName().Text()));
}

// Installs on the job's own thread, so the next step waits until the package is in. A failed
// download is reported and not queued again, yet it still raises the finished count, so the
// numbering moves on.
void KOBTaskDownloadContent::DownloadDone(DownloadSlot& slot)
{
    std::string path;
    if (slot.task->GetResult(path)) {
        const std::string installing = Localised("$cm_downloads_installing");
        Status(installing);
        Message(ResultsLevelInformation, installing);
        // The installer writes to a local log, whose entries are handed to the task in one go
        // afterwards.
        ResultsLog log;
        KOBInstallCDP(CXString(path.c_str()), &log,
                      kKOBInstallCommit | kKOBInstallSkipIfInstalled | kKOBInstallVerifiedDownload, nullptr, nullptr);
        if (KOBTask* task = GetTask())
            task->AddEntriesFrom(log);
    } else {
        Message(ResultsLevelError, Fill(Localised("$holvarcontent_download_dwnl_err"), "REASON",
                                        ErrorText(slot.task->GetError())));
    }
    m_completedBytes += slot.task->GetBytesExpected();
    ++m_finishedCount;
    m_manager.ReleaseDownload(slot.task, false);
    slot.task = nullptr;
}

void KOBTaskDownloadContent::UpdateStatus()
{
    std::string text = Localised("$holvarcontent_status_downloading_counts");
    // Names the first package not finished yet: with 5 queued and 2 finished it shows 3 of 5, even
    // while two downloads run.
    text = Fill(text, "INDEX", std::to_string(m_finishedCount + 1));
    text = Fill(text, "COUNT", std::to_string(m_queuedCount));
    const int64_t now = CXClock::RealtimeNanos() / 1000000;
    std::vector<std::pair<uint64_t, int64_t>> running;
    for (const DownloadSlot& slot : m_downloads)
        if (slot.task)
            running.emplace_back(slot.task->GetBytesReceived(), now - slot.started);
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1f KB/s", m_speed.Average(running) / 1024.0);
    text = Fill(text, "SPEED", speed);
    Status(text);
}

bool KOBTaskDownloadContent::Step()
{
    if (m_finished)
        return false;
    m_speed.Fade();
    KOBTask* task = GetTask();
    // Searches: finished ones feed the requests; free slots take the next.
    bool searching = false;
    // hadAny is noted before SearchDone can empty the slot, so "had some, none busy" means the
    // last search ended in this very pass. Then dependencies are added and a further pass starts
    // their searches at once; if there were none, that pass finds no slot in use and leaves the
    // loop with searching false.
    for (int pass = 0; pass < 100; ++pass) {
        bool hadAny = false, busy = false;
        for (SearchSlot& slot : m_searches) {
            hadAny = hadAny || slot.task;
            if (slot.task && slot.task->IsDone())
                SearchDone(slot);
            if (!slot.task && !m_pendingSearches.empty()) {
                const KUID next = m_pendingSearches.front();
                m_pendingSearches.pop_front();
                StartSearch(slot, next);
            }
            busy = busy || slot.task;
        }
        if (!hadAny || busy) {
            searching = busy;
            break;
        }
        // The last searches ended: ask for the dependencies still missing.
        KUIDSet requested;
        for (const KUID& kuid : m_requested)
            requested.Insert(kuid);
        // Both sets are mapped through the known replacements, so the test below looks at the
        // KUIDs that now stand for the dependencies, not at the outdated ones an asset may list.
        KOBResolveLocalObsoletionSet(requested);
        KUIDSet dependencies;
        KOBAddDependenciesOfSet(requested, dependencies);
        KOBResolveLocalObsoletionSet(dependencies);
        KOBResolveObsoletionSet(dependencies);
        for (const KUID& dependency : dependencies)
            if (KOBIsAssetUnavailable(dependency, true))
                AddRequest(dependency, CXURL());
    }
    uint64_t running = 0;
    // Finished downloads are collected only here as well, so they wait while a search runs.
    if (!searching) {
        bool active = false;
        int downloading = 0;
        int runningDownloads = 0;
        // Counted ahead of the loop, because DownloadDone clears slots. If both downloads end in
        // one step, each is still recorded as one of two.
        for (const DownloadSlot& slot : m_downloads)
            runningDownloads += slot.task ? 1 : 0;
        for (DownloadSlot& slot : m_downloads) {
            if (slot.task && slot.task->IsDone()) {
                // Must come before DownloadDone, which releases the task, and whose install time
                // would otherwise count as transfer time.
                m_speed.AddFinished(slot.task->GetBytesReceived(), CXClock::RealtimeNanos() / 1000000 - slot.started,
                                    runningDownloads);
                DownloadDone(slot);
            }
            if (!slot.task && !m_queue.empty()) {
                const CXURL next = m_queue.front();
                m_queue.pop_front();
                StartDownload(slot, next);
            }
            if (slot.task) {
                running += slot.task->GetBytesReceived();
                active = true;
                ++downloading;
            }
        }
        m_mostDownloads = std::max(m_mostDownloads, downloading);
        if (active) {
            UpdateStatus();
        } else if (m_pendingSearches.empty() && m_queue.empty()) {
            // Reached when nothing runs and nothing waits. Failed packages lead here too: the
            // entry says that the work is over, not that everything was installed.
            const std::string done = Localised("$holvarcontent_status_download_complete");
            if (task) {
                task->SetProgress(1.0f);
                task->SetStatusText(done.c_str());
            }
            Message(ResultsLevelSuccess, done);
            m_finished = true;
            return false;
        }
    }
    if (task) {
        if (m_expectedBytes != 0 && running + m_completedBytes != 0)
            task->SetProgress(float(double(running + m_completedBytes) / double(m_expectedBytes)));
        else
            task->ClearProgress();
    }
    return true;
}

void KOBDownloadSpeedHistory::AddFinished(uint64_t bytes, int64_t durationMs, int running)
{
    // Also keeps a zero or negative duration, possible when the real-time clock is set back, away
    // from the division.
    if (durationMs <= kIgnoredMs)
        return;
    const double speed = double(bytes) * 1000.0 / double(durationMs);
    const double weight = double(durationMs - kIgnoredMs);
    // Speed is multiplied by the number of parallel downloads to estimate the job's whole rate.
    // 10000000 bytes in 10000 ms with 2 running give 1000000 B/s, weight 5000 and a sum of
    // 10000000000; alone in the history, that averages to 2000000 B/s.
    m_sum += double(running) * speed * weight;
    m_weight += weight;
}

double KOBDownloadSpeedHistory::Average(const std::vector<std::pair<uint64_t, int64_t>>& running) const
{
    // Works on copies: a running download is weighed afresh at each call and enters the history
    // only once, when it ends. One younger than the limit adds no weight but still counts in
    // running.size().
    double sum = m_sum, weight = m_weight;
    for (const auto& [bytes, age] : running) {
        if (age <= kIgnoredMs)
            continue;
        const double w = double(age - kIgnoredMs);
        sum += double(running.size()) * (double(bytes) * 1000.0 / double(age)) * w;
        weight += w;
    }
    return weight > 0 ? sum / weight : 0.0;
}

std::string KOBTaskDownloadContent::ErrorText(int32_t code)
{
    static const char* const keys[] = {
        nullptr,
        "$holvarcontent_download_srch_err_proxy",
        "$holvarcontent_download_srch_err_host",
        "$holvarcontent_download_srch_err_auth",
        "$holvarcontent_download_srch_err_file",
        "$holvarcontent_download_srch_err_cancel",
        "$holvarcontent_download_srch_err_local",
        "$holvarcontent_download_srch_err_trans",
    };
    // The bounds must follow the table. Entry 0 is a null placeholder, so code 0, like 8 or a
    // negative one, gets the text that shows the bare number.
    if (code >= 1 && code <= 7)
        return Localised(keys[code]);
    return Fill(Localised("$holvarcontent_download_srch_err_unkn"), "CODE", std::to_string(code));
}
