#include "VoskDatabaseService.h"

#include "database/KOBDatabase.h"
#include "dbtasks/KOBAssetImageCache.h"
#include "dbtasks/KOBNameRefresh.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "manager/SpecsManager.h"
#include "threads/CXThread.h"
#include "log/ZelLogChannel.h"
#include "net/DatabaseIPC.h"
#include "paths/ZelDataPaths.h"
#include "AppPeriodicThread.h"
#include "AppStopSignals.h"

#include <unistd.h>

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

constexpr int64_t kIdleStepMillis = 1000;

// Another running program that owns the database: this one waits for it to
// end before it loads, and the user is told so rather than left guessing.
void ReportOtherOwner()
{
    DatabaseIPCRecord record{};
    if (!IPCReadRecord(record) || record.owner == kIPCNoProcess || record.owner == uint32_t(::getpid()))
        return;
    Zel::LogWarning("VoskDatabaseService::OpenAssetDatabase> the asset database in '%s' is in use by another "
                    "program (process %u); waiting for that program to end (Ctrl-C gives up)",
                    Zel::GetUserDataPath().Text(), unsigned(record.owner));
    // Nothing is loaded while it waits: a stop signal may just end the process.
    AppSetStopSignalEndsAtOnce(true);
}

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
    // New KUIDs are checked against the index and their base kept in the
    // user settings; dependency queries see the obsoletion tables.
    KOBInstallIndexServices();
    if (!KOBOpenDatabase(open))
        return false;
    ReportOtherOwner();
    if (!m_idle) {
        // Stopped at once on close: the final write never waits out a step.
        // Apart from the application's housekeeping thread (which releases
        // idle specs): this one stops before the database's final write.
        // Finished picture downloads become files of the image cache here.
        m_idle = std::make_unique<AppPeriodicThread>("KOBDatabaseIdle", kIdleStepMillis, [] {
            KOBDatabaseIdle();
            KOBAssetImageCache::Global().Service();
        });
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
    // A name refresh walks the index: it ends before the index goes.
    KOBStopLocalisedNameRefresh();
    // The idle step never runs beside the final write.
    if (m_idle) {
        m_idle->StopAndWait();
        m_idle.reset();
    }
    // Running picture downloads are dropped and the cache's index written,
    // while the thumbnails folder is still the database's.
    KOBAssetImageCache::Global().Shutdown();
    if (m_specs) {
        m_specs->Clear();
        m_specs.reset();
    }
    KOBCloseDatabase();
}
