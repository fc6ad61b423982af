/*
 * Keeps the installed client in one atomic pointer and makes a caller wait by polling that
 * client's counter. The wait loads the pointer once, so a client swapped out meanwhile is still
 * used until the wait returns.
 */
#include "dbtasks/KOBContentServiceWait.h"

#include "log/ZelLogChannel.h"
#include "maintenance/KOBMaintenanceServices.h"
#include "threads/ZelThread.h"
#include "time/CXClock.h"
#include "workers/KOBPumpMainThread.h"

#include <atomic>

namespace {

constexpr int64_t kStepMillis = 50;

std::atomic<KOBContentServiceClient*> g_client{nullptr};

} // namespace

KOBContentServiceClient* KOBContentServiceClient::Install(KOBContentServiceClient* client)
{
    return g_client.exchange(client);
}

KOBContentServiceClient* KOBContentServiceClient::Installed()
{
    return g_client.load();
}

bool KOBWaitForContentServiceResponse()
{
    KOBContentServiceClient* client = g_client.load();
    if (!client) {
        Zel::LogWarning("KOBWaitForContentServiceResponse> no content service client");
        return false;
    }
    const bool mainThread = Zel::IsMainThread();
    // Only a move after this reading ends the wait. The loop tests for inequality, so a wrap from
    // 4294967295 to 0 counts too.
    const uint32_t start = client->GetStateCounter();
    while (client->GetStateCounter() == start) {
        if (KOBMaintenanceServices::Get().IsShuttingDown()) {
            Zel::LogWarning("KOBWaitForContentServiceResponse> the program is closing");
            return false;
        }
        if (mainThread) {
            KOBPumpMainThread();
            client->ServeMainThread();
            // Serving the client may itself end the request; looking again here avoids one more
            // sleep.
            if (client->GetStateCounter() != start)
                break;
        }
        CXClock::SleepMillis(kStepMillis);
    }
    return client->GetLastStatus() == 0;
}
