#pragma once

#include <cstdint>
#include <string>

// Where the online services are and how they are reached, for one
// installation: the account service, its web site (and test site), the
// content service, the trust store for https, how long a forced listing
// update may wait, and the usage statistics' addresses. Every value has the
// service's own default; a file "online.txt" in the user data folder (a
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

    OnlineServiceSettings();
    // A missing file keeps the defaults and is no failure; false for a file
    // that exists but does not read as a configuration text.
    bool Load(const std::string& path);
};
