#pragma once

#include "kuid/KUID.h"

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
};

} // namespace game
