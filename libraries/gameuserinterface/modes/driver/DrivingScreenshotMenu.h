#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class DrivingDialogs;

// A module's screenshot button on the menu bar ("CPSC") and the menu it
// drops below itself: Capture, Review and Settings. Capture closes the menu
// and asks for a capture; Review opens (or brings to the front) the
// screenshot review; Settings the settings window at the screenshot page.
// The same actions answer the module's key actions "screenshot_capture",
// "screenshot_review" and "screenshot_settings". The driving module and the
// route editor both show it, each over its own dialogs.
//
// The open menu closes when this goes; a menu closing itself after that is
// ignored (its close may come from the window system later).
//
// World thread only.
class DrivingScreenshotMenu
{
public:
    using Localiser = std::function<std::string(const std::string& key)>;

    // localise: the string table's text for a key (null: the key itself).
    // capture: asks for a capture.
    DrivingScreenshotMenu(DrivingDialogs& dialogs, Localiser localise, std::function<void()> capture);
    ~DrivingScreenshotMenu();
    DrivingScreenshotMenu(const DrivingScreenshotMenu&) = delete;
    DrivingScreenshotMenu& operator=(const DrivingScreenshotMenu&) = delete;

    // Adds the button to the menu bar.
    void AddButton();
    // A message of the module's windows: the button's id (with its left and
    // bottom edges, where the menu opens), or "menu-item-selected" with the
    // item's id. False when it is not the menu's.
    bool HandleMessage(const std::string& major, const std::string& minor, float left = 0.0f, float bottom = 0.0f);
    // A key action of the module; false for another action.
    bool OnKeyAction(const std::string& command);
    bool IsMenuOpen() const { return m_menu != 0; }
    // Closes the menu when it is open.
    void CloseMenu();

    static constexpr const char* kButton = "CPSC";
    static constexpr const char* kSettingsPage = "<kuid:401543:1111>";

private:
    DrivingDialogs& m_dialogs;
    Localiser m_localise;
    std::function<void()> m_capture;
    int32_t m_menu = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
