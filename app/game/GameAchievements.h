#pragma once

#include "kuid/KUID.h"

#include <string>

class HolvarScriptContext;

namespace drive {
class DriveSession;
}

// The menu bar's Achievements entry over a world's scripts: the world's
// achievements library (GSOInterface::kAchievementsLibrary, made and
// initialised on first use) shows its own main window through its script
// method "$void@Achievements::DisplayMainWindow()". What the window shows is
// the library's; the program only asks.
namespace game {

class GameAchievements
{
public:
    // On the context's thread. False (logged) when the library, its script
    // instance or the method is missing, or the call fails; the bar then warns.
    static bool ShowMainWindow(HolvarScriptContext& context, const KUID& library);
    static bool ShowMainWindow(HolvarScriptContext& context);
    // The same in the drive's world, on its thread; false before it loaded.
    static bool ShowMainWindow(drive::DriveSession& session);

    // The driver's time shortcut in a single-player session: the library is
    // handed a token of its own granting "AdminAccess" through its script
    // method "$void@Achievements::DisableAchievementTracking(SecurityToken)".
    // False (logged) when the library, its script instance or the method is
    // missing, or the call fails.
    static bool DisableTracking(HolvarScriptContext& context, const KUID& library);
    static bool DisableTracking(drive::DriveSession& session);

    // A session's prerequisites ask the library how far an achievement (a
    // name within the asset that defines it; a null asset passes a null KUID)
    // has come, "$float@Achievements::GetAchievementProgress(KUID,string)",
    // and how to name it, "$string@Achievements::GetAchievementDisplayName(KUID,string)".
    // On the context's thread; false when the library, its script instance or
    // the method is missing, or the call fails.
    static bool GetProgress(HolvarScriptContext& context, const KUID& library, const KUID& asset, const char* name,
                            float& progress);
    static bool GetDisplayName(HolvarScriptContext& context, const KUID& library, const KUID& asset,
                               const char* name, std::string& text);
    // Sessions' and saved games' prerequisites from then on ask the
    // achievements library of the world they are checked in. Once, at start-up.
    static void InstallSessionPrerequisites();
};

} // namespace game
