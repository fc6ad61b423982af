#include "VoskOperationsService.h"

#include "AppState.h"
#include "GameScriptStartUp.h"
#include "index/AssetIndex.h"
#include "log/ZelLogChannel.h"
#include "maintenance/KOBRepairDatabase.h"
#include "spec/HolvarBaseSpec.h"
#include "startup/GSScriptStartup.h"
#include "time/CXClock.h"

#include <algorithm>

void VoskOperationsService::RepairDatabaseAtStartup()
{
    const int32_t level = std::max(kKOBRepairBuiltins, AssetIndex::Global().GetRepairLevel());
    KOBTaskRepairDatabase task;
    if (!task.Run(level, true)) {
        Zel::LogError("VoskOperationsService::RepairDatabaseAtStartup> another repair is running");
        return;
    }
    Zel::LogProgress("Repaired the asset database at level %d (%s): %d warning(s), %d error(s)", level,
                     KOBRepairLevelName(level), task.GetWarningCount(), task.GetErrorCount());
}

void VoskOperationsService::CheckCoreScriptLibraries()
{
    // A rebuild still running when the program ends stops there.
    GSSetShutdownQuery([] { return AppState::Get().IsShuttingDown(); });
    // The libraries are built in the user data folder, which another program
    // on the same folder still uses while this one waits for the database:
    // a rebuild now would delete the libraries it is compiling. The folder is
    // this program's once the database's settings are loaded.
    while (!AssetIndex::Global().AreSettingsLoaded()) {
        if (AppState::Get().IsShuttingDown()) {
            SignalScriptSystemReady(false); // no waiter stays held
            return;
        }
        CXClock::SleepMillis(kDatabaseWaitPollMillis);
    }
    if (!CoreScriptLibraryCheck()) {
        if (AppState::Get().IsShuttingDown())
            return; // the rebuild stopped for the program's end
        Zel::LogError("VoskOperationsService::CheckCoreScriptLibraries> the core script libraries are not usable");
        return;
    }
    // The natives first, then the classes: a drive waits for the script
    // system and then makes its world, whose World, Interface and browser
    // objects bind their natives only to script classes already found.
    game::StartProgramScriptClasses();
}
