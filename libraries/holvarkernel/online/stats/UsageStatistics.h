#pragma once

#include <cstdint>
#include <string>

class DownloadManager;

// Reports that the user did something as one tracking-image request of the
// web-analytics service's classic protocol (version 5.3.9): a GET whose
// query carries the hit, sent through the download manager and never read.
// Process-wide state under one mutex: the request number and hit id (random,
// chosen on the first hit), first and previous hit times, a hit counter and
// the previous page, which is the next hit's referrer.
namespace UsageStatistics {

struct Settings
{
    // The service's tracking-image address: scheme and host.
    std::string trackingHost = "http://www.google-analytics.com";
    // Sent as "utmhn" and "utmac"; the domain hash goes into both cookies.
    std::string statisticsHost = "www.q8mgames.com";
    std::string accountId = "UA-0000000-1";
    uint32_t domainHash = 1;
};

void SetDownloadManager(DownloadManager* manager);
void SetSettings(const Settings& settings);
// The installation's client identifier, a hexadecimal text.
void SetClientIdentifier(const std::string& identifier);

// The next hit's URL; counts the hit.
std::string MakeHitURL(const char* name, const char* detail);
// Nothing without a download manager.
void SendUsageStatisticsHit(const char* name, const char* detail);

// The visitor id from a client identifier: "0" unless it reads as 8 bytes.
std::string VisitorId(const std::string& identifier);
// Back to no hits; the next first hit takes these numbers (tests).
void ResetForTests(uint32_t requestNumber, uint32_t hitId);

} // namespace UsageStatistics
