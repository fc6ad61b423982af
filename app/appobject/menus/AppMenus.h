#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The application's menu-bar menus and the Ctrl accelerators routed through
// them. An accelerator word holds the key code in bits 0-15 (upper-case
// character code for letters and digits: N is 78), Shift in bit 16, Alt in
// bit 17; bit 18 hides the accelerator and makes it inactive. Ctrl is implied.
//
// Everything here runs on the main thread (menus are built and routed from
// the message loop), so the menu bar has no lock.

constexpr uint32_t kAccelShift = 0x10000;
constexpr uint32_t kAccelAlt = 0x20000;
constexpr uint32_t kAccelHidden = 0x40000;

struct AppMenuItem
{
    std::string text;    // "-" is a separator
    std::string message; // empty: the item has no message of its own
    uint32_t accelerator = 0;
    bool enabled = true;
    bool checked = false;
};

struct AppMenu
{
    std::string title;
    std::vector<AppMenuItem> items;
};

// The text a menu shows for an item: the text as it stands ("&" is shown
// literally, with no mnemonic), bytes below 32 as spaces, then "\tCtrl+",
// "Shift+", "Alt+" and the key's character for a visible accelerator.
std::string AppMenuDisplayText(const std::string& text, uint32_t accelerator);
// A separator is an item whose whole display text is "-".
bool AppMenuIsSeparator(const AppMenuItem& item);

// One key press as the message loop sees it.
struct AppKeyPress
{
    bool keyDown = true;  // only key-down presses are routed
    uint16_t keyCode = 0; // virtual-key code
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// The menu-bar menus in creation order; the accelerator search walks them
// oldest first, top-level items in order, and the first enabled item whose
// word equals the key's wins.
class AppMenuBar
{
public:
    // The owner's command handler: message name (or "menu-select" for an item
    // without message) and the item's index; true when handled.
    using Handler = std::function<bool(const std::string& message, int32_t index)>;

    explicit AppMenuBar(Handler handler) : m_handler(std::move(handler)) {}

    void AddMenu(AppMenu menu) { m_menus.push_back(std::move(menu)); }
    const std::vector<AppMenu>& Menus() const { return m_menus; }
    AppMenu* FindMenu(const std::string& title);
    void DestroyAll() { m_menus.clear(); }
    // Checks the first item, over all menus, that sends `message`.
    void SetItemChecked(const std::string& message, bool checked);

    // Sends the item's message to the handler (1-based position, as a menu
    // command gives it); an item without message, or a position out of range,
    // sends "menu-select" with the 0-based index.
    bool SelectItem(const AppMenu& menu, uint32_t position) const;
    // True when a menu-bar accelerator took the key. `frontWindowHidesMenuBar`:
    // the frontmost shown window has no menu bar, so no accelerator applies.
    bool TranslateAccelerator(const AppKeyPress& key, bool frontWindowHidesMenuBar) const;

private:
    Handler m_handler;
    std::vector<AppMenu> m_menus;
};

// The File, Edit and Developer menus with their "$" text keys; the developer
// tools rows only when `developerTools` (the "enable_developer_tools" setting
// read once while the menus are built). `localise` turns a "$" key into its
// text (identity when null).
std::vector<AppMenu> AppBuildApplicationMenus(bool developerTools,
                                              const std::function<std::string(const std::string&)>& localise = nullptr);

// The developer switches of the Developer menu: written on the main thread,
// read by the housekeeping thread, the spec manager and the game interface.
class AppDeveloperSwitches
{
public:
    static bool IsSuspendLoading() { return s_suspendLoading.load(std::memory_order_relaxed); }
    static bool IsHideInGameUI() { return s_hideInGameUI.load(std::memory_order_relaxed); }
    // Flips the switch of "developer-suspend-loading" or
    // "developer-hide-ingame-ui", checks its item to match, and answers true;
    // false for any other message.
    static bool Toggle(const std::string& message, AppMenuBar& menus);
    static void ResetForTests();

private:
    static std::atomic<bool> s_suspendLoading;
    static std::atomic<bool> s_hideInGameUI;
};
