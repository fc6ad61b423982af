#include "VoskOperationsService.h"

#include "AppMapObjects.h"
#include "AppRenderPlugins.h"
#include "AppWorldScripts.h"
#include "AppState.h"
#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "index/AssetIndex.h"
#include "log/ZelLogChannel.h"
#include "maintenance/KOBRepairDatabase.h"
#include "script/DriverScriptNatives.h"
#include "script/TrackScriptNatives.h"
#include "script/TrainScriptNatives.h"
#include "scenery/MOBuildable.h"
#include "spec/HolvarBaseSpec.h"
#include "scenery/MOCrossing.h"
#include "scenery/MOIndustry.h"
#include "scenery/MOSceneryWithTrack.h"
#include "scenery/MOTurntable.h"
#include "signals/MOSignal.h"
#include "trackside/MOTrackside.h"
#include "world/GSOWorld.h"
#include "world/GSOWorld1.h"
#include "interface/GSOInterface.h"
#include "gameplaymenu/GSOGameplayMenu.h"
#include "navpoints/NavPoints.h"
#include "products/GSOProductFilter.h"
#include "world/GSOConstructors.h"
#include "tracksearch/GSOTrackSearch.h"
#include "permits/GSOPermit.h"
#include "products/GSOProductQueue.h"
#include "script/MOVehicleNatives.h"
#include "startup/GSScriptClasses.h"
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
    // The system classes link against every native, the track's and the
    // train's among them: one missing native leaves the script system unready.
    TrackScriptNatives::RegisterNatives();
    TrainScriptNatives::RegisterNatives();
    MOTrackside::RegisterNatives();
    MOSignal::RegisterNatives();
    MOCrossing::RegisterNatives();
    MOTurntable::RegisterNatives();
    MOBuildable::RegisterNatives();
    MOIndustry::RegisterNatives();
    MOSceneryWithTrack::RegisterNatives();
    GSOWorld::RegisterNatives();
    GSOWorld1::RegisterNatives();
    GSOConstructors::RegisterNatives();
    GSOProductFilter::RegisterNatives();
    GSOTrackSearch::RegisterNatives();
    GSOPermit::RegisterNatives();
    GSOProductQueue::RegisterNatives();
    MOVehicleNatives::RegisterNatives();
    DriverScriptNatives::RegisterNatives();
    NavPoints::RegisterNatives();
    GSOInterface::RegisterNatives();
    // The browser's natives bring the Menu class's with them.
    GameBrowser::RegisterNatives();
    GameBrowserInterface::RegisterNatives();
    GSOGameplayMenuBase::RegisterNatives();
    GSOGameplayMenu::RegisterNatives();
    RegisterMapObjectNatives();
    // The base classes' start-up installs the plain library maker; render plug-in
    // assets' libraries start their plug-ins, before any asset script links.
    InitBaseScriptClasses();
    InstallRenderPluginLibraries();
    // A drive waits for the script system and then makes its world, whose
    // World, Interface and browser objects bind their natives only to script
    // classes already found: they are found before the system is said ready.
    InitScriptClasses([] {
        GameBrowser::LoadScriptClasses();
        GameBrowserInterface::LoadScriptClasses();
        InstallWorldScripts();
    });
}
