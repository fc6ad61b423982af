/*
 * Brings up the script classes in one fixed sequence: natives of the game classes, base classes,
 * render plug-in libraries, and last the linking, which is given a callback for the browser
 * classes and the world scripts.
 */
#include "GameScriptStartUp.h"

#include "AppMapObjects.h"
#include "AppRenderPlugins.h"
#include "AppWorldScripts.h"
#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "gameplaymenu/GSOGameplayMenu.h"
#include "gameplaymenu/GSOGameplayMenuBase.h"
#include "interface/GSOInterface.h"
#include "navpoints/NavPoints.h"
#include "permits/GSOPermit.h"
#include "products/GSOProductFilter.h"
#include "products/GSOProductQueue.h"
#include "scenery/MOBuildable.h"
#include "scenery/MOCrossing.h"
#include "scenery/MOIndustry.h"
#include "scenery/MOSceneryWithTrack.h"
#include "scenery/MOTurntable.h"
#include "script/DriverScriptNatives.h"
#include "script/MOVehicleNatives.h"
#include "script/TrackScriptNatives.h"
#include "script/TrainScriptNatives.h"
#include "signals/MOSignal.h"
#include "startup/GSScriptClasses.h"
#include "startup/GSScriptStartup.h"
#include "tracksearch/GSOTrackSearch.h"
#include "trackside/MOTrackside.h"
#include "world/GSOConstructors.h"
#include "world/GSOWorld.h"
#include "world/GSOWorld1.h"

namespace game {

// The result is that of InitScriptClasses alone. A new class with natives belongs in the list of
// registrations, ahead of the base classes.
bool StartProgramScriptClasses()
{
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
    // A free function covering the map object natives; it stands with the others because it too
    // must come before the classes are linked.
    RegisterMapObjectNatives();
    InitBaseScriptClasses();
    InstallRenderPluginLibraries();
    // The callback captures nothing, so it does not depend on this function's frame however long
    // it is kept.
    return InitScriptClasses([] {
        GameBrowser::LoadScriptClasses();
        GameBrowserInterface::LoadScriptClasses();
        // Comes after both browser loads, so the world scripts are installed when those classes
        // have been loaded.
        InstallWorldScripts();
    });
}

} // namespace game
