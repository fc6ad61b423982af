#include "VoskDatabaseService.h"

#include "database/KOBDatabase.h"
#include "folders/KOBDatabaseFolders.h"
#include "manager/SpecsManager.h"
#include "threads/CXThread.h"
#include "time/CXClock.h"

#include <atomic>

namespace {

std::atomic<void (*)(uint32_t)> g_shellOnChange{nullptr};

// The specs hear of changed records first (a failed load may work now), then the shell.
void OnDatabaseChange(uint32_t changes)
{
    if (SpecsManager* specs = SpecsManager::Get())
        specs->OnDatabaseChange(changes);
    if (void (*shell)(uint32_t) = g_shellOnChange.load())
        shell(changes);
}

class DatabaseIdleThread final : public CXThread
{
public:
    DatabaseIdleThread() : CXThread("KOBDatabaseIdle") {}
    void Run() override
    {
        while (!IsStopRequested()) {
            KOBDatabaseIdle();
            // Specs unused for 31 s go (the housekeeping's purge, until the shell has one).
            if (SpecsManager* specs = SpecsManager::Get())
                specs->PurgeUnusedSpecs(60);
            // Short steps, so a stop request is seen at once.
            for (int step = 0; step < 10 && !IsStopRequested(); ++step)
                CXClock::SleepMillis(100);
        }
    }
};

} // namespace

VoskDatabaseService::VoskDatabaseService() = default;
VoskDatabaseService::~VoskDatabaseService() = default;

void VoskDatabaseService::SetupDatabaseFolders()
{
    KOBSetupDatabaseFolders();
}

bool VoskDatabaseService::OpenAssetDatabase(const AppDatabaseOpenParams& parameters)
{
    KOBDatabaseOpenParams open;
    g_shellOnChange.store(parameters.onChange);
    open.onChange = &OnDatabaseChange;
    if (!m_specs)
        m_specs = std::make_unique<SpecsManager>();
    open.allowRecovery = parameters.allowRecovery;
    open.runContentService = parameters.runContentService;
    if (!KOBOpenDatabase(open))
        return false;
    if (!m_idle) {
        m_idle = std::make_unique<DatabaseIdleThread>();
        m_idle->Start();
    }
    return true;
}

void VoskDatabaseService::FlushAssetDatabase(bool closing)
{
    KOBFlushDatabase(closing);
}

void VoskDatabaseService::CloseAssetDatabase()
{
    // The idle step never runs beside the final write.
    if (m_idle) {
        m_idle->StopAndWait();
        m_idle.reset();
    }
    if (m_specs) {
        m_specs->Clear();
        m_specs.reset();
    }
    KOBCloseDatabase();
}
