#pragma once

#include "AppPointerButtons.h"
#include "GameSettingsLibraries.h"
#include "GameWorldParts.h"
#include "account/OnlineAccountServices.h"
#include "kuid/KUID.h"
#include "memory/CXSafePointer.h"
#include "menubar/lyrMenuBar.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DialogRect;
class DisplayInterface;
class DownloadManager;
class ScreenshotReviewFolder;
class DlgMenuBar;
class UIWindowSystem;
class UserSettingsServices;

namespace game {

class GameScriptMenuBar;
class GameScriptMenuPosition;
class GameToolTipWindow;

// The in-game window system of one game world and the 2-D display it is
// drawn through: the menu bar across the top and whatever in-game windows
// are open, composited over the picture of every frame the world presents.
// The picture the render server read back is drawn over in memory
// (DrawTarget2DImage); a frame without a picture gets one of its background
// colour first, so the windows show over the main menu too.
//
// The pointer reaches the windows through OnPointer (window pixels and the
// buttons held now); the layer turns it into the element tree's press,
// release and move reports. While the layer lives, script windows minimise
// to its menu bar (ScriptWindowMenuBar) and open their menus where the
// pointer last was (ScriptMenuPosition).
//
// The menu's Options open the in-game settings window (DlgSettingsWindow)
// over the user settings; its library pages are the installed settings
// libraries of the running module's world (GameSettingsLibraries), their
// value prompts windows of this system. The world's thread never waits for the asset
// database: until its settings are loaded, the window is only wanted and
// opens at the first Update after they are. Login Details open the account
// login window in the game (DlgVYLoginWindow), over the program's online
// services (SetAccountSource), and a registration's terms prompt
// (DlgEulaPromptWindow) over it.
//
// Made, used and dropped on the world's thread; no lock.
class GameInterfaceLayer
{
public:
    struct Services
    {
        // A message for the game window ("Close", "Cancel-Close").
        std::function<void(const std::string&)> postToGameWindow;
        // A command for the program on its main thread ("new-launch-window",
        // "open-url <address>", "debug-mode on|off").
        std::function<void(const std::string&)> postToApplication;
        // True once the user settings can be read without waiting (default:
        // the asset database has loaded them).
        std::function<bool()> settingsReady;
        // The module the world runs, for the help menu's pages and entries.
        std::function<lyrMenuBar::Module()> activeModule;
        // The menu's Achievements: the running module's achievements window;
        // false (none: always) and the bar warns.
        std::function<bool()> showAchievements;
        // The running module's world, for the settings window's library
        // pages (none: the pages are empty).
        std::function<GameModuleWorld()> moduleWorld;
    };
    static constexpr uint32_t kLeftButton = AppPointerButtons::kLeft, kRightButton = AppPointerButtons::kRight;

    explicit GameInterfaceLayer(Services services);
    ~GameInterfaceLayer();
    GameInterfaceLayer(const GameInterfaceLayer&) = delete;
    GameInterfaceLayer& operator=(const GameInterfaceLayer&) = delete;

    UIWindowSystem& GetWindowSystem() { return *m_system; }
    DlgMenuBar* GetMenuBar() const { return m_menuBar; }
    // The window the system's tooltip is drawn in (null once it has gone).
    GameToolTipWindow* GetToolTip() const { return m_toolTip; }
    // Whether every open window lets the game window close (the menu bar's
    // exit asks; a want-save prompt still waiting refuses).
    bool CanCloseAll() const;
    // The height the menu bar keeps at the top of the screen.
    float GetReservedHeight() const;
    // The open settings window (null when none is).
    DialogRect* GetSettingsWindow() const { return m_settingsWindow; }
    // As the menu's Options: the settings window opens, or comes to the
    // front, or is wanted until the settings are loaded.
    void OpenSettings();
    // As the menu's Login Details: the login window opens or comes to the
    // front; done (if any) runs once it has closed.
    void OpenLogin(std::function<void()> done = nullptr);
    DialogRect* GetLoginWindow() const { return m_loginWindow; }
    // The screenshot review window over the user's screenshots folder
    // (ScreenshotReviewFolder), or the open one to the front; its upload asks
    // for the login window when the user is not logged in. captureKey names
    // the key bound to the capture (empty: none). Until the user settings are
    // loaded it is only wanted, and opens at the first Update after.
    void OpenScreenshotReview(const std::string& captureKey);
    // The open review window (null when none is).
    DialogRect* GetScreenshotReviewWindow() const;
    // As a page's "install" link: the layer's one asset details window
    // (made the first time) lists the asset, selected, restored from the
    // menu bar and in front; false when the database knows no such asset.
    // Its descriptions and authors are the database's; it minimises to the bar.
    bool OpenAssetDetails(const KUID& kuid);

    // The program's online services for the login (its download manager,
    // the password file's folder): filled into each layer's account wiring.
    // Set once at start-up; none: the login window has no network.
    using AccountSource = std::function<void(OnlineAccountServices::Wiring&)>;
    static void SetAccountSource(AccountSource source);

    void SetScreenSize(int32_t width, int32_t height);
    // buttons: kLeftButton and kRightButton held now. True when a window
    // took it: the pointer moves over one that does not let it through, or
    // a press that one took is still held or ends now. What lies under the
    // windows (the module's picture, the drive's own windows) must not see
    // what they take.
    bool OnPointer(float x, float y, uint32_t buttons);
    // A key for the window that holds the focus (an open menu); false when
    // none took it, so the module's keys stay the module's.
    bool OnKey(int32_t key, bool down, uint32_t modifiers);
    // A typed character for the window that holds the focus; false when
    // none took it.
    bool OnChar(uint32_t codePoint);
    // The wheel for the element the pointer was last pressed on, else the
    // one holding the focus (the map in map view); false when none took it,
    // unless the pointer is over a window that takes the pointer: the wheel
    // is that window's then, whether anything scrolled or not.
    bool OnWheel(float notches);

    // Once a tick: closed windows are swept; windows opened, gone or
    // reordered since the last tick are drawn.
    void Update();
    // True when something shown changed since the last DrawOver, or a tooltip fades.
    bool NeedsDrawing() const;
    // Draws the frame's boxes into its picture (made first, of the frame's
    // size and background, when it has none), then the window system over
    // them; the frame's text lines stay on top, but for those a shown
    // window covers, which are left out.
    void DrawOver(GameFrame& frame);

private:
    std::unique_ptr<UIWindowSystem> m_system;
    std::unique_ptr<DisplayInterface> m_display;
    DlgMenuBar* m_menuBar = nullptr;
    GameToolTipWindow* m_toolTip = nullptr;
    // The seams of script windows over the bar and the pointer (installed while the layer lives).
    std::unique_ptr<GameScriptMenuBar> m_scriptBar;
    std::unique_ptr<GameScriptMenuPosition> m_menuPosition;
    class SettingsContent;
    std::unique_ptr<SettingsContent> m_settingsContent;
    std::unique_ptr<UserSettingsServices> m_settingsServices;
    std::function<bool()> m_settingsReady;
    DialogRect* m_settingsWindow = nullptr;
    bool m_settingsWanted = false;
    void OpenTerms(std::function<void(bool)> onClosed);
    void DropCoveredLines(GameFrame& frame) const;
    class DetailsServices;
    std::unique_ptr<DetailsServices> m_detailsServices;
    std::unique_ptr<OnlineAccountServices> m_account;
    DownloadManager* m_accountManager = nullptr;
    DialogRect* m_loginWindow = nullptr;
    // What waits for the login window to close.
    std::vector<std::function<void()>> m_loginDone;
    std::unique_ptr<ScreenshotReviewFolder> m_screenshots;
    // Cleared when the window goes (the system deletes closed windows).
    CXSafePointer<DialogRect> m_reviewWindow;
    bool m_reviewWanted = false;
    std::string m_reviewKey;
    // Which login window a terms prompt answers (a later one must not hear an earlier one's).
    uint32_t m_loginSerial = 0;
    int32_t m_width = 1024, m_height = 768;
    AppPointerButtons m_buttons;
    // A window took the press being held.
    bool m_pressTaken = false;
    // The pointer's last report was over a window that took it.
    bool m_overWindow = false;
    bool m_dirty = true;
    // The windows as the last Update left them: one opened or gone since
    // (a script's pop-up, between two ticks) is drawn.
    std::vector<const IElement*> m_shownWindows;
};

} // namespace game
