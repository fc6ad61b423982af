/*
 * Fills the service addresses, waiting time and download limits with defaults and lets a
 * configuration text replace them tag by tag. The constructor takes most defaults from the classes
 * that use them, so those values are defined in one place. Load then overwrites the members whose
 * tags are present and acceptable; a bad value costs only itself. The limits reach the download
 * manager only through ApplyDownloadLimits, which therefore belongs after Load.
 */
#include "settings/OnlineServiceSettings.h"

#include "account/ZorviaLogin.h"
#include "containers/TagContainer.h"
#include "download/DownloadManager.h"
#include "net/CXURL.h"
#include "stats/UsageStatistics.h"
#include "streams/CXStreamFile.h"
#include "system/VoskLog.h"
#include "tessary/KOBTessary.h"

#include <strings.h>
#include <sys/stat.h>

namespace {

void Log(const std::string& what)
{
    VoskLog::LogToCurrent(2, ("OnlineServiceSettings::Load> " + what).c_str());
}

// An address must be an http or https URL with a host.
bool ReadHost(const TagContainer& file, const char* tag, std::string& into)
{
    const Zel::PString name(tag);
    // A missing tag is no failure. False means the tag is there but its address was refused, and
    // then the target keeps its value.
    if (!file.HasTag(name))
        return true;
    const Zel::PString value = file.GetString(name);
    const std::string text = value.Text() ? value.Text() : "";
    CXURL url;
    url.Parse(text.c_str());
    // Schemes compare without regard to case, so "HTTPS" passes as well.
    if (!url.IsValid() || (strcasecmp(url.scheme, "http") != 0 && strcasecmp(url.scheme, "https") != 0)) {
        Log(std::string("'") + tag + "' is not an http or https address; the default stays");
        return false;
    }
    into = text;
    return true;
}

} // namespace

// The manager's host names carry no scheme, so https is put in front. Its byte limits are divided
// down to whole MiB, the unit of the file's tags.
OnlineServiceSettings::OnlineServiceSettings()
    : accountHost(ZorviaLogin::kDefaultAccountHost),
      webHost(std::string("https://") + DownloadManager::kDefaultWebHost),
      testHost(std::string("https://") + DownloadManager::kDefaultTestHost),
      contentHost(KOBTessary::kDefaultServiceHost),
      packageLimitMiB(int64_t(DownloadManager::kDefaultPackageLimit / DownloadManager::kMiB)),
      imageLimitMiB(int64_t(DownloadManager::kDefaultImageLimit / DownloadManager::kMiB)),
      otherLimitMiB(int64_t(DownloadManager::kDefaultOtherLimit / DownloadManager::kMiB)),
      freeSpaceReserveMiB(int64_t(DownloadManager::kDefaultFreeSpaceReserve / DownloadManager::kMiB))
{
    const UsageStatistics::Settings statistics;
    trackingHost = statistics.trackingHost;
    statisticsHost = statistics.statisticsHost;
    statisticsAccount = statistics.accountId;
    statisticsDomainHash = statistics.domainHash;
}

bool OnlineServiceSettings::Load(const std::string& path)
{
    struct stat info
    {};
    if (::stat(path.c_str(), &info) != 0)
        return true;
    CXStreamFile stream;
    TagContainer file;
    // The checks run left to right: a folder, or a file above 65536 bytes, is turned away before
    // anything is opened or parsed.
    if (!S_ISREG(info.st_mode) || info.st_size > 65536 || !stream.Open(path.c_str(), CXStreamFile::kModeRead) ||
        !file.LoadFromStream(stream, false) || !file.IsAssigned()) {
        Log("'" + path + "' does not read as a configuration text; the service defaults stay");
        return false;
    }
    bool ok = true;
    // "&=" evaluates its right side every time, so one refused address does not keep the later
    // ones from being read.
    ok &= ReadHost(file, "account-host", accountHost);
    ok &= ReadHost(file, "web-host", webHost);
    ok &= ReadHost(file, "test-host", testHost);
    ok &= ReadHost(file, "content-host", contentHost);
    ok &= ReadHost(file, "statistics-tracking-host", trackingHost);
    // These texts are taken unchecked; a tag with an empty text replaces the default by an empty
    // one.
    const auto text = [&](const char* tag, std::string& into) {
        const Zel::PString name(tag);
        if (file.HasTag(name)) {
            const Zel::PString value = file.GetString(name);
            into = value.Text() ? value.Text() : "";
        }
    };
    text("trust-file", trustFile);
    text("statistics-host", statisticsHost);
    text("statistics-account", statisticsAccount);
    const Zel::PString wait("listing-wait-seconds");
    if (file.HasTag(wait)) {
        // The fallback -1 lies outside the accepted range, so it is refused like any other bad
        // value.
        const int32_t seconds = file.GetInt(wait, -1);
        if (seconds >= 1 && seconds <= 86400) {
            listingWaitSeconds = seconds;
        } else {
            Log("'listing-wait-seconds' lies outside 1 to 86400; the default stays");
            ok = false;
        }
    }
    const Zel::PString hash("statistics-domain-hash");
    // No range is checked here, and a negative number wraps: -1 becomes 4294967295.
    if (file.HasTag(hash))
        statisticsDomainHash = uint32_t(file.GetInt(hash, 1));
    // The bound keeps the later conversion to bytes far inside 64 bits: 2^24 MiB of 2^20 bytes
    // each make 2^44.
    constexpr int32_t kMostMiB = 16777216;
    const auto mebibytes = [&](const char* tag, int64_t& into) {
        const Zel::PString name(tag);
        if (!file.HasTag(name))
            return;
        const int32_t value = file.GetInt(name, -1);
        if (value >= 0 && value <= kMostMiB) {
            into = value;
        } else {
            Log(std::string("'") + tag + "' lies outside 0 to 16777216; the default stays");
            ok = false;
        }
    };
    mebibytes("download-limit-package-mib", packageLimitMiB);
    mebibytes("download-limit-image-mib", imageLimitMiB);
    mebibytes("download-limit-other-mib", otherLimitMiB);
    mebibytes("download-free-space-mib", freeSpaceReserveMiB);
    return ok;
}

void OnlineServiceSettings::ApplyDownloadLimits(DownloadManager& manager) const
{
    // Widened to 64 bits before multiplying; a limit of 0 stays 0.
    manager.SetSizeLimit(DownloadManager::Kind::kPackage, uint64_t(packageLimitMiB) * DownloadManager::kMiB);
    manager.SetSizeLimit(DownloadManager::Kind::kImage, uint64_t(imageLimitMiB) * DownloadManager::kMiB);
    manager.SetSizeLimit(DownloadManager::Kind::kOther, uint64_t(otherLimitMiB) * DownloadManager::kMiB);
    manager.SetFreeSpaceReserve(uint64_t(freeSpaceReserveMiB) * DownloadManager::kMiB);
}
