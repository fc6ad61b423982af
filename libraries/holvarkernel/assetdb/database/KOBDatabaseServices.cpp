/*
 * Hands out the installed services or, while none are installed, a static default whose calls do
 * nothing; the atomic pointer is exchanged whole.
 */
#include "database/KOBDatabaseServices.h"

#include <atomic>

namespace {

std::atomic<KOBDatabaseServices*> g_installed{nullptr};

} // namespace

KOBDatabaseServices& KOBDatabaseServices::Get()
{
    static KOBDatabaseServices defaults;
    KOBDatabaseServices* installed = g_installed.load();
    return installed ? *installed : defaults;
}

KOBDatabaseServices* KOBDatabaseServices::Install(KOBDatabaseServices* services)
{
    return g_installed.exchange(services);
}
