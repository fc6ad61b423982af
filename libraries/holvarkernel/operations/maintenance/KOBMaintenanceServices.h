#pragma once

#include <cstdint>

class CXString;

// What the maintenance jobs need of layers above the operations: the
// renderer's start, the program's end, the desktop (an error box, the file
// browser), the content service client's listing thread and cached
// listing, the download manager's cache, and usage statistics. The program
// installs its own; the defaults find the renderer started and the program
// running, have no content service or download cache to touch and send no
// statistics.
class KOBMaintenanceServices
{
public:
    virtual ~KOBMaintenanceServices() = default;

    // Blocks until the renderer has started; false when it failed to.
    virtual bool WaitForRendererInit();
    // The program is on its way out: a validation started now is refused.
    virtual bool IsShuttingDown();
    virtual void PauseTessaryListing();
    virtual void ResumeTessaryListing();
    // Drops the content service client's cached listing state and asks it
    // for a fresh listing.
    virtual void ResetTessaryListing();
    virtual void PurgeDownloadCache();
    virtual void SendUsageStatisticsHit(const char* event, const char* text);
    // A modal error box without owner or caption; the default logs the text.
    virtual void ShowErrorBox(const char* text);
    // Shows the folder a file lies in (or the folder itself) in the desktop's
    // file browser, started with an argument list, never through a shell.
    // The default hands it to the kernel's desktop handler; the outcome is
    // not looked at.
    virtual void ShowInFileBrowser(const CXString& path);

    static KOBMaintenanceServices& Get();
    // Null puts the defaults back; returns the previous ones.
    static KOBMaintenanceServices* Install(KOBMaintenanceServices* services);
};
