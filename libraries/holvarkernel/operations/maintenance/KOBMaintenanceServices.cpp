/*
 * Holds the default maintenance services and the switch between them and the program's own. The
 * defaults do nothing or give the answer that lets work go on, except that the error box becomes a
 * log line and the file browser call goes to CXShowInExplorer.
 */
#include "maintenance/KOBMaintenanceServices.h"

#include "log/ZelLogChannel.h"
#include "system/CXShell.h"
#include "text/CXString.h"

#include <atomic>

namespace {

std::atomic<KOBMaintenanceServices*> s_installed{nullptr};

KOBMaintenanceServices& Defaults()
{
    static KOBMaintenanceServices defaults;
    return defaults;
}

} // namespace

bool KOBMaintenanceServices::WaitForRendererInit()
{
    return true;
}

bool KOBMaintenanceServices::IsShuttingDown()
{
    return false;
}

void KOBMaintenanceServices::PauseTessaryListing() {}

void KOBMaintenanceServices::ResumeTessaryListing() {}

void KOBMaintenanceServices::ResetTessaryListing() {}

void KOBMaintenanceServices::PurgeDownloadCache() {}

void KOBMaintenanceServices::SendUsageStatisticsHit(const char*, const char*) {}

void KOBMaintenanceServices::ShowErrorBox(const char* text)
{
    Zel::LogError("KOBMaintenanceServices::ShowErrorBox> %s", text ? text : "");
}

void KOBMaintenanceServices::ShowInFileBrowser(const CXString& path)
{
    CXShowInExplorer(path);
}

KOBMaintenanceServices& KOBMaintenanceServices::Get()
{
    // Read anew on each call, so newly installed services are seen by the next Get, not through
    // references already handed out.
    KOBMaintenanceServices* installed = s_installed.load(std::memory_order_acquire);
    return installed ? *installed : Defaults();
}

KOBMaintenanceServices* KOBMaintenanceServices::Install(KOBMaintenanceServices* services)
{
    // Takes no ownership; the caller can keep the returned pointer and install it again later.
    return s_installed.exchange(services, std::memory_order_acq_rel);
}
