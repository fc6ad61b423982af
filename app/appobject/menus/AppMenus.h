#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/CXMenu.h"

// The application's menu-bar menus, built on the toolkit's one menu type, and
// the developer switches of the Developer menu. The menus, their accelerators
// and their routing are `CXMenu`'s; this holds what the application puts in
// them.

using AppKeyPress = CXMenuKeyPress;
using AppMenuList = std::vector<std::unique_ptr<CXMenu>>;

// The File, Edit and Developer menus with their "$" text keys, each of the
// menu-bar role with `owner` as owner; the developer tools rows only when
// `developerTools` (the "enable_developer_tools" setting read once while the
// menus are built). `localise` turns a "$" key into its text (identity when
// null).
AppMenuList AppBuildApplicationMenus(CXMessageTarget* owner, bool developerTools,
                                     const std::function<std::string(const std::string&)>& localise = nullptr);

// The developer switches of the Developer menu: written on the main thread,
// read by the housekeeping thread, the spec manager and the game interface.
class AppDeveloperSwitches
{
public:
    static bool IsSuspendLoading() { return s_suspendLoading.load(std::memory_order_relaxed); }
    static bool IsHideInGameUI() { return s_hideInGameUI.load(std::memory_order_relaxed); }
    // Flips the switch of "developer-suspend-loading" or
    // "developer-hide-ingame-ui", checks the first item of the menus that
    // sends it to match, and answers true; false for any other message.
    static bool Toggle(const std::string& message, const AppMenuList& menus);
    static void ResetForTests();

private:
    static std::atomic<bool> s_suspendLoading;
    static std::atomic<bool> s_hideInGameUI;
};
