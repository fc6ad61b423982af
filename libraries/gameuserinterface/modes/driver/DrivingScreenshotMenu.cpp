/*
 * Runs a menu bar button that opens a small screenshot menu, and carries out the menu's commands.
 * HandleMessage opens or closes the menu and passes chosen items to OnKeyAction, so menu and keys
 * share one set of actions. m_menu holds the open menu's id, with 0 for none.
 */
#include "driver/DrivingScreenshotMenu.h"

#include "driver/DriverServices.h"

#include <utility>
#include <vector>

DrivingScreenshotMenu::DrivingScreenshotMenu(DrivingDialogs& dialogs, Localiser localise,
                                             std::function<void()> capture)
    : m_dialogs(dialogs), m_localise(std::move(localise)), m_capture(std::move(capture))
{
    if (!m_localise)
        m_localise = [](const std::string& key) { return key; };
}

DrivingScreenshotMenu::~DrivingScreenshotMenu()
{
    // The token goes first, so a close callback that runs during or after CloseMenu finds it
    // expired and leaves this object alone.
    m_alive.reset();
    CloseMenu();
}

void DrivingScreenshotMenu::AddButton()
{
    m_dialogs.AddMenuBarButton(kButton, m_localise("$grps_menu_screenshot_capture"), "<kuid:401543:2076>",
                               "Capture_Screenshot");
}

void DrivingScreenshotMenu::CloseMenu()
{
    if (m_menu)
        m_dialogs.CloseContextMenu(m_menu);
    m_menu = 0;
}

bool DrivingScreenshotMenu::HandleMessage(const std::string& major, const std::string& minor, float left,
                                          float bottom)
{
    if (major == kButton) {
        // Pressed again while the menu is open, the button closes it.
        if (m_menu) {
            CloseMenu();
            return true;
        }
        const std::vector<std::pair<std::string, std::string>> items = {
            {m_localise("$grps_menu_screenshot_capture"), "screenshot_capture"},
            {m_localise("$grps_menu_screenshot_review"), "screenshot_review"},
            {m_localise("$grps_menu_screenshot_settings"), "screenshot_settings"},
        };
        // The callback holds a weak pointer and tests it before touching this, which may be gone
        // by then.
        std::weak_ptr<int> alive = m_alive;
        const int32_t opened = m_dialogs.OpenContextMenu(left, bottom, items, [this, alive] {
            if (alive.lock())
                m_menu = 0;
        });
        // An id of zero or below counts as not opened, which keeps IsMenuOpen's test against 0
        // valid.
        m_menu = opened > 0 ? opened : 0;
        return true;
    }
    if (major != "menu-item-selected")
        return false;
    if (minor == "screenshot_capture")
        CloseMenu();
    // "screenshot_feed" is reported as handled although no action runs for it; other unknown items
    // return false.
    return OnKeyAction(minor) || minor == "screenshot_feed";
}

bool DrivingScreenshotMenu::OnKeyAction(const std::string& command)
{
    if (command == "screenshot_capture") {
        if (m_capture)
            m_capture();
    } else if (command == "screenshot_review") {
        m_dialogs.OpenScreenshotReview();
    } else if (command == "screenshot_settings") {
        m_dialogs.OpenSettingsPage(kSettingsPage);
    } else {
        return false;
    }
    return true;
}
