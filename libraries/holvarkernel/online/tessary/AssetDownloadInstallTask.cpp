/*
 * Fetches and installs an asset with the dependencies it lacks, as a state machine that Update
 * drives. Searching fills a queue, downloading empties it one request at a time, and installing
 * hands the finished files with their tasks to a thread. Checking then ends the work or starts
 * another search for what is still missing. A plain URL skips the first search. SetState does the
 * entry work of a state and may settle on a different one, so code after it must not assume that
 * the requested state was reached.
 */
#include "tessary/AssetDownloadInstallTask.h"

#include "account/ZorviaLogin.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "download/DownloadManager.h"
#include "math/CXBuildHundredths.h"
#include "packages/KOBInstallAsset.h"
#include "packages/KOBInstallFromTessary.h"
#include "packages/KOBInstallPackages.h"
#include "packages/KOBPackageServices.h"
#include "results/ResultsLog.h"
#include "streams/CXStreamFile.h"
#include "system/VoskLog.h"
#include "tessary/DownloadTaskTexts.h"
#include "text/CXTextBuilder.h"

#include <algorithm>
#include <cstdio>

namespace {

using downloadtexts::Fill;
using downloadtexts::KUIDText;
using downloadtexts::Localised;

// The small addition lifts values that float stores slightly too low: 4.6f times 100 is 459.99999,
// which would truncate to 459 and with 0.005 added gives 460.
int32_t BuildHundredths(float build)
{
    // Summed in double, unlike CXBuildHundredths (0.00995 is 0 here and 1
    // there): kept so that which downloads count as too new stays as it was.
    return CXTruncateWithinRange<int32_t>(double(build) * 100.0 + 0.005);
}

bool ReadInfo(const KUID& kuid, KOBAssetInfo& info)
{
    return KOBGetAssetInfo(kuid, info, kKOBInfoHealth | kKOBInfoDependencies);
}

// Being local is not enough: an asset that lacks dependencies must still count as incomplete, or
// Begin would report it as done.
bool IsInstalledComplete(const KOBAssetInfo& info)
{
    return info.IsLocal() && (info.status[1] & KOBAssetInfo::kMissingDependencies) == 0;
}

bool IsObsolete(const KOBAssetInfo& info)
{
    return (info.status[0] & KOBAssetInfo::kObsolete) != 0;
}

} // namespace

// The unit changes at powers of 1024: 1023 bytes print as a whole number, 1024 as "1.00" and 1536
// as "1.50" in kilobytes.
std::string KOBFormatDownloadSize(float bytes, bool perSecond)
{
    char number[64];
    std::string text;
    if (bytes < 1024.0f) {
        std::snprintf(number, sizeof number, "%d", int(bytes));
        text = Fill(Localised("$asset_download_bytes"), "BYTES", number);
    } else if (bytes < 1048576.0f) {
        std::snprintf(number, sizeof number, "%.2f", double(bytes) / 1024.0);
        text = Fill(Localised("$asset_download_kb"), "KILOBYTES", number);
    } else if (bytes < 1073741824.0f) {
        std::snprintf(number, sizeof number, "%.2f", double(bytes) / 1048576.0);
        text = Fill(Localised("$asset_download_mb"), "MEGABYTES", number);
    } else {
        std::snprintf(number, sizeof number, "%.2f", double(bytes) / 1073741824.0);
        text = Fill(Localised("$asset_download_gb"), "GIGABYTES", number);
    }
    if (perSecond)
        text += Localised("$asset_download_psec");
    return text;
}

// --- The install thread ---

KOBTaskThreadAssetInstall::KOBTaskThreadAssetInstall(DownloadManager& manager, const KUID& asset,
                                                     std::vector<Downloaded> files)
    : KOBTaskThread("KOBTaskThreadInstall"), m_manager(manager), m_asset(asset), m_files(std::move(files))
{
}

// Run sets a task to null once it has released it, so none is given back twice. What remains here
// are files that a cancel kept from being installed.
KOBTaskThreadAssetInstall::~KOBTaskThreadAssetInstall()
{
    // Its task waits for the thread's end before deleting it.
    for (Downloaded& file : m_files)
        m_manager.ReleaseDownload(file.task, true);
}

// The install thread writes this value while the owner polls it, hence the lock; the two texts
// below follow the same rule.
float KOBTaskThreadAssetInstall::Progress()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_progress;
}

std::string KOBTaskThreadAssetInstall::Summary()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_summary;
}

std::string KOBTaskThreadAssetInstall::Details()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_details;
}

// Installs the files in order, then turns the task's log into counts and detail lines. A cancel is
// noticed between files, and the summary is still built from what was logged up to then.
void KOBTaskThreadAssetInstall::Run()
{
    KOBTask* log = GetTask();
    if (log) {
        CXTextBuilder start = CXTextBuilder::InitFromTextTag("$kob_log_install_start");
        log->AddEntry(ResultsLevelInformation, nullptr, start, nullptr);
    }
    const size_t count = m_files.size();
    for (size_t i = 0; i < count; ++i) {
        if (log && log->IsCancelRequested())
            break;
        Downloaded& file = m_files[i];
        KOBInstallCDP(CXString(file.path.c_str()), log,
                      AssetDownloadInstallTask::kInstallOptions | kKOBInstallVerifiedDownload, nullptr, nullptr);
        // Each download is given back as soon as its install call returns, and the null tells the
        // destructor to leave it alone.
        m_manager.ReleaseDownload(file.task, true);
        file.task = nullptr;
        std::lock_guard<std::mutex> hold(m_lock);
        m_progress = float(i + 1) / float(count);
    }
    int32_t successes = 0, errors = 0, warnings = 0;
    std::string details;
    if (log) {
        // Held during the walk so that the number of entries and the entries themselves stay in
        // step.
        log->Lock();
        for (uint32_t i = 0, n = log->GetEntryCount(); i < n; ++i) {
            const ResultsLogEntry& entry = log->GetEntry(i);
            if (entry.level == ResultsLevelWarning)
                ++warnings;
            else if (entry.level == ResultsLevelError)
                ++errors;
            else if (entry.level == ResultsLevelSuccess)
                ++successes;
            else
                continue;
            details += std::string(entry.text.View()) + "\r\n";
        }
        log->Unlock();
    }
    KOBAssetInfo info;
    // The log covers the installing of files; the asset may still be faulty or lack dependencies
    // afterwards. Its status bits therefore add lines of their own, each counted as an error.
    ReadInfo(m_asset, info);
    const struct
    {
        bool set;
        const char* key;
    } faults[] = {
        {(info.status[1] & KOBAssetInfo::kFaulty) != 0, "$asset_download_error_faulty"},
        {(info.status[1] & KOBAssetInfo::kMissingDependencies) != 0, "$asset_download_error_miss_dep"},
        {(info.status[1] & KOBAssetInfo::kFaultyDependencies) != 0, "$asset_download_error_flty_dep"},
        {(info.status[1] & KOBAssetInfo::kOpenForEdit) != 0, "$asset_download_error_ofe"},
    };
    for (const auto& fault : faults) {
        if (!fault.set)
            continue;
        details += Localised(fault.key) + "\r\n";
        ++errors;
    }
    // Every line was added with "\r\n", so the last two characters are the surplus line end.
    if (details.size() >= 2)
        details.resize(details.size() - 2);
    std::string summary = Localised("$asset_download_complete");
    summary = Fill(summary, "SUCCESS_COUNT", std::to_string(successes));
    summary = Fill(summary, "ERROR_COUNT", std::to_string(errors));
    summary = Fill(summary, "WARNING_COUNT", std::to_string(warnings));
    {
        // Both texts change under one lock, and before the finished flag is set: InstallStep
        // collects them as soon as it sees that flag.
        std::lock_guard<std::mutex> hold(m_lock);
        m_details = details;
        m_summary = summary;
    }
    m_finished.store(true);
}

// --- The download task ---

AssetDownloadInstallTask::AssetDownloadInstallTask(DownloadManager& manager, const KUID& asset)
    : m_manager(manager), m_asset(asset)
{
    // Read once, so a task keeps the same service host for its whole life. With an empty host
    // IsServicePackage refuses every package.
    const CXString host = KOBPackageServices::Get().ServiceHost();
    m_serviceHost = host.Text() ? host.Text() : "";
}

AssetDownloadInstallTask::AssetDownloadInstallTask(DownloadManager& manager, const CXURL& url)
    : m_manager(manager), m_asset(KUID::Null()), m_url(url)
{
    const CXString host = KOBPackageServices::Get().ServiceHost();
    m_serviceHost = host.Text() ? host.Text() : "";
}

AssetDownloadInstallTask::~AssetDownloadInstallTask()
{
    // Waits for a running install, because the thread uses the manager and the files handed to it
    // until it ends.
    Cancel(true);
}

// An asset already installed with its dependencies is done at once, without a request. The step
// functions do the rest on later Update calls.
void AssetDownloadInstallTask::Begin()
{
    if (IsURLDownload()) {
        SetState(kDownloading);
        return;
    }
    KOBAssetInfo info;
    ReadInfo(m_asset, info);
    SetState(IsInstalledComplete(info) ? kDone : kSearching);
}

CXURL AssetDownloadInstallTask::SearchURL(const KUID& kuid) const
{
    const std::string text = "https://" + m_serviceHost + kSearchPath +
                             "?Banners=0&SearchCriteria=" + kuid.ToSeparatedText(':').Text() +
                             "&textsearchID=1&DependencyLevel=5";
    CXURL url;
    url.Parse(text.c_str());
    return url;
}

// The gate for package addresses: QueueURL, SearchStep and Retry each ask here before an entry
// joins the queue.
bool AssetDownloadInstallTask::IsServicePackage(const CXURL& url) const
{
    return url.IsValid() && !m_serviceHost.empty() &&
           KOBIsServiceURL(CXString(url.Format().Text()), CXString(m_serviceHost.c_str()));
}

// Clearing the pointer together with the release keeps m_current from naming a task that was given
// back.
void AssetDownloadInstallTask::ReleaseCurrent()
{
    m_manager.ReleaseDownload(m_current, true);
    m_current = nullptr;
}

bool AssetDownloadInstallTask::IsFirstInQueue(const CXURL& url) const
{
    return !m_queue.empty() && m_queue.front().url.Equals(url);
}

// The queue must not be empty. The entry stays at the front while it downloads; DownloadStep
// removes it when the attempt is over.
void AssetDownloadInstallTask::RequestFirstInQueue()
{
    const KOBTessarySearchResult& first = m_queue.front();
    m_current = m_manager.RequestDownload(first.url, 0, -1);
    m_currentName = first.name.empty() ? KUIDText(first.latest) : first.name;
    m_currentURL = first.url;
    // What the task holds at the start. DownloadStep compares against it to tell whether the
    // attempt gained any bytes.
    m_bytesAtRequest = m_current ? m_current->GetBytesReceived() : 0;
    m_requestedPackages.push_back(first.url.Format().Text() ? first.url.Format().Text() : "");
}

bool AssetDownloadInstallTask::QueueURL()
{
    if (!IsServicePackage(m_url)) {
        VoskLog::LogToCurrent(2, ("AssetDownloadInstallTask::QueueURL> " + std::string(m_url.FormatForLog().TextOrEmpty()) +
                                  " is not offered over https by the download service; not fetched")
                                     .c_str());
        return false;
    }
    KOBTessarySearchResult entry;
    entry.url = m_url;
    // The name is what follows the last slash: ".../files/a.cdp" gives "a.cdp". Without a slash,
    // npos + 1 wraps to 0 and the whole text is used.
    const std::string text = m_url.Format().TextOrEmpty();
    // The status line names the file.
    entry.name = text.substr(text.find_last_of('/') + 1);
    m_queue.push_back(entry);
    return true;
}

// Cases that end in "break" store the state, possibly a replaced one, at the bottom; those that
// return have already stored it, themselves or through a nested call.
void AssetDownloadInstallTask::SetState(int32_t state)
{
    // A URL download has nothing to search for.
    if (state == kSearching && IsURLDownload())
        state = kDownloading;
    switch (state) {
    case kSearching: {
        KOBAssetInfo info;
        KOBGetAssetInfo(m_asset, info, 0);
        // An asset of a newer build than this program handles is not searched for at all.
        if (BuildHundredths(info.build) > kNewestBuildHundredths)
            state = kTooNew;
        break;
    }
    case kDownloading:
        // The URL is queued only while nothing is queued or downloaded, so re-entering this state
        // after the file has arrived does not fetch it again. Error code 4 selects the file error
        // text.
        if (IsURLDownload() && m_queue.empty() && m_downloaded.empty() && !QueueURL()) {
            m_errorCode = 4;
            state = kDownloadFailed;
            break;
        }
        if (m_progress == 0.0f)
            m_progress = 0.001f;
        // Sizes known in advance give the first estimate of the total; a negative size is left
        // out, and DownloadStep raises the total if a task expects more.
        for (const KOBTessarySearchResult& entry : m_queue) {
            KOBAssetInfo info;
            KOBGetAssetInfo(entry.latest, info, 0);
            if (info.size >= 0)
                m_totalBytes += float(info.size);
        }
        // Nothing to fetch, for example on a retry where no failed entry may be requested again:
        // files already downloaded still get installed.
        if (m_queue.empty()) {
            state = kInstalling;
            break;
        }
        RequestFirstInQueue();
        break;
    case kChecking: {
        // Only KUIDs not searched before become pending; without m_searched, one that the service
        // cannot deliver would be asked for forever. If A is installed but needs an unknown B,
        // both count as missing, but A was searched first, so only B is pending.
        KUIDSet missing, visited;
        CollectMissing(m_asset, missing, visited);
        m_pendingSearches.Clear();
        for (const KUID& kuid : missing)
            if (!m_searched.Contains(kuid))
                m_pendingSearches.Insert(kuid);
        if (m_pendingSearches.IsEmpty() && !missing.IsEmpty()) {
            // Searched for and still missing: the service has nothing more.
            m_errorCode = 0;
            // Code 0 with this state makes GetErrorText choose the text about dependencies.
            m_state = kSearchFailed;
            m_timeInState = 0.0f;
            return;
        }
        // Passes straight on, with the entry work of the next state.
        SetState(m_pendingSearches.IsEmpty() ? kDone : kSearching);
        return;
    }
    case kDone:
        m_progress = 1.0f;
        break;
    case kStopped:
        // The download is dropped at once, but the install is only asked to stop; IsBusy stays
        // true until its thread has finished.
        ReleaseCurrent();
        m_currentURL = CXURL();
        m_bytesAtRequest = 0;
        if (m_installTask)
            m_installTask->RequestCancel();
        break;
    default:
        break;
    }
    m_state = state;
    m_timeInState = 0.0f;
}

// Walks the dependencies depth first from `start`, always following a KUID to its replacement
// first. An unknown asset is recorded and ends its branch, since its dependencies cannot be read;
// an incomplete one is recorded and also followed.
void AssetDownloadInstallTask::CollectMissing(const KUID& start, KUIDSet& missing, KUIDSet& visited)
{
    const KUID kuid = KOBResolveObsoletion(start);
    // Each KUID once: dependency lists may form cycles.
    if (kuid.IsNull() || !visited.Insert(kuid).second)
        return;
    KOBAssetInfo info;
    if (!ReadInfo(kuid, info)) {
        missing.Insert(kuid);
        return;
    }
    // Too new to be used here, so it is neither recorded as missing nor followed.
    if (BuildHundredths(info.build) > kNewestBuildHundredths)
        return;
    if (!IsInstalledComplete(info))
        missing.Insert(kuid);
    KUIDSet dependencies;
    KOBGetAssetDependencies(kuid, dependencies);
    KOBResolveObsoletionSet(dependencies);
    for (const KUID& dependency : dependencies) {
        KOBAssetInfo dependencyInfo;
        const bool known = ReadInfo(dependency, dependencyInfo);
        // A complete dependency needs no visit of its own, and an obsolete one is not asked for.
        if (known && (IsInstalledComplete(dependencyInfo) || IsObsolete(dependencyInfo)))
            continue;
        CollectMissing(dependency, missing, visited);
    }
}

// Steps run only in the three working states. Checking has no step, because SetState passes
// through it within one call.
void AssetDownloadInstallTask::Update(float seconds)
{
    m_timeInState += seconds;
    switch (m_state) {
    case kSearching:
        SearchStep();
        break;
    case kDownloading:
        if (m_current)
            DownloadStep();
        break;
    case kInstalling:
        InstallStep();
        break;
    default:
        break;
    }
}

// One call either handles a finished reply or starts the next search, so at most one search runs
// at a time.
void AssetDownloadInstallTask::SearchStep()
{
    if (m_current && m_current->IsDone()) {
        std::string path;
        TagContainer reply;
        // Path, reply and error are all taken before ReleaseCurrent, since the task must not be
        // used afterwards.
        const bool got = m_current->GetResult(path);
        if (got) {
            CXStreamFile file;
            if (!file.Open(path.c_str(), CXStreamFile::kModeRead) || !reply.LoadFromStream(file, false))
                reply = TagContainer();
        }
        m_errorCode = m_current->GetError();
        ReleaseCurrent();
        if (!got || !reply.IsAssigned() || reply.IsNull() || m_errorCode != 0) {
            SetState(kSearchFailed);
            return;
        }
        std::vector<KOBTessarySearchResult> results;
        KOBParseTessarySearchResults(reply, results);
        for (const KOBTessarySearchResult& result : results) {
            bool held = false;
            // Several searches can name the same package; the first one queued wins.
            for (const KOBTessarySearchResult& queued : m_queue)
                held = held || queued.latest == result.latest;
            if (held || result.latest.IsNull())
                continue;
            if (!result.result.empty() || !IsServicePackage(result.url)) {
                // Refused by the service, or offered from elsewhere: never fetched.
                if (result.result.empty()) {
                    VoskLog::LogToCurrent(2, ("AssetDownloadInstallTask::SearchStep> the package of " +
                                              KUIDText(result.latest) +
                                              " is not offered over https by the download service; not fetched")
                                                 .c_str());
                    m_errorCode = 4;
                }
                // Kept for GetErrorText, which shows the service's refusal text, and for Retry,
                // which leaves refused entries out.
                m_failed.push_back(result);
                continue;
            }
            m_queue.push_back(result);
        }
        // The state stays, and the next Update starts the next search; downloading begins only
        // when every search has been answered.
        if (!m_pendingSearches.IsEmpty())
            return;
        // Done after the last search, so assets that are local or obsolete by now are not fetched.
        m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                     [](const KOBTessarySearchResult& entry) {
                                         KOBAssetInfo info;
                                         KOBGetAssetInfo(entry.latest, info, 0);
                                         return info.IsLocal() || IsObsolete(info);
                                     }),
                      m_queue.end());
        // Refused entries do not hold up the others: with a filled queue the downloads run first,
        // and DownloadStep looks at m_failed at the end. When nothing at all was found, checking
        // decides between done and failed.
        if (!m_queue.empty())
            SetState(kDownloading);
        else if (!m_failed.empty())
            SetState(kDownloadFailed);
        else if (m_downloaded.empty())
            SetState(kChecking);
        else
            SetState(kInstalling);
        return;
    }
    if (m_current)
        return;
    KUID next;
    if (m_pendingSearches.IsEmpty()) {
        // The first search, and a retry, ask for the asset itself.
        next = m_asset;
        if (next.IsNull()) {
            SetState(kChecking);
            return;
        }
        m_searched.Insert(next);
    } else {
        bool found = false;
        // Takes pending KUIDs until one is new to m_searched; Insert reports false for those
        // already there. The KUID is copied before it is erased, as the iterator's element goes
        // with it.
        while (!m_pendingSearches.IsEmpty()) {
            next = *m_pendingSearches.begin();
            m_pendingSearches.Erase(next);
            if (m_searched.Insert(next).second) {
                found = true;
                break;
            }
        }
        if (!found || next.IsNull()) {
            SetState(kChecking);
            return;
        }
    }
    // Searches bypass the cache so that a retry gets a fresh answer; package requests pass 0
    // instead.
    m_current = m_manager.RequestDownload(SearchURL(next), DownloadTask::kBypassCache, -1);
    m_currentName = KUIDText(next);
    m_currentURL = CXURL();
    m_bytesAtRequest = 0;
    if (!m_current) {
        // GetErrorText has no case of its own for 8, so the user sees the general text with state
        // and code.
        m_errorCode = 8;
        SetState(kSearchFailed);
    }
}

// Needs a current task, which Update checks. Follows the running download, and at its end files
// the result, takes the next queue entry or leaves the state.
void AssetDownloadInstallTask::DownloadStep()
{
    DownloadTask* task = m_current;
    const uint64_t received = task->GetBytesReceived();
    // The total only grows, so a task that expects less than the estimate does not shrink it.
    m_totalBytes = std::max(m_totalBytes, float(task->GetBytesExpected()));
    const bool done = task->IsDone();
    // A finished file counts through m_completedBytes below, so it must not be counted here as
    // well.
    m_currentFileBytes = done ? 0.0f : float(received);
    // Time and bytes restart at the first data seen, which keeps the wait for the server out of
    // the speed: 1000 bytes at first and 5000 two seconds later give 2000 bytes per second.
    if (received > 0 && m_firstByteBaseline == 0.0f) {
        m_firstByteBaseline = float(received);
        m_timeInState = 0.0f;
    }
    if (done) {
        const int32_t error = task->GetError();
        if (error != 0) {
            // A broken transfer is requested again only if it gained bytes and the new task still
            // holds some to go on from. As each repeat needs new bytes, an attempt without
            // progress ends the loop and the error is recorded.
            if (received > m_bytesAtRequest) {
                ReleaseCurrent();
                m_current = m_manager.RequestDownload(m_currentURL, 0, -1);
                m_bytesAtRequest = m_current ? m_current->GetBytesReceived() : 0;
                if (m_current && m_bytesAtRequest > 0)
                    return;
            }
            if (IsFirstInQueue(m_currentURL))
                m_failed.push_back(m_queue.front());
            m_errorCode = error;
            ReleaseCurrent();
        } else {
            std::string path;
            task->GetResult(path);
            // The task travels with the path and stays unreleased until the file is installed.
            m_downloaded.push_back({path, task});
            m_current = nullptr; // the install thread releases it
        }
        m_completedBytes += float(received);
        // Removed after success and failure alike; a failed entry was copied to m_failed above.
        if (IsFirstInQueue(m_currentURL))
            m_queue.pop_front();
        if (!m_queue.empty()) {
            RequestFirstInQueue();
            return;
        }
        m_currentURL = CXURL();
        m_bytesAtRequest = 0;
        // One failure is enough to stop here, but files that did arrive stay in m_downloaded, and
        // a retry installs them with the rest.
        SetState(m_failed.empty() ? kInstalling : kDownloadFailed);
        return;
    }
    const float shown = m_currentFileBytes + m_completedBytes;
    // Downloading fills the bar from 0.001 to 0.8 and InstallStep the remainder: half the bytes
    // give 0.5 * 0.799 + 0.001 = 0.4005.
    SetProgress(m_totalBytes > 0.0f ? shown / m_totalBytes * 0.799f + 0.001f : 0.001f);
    // Dividing by at least one second avoids a division by zero, and wild speeds, just after the
    // clock was reset.
    SetDownloadStats(shown, (shown - m_firstByteBaseline) / std::max(m_timeInState, 1.0f));
}

// The first call starts the thread, later calls follow its progress, and the last collects its
// texts and goes on to checking.
void AssetDownloadInstallTask::InstallStep()
{
    if (!m_installTask) {
        m_installTask = std::make_unique<KOBTaskAssetInstall>();
        // The thread takes over the files and the duty to release their tasks. The vector is
        // cleared because a moved-from one has no guaranteed content.
        m_installThread = new KOBTaskThreadAssetInstall(m_manager, m_asset, std::move(m_downloaded));
        m_downloaded.clear();
        KOBStartTask(m_installThread, m_installTask.get());
        return;
    }
    if (!m_installThread->IsFinished()) {
        SetProgress(m_installThread->Progress() * 0.2f + 0.8f);
        return;
    }
    // Copied now, because the thread object does not outlive the reset of its task below;
    // m_installThread is then only set to null, not deleted.
    m_summary = m_installThread->Summary();
    m_details = m_installThread->Details();
    // The thread still reports its end to the task: it goes only after that.
    KOBWaitForTask(m_installTask.get());
    m_installTask.reset();
    m_installThread = nullptr;
    // Checked again because newly installed assets may bring dependencies that were unknown
    // before.
    SetState(kChecking);
}

float AssetDownloadInstallTask::GetInstallProgress()
{
    return m_installThread ? m_installThread->Progress() : 0.0f;
}

bool AssetDownloadInstallTask::IsBusy() const
{
    // Relies on the order of the state values: those from kSearching to kInstalling must be
    // exactly the working ones.
    if (m_state >= kSearching && m_state <= kInstalling)
        return true;
    return m_state == kStopped && m_installThread && !m_installThread->IsFinished();
}

void AssetDownloadInstallTask::Retry()
{
    // The code clears first: a start that is refused at once sets its own.
    switch (m_state) {
    // Trying again cannot help here, so the state stays.
    case kTooNew:
        m_errorCode = 0;
        break;
    case kSearchFailed:
        m_errorCode = 0;
        SetState(kSearching);
        break;
    case kDownloadFailed:
        // Entries with a refusal text are dropped, as are addresses the service does not offer;
        // the others are queued again.
        for (const KOBTessarySearchResult& entry : m_failed)
            if (entry.result.empty() && IsServicePackage(entry.url))
                m_queue.push_back(entry);
        m_failed.clear();
        m_errorCode = 0;
        SetState(kDownloading);
        break;
    default:
        break;
    }
}

// Returns false only when asked not to wait while the install is still running. The downloads are
// released by then and their fields cleared, so it can be called again until it returns true.
bool AssetDownloadInstallTask::Cancel(bool wait)
{
    ReleaseCurrent();
    for (KOBTaskThreadAssetInstall::Downloaded& file : m_downloaded)
        m_manager.ReleaseDownload(file.task, true);
    m_downloaded.clear();
    if (!m_installTask)
        return true;
    m_installTask->RequestCancel();
    if (!wait && !m_installThread->IsFinished())
        return false;
    // On the main thread its services keep running while it waits.
    KOBWaitForTask(m_installTask.get());
    m_installTask.reset();
    m_installThread = nullptr;
    return true;
}

// After false the task still exists and the caller must keep the pointer and try again; after true
// it must not be used any more.
bool AssetDownloadInstallTask::Destroy(AssetDownloadInstallTask* task, bool wait)
{
    if (!task)
        return true;
    if (!task->Cancel(wait))
        return false;
    delete task;
    return true;
}

std::string AssetDownloadInstallTask::GetStatusText(bool shortText)
{
    switch (m_state) {
    case kSearching:
        return Fill(Localised("$asset_download_depend"), "NAME", m_currentName);
    case kDownloading: {
        std::string text = Localised("$asset_download_downloading");
        text = Fill(text, "CURRENT", KOBFormatDownloadSize(m_currentBytes, false));
        // A total of 0 means that no size is known yet.
        text = Fill(text, "TOTAL",
                    m_totalBytes > 0.0f ? KOBFormatDownloadSize(m_totalBytes, false)
                                        : Localised("$asset_download_unknown"));
        return Fill(text, "SPEED", KOBFormatDownloadSize(m_speed, true));
    }
    case kInstalling:
        return Localised("$asset_download_install");
    case kDone:
        return Localised("$asset_download_done");
    case kTooNew:
    case kSearchFailed:
    case kDownloadFailed:
        return GetErrorText(shortText);
    case kStopped:
        // The same state reads as cancelling while the install thread still runs and as cancelled
        // after that.
        return Localised(IsBusy() ? "$asset_download_cancelling" : "$asset_download_cancelled");
    default:
        return std::string();
    }
}

// The first match decides: a build that is too new, then the first refusal text from the service,
// then missing dependencies, and last the error code.
std::string AssetDownloadInstallTask::GetErrorText(bool shortText)
{
    const auto pick = [&](const char* key, const char* shortKey) { return Localised(shortText ? shortKey : key); };
    if (m_state == kTooNew)
        return Localised("$asset_download_compat_error");
    for (const KOBTessarySearchResult& entry : m_failed) {
        if (entry.result.empty())
            continue;
        // The service's sentences are compared letter by letter; any other wording is shown inside
        // the general server error.
        if (entry.result == "Unsupported content version.")
            return pick("$cm_error_unsupportedversion", "$cm_error_unsupportedversion_short");
        if (entry.result == "Asset removed due to a terms of service violation.")
            return Localised("$cm_error_assetremoved_terms");
        if (entry.result == "Asset removed at the creators request.")
            return Localised("$cm_error_assetremoved_request");
        return Fill(pick("$cm_error_unknownservererror", "$cm_error_unknownservererror_short"), "SERVER_ERROR",
                    entry.result);
    }
    if (m_state == kSearchFailed && m_errorCode == 0)
        return Localised("$asset_download_depend_fail");
    switch (m_errorCode) {
    case 2:
        return pick("$asset_download_error_host", "$asset_download_error_host_short");
    case 3: {
        std::string user, password, cookie;
        ZorviaLogin::GetCredentials(user, password, cookie);
        // With a stored user and password the text speaks of a failed login, otherwise of a
        // missing one.
        if (!user.empty() && !password.empty())
            return pick("$asset_download_error_auth", "$asset_download_error_auth_short");
        return pick("$asset_download_error_no_auth", "$asset_download_error_no_auth_short");
    }
    case 4:
        return pick("$asset_download_error_file", "$asset_download_error_file_short");
    case 7:
        return pick("$asset_download_error_trans", "$asset_download_error_trans_short");
    default: {
        std::string text = Localised("$asset_download_error_unknown");
        text = Fill(text, "STATE", std::to_string(m_state));
        return Fill(text, "ERROR_CODE", std::to_string(m_errorCode));
    }
    }
}
