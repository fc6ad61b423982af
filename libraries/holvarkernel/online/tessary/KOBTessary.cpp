/*
 * Keeps the asset index up to date from the content service: it asks a listing page what is new
 * since the last token, queues the file URLs the page names, and downloads and merges those files
 * one after another. Idle is the state machine that moves all this forward, called by the listing
 * thread or, without one, by a caller waiting in UpdateListingsNow. A pass begins when
 * m_checkRequested is set and ends when Idle raises m_passCount, which is what waiters watch. The
 * recursive state lock guards this state; the thread lock guards the thread object and must not be
 * waited for while the state lock is held.
 */
#include "tessary/KOBTessary.h"

#include "containers/TagContainer.h"
#include "database/KOBDatabase.h"
#include "download/DownloadManager.h"
#include "index/AssetIndex.h"
#include "io/ZelURL.h"
#include "streams/CXStream.h"
#include "streams/CXStreamFile.h"
#include "system/VoskLog.h"
#include "time/CXClock.h"

#include <chrono>
#include <cstdio>
#include <strings.h>

namespace {

// A missing tag reads as an empty text.
std::string TextOf(const Zel::PString& text) { return text.Text() ? std::string(text.Text()) : std::string(); }

void Log(const char* method, const std::string& what)
{
    const std::string line = std::string(method) + "> " + what;
    VoskLog::LogToCurrent(2, line.c_str());
}

// Listing files are fetched from the web only: a listed "file" URL must
// not make the client read a local file.
bool IsWebURL(const CXURL& url)
{
    return url.IsValid() && (strcasecmp(url.scheme, "http") == 0 || strcasecmp(url.scheme, "https") == 0);
}

// A short read gives 0 and not the bytes that did arrive. An empty stream thus reads as version 0,
// which Read refuses.
uint32_t ReadU32(CXStream& stream)
{
    uint32_t value = 0;
    if (stream.ReadBytes(&value, 4) != 4)
        value = 0;
    return value;
}

} // namespace

KOBTessary& KOBTessary::Get()
{
    static KOBTessary client;
    return client;
}

KOBTessary::KOBTessary() : m_epochNanos(CXClock::MonotonicNanos())
{
    m_host.Parse(kDefaultServiceHost);
    // These defaults tie the client to the global index and database; SetServices replaces all
    // three together.
    m_services.mergeListing = [](const std::string& path) {
        return AssetIndex::Global().ParseAssetIndexGZIP(CXString(path.c_str()));
    };
    m_services.databaseBusy = [] { return KOBIsDatabaseBusy(); };
    m_services.markModified = [] { AssetIndex::Global().MarkDirty(4096); };
}

KOBTessary::~KOBTessary() { StopListings(); }

// Retry times use this steady clock, so changing the system time neither shortens nor prolongs a
// wait.
double KOBTessary::EngineSeconds() const { return double(CXClock::MonotonicNanos() - m_epochNanos) / 1e9; }

// The listing time is stored between runs and so needs the calendar clock; the steady one has no
// meaning in another run.
int64_t KOBTessary::CalendarSeconds() { return CXClock::RealtimeNanos() / 1000000000; }

// Swaps the pointer only. Downloads still held are later released through whichever manager is set
// then, so call StopListings before changing it.
void KOBTessary::SetDownloadManager(DownloadManager* manager)
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    m_manager = manager;
}

void KOBTessary::SetServiceHost(const CXURL& host)
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    m_host = host;
}

// Callbacks may be left empty: without databaseBusy the database counts as free, without
// mergeListing each file counts as failed, and without markModified nothing is marked.
void KOBTessary::SetServices(Services services)
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    m_services = std::move(services);
}

void KOBTessary::SetEnabled(bool enabled)
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    m_enabled = enabled;
}

void KOBTessary::SetUpdateWaitLimitMs(int64_t ms)
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    m_waitLimitMs = ms;
}

void KOBTessary::SetMainThreadStep(std::function<void()> step)
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    m_mainThreadStep = std::move(step);
}

// The state lock is dropped before StartThread takes the thread lock. StopThread holds the thread
// lock while it waits for the listing thread, which needs the state lock in Idle; holding both
// here could lock all three up.
void KOBTessary::StartIfEnabled()
{
    bool enabled = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_stateLock);
        enabled = m_enabled;
    }
    if (enabled)
        StartThread();
}

void KOBTessary::StartThread()
{
    std::lock_guard<std::mutex> hold(m_threadLock);
    // Set before Start, so that the new thread does not find itself told to stop. A thread that is
    // already running is kept.
    m_running = true;
    if (m_thread && m_thread->IsRunning())
        return;
    m_thread.reset();
    m_thread = std::make_unique<ListingThread>(*this);
    m_thread->Start();
}

void KOBTessary::StopThread()
{
    std::lock_guard<std::mutex> hold(m_threadLock);
    {
        // The flag changes under the wake lock so that it cannot fall between the thread's test
        // and its sleep; the notification would then be lost and the stop would take up to 500 ms
        // longer.
        std::lock_guard<std::mutex> wake(m_wakeLock);
        m_running = false;
    }
    m_wake.notify_all();
    if (m_thread) {
        // Waits for the thread to end, so the caller must neither be that thread nor hold the
        // state lock.
        m_thread->StopAndWait();
        m_thread.reset();
    }
}

int32_t KOBTessary::LastPassStatus()
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    // 0 also before the first pass; 1 after a failure whose retry time has not been cleared by a
    // success.
    return m_retryNotBefore == 0 ? 0 : 1;
}

bool KOBTessary::IsThreadRunning()
{
    std::lock_guard<std::mutex> hold(m_threadLock);
    return m_thread && m_thread->IsRunning();
}

void KOBTessary::ListingThread::Run()
{
    while (m_owner.IsRunning() && !IsStopRequested()) {
        // Runs before the first wait, so a new thread acts at once, and without the wake lock, so
        // StopThread can set its flag during a long merge.
        m_owner.Idle();
        std::unique_lock<std::mutex> hold(m_owner.m_wakeLock);
        m_owner.m_wake.wait_for(hold, std::chrono::milliseconds(500), [this] { return !m_owner.IsRunning(); });
    }
}

// The caller holds the state lock. The pointers are cleared even without a manager, so Idle does
// not go on polling them.
void KOBTessary::ReleaseDownloadsLocked()
{
    if (m_manager) {
        m_manager->ReleaseDownload(m_listingDownload, true);
        m_manager->ReleaseDownload(m_fileDownload, true);
    }
    m_listingDownload = nullptr;
    m_fileDownload = nullptr;
}

// The thread goes first: once it has ended, it cannot request a new download after these are
// released. The pending list survives.
void KOBTessary::StopListings()
{
    StopThread();
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    ReleaseDownloadsLocked();
}

void KOBTessary::Shutdown()
{
    StopListings();
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    // A Write meant to keep the pending files has to come before this.
    m_pending.clear();
}

// Returns to the state of a client that has received nothing: the next request carries
// LASTRECEIVEDFILE=0, and the zero listing time lifts the interval. Running downloads are left
// alone.
void KOBTessary::ResetLocked()
{
    m_token = "0";
    m_lastListingTime = 0;
    m_retryNotBefore = 0;
    m_checkRequested = false;
    m_failureCount = 0;
    m_pending.clear();
}

void KOBTessary::Reset(bool stopFirst)
{
    if (stopFirst) {
        // Done without the state lock, which the ending thread may still need. With stopFirst
        // false, a running download carries on and its outcome is applied to the reset state.
        StopListings();
        std::lock_guard<std::recursive_mutex> hold(m_stateLock);
        m_pending.clear();
    }
    bool enabled = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_stateLock);
        ResetLocked();
        enabled = m_enabled;
    }
    if (enabled)
        StartThread();
}

bool KOBTessary::RequestCheck()
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    // True means that a listing request is already under way and will serve. Otherwise a check is
    // armed, but the listing interval still applies; UpdateListingsNow is the way round it.
    if (m_listingDownload)
        return true;
    m_checkRequested = true;
    m_failureCount = 0;
    m_retryNotBefore = 0;
    return false;
}

// Takes the lock again when called from RequestListingLocked, which the recursive mutex allows.
// With the token "0" the query is "?LASTRECEIVEDFILE=0&FORMAT=4".
CXURL KOBTessary::ListingURL()
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    CXURL url = m_host;
    url.SetPath(kListingPath);
    // The token comes from the service; escaped, it cannot add fields.
    const std::string query =
        std::string("?LASTRECEIVEDFILE=") + Zel::URLEscape(m_token.c_str()).Text() + "&FORMAT=4";
    std::snprintf(url.query, sizeof url.query, "%s", query.c_str());
    return url;
}

void KOBTessary::RequestListingLocked()
{
    // Returning without a request is a normal outcome: Idle then finds no download and ends the
    // pass. It also keeps an open pass from asking for the page again while its files are still
    // being fetched.
    if (CalendarSeconds() < m_lastListingTime + kListingIntervalSeconds)
        return;
    m_listingURL = ListingURL();
    m_listingDownload = m_manager->RequestDownload(m_listingURL, DownloadTask::kBypassCache, -1);
}

void KOBTessary::ParseSearchResults(const std::string& path)
{
    TagContainer listing;
    CXStreamFile file;
    if (file.Open(path.c_str(), CXStreamFile::kModeRead))
        listing.LoadFromStream(file, false);
    // A bad page leaves the token and the listing time as they were, so the next check asks the
    // same question and is not held back by the interval.
    if (!listing.IsAssigned() || !listing.HasTag(Zel::PString("timestamp"))) {
        Log("KOBTessary::ParseSearchResults", "bad data in '" + path + "'");
        return;
    }
    m_lastListingTime = CalendarSeconds();
    m_token = TextOf(listing.GetString(Zel::PString("timestamp")));
    const TagContainer files = listing.GetSoup(Zel::PString("files"));
    const uint64_t count = files.IsAssigned() ? files.GetTagCount() : 0;
    for (uint64_t i = 0; i < count && m_pending.size() < kMaxPendingFiles; ++i) {
        const std::string text = TextOf(files.GetString(Zel::PString(std::to_string(i).c_str())));
        CXURL url;
        url.Parse(text.c_str());
        if (!IsWebURL(url)) {
            Log("KOBTessary::ParseSearchResults", "ignored a listing file that is not a web address");
            continue;
        }
        // The list may still hold files from an earlier pass or from the stored record, and a file
        // listed again must not be merged twice.
        bool known = false;
        for (const CXURL& pending : m_pending)
            known = known || pending.Equals(url);
        if (!known)
            m_pending.push_back(url);
    }
    if (m_services.markModified)
        m_services.markModified();
}

void KOBTessary::Idle()
{
    // Held for the whole step, merge included, so getters on other threads wait until a merge is
    // over.
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    if (!m_manager || (m_services.databaseBusy && m_services.databaseBusy()))
        return;
    // Taken once for all four stages: a failure that sets now + 60 also keeps this same call from
    // starting a file or ending the pass.
    const double now = EngineSeconds();
    // 1. The listing page.
    if (m_listingDownload) {
        if (m_listingDownload->IsDone()) {
            std::string path;
            if (m_listingDownload->GetResult(path)) {
                m_retryNotBefore = 0;
                m_failureCount = 0;
                ParseSearchResults(path);
            } else {
                Log("KOBTessary::Idle", std::string("Asset update failed '") + m_listingURL.FormatForLog().Text() +
                                            "'. Retrying in 1 minute.");
                // The check stays armed, so the page is asked for again after the wait, as often
                // as needed; m_failureCount counts file failures only.
                m_retryNotBefore = now + 60;
            }
            m_manager->ReleaseDownload(m_listingDownload, true);
            m_listingDownload = nullptr;
        }
    } else if (m_checkRequested && now >= m_retryNotBefore) {
        RequestListingLocked();
    }
    // 2. The first pending file.
    if (m_fileDownload && m_fileDownload->IsDone()) {
        std::string path;
        const bool merged = m_fileDownload->GetResult(path) && m_services.mergeListing &&
                            m_services.mergeListing(path);
        // Copied for the log line, because the task is given back on the next line.
        const CXURL url = m_fileDownload->GetRequestedURL();
        m_manager->ReleaseDownload(m_fileDownload, true);
        m_fileDownload = nullptr;
        if (merged) {
            m_retryNotBefore = 0;
            m_failureCount = 0;
            // The downloaded file is the front one, as new URLs are added at the back. The list
            // can be empty if Read or Reset cleared it during the download.
            if (!m_pending.empty())
                m_pending.erase(m_pending.begin());
        } else if (++m_failureCount > 3) {
            ResetLocked();
            m_checkRequested = true;
        } else {
            Log("KOBTessary::Idle", std::string("Failed to download or parse '") + url.FormatForLog().Text() +
                                        "'. Retrying in 2 minutes.");
            // The first three failures in a row keep the file at the front and try it again after
            // 120 s each; a merge in between sets the count back to 0. The fourth drops the list
            // and the token through ResetLocked.
            m_retryNotBefore = now + 120;
        }
    }
    // 3. The next file.
    if (!m_fileDownload && !m_pending.empty() && now >= m_retryNotBefore)
        m_fileDownload = m_manager->RequestDownload(m_pending.front(), 0, -1);
    // 4. The end of a pass.
    if (m_checkRequested && now >= m_retryNotBefore && !m_listingDownload && !m_fileDownload) {
        // A pass ends only with nothing running and no retry wait left, so after a listing with
        // files the count rises once the last of them is done.
        ++m_passCount;
        m_checkRequested = false;
    }
}

bool KOBTessary::UpdateListingsNow()
{
    int64_t limitMs = 0;
    uint32_t passes = 0;
    std::function<void()> mainThreadStep;
    {
        std::lock_guard<std::recursive_mutex> hold(m_stateLock);
        // Read under the same lock that arms the check. Taken later, it could already include the
        // awaited pass, and the loop below would run into its deadline.
        passes = m_passCount.load();
        // If the listing request is already running, nothing is changed and the call waits for
        // that pass to end.
        if (!m_checkRequested) {
            m_retryNotBefore = 0;
            m_checkRequested = true;
            m_failureCount = 0;
            m_lastListingTime = 0;
        } else if (!m_listingDownload) {
            // A pass armed but not asking yet (as every reading of the state
            // record arms one) would end at the six-hour rule without
            // asking: a forced pass asks now.
            m_lastListingTime = 0;
            m_retryNotBefore = 0;
            m_failureCount = 0;
        }
        limitMs = m_waitLimitMs;
        // Called in the wait loop without the state lock, so that work bound to the main thread
        // goes on while that thread waits here.
        if (CXIsMainThread())
            mainThreadStep = m_mainThreadStep;
    }
    const int64_t deadline = CXClock::MonotonicMillis() + limitMs;
    while (m_passCount.load() == passes) {
        // Giving up cancels nothing: the pass stays armed and later Idle calls carry on with it.
        if (CXClock::MonotonicMillis() >= deadline) {
            Log("KOBTessary::UpdateListingsNow", "the content service did not answer in time");
            return false;
        }
        // Without the listing thread the caller does its work.
        bool threadRuns = false;
        {
            std::lock_guard<std::mutex> hold(m_threadLock);
            threadRuns = m_thread && m_thread->IsRunning();
        }
        if (mainThreadStep)
            mainThreadStep();
        if (!threadRuns)
            Idle();
        CXClock::SleepMillis(threadRuns ? 50 : 5);
    }
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    return m_retryNotBefore == 0;
}

// The old pending list is gone even if the record is refused. An unknown version leaves the token
// and time alone; a bad file count is found only after both were taken over.
bool KOBTessary::Read(CXStream& stream)
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    m_pending.clear();
    const uint32_t version = ReadU32(stream);
    if (version < 1 || version > 3) {
        char line[96];
        std::snprintf(line, sizeof line, "unknown file format version %u", version);
        Log("KOBTessary::Read", line);
        return false;
    }
    CXString token;
    stream.ReadString(token);
    int64_t time = 0;
    if (stream.ReadBytes(&time, 8) != 8)
        time = 0;
    const uint32_t count = ReadU32(stream);
    m_token = token.Text();
    m_lastListingTime = time;
    // If the clock was set back since the record was written, the interval would otherwise hold
    // back listings until that later date had passed.
    if (m_lastListingTime > CalendarSeconds()) {
        Log("KOBTessary::Read", "future-dated timestamp, resetting");
        m_lastListingTime = 0;
    }
    // The token of a version 1 or 2 record is read to get past it in the stream, then replaced by
    // the start value.
    if (version < 3)
        m_token = "0";
    // Each URL takes at least its 4-byte length and a 0 byte.
    const uint64_t left = stream.GetBytesLeft();
    // Checked before the loop so that a damaged count cannot drive it: 3 files need at least 15
    // bytes, so 14 left are refused. The 64-bit product cannot wrap.
    if (count > kMaxPendingFiles || uint64_t(count) * 5 > left) {
        Log("KOBTessary::Read", "bad pending file count");
        return false;
    }
    for (uint32_t i = 0; i < count && stream.GetError() == CXResultOK; ++i) {
        CXString text;
        stream.ReadString(text);
        CXURL url;
        url.Parse(text.Text());
        if (IsWebURL(url))
            m_pending.push_back(url);
    }
    // Arms a check for the next Idle, unless a listing request is running whose pass is still
    // open. The interval still applies, so a recently stored listing time leads straight on to the
    // pending files.
    if (!m_listingDownload) {
        m_checkRequested = true;
        m_retryNotBefore = 0;
        m_failureCount = 0;
    }
    return true;
}

// The order must match Read: version, token, 8-byte listing time, file count, then the URLs as
// text. A changed layout needs a new version number and a branch for it there.
void KOBTessary::Write(CXStream& stream)
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    const uint32_t version = kRecordVersion;
    stream.Write(&version, 4);
    stream.WriteString(m_token.c_str(), m_token.size());
    stream.Write(&m_lastListingTime, 8);
    const uint32_t count = uint32_t(m_pending.size());
    stream.Write(&count, 4);
    for (const CXURL& url : m_pending) {
        const Zel::PString text = url.Format();
        stream.WriteString(text.Text(), std::strlen(text.Text()));
    }
}

std::string KOBTessary::Token()
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    return m_token;
}

int64_t KOBTessary::LastListingTime()
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    return m_lastListingTime;
}

// Returns copies as text, so the caller can use them after the lock is gone.
std::vector<std::string> KOBTessary::PendingFiles()
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    std::vector<std::string> files;
    for (const CXURL& url : m_pending)
        files.push_back(url.Format().Text());
    return files;
}

uint32_t KOBTessary::FailureCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    return m_failureCount;
}

// In EngineSeconds, counted from construction and not a calendar time; 0 means that no retry is
// being waited for.
double KOBTessary::RetryNotBefore()
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    return m_retryNotBefore;
}

bool KOBTessary::CheckRequested()
{
    std::lock_guard<std::recursive_mutex> hold(m_stateLock);
    return m_checkRequested;
}
