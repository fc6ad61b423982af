#pragma once

#include "DrivePng.h"
#include "screenshots/ScreenshotCapture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ScreenshotReviewServices;

namespace game {

// The drive's screenshot capture: the capture key (or the screenshot menu's
// Capture) asks for one, and the next drawn picture of the 3-D view, before
// the HUD and windows go over it, becomes a screenshot in the user's
// screenshots folder (ScreenshotCapture). The user's choices ("always-review",
// "always-upload", "complex-tags", group "screenshot") are read when the
// picture is taken; until the user settings are loaded a capture waits (the
// world's thread never waits for them). The review opens after a capture
// when the user always reviews.
//
// World thread only.
class GameScreenshots
{
public:
    struct Services
    {
        // Opens (or brings to the front) the screenshot review.
        std::function<void()> openReview;
        // What the picture shows, for its tags: the session or route first.
        std::function<std::vector<std::string>()> subjects;
        // Default: the asset database has loaded the user settings.
        std::function<bool()> settingsReady;
        // Default: the user data's "screenshots" folder.
        std::function<std::string()> folder;
    };

    explicit GameScreenshots(Services services);
    ~GameScreenshots();

    void Want();
    bool IsWanted() const { return m_wanted; }
    // After the picture is drawn: takes it when a capture is wanted and the
    // settings can be read. A failed capture is not tried again.
    void OnPicture(const drive::DrivePicture& picture);
    // The last capture's outcome (nothing written before the first).
    const ScreenshotCapture::Result& Last() const { return m_last; }

private:
    Services m_services;
    std::unique_ptr<ScreenshotReviewServices> m_review;
    ScreenshotCapture::Result m_last;
    bool m_wanted = false;
    bool m_waitSaid = false;
};

class GameDrivingWindows;

// A module's screenshot button on the menu bar ("CPSC") and the menu it
// drops below itself: Capture, Review and Settings. Capture closes the menu
// and asks for a capture; Review opens (or brings to the front) the
// screenshot review; Settings the settings window at the screenshot page.
// The same actions answer the module's key actions "screenshot_capture",
// "screenshot_review" and "screenshot_settings". The button goes with the
// windows' owner of the bar; the menu's close after this has gone is
// ignored.
//
// World thread only.
class GameScreenshotMenu
{
public:
    using Localiser = std::function<std::string(const std::string& key)>;

    // capture: asks for a capture (GameScreenshots::Want and a frame drawn).
    GameScreenshotMenu(GameDrivingWindows& windows, const Localiser& localise, std::function<void()> capture);
    ~GameScreenshotMenu();
    GameScreenshotMenu(const GameScreenshotMenu&) = delete;
    GameScreenshotMenu& operator=(const GameScreenshotMenu&) = delete;

    // A message of the module's windows (the button's id, or
    // "menu-item-selected" with the item's id); false when not the menu's.
    bool HandleMessage(const std::string& major, const std::string& minor, float left, float bottom);
    // A key action of the module; false for another action.
    bool OnKeyAction(const std::string& command);
    bool IsMenuOpen() const;

    static constexpr const char* kButton = "CPSC";
    static constexpr const char* kSettingsPage = "<kuid:401543:1111>";

private:
    GameDrivingWindows& m_windows;
    Localiser m_localise;
    std::function<void()> m_capture;
    int32_t m_menu = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace game
