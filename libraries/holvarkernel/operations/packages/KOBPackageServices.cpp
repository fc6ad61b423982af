/*
 * Gives the package code one replaceable object for its outside questions, with default answers.
 * Get falls back to a default object when none is installed, so callers need no set-up order. An
 * author check goes from IsKnownAuthor to a process-wide map, then to LookUpAuthor, which
 * downloads a page, waits and reads the reply as a tag container. Only a definite reply enters the
 * map, so a failed or timed-out look-up is tried again on the next call.
 */
#include "packages/KOBPackageServices.h"

#include "containers/TagContainer.h"
#include "entry/NIMAssetValidator.h"
#include "packages/KOBDownloadServices.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "time/CXClock.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

constexpr int64_t kPollMillis = 50;
// Flag of RequestDownload: a cached result is not reused.
constexpr uint32_t kFreshDownload = 2;

// Null means the defaults are in force. The pointer is not owned here, so an installed object must
// outlive its use.
std::atomic<KOBPackageServices*> s_installed{nullptr};

KOBPackageServices& Defaults()
{
    static KOBPackageServices defaults;
    return defaults;
}

// The authors asked about in this process: true known, false not found.
std::mutex s_authorsLock;
std::map<int32_t, bool>& Authors()
{
    static std::map<int32_t, bool> authors;
    return authors;
}

// One look-up: the profile page of the user id, over HTTPS only, given up
// after the time limit. Returns known, not found, or nothing (no answer).
int32_t LookUpAuthor(int32_t userId, bool& answered)
{
    // The result is kAuthorUnknown both for a definite not-found and for no answer at all; this
    // flag tells the two apart.
    answered = false;
    const CXString host = KOBPackageServices::Get().ServiceHost();
    if (host.IsEmpty())
        return KOBPackageServices::kAuthorUnknown;
    const CXString url = CXString::Format(
        "https://%s/games/gamefiles/holvar/scripts/profile_details.php?SearchCriteria=%d&SearchType=1", host.Text(),
        int(userId));
    KOBDownloadServices& downloads = KOBDownloadServices::Get();
    const std::shared_ptr<KOBDownloadTask> task = downloads.RequestDownload(url, kFreshDownload, -1);
    if (!task)
        return KOBPackageServices::kAuthorUnknown;
    const int64_t deadline = CXClock::MonotonicMillis() + KOBPackageServices::kAuthorLookupMillis;
    // Blocks the calling thread in steps of 50 ms, for about 15 seconds when no reply comes.
    while (!task->IsDone() && CXClock::MonotonicMillis() < deadline)
        CXClock::SleepMillis(kPollMillis);
    CXString file;
    int32_t result = KOBPackageServices::kAuthorUnknown;
    if (task->IsDone() && task->GetError() == KOBDownloadTask::kNoError && task->GetResult(file) && !file.IsEmpty()) {
        const CXAutoReference<HolvarAssetAccessor> root = HolvarAssetAccessorFolder::Make(CXString("/"), CXString());
        TagContainer reply;
        if (reply.LoadFromFile(root.Get(), file, "txt") && !reply.HasTag(TagContainer::MakeTagName("error"))) {
            const Zel::PString resultTag = TagContainer::MakeTagName("result");
            const Zel::PString userTag = TagContainer::MakeTagName("userid");
            for (uint64_t i = 0; i < reply.GetTagCount(); ++i) {
                const TagContainer record = reply.GetSoupAt(i);
                if (!record.IsAssigned())
                    continue;
                const Zel::PString text = record.GetString(resultTag);
                // A record about another user is passed over; one without a user id is taken to be
                // about this one.
                if (record.HasTag(userTag) && record.GetInt(userTag, 0) != userId)
                    continue;
                // The tag must exist, because an empty text counts as known below.
                if (!record.HasTag(resultTag))
                    continue;
                if (text.Length() == 0) {
                    answered = true;
                    result = KOBPackageServices::kAuthorKnown;
                    break;
                }
                // Does not end the search: a later record with an empty result still makes the
                // author known.
                if (text.CompareText("NOT FOUND") == 0)
                    answered = true;
            }
        }
    }
    // Reached on success, failure and time-out alike, so a task obtained above is given back.
    downloads.ReleaseDownload(task, false);
    return result;
}

} // namespace

bool KOBPackageServices::ValidateAsset(const KUID& kuid, HolvarAssetAccessor* storage, ResultsLog* log)
{
    ResultsLog quiet;
    NIMLib::AssetValidator validator;
    return validator.ValidateAsset(kuid, storage, log ? *log : quiet);
}

void KOBPackageServices::SendUsageStatisticsHit(const char*, const char*) {}

bool KOBPackageServices::IsKnownAuthor(int32_t userId)
{
    // Must come before the general rule for negative ids: -1 passes, -2 fails, and 0 goes on to
    // the look-up.
    if (userId == -2)
        return false;
    if (userId < 0)
        return true;
    {
        std::lock_guard<std::mutex> hold(s_authorsLock);
        const auto found = Authors().find(userId);
        if (found != Authors().end())
            return found->second;
    }
    // Asked outside the lock: a slow answer holds up no other id.
    bool answered = false;
    const bool known = LookUpAuthor(userId, answered) == kAuthorKnown;
    // Two threads may have asked about the same id at once; both store their answer and the later
    // one stays.
    if (answered) {
        std::lock_guard<std::mutex> hold(s_authorsLock);
        Authors()[userId] = known;
    }
    return known;
}

CXString KOBPackageServices::ServiceHost()
{
    return KOBDownloadServices::Get().PrebuiltHost();
}

bool KOBPackageServices::IsQuitting()
{
    return false;
}

KOBPackageServices& KOBPackageServices::Get()
{
    KOBPackageServices* installed = s_installed.load(std::memory_order_acquire);
    return installed ? *installed : Defaults();
}

KOBPackageServices* KOBPackageServices::Install(KOBPackageServices* services)
{
    // The release half pairs with the acquire load in Get, so a thread that sees the new pointer
    // also sees the object behind it fully set up.
    return s_installed.exchange(services, std::memory_order_acq_rel);
}

bool KOBIsKnownAuthor(int32_t userId)
{
    return KOBPackageServices::Get().IsKnownAuthor(userId);
}

void KOBForgetKnownAuthors()
{
    std::lock_guard<std::mutex> hold(s_authorsLock);
    Authors().clear();
}
