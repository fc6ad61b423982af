#pragma once

#include <cstdint>

// What the maintenance jobs need of layers above the operations: the
// renderer's start, the content service client's listing thread and cached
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

    static KOBMaintenanceServices& Get();
    // Null puts the defaults back; returns the previous ones.
    static KOBMaintenanceServices* Install(KOBMaintenanceServices* services);
};
