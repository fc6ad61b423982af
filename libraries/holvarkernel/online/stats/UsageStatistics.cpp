/*
 * Builds the URL of one analytics hit and has the download manager request it. One shared state
 * object serves all functions: the setters fill it, and MakeHitURL both reads and advances it, so
 * the order of hits shows in their times, counter and referrer. Sending copies the manager pointer
 * under the lock but uses it afterwards, so a manager must outlive any send in progress; clearing
 * the pointer does not wait for one.
 */
#include "stats/UsageStatistics.h"

#include "download/DownloadManager.h"
#include "io/ZelURL.h"
#include "net/CXURL.h"
#include "system/VoskLog.h"
#include "time/CXClock.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

namespace {

struct State
{
    std::mutex lock;
    DownloadManager* manager = nullptr;
    UsageStatistics::Settings settings;
    std::string clientIdentifier;
    bool started = false;
    bool numbersGiven = false;
    uint32_t requestNumber = 0;
    uint32_t hitId = 0;
    uint64_t firstHitTime = 0;
    uint64_t previousHitTime = 0;
    uint32_t hitCounter = 0;
    std::string previousPage = "-";
};

State& TheState()
{
    // Built on first use, which the language makes thread-safe, so callers need no start-up order.
    static State state;
    return state;
}

std::string Escape(const char* text) { return text ? Zel::URLEscape(text).Text() : std::string(); }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

namespace UsageStatistics {

void SetDownloadManager(DownloadManager* manager)
{
    std::lock_guard<std::mutex> hold(TheState().lock);
    TheState().manager = manager;
}

void SetSettings(const Settings& settings)
{
    std::lock_guard<std::mutex> hold(TheState().lock);
    TheState().settings = settings;
}

void SetClientIdentifier(const std::string& identifier)
{
    std::lock_guard<std::mutex> hold(TheState().lock);
    TheState().clientIdentifier = identifier;
}

std::string VisitorId(const std::string& identifier)
{
    std::string text = identifier;
    // Short identifiers are padded with zeros on the left; one above 16 digits gives "0".
    while (text.size() < 16)
        text.insert(text.begin(), '0');
    if (text.size() != 16)
        return "0";
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return "0";
        // Byte pairs in order, read as a little-endian number.
        value |= uint64_t(high * 16 + low) << (8 * i);
    }
    // The mask keeps 31 bits, so only the first four byte pairs count: "1234000000000000" reads as
    // 0x3412 and gives "13330".
    return std::to_string(value & 0x7fffffffu);
}

std::string MakeHitURL(const char* name, const char* detail)
{
    State& state = TheState();
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.started) {
        state.started = true;
        // ResetForTests leaves its own numbers in place here, which makes the URL's random parts
        // predictable.
        if (!state.numbersGiven) {
            std::random_device random;
            state.requestNumber = random() & 0x7fffffffu;
            state.hitId = random() & 0x7fffffffu;
        }
        state.firstHitTime = uint64_t(CXClock::RealtimeNanos() / 1000000000);
        state.previousHitTime = state.firstHitTime;
    }
    const std::string visitor = VisitorId(state.clientIdentifier);
    const uint64_t now = uint64_t(CXClock::RealtimeNanos() / 1000000000);
    // Counted before the cookie is written, so the first hit carries 1.
    ++state.hitCounter;
    const Settings& s = state.settings;
    char cookie[512];
    // "%%3D" prints as "%3D", an equals sign already escaped for the query. The cookie's parts are
    // numbers of limited length, so `used` stays well below the buffer size and the second call
    // can continue at that point.
    int used = std::snprintf(cookie, sizeof cookie, "__utma%%3D%u.%s.%llu.%llu.%llu.%u%%3B", s.domainHash,
                             visitor.c_str(), (unsigned long long)state.firstHitTime,
                             (unsigned long long)state.previousHitTime, (unsigned long long)now, state.hitCounter);
    std::snprintf(cookie + used, sizeof cookie - size_t(used),
                  "%%2B__utmz%%3D%u.%lld.1.1.utmcsr%%3D%s%%7Cutmccn%%3D%s%%7Cutmcmd%%3D%s%%3B", s.domainHash,
                  (long long)now, "(direct)", "(direct)", "(none)");
    const std::string page = "%2f" + Escape(name) + "%2e" + Escape(detail);
    // Taken before the new page replaces it; the first hit refers to "-".
    const std::string referrer = state.previousPage;
    state.previousPage = page;
    std::string url = s.trackingHost + "/__utm.gif";
    url += "?utmwv=5.3.9";
    url += "&utms=1";
    url += "&utmn=" + std::to_string(state.requestNumber);
    url += "&utmhn=" + s.statisticsHost;
    url += "&utmcs=ISO-8859-1";
    url += "&utmsr=1024x768";
    url += "&utmvp=1024x768";
    url += "&utmsc=24-bit";
    url += "&utmul=en-us";
    url += "&utmje=0";
    url += "&utmfl=-";
    url += "&utmhid=" + std::to_string(state.hitId);
    url += "&utmr=" + referrer;
    url += "&utmp=" + page;
    url += "&utmac=" + s.accountId;
    url += "&utmcc=" + std::string(cookie);
    url += "&utmu=qB~";
    // Stored only after the cookie has used the old value: hits at 100, 130 and 190 seconds give
    // the third one 100, 130, 190 and the counter 3.
    state.previousHitTime = now;
    return url;
}

void SendUsageStatisticsHit(const char* name, const char* detail)
{
    DownloadManager* manager = nullptr;
    {
        // The lock must end with this block: MakeHitURL takes the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> hold(TheState().lock);
        manager = TheState().manager;
    }
    if (!manager)
        return;
    // The hit is counted here, even if it is then dropped as too long.
    const std::string text = MakeHitURL(name, detail);
    CXURL url;
    url.Parse(text.c_str());
    // A hit longer than a request URL holds is dropped, never sent cut.
    if (text != url.Format().Text()) {
        VoskLog::LogToCurrent(2, "UsageStatistics::SendUsageStatisticsHit> hit too long, not sent");
        return;
    }
    DownloadTask* task = manager->RequestDownload(url, DownloadTask::kBypassCache, -1);
    manager->ReleaseDownload(task, false);
}

// Manager, settings and client identifier stay as they are. The zeroed times are replaced on the
// next hit, because `started` is false again.
void ResetForTests(uint32_t requestNumber, uint32_t hitId)
{
    State& state = TheState();
    std::lock_guard<std::mutex> hold(state.lock);
    state.started = false;
    state.numbersGiven = true;
    state.requestNumber = requestNumber;
    state.hitId = hitId;
    state.firstHitTime = 0;
    state.previousHitTime = 0;
    state.hitCounter = 0;
    state.previousPage = "-";
}

} // namespace UsageStatistics
