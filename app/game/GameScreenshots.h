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

} // namespace game
