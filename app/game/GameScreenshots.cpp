/*
 * Turns a request for a screenshot into a capture of the next picture handed in. Want only sets a
 * flag; OnPicture holds the request until the settings are loaded, then clears it, gathers
 * options, folder, time and subjects, and keeps the outcome for Last.
 */
#include "GameScreenshots.h"

#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "log/ZelLogChannel.h"
#include "screenshots/ScreenshotReviewFolder.h"

#include <ctime>
#include <utility>
#include <vector>

namespace game {

GameScreenshots::GameScreenshots(Services services) : m_services(std::move(services))
{
    if (!m_services.settingsReady)
        m_services.settingsReady = [] { return AssetIndex::Global().AreSettingsLoaded(); };
    if (!m_services.folder)
        m_services.folder = [] { return std::string(KOBGetScreenshotsFolder().View()); };
}

// Defined here because the header only declares the review type, which must be complete where its
// owning pointer is destroyed.
GameScreenshots::~GameScreenshots() = default;

void GameScreenshots::Want()
{
    // Just a flag, so several requests before the next picture give one capture.
    m_wanted = true;
}

void GameScreenshots::OnPicture(const drive::DrivePicture& picture)
{
    if (!m_wanted)
        return;
    if (!m_services.settingsReady()) {
        // Logged once per wait, not for each picture that passes meanwhile.
        if (!m_waitSaid)
            Zel::LogProgress("GameScreenshots::OnPicture> the screenshot waits for the user settings to load");
        m_waitSaid = true;
        return;
    }
    m_wanted = false;
    m_waitSaid = false;
    ScreenshotCapture::Options options;
    options.alwaysReview = KOBGetSettingBool("screenshot", "always-review", false);
    options.alwaysUpload = KOBGetSettingBool("screenshot", "always-upload", false);
    options.complexTags = KOBGetSettingBool("screenshot", "complex-tags", true);
    const std::string folder = m_services.folder();
    // Made at the first capture with the folder of that moment, then reused.
    if (!m_review)
        m_review = std::make_unique<ScreenshotReviewFolder>(folder);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Pixels are passed only when the buffer covers the size: 4 by 2 needs 24 bytes, and with
    // fewer the pointer is null.
    const ScreenshotCapture::Picture shot{picture.width, picture.height,
                                          picture.rgb.size() >= size_t(picture.width) * size_t(picture.height) * 3
                                              ? picture.rgb.data()
                                              : nullptr};
    m_last = ScreenshotCapture::Capture(*m_review, folder, shot, local,
                                        m_services.subjects ? m_services.subjects() : std::vector<std::string>(),
                                        options);
    if (m_last.openReview && m_services.openReview)
        m_services.openReview();
}

} // namespace game
