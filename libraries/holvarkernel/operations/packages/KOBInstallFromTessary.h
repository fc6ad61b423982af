#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

#include <cstdint>

class ResultsLog;

// Installs an asset, and what the download service lists with it, from the
// download service: asks its text search for the KUID's newest replacement,
// downloads the package of every listed asset not installed here and
// installs it (commit, skip if installed). Searches are tried 3 times 10 s
// apart, each download 6 times with waits of 5 s growing to 25 s, all on
// the kernel clock. Packages are fetched only over HTTPS from the service
// host, and only they may be marked as pristine download content. True when
// at least one asset was installed; false at once without a service host.
bool KOBInstallFromTessary(const KUID& kuid, ResultsLog* log);

// "https://<host>/holvar/TSYT_Search_Text.php?Banners=1&SearchCriteria=<u:c[:v]>&textsearchID=1&DependencyLevel=5"
CXString KOBTessarySearchURL(const CXString& host, const KUID& kuid);
// The URL is "https://<host>/..." for exactly the service host.
bool KOBIsServiceURL(const CXString& url, const CXString& host);
