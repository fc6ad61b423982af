#include "maintenance/KOBMaintenanceServices.h"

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

KOBMaintenanceServices& KOBMaintenanceServices::Get()
{
    KOBMaintenanceServices* installed = s_installed.load(std::memory_order_acquire);
    return installed ? *installed : Defaults();
}

KOBMaintenanceServices* KOBMaintenanceServices::Install(KOBMaintenanceServices* services)
{
    return s_installed.exchange(services, std::memory_order_acq_rel);
}
