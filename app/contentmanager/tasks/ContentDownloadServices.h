#pragma once

#include "kuid/KUID.h"

#include <vector>

class DownloadManager;

// Where the content manager's downloads go: the process's download manager,
// the one the online start-up gives the download job
// (KOBTaskDownloadContent::SetProgramManager) and takes back (null) before
// it goes; SetManager sets that same manager.
// Without one the download commands refuse with a log line and the details
// window's download button stays disabled. Main thread only; a job started
// here uses the manager on its own thread, so the owner cancels and awaits
// the content jobs (KOBTaskHolvarContent::CancelAllAndWait) before it
// destroys the manager.
class ContentDownloadServices
{
public:
    static void SetManager(DownloadManager* manager);
    static DownloadManager* Manager();
    static bool IsAvailable() { return Manager() != nullptr; }

    // Starts the content download job for the assets (null KUIDs left out,
    // duplicates merged, order kept) with its results window titled "Asset
    // Download", closing when done. False, with a log line, without a
    // download manager or without any asset.
    static bool StartDownload(const std::vector<KUID>& assets);

    // The asset a "holvar://install/<kuid>" link names (scheme and host in
    // any letter case; the KUID in its strict form, nothing after it), or the
    // null KUID for any other link.
    static KUID KUIDFromInstallLink(const char* link);
};
