#pragma once

#include <cstdint>
#include <string>

class DownloadManager;

// Where the online services are and how they are reached, for one
// installation: the account service, its web site (and test site), the
// content service, the trust store for https, how long a forced listing
// update may wait, the usage statistics' addresses, and how large a download
// may grow. Every value has the service's own default (the download limits
// the download manager's); a file "online.txt" in the user data folder (a
// configuration text) changes any of them, so a private mirror or a test
// service can stand in. Unknown tags are ignored; a value that does not
// read keeps its default and is named in a log line.
struct OnlineServiceSettings
{
    static constexpr const char* kFileName = "online.txt";

    std::string accountHost;           // "account-host"
    std::string webHost;               // "web-host"
    std::string testHost;              // "test-host"
    std::string contentHost;           // "content-host"
    std::string trustFile;             // "trust-file": certificates in place of the system's
    int64_t listingWaitSeconds = 300;  // "listing-wait-seconds", 1 to 86400
    std::string trackingHost;          // "statistics-tracking-host"
    std::string statisticsHost;        // "statistics-host"
    std::string statisticsAccount;     // "statistics-account"
    uint32_t statisticsDomainHash = 1; // "statistics-domain-hash"
    // The largest download of each kind, in MiB (0: no limit), and the space
    // a download leaves free on the cache's disk; 0 to 16777216 each.
    int64_t packageLimitMiB;           // "download-limit-package-mib"
    int64_t imageLimitMiB;             // "download-limit-image-mib"
    int64_t otherLimitMiB;             // "download-limit-other-mib"
    int64_t freeSpaceReserveMiB;       // "download-free-space-mib"

    OnlineServiceSettings();
    // A missing file keeps the defaults and is no failure; false for a file
    // that exists but does not read as a configuration text.
    bool Load(const std::string& path);
    // The download limits and the reserve into the manager.
    void ApplyDownloadLimits(DownloadManager& manager) const;
};
