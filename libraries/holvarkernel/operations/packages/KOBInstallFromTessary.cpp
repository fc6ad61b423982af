/*
 * Turns one KUID into installed assets by way of two kinds of download: a text search, whose reply
 * is loaded into a TagContainer and reduced to records, and then one package per record, which
 * goes to KOBInstallCDP. Both kinds use the same pattern of requesting a task, polling it in
 * WaitFor, reading its file and releasing it. The calling thread is blocked throughout, including
 * during the pauses between tries. A failed search ends the whole run, while a package that keeps
 * failing is logged and the next record is tried.
 */
#include "packages/KOBInstallFromTessary.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "packages/KOBDownloadServices.h"
#include "packages/KOBInstallAsset.h"
#include "packages/KOBInstallPackages.h"
#include "packages/KOBPackageServices.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "threads/CXThread.h"
#include "time/CXClock.h"
#include "workers/CXWorkerHost.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kPollMillis = 50;
constexpr int64_t kSearchRetryMillis = 10000;
constexpr int32_t kSearchAttempts = 3;
constexpr int64_t kDownloadDelayStepMillis = 5000;
constexpr int64_t kDownloadDelayLimitMillis = 25000;
// A download that has not ended after this long is given up.
constexpr int64_t kDownloadLimitMillis = 30 * 60 * 1000;
constexpr uint32_t kFreshDownload = 2;

struct Record
{
    KUID kuid;
    CXString url;
};

// Sets all three parameters for every message, whether or not its text uses them, so a caller can
// leave out those it has no value for.
void Say(ResultsLog* log, int32_t level, const char* text, const KUID& kuid, int32_t error = 0, int32_t attempts = 0)
{
    if (!log)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(TagContainer::MakeTagName("kuid"), kuid.ToString());
    parameters.SetString(TagContainer::MakeTagName("error"), Zel::PString(std::to_string(error).c_str()));
    parameters.SetString(TagContainer::MakeTagName("attempts"), Zel::PString(std::to_string(attempts).c_str()));
    log->AddEntry(level, CXString(text), parameters, KUID::Null());
}

// Waits for the download to end; the main thread keeps its queue running.
bool WaitFor(KOBDownloadTask& task, bool mainThread)
{
    const int64_t deadline = CXClock::MonotonicMillis() + kDownloadLimitMillis;
    while (!task.IsDone()) {
        // False means the wait was given up while the task was still running. Callers must
        // therefore ask IsDone before they trust GetError.
        if (CXClock::MonotonicMillis() >= deadline || KOBPackageServices::Get().IsQuitting())
            return false;
        CXClock::SleepMillis(kPollMillis);
        // At most one queued job runs per poll, so on the main thread the queue advances by one
        // job about every 50 ms.
        if (mainThread)
            CXWorkerHost::Get().RunOneMainThreadJob();
    }
    return true;
}

std::vector<Record> ParseResults(const TagContainer& reply)
{
    std::vector<Record> records;
    if (reply.HasTag(TagContainer::MakeTagName("none")))
        return records;
    const Zel::PString latest = TagContainer::MakeTagName("latest-version");
    const Zel::PString path = TagContainer::MakeTagName("latest-version-path");
    for (uint64_t i = 0; i < reply.GetTagCount(); ++i) {
        const TagContainer item = reply.GetSoupAt(i);
        if (!item.IsAssigned())
            continue;
        // Two listed versions can resolve to the same replacement, so the duplicate test below
        // compares the resolved KUIDs and not the listed ones.
        const KUID kuid = KOBResolveObsoletion(item.GetAsKUID(latest, KUID::Null()));
        if (kuid.IsNull())
            continue;
        bool seen = false;
        for (const Record& record : records)
            seen = seen || record.kuid == kuid;
        // The first entry for a KUID wins. Its path is kept even when empty, and the caller then
        // skips that record.
        if (!seen)
            records.push_back({kuid, CXString(item.GetString(path).TextOrEmpty())});
    }
    return records;
}

} // namespace

CXString KOBTessarySearchURL(const CXString& host, const KUID& kuid)
{
    return CXString::Format("https://%s/holvar/TSYT_Search_Text.php?Banners=1&SearchCriteria=%s&textsearchID=1&"
                            "DependencyLevel=5",
                            host.Text(), kuid.ToSeparatedText(':').Text());
}

bool KOBIsServiceURL(const CXString& url, const CXString& host)
{
    if (host.IsEmpty())
        return false;
    // The closing slash ends the host name. Without it, a longer host name that begins with the
    // same letters would match too. The comparison is exact, so a different letter case is
    // refused.
    const std::string prefix = "https://" + std::string(host.View()) + "/";
    return url.View().substr(0, prefix.size()) == prefix;
}

bool KOBInstallFromTessary(const KUID& requested, ResultsLog* given)
{
    KOBPackageServices& services = KOBPackageServices::Get();
    const CXString host = services.ServiceHost();
    if (host.IsEmpty())
        return false;
    const KUID kuid = KOBResolveObsoletion(requested);
    // False here means only that nothing had to be installed. The test uses the resolved KUID, so
    // an installed replacement counts as well.
    if (KOBIsAssetLocal(kuid))
        return false;
    ResultsLog temporary;
    // From here on log is never null. Without a caller's log, the messages go to a temporary one
    // that ends with this call.
    ResultsLog* log = given ? given : &temporary;
    const bool mainThread = CXIsMainThread();
    KOBDownloadServices& downloads = KOBDownloadServices::Get();

    TagContainer reply;
    bool found = false;
    for (int32_t attempt = 1; attempt <= kSearchAttempts && !found; ++attempt) {
        const std::shared_ptr<KOBDownloadTask> task =
            downloads.RequestDownload(KOBTessarySearchURL(host, kuid), kFreshDownload, -1);
        if (!task)
            return false;
        CXString file;
        // The order matters: the error and the result are read only once WaitFor has seen the task
        // end.
        if (WaitFor(*task, mainThread) && task->GetError() == KOBDownloadTask::kNoError && task->GetResult(file)) {
            const CXAutoReference<HolvarAssetAccessor> root = HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
            // The reply is loaded before the task that supplied the file is released.
            reply.LoadFromFile(root.Get(), file, "txt");
            downloads.ReleaseDownload(task, true);
            found = true;
            break;
        }
        // A task that was given up has no final error of its own yet, so it is reported as
        // cancelled.
        const int32_t error = task->IsDone() ? task->GetError() : KOBDownloadTask::kCancelled;
        downloads.ReleaseDownload(task, false);
        // The last attempt returns here, so the 10 s pause only ever comes between two attempts.
        if (attempt == kSearchAttempts) {
            Say(log, ResultsLevelError, "The Tessary search for $(KUID) failed $(ATTEMPTS) times (error $(ERROR)).",
                kuid, error, attempt);
            return false;
        }
        Say(log, ResultsLevelInformation,
            "The Tessary search for $(KUID) failed (error $(ERROR)); the query will be retried.", kuid, error);
        CXClock::SleepMillis(kSearchRetryMillis);
    }

    bool result = false;
    for (const Record& record : ParseResults(reply)) {
        // Tested for each record as its turn comes, so an asset that an earlier package of this
        // loop brought in is not downloaded again.
        if (record.url.IsEmpty() || KOBIsAssetLocal(record.kuid))
            continue;
        if (!KOBIsServiceURL(record.url, host)) {
            // Content is taken only from the service itself, over verified TLS.
            Say(log, ResultsLevelError, "The download path of $(KUID) is not on the Tessary service; it was not fetched.",
                record.kuid);
            continue;
        }
        for (int64_t delay = 0;;) {
            const std::shared_ptr<KOBDownloadTask> task = downloads.RequestDownload(record.url, 0, -1);
            // No task at all ends the run, but installs made for earlier records still count in
            // the result.
            if (!task)
                return result;
            CXString file;
            if (WaitFor(*task, mainThread) && task->GetError() == KOBDownloadTask::kNoError && task->GetResult(file)) {
                const uint32_t options = kKOBInstallCommit | kKOBInstallSkipIfInstalled | kKOBInstallVerifiedDownload;
                if (KOBInstallCDP(file, log, options, nullptr, nullptr) > 0)
                    result = true;
                // Released only after KOBInstallCDP has finished with the file. A package that
                // arrived but installed nothing is not downloaded again.
                downloads.ReleaseDownload(task, false);
                break;
            }
            const int32_t error = task->IsDone() ? task->GetError() : KOBDownloadTask::kCancelled;
            downloads.ReleaseDownload(task, false);
            // The delay starts at 0 and grows after each failure: 5000, 10000, 15000, 20000,
            // 25000. The sixth failure finds 25000 here and gives up on this record only.
            if (delay >= kDownloadDelayLimitMillis) {
                Say(log, ResultsLevelError, "The download path of $(KUID) cannot be resolved.", record.kuid, error);
                break;
            }
            delay += kDownloadDelayStepMillis;
            CXClock::SleepMillis(delay);
            Say(log, ResultsLevelWarning, "The download of $(KUID) failed (error $(ERROR)); it will be retried.",
                record.kuid, error);
            // The asset may have been installed by other means during the pause.
            if (KOBIsAssetLocal(record.kuid))
                break;
        }
    }
    return result;
}
