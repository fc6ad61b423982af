#include "GameScreenshots.h"

#include "GameDrivingWindows.h"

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

GameScreenshots::~GameScreenshots() = default;

void GameScreenshots::Want()
{
    m_wanted = true;
}

void GameScreenshots::OnPicture(const drive::DrivePicture& picture)
{
    if (!m_wanted)
        return;
    if (!m_services.settingsReady()) {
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
    if (!m_review)
        m_review = std::make_unique<ScreenshotReviewFolder>(folder);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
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

GameScreenshotMenu::GameScreenshotMenu(GameDrivingWindows& windows, const Localiser& localise,
                                       std::function<void()> capture)
    : m_windows(windows), m_localise(localise), m_capture(std::move(capture))
{
    if (!m_localise)
        m_localise = [](const std::string& key) { return key; };
    m_windows.AddMenuBarButton(kButton, m_localise("$grps_menu_screenshot_capture"), "<kuid:401543:2076>",
                               "Capture_Screenshot");
}

GameScreenshotMenu::~GameScreenshotMenu()
{
    m_alive.reset();
    if (m_menu)
        m_windows.CloseContextMenu(m_menu);
}

bool GameScreenshotMenu::IsMenuOpen() const
{
    return m_menu && m_windows.IsContextMenuOpen(m_menu);
}

bool GameScreenshotMenu::HandleMessage(const std::string& major, const std::string& minor, float left, float bottom)
{
    if (major == kButton) {
        // Pressed again while the menu is open, the button closes it.
        if (m_menu) {
            m_windows.CloseContextMenu(m_menu);
            m_menu = 0;
            return true;
        }
        const std::vector<std::pair<std::string, std::string>> items = {
            {m_localise("$grps_menu_screenshot_capture"), "screenshot_capture"},
            {m_localise("$grps_menu_screenshot_review"), "screenshot_review"},
            {m_localise("$grps_menu_screenshot_settings"), "screenshot_settings"},
        };
        std::weak_ptr<int> alive = m_alive;
        const int32_t opened = m_windows.OpenContextMenu(left, bottom, items, [this, alive] {
            if (alive.lock())
                m_menu = 0;
        });
        m_menu = opened > 0 ? opened : 0;
        return true;
    }
    if (major != "menu-item-selected")
        return false;
    if (minor == "screenshot_capture" && m_menu) {
        m_windows.CloseContextMenu(m_menu);
        m_menu = 0;
    }
    return OnKeyAction(minor) || minor == "screenshot_feed";
}

bool GameScreenshotMenu::OnKeyAction(const std::string& command)
{
    if (command == "screenshot_capture") {
        if (m_capture)
            m_capture();
    } else if (command == "screenshot_review") {
        m_windows.OpenScreenshotReview();
    } else if (command == "screenshot_settings") {
        m_windows.OpenSettingsPage(kSettingsPage);
    } else {
        return false;
    }
    return true;
}

} // namespace game
