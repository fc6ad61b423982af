#include "GameInterfaceLayer.h"

#include "GameScriptWindows.h"
#include "GameToolTip.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "assetdetails/AssetDetailsOpeners.h"

#include "dialog/DialogRect.h"
#include "dialog/IDialog.h"
#include "dialogwindows/DlgEulaPromptWindow.h"
#include "dialogwindows/DlgSettingsWindow.h"
#include "dialogwindows/DlgVYLoginWindow.h"
#include "clock/AppClock.h"
#include "screenshots/DlgScreenshotReviewWindow.h"
#include "screenshots/ScreenshotReviewFolder.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2DImage.h"
#include "element/UIWindowSystem.h"
#include "fonts/TTFontTexture.h"
#include "index/AssetIndex.h"
#include "keymap/KeyboardMap.h"
#include "log/ZelLogChannel.h"
#include "manager/KOBSpecLookup.h"
#include "menubar/DlgMenuBar.h"
#include "propedit/PropEditPageDialogs.h"
#include "settings/UserSettingsServices.h"
#include "strings/InterfaceTextDB.h"
#include "containers/TagLocalisedNames.h"
#include "AppKeyEvent.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace game {

namespace {
std::mutex g_accountLock;
GameInterfaceLayer::AccountSource g_accountSource;
} // namespace

void GameInterfaceLayer::SetAccountSource(AccountSource source)
{
    std::lock_guard<std::mutex> hold(g_accountLock);
    g_accountSource = std::move(source);
}

// The settings pages' content in this program: the installed settings
// libraries in the running module's world, their prompts over the layer's
// window system; the general page's captions and name come from the
// program's string table when no installed asset gives them.
class GameInterfaceLayer::SettingsContent : public UserSettingsServices::Content
{
public:
    explicit SettingsContent(std::function<GameModuleWorld()> world) : m_libraries(std::move(world)) {}
    std::vector<KUID> FindSettingsLibraries() const override { return GameSettingsLibraries::FindSettingsLibraries(); }
    std::string GetAssetName(const KUID& kuid) const override
    {
        const CXString name = KOBGetAssetName(kuid);
        if (name.Length() > 0 || !(kuid == DlgSettings::kGeneralPage))
            return std::string(name.View());
        return Text("$sett_page_general");
    }
    // An installed page's own description (its configuration's), else the general page's text.
    std::string GetAssetDescription(const KUID& kuid) const override
    {
        const TagContainer config = KOBGetAssetConfig(kuid);
        const Zel::PString description =
            config.IsAssigned() && !config.IsNull() ? config.GetString(Zel::PString("description")) : Zel::PString();
        if (description.TextOrEmpty()[0] || !(kuid == DlgSettings::kGeneralPage))
            return std::string(description.TextOrEmpty());
        return Text("$sett_page_general_desc");
    }
    SettingsLibrary* GetScriptLibrary(const KUID& kuid) override { return m_libraries.GetScriptLibrary(kuid); }
    std::unique_ptr<PropertyPageDialogs> MakePageDialogs(UIWindowSystem* system) override
    {
        return std::make_unique<PropEditPageDialogs>(system);
    }
    // The general page library's string table of the interface language
    // (unless that is "string-table"), then its "string-table"; without an
    // installed text the program's: "show-kuids/caption" is
    // "$sett_gen_show_kuids", "heading-developer-settings"
    // "$sett_gen_heading_developer_settings".
    std::string GetCaption(const std::string& key) const override
    {
        const TagContainer config = KOBGetAssetConfig(DlgSettings::kGeneralPage);
        if (config.IsAssigned() && !config.IsNull()) {
            std::vector<std::string> tables;
            const std::string local = TagLocalisedNames::Get(TagLocalisedNames::StringTableTag).TextOrEmpty();
            if (!local.empty() && local != "string-table")
                tables.push_back(local);
            tables.push_back("string-table");
            for (const std::string& table : tables) {
                const TagContainer strings = config.GetSoup(TagContainer::MakeTagName(table.c_str()));
                const Zel::PString text =
                    strings.IsNull() ? Zel::PString() : strings.GetString(TagContainer::MakeTagName(key.c_str()));
                if (text.TextOrEmpty()[0])
                    return text.TextOrEmpty();
            }
        }
        std::string name = key.substr(0, key.find('/'));
        std::replace(name.begin(), name.end(), '-', '_');
        return Text("$sett_gen_" + name);
    }

private:
    static std::string Text(const std::string& key)
    {
        return InterfaceTextDB::GetString(key.c_str(), true).TextOrEmpty();
    }
    GameSettingsLibraries m_libraries;
};

// What the in-game asset details window reads of the database and the bar.
class GameInterfaceLayer::DetailsServices : public AssetDetailsServices
{
public:
    explicit DetailsServices(DlgMenuBar* bar) : m_bar(bar) {}
    std::string GetDescription(const KUID& kuid) override
    {
        return std::string(KOBGetAssetConfig(kuid).GetString(Zel::PString("description")).TextOrEmpty());
    }
    std::string GetAuthorName(const KUID& kuid) override
    {
        KOBAssetInfo info;
        return KOBGetAssetInfo(kuid, info, -3) ? std::string(info.authorName.TextOrEmpty()) : std::string();
    }
    void Minimise(LayoutDialogWindow& window) override
    {
        window.SetVisible(false);
        if (m_bar)
            m_bar->AddWindowButton(InterfaceTextDB::GetString("$asset_details_title", true).TextOrEmpty(), std::string(),
                                   &window);
    }
    void Restore(LayoutDialogWindow& window) override
    {
        if (m_bar)
            m_bar->RemoveWindowButton(&window);
    }

private:
    DlgMenuBar* m_bar;
};

bool GameInterfaceLayer::OpenAssetDetails(const KUID& kuid)
{
    if (!m_detailsServices)
        m_detailsServices = std::make_unique<DetailsServices>(m_menuBar);
    AssetDetailsOpeners::Setup setup;
    setup.system = m_system.get();
    setup.services = m_detailsServices.get();
    const bool shown = AssetDetailsOpeners::ShowAssetDetails(this, setup, kuid);
    if (shown)
        Zel::LogProgress("GameInterfaceLayer::OpenAssetDetails> the asset details of %s", kuid.ToString().TextOrEmpty());
    else
        Zel::LogWarning("GameInterfaceLayer::OpenAssetDetails> %s is not known to the database",
                        kuid.ToString().TextOrEmpty());
    m_dirty = true;
    return shown;
}

GameInterfaceLayer::GameInterfaceLayer(Services services)
    : m_system(std::make_unique<UIWindowSystem>()), m_display(std::make_unique<DisplayInterface>())
{
    m_system->SetScreenSize(float(m_width), float(m_height));
    DlgMenuBar::Services bar;
    // The exit waits while a window refuses (a prompt not yet answered).
    bar.actions.canCloseAll = [this] { return CanCloseAll(); };
    bar.actions.postToGameWindow = std::move(services.postToGameWindow);
    // The launcher and the settings are the program's desktop windows: their commands go to its main thread.
    bar.actions.postToApplication = services.postToApplication;
    bar.actions.queueJob = [](std::function<void()> job) { job(); };
    m_settingsReady = services.settingsReady ? std::move(services.settingsReady)
                                             : [] { return AssetIndex::Global().AreSettingsLoaded(); };
    m_settingsContent = std::make_unique<SettingsContent>(std::move(services.moduleWorld));
    UserSettingsServices::Wiring wiring;
    wiring.content = m_settingsContent.get();
    if (auto post = services.postToApplication)
        wiring.debugModeChanged = [post](bool on) { post(on ? "debug-mode on" : "debug-mode off"); };
    m_settingsServices = std::make_unique<UserSettingsServices>(std::move(wiring));
    bar.actions.openSettings = [this] { OpenSettings(); };
    bar.actions.openLogin = [this] { OpenLogin(); };
    if (auto post = services.postToApplication) {
        // Help pages are web addresses the bar builds (every value percent-encoded).
        bar.actions.shellOpen = [post](const std::string& address) { post("open-url " + address); };
    }
    bar.actions.showAchievements = std::move(services.showAchievements);
    bar.actions.activeModule = services.activeModule ? services.activeModule : [] { return lyrMenuBar::Module::None; };
    // The window system owns the bar like any window.
    m_menuBar = new DlgMenuBar(m_system.get(), std::move(bar));
    // Script windows minimise to the bar and open their menus where the pointer was.
    m_scriptBar = std::make_unique<GameScriptMenuBar>(*m_menuBar);
    m_menuPosition = std::make_unique<GameScriptMenuPosition>();
    // Over every window: the tooltip of what the pointer moves over.
    new GameToolTipWindow(*m_system, &m_toolTip);
}

GameInterfaceLayer::~GameInterfaceLayer()
{
    m_scriptBar.reset();
    m_menuPosition.reset();
    // Windows still open go with the world: closed, then swept.
    std::vector<IElement*> windows;
    for (IElement* child = m_system->FirstChild(); child; child = child->NextSibling())
        windows.push_back(child);
    for (IElement* window : windows)
        window->Close();
    m_system->Update();
    // The asset details window's close waits for its list's last draw (or
    // asks first while it downloads); no frame follows now: it goes at once,
    // then whatever its close opened.
    delete AssetDetailsOpeners::Find(this);
    windows.clear();
    for (IElement* child = m_system->FirstChild(); child; child = child->NextSibling())
        windows.push_back(child);
    for (IElement* window : windows)
        window->Close();
    m_system->Update();
    m_settingsWindow = nullptr;
    m_loginWindow = nullptr;
    m_loginDone.clear();
}

void GameInterfaceLayer::OpenLogin(std::function<void()> done)
{
    if (done)
        m_loginDone.push_back(std::move(done));
    if (m_loginWindow) {
        m_loginWindow->Activate(true);
        m_dirty = true;
        return;
    }
    if (!m_account) {
        OnlineAccountServices::Wiring wiring;
        {
            std::lock_guard<std::mutex> hold(g_accountLock);
            if (g_accountSource)
                g_accountSource(wiring);
        }
        m_accountManager = wiring.manager;
        wiring.openTerms = [this](std::function<void(bool)> onClosed) { OpenTerms(std::move(onClosed)); };
        m_account = std::make_unique<OnlineAccountServices>(std::move(wiring));
    }
    ++m_loginSerial;
    // The window clears the slot when it closes.
    m_loginWindow = new DlgVYLoginWindow(m_system.get(), *m_account, nullptr, &m_loginWindow);
    m_dirty = true;
}

void GameInterfaceLayer::OpenScreenshotReview(const std::string& captureKey)
{
    if (DialogRect* open = GetScreenshotReviewWindow()) {
        open->Activate(true);
        m_dirty = true;
        return;
    }
    // The review reads its captions from the user settings: never waited for on this thread.
    if (!m_settingsReady()) {
        if (!m_reviewWanted)
            Zel::LogProgress("GameInterfaceLayer::OpenScreenshotReview> the review opens once the settings are loaded");
        m_reviewWanted = true;
        m_reviewKey = captureKey;
        return;
    }
    m_reviewWanted = false;
    if (!m_screenshots)
        m_screenshots = std::make_unique<ScreenshotReviewFolder>();
    m_reviewWindow = new DlgScreenshotReviewWindow(
        m_system.get(), *m_screenshots, captureKey, [this](std::function<void()> done) { OpenLogin(std::move(done)); },
        [] { return AppClock::Get(); });
    Zel::LogProgress("GameInterfaceLayer::OpenScreenshotReview> the screenshot review is open");
    m_dirty = true;
}

DialogRect* GameInterfaceLayer::GetScreenshotReviewWindow() const
{
    // A closed window stays the system's, hidden, until its next update deletes it.
    DialogRect* window = m_reviewWindow.Get();
    return window && window->IsVisible() ? window : nullptr;
}

void GameInterfaceLayer::OpenTerms(std::function<void(bool)> onClosed)
{
    DlgEulaPrompt::Services services;
    services.localise = [](const std::string& key) {
        return std::string(InterfaceTextDB::GetString(key.c_str(), true).TextOrEmpty());
    };
    auto ready = m_settingsReady;
    services.language = [ready] {
        return ready() ? std::string(KOBGetSettingString("interface", "language").TextOrEmpty()) : std::string();
    };
    if (DownloadManager* manager = m_accountManager)
        services.download = [manager](const std::string& address) { return DlgEulaPromptWindow::Download(*manager, address); };
    const uint32_t serial = m_loginSerial;
    auto answer = [this, serial, onClosed = std::move(onClosed)](DlgEulaPrompt& prompt) {
        // Only the login window that asked, while it is open, hears the answer.
        if (onClosed && m_loginWindow && serial == m_loginSerial)
            onClosed(prompt.IsAccepted());
    };
    new DlgEulaPromptWindow(m_system.get(), std::move(services), std::move(answer), 1);
    m_dirty = true;
}

void GameInterfaceLayer::OpenSettings()
{
    if (m_settingsWindow) {
        m_settingsWindow->Activate(true);
        m_dirty = true;
        return;
    }
    if (!m_settingsReady()) {
        if (!m_settingsWanted)
            Zel::LogProgress("GameInterfaceLayer::OpenSettings> the settings window opens once the settings are loaded");
        m_settingsWanted = true;
        return;
    }
    m_settingsWanted = false;
    // The window clears the slot when it closes.
    m_settingsWindow = new DlgSettingsWindow(m_system.get(), *m_settingsServices, &m_settingsWindow);
    Zel::LogProgress("GameInterfaceLayer::OpenSettings> the settings window is open");
    m_dirty = true;
}

bool GameInterfaceLayer::CanCloseAll() const
{
    for (IElement* child = m_system->FirstChild(); child; child = child->NextSibling())
        if (auto* window = dynamic_cast<LayoutDialogWindow*>(child); window && !window->IsWindowClosed()) {
            if (!window->QueryClose())
                return false;
        }
    return true;
}

float GameInterfaceLayer::GetReservedHeight() const
{
    return m_menuBar ? m_menuBar->GetReservedHeight() : 0.0f;
}

void GameInterfaceLayer::SetScreenSize(int32_t width, int32_t height)
{
    m_width = std::max<int32_t>(1, width);
    m_height = std::max<int32_t>(1, height);
    m_system->SetScreenSize(float(m_width), float(m_height));
    m_dirty = true;
}

bool GameInterfaceLayer::OnPointer(float x, float y, uint32_t buttons)
{
    const uint32_t before = m_buttons.Held();
    const uint32_t flags = m_buttons.Report(buttons);
    m_menuPosition->SetPointer(x, y);
    if (m_toolTip)
        m_toolTip->BeginPointerReport();
    m_system->OnMouseButton(0, x, y, flags);
    // A move is a report of the pointer with no button too: the elements
    // under it show their tooltips and flash their gaps from it.
    if (!(flags & (UIMouse::kAnyDownNow | UIMouse::kAnyDownBefore)))
        m_system->IElement::OnMouseButton(0, UIPoint{x, y}, flags);
    if (m_toolTip)
        m_toolTip->EndPointerReport(x, y);
    m_dirty = true;
    // The root answers true for a press no window took (it drops the focus
    // then), so what took it is read from the tree: a press leaves the
    // pointer routed to the window that took it, a move leaves the window
    // that took it hovered; see-through windows take neither. The menu
    // bar's element reaches down the screen, but below its strip the
    // pointer is the picture's as ever.
    auto window = [this, y](const IElement* element) {
        return element && !(element == m_menuBar && y >= GetReservedHeight());
    };
    bool taken = false;
    if (buttons && !before)
        taken = m_pressTaken = window(m_system->FindPointerTarget(0));
    else if (buttons || before)
        // The rest of a press, and its release, belong to where it began.
        taken = m_pressTaken;
    else
        taken = window(m_system->GetHoverChild());
    if (!buttons)
        m_pressTaken = false;
    m_overWindow = taken;
    return taken;
}

bool GameInterfaceLayer::NeedsDrawing() const
{
    return m_dirty || (m_toolTip && m_toolTip->IsFading());
}

bool GameInterfaceLayer::OnKey(int32_t key, bool down, uint32_t modifiers)
{
    // Only along the focus path: the tree's shortcuts would take the driver's keys.
    if (!m_system->GetFocusChild())
        return false;
    const UIKeyEvent event = AppKeyEvent(key, down, modifiers);
    const bool taken = m_system->IElement::OnKey(event);
    if (taken)
        m_dirty = true;
    return taken;
}

bool GameInterfaceLayer::OnChar(uint32_t codePoint)
{
    if (!m_system->GetFocusChild())
        return false;
    const bool taken = m_system->IElement::OnChar(codePoint);
    if (taken)
        m_dirty = true;
    return taken;
}

bool GameInterfaceLayer::OnWheel(float notches)
{
    bool taken = m_system->IElement::OnMouseWheel(notches);
    if (!taken)
        if (IElement* focus = m_system->GetFocusChild())
            taken = focus->IsVisible() && focus->OnMouseWheel(notches);
    if (taken)
        m_dirty = true;
    // Over a window the wheel is that window's: nothing below it zooms or scrolls.
    return taken || m_overWindow;
}

void GameInterfaceLayer::Update()
{
    if (m_settingsWanted && m_settingsReady())
        OpenSettings();
    if (m_reviewWanted && m_settingsReady())
        OpenScreenshotReview(m_reviewKey);
    if (!m_loginWindow && !m_loginDone.empty()) {
        std::vector<std::function<void()>> done;
        done.swap(m_loginDone);
        for (const auto& call : done)
            call();
    }
    m_system->Update();
    std::vector<const IElement*> windows;
    for (const IElement* child = m_system->FirstChild(); child; child = child->NextSibling())
        windows.push_back(child);
    if (windows != m_shownWindows) {
        m_shownWindows.swap(windows);
        m_dirty = true;
    }
}

void GameInterfaceLayer::DrawOver(GameFrame& frame)
{
    drive::DrivePicture& picture = frame.picture;
    const size_t bytes = size_t(m_width) * size_t(m_height) * 3;
    if (picture.width <= 0 || picture.height <= 0 || picture.rgb.size() != size_t(picture.width) * size_t(picture.height) * 3) {
        picture.width = m_width;
        picture.height = m_height;
        picture.rgb.resize(bytes);
        for (size_t i = 0; i < bytes; i += 3) {
            picture.rgb[i] = uint8_t(frame.background >> 16);
            picture.rgb[i + 1] = uint8_t(frame.background >> 8);
            picture.rgb[i + 2] = uint8_t(frame.background);
        }
    }
    // The module's boxes go into the picture first, so the windows stand over them.
    for (const GameBox& box : frame.boxes) {
        const int32_t x0 = std::clamp(box.x0, 0, picture.width), x1 = std::clamp(box.x1, 0, picture.width);
        const int32_t y0 = std::clamp(box.y0, 0, picture.height), y1 = std::clamp(box.y1, 0, picture.height);
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                uint8_t* pixel = picture.rgb.data() + (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
                pixel[0] = uint8_t(box.rgb >> 16);
                pixel[1] = uint8_t(box.rgb >> 8);
                pixel[2] = uint8_t(box.rgb);
            }
    }
    frame.boxes.clear();
    DrawTarget2DImage target(picture.rgb.data(), picture.width, picture.height);
    m_display->Begin(0, 0, picture.width, picture.height, &target);
    m_system->SetDisplay(m_display.get());
    m_system->Draw();
    m_system->SetDisplay(nullptr);
    // The atlas is given back before the target goes, whatever mode the last element left.
    m_display->SetTextureMode(true);
    TTFontTexture::Get().Unbind(&target);
    m_display->End();
    m_dirty = false;
    DropCoveredLines(frame);
}

void GameInterfaceLayer::DropCoveredLines(GameFrame& frame) const
{
    // The module's lines are drawn over the picture last: a line an in-game
    // window covers (any of its estimated extent) would stand over that
    // window, so it is left out while the window is shown.
    std::vector<std::array<float, 4>> covers;
    for (const IElement* child = m_system->FirstChild(); child; child = child->NextSibling()) {
        // Framed dialogs cover what lies under them; the bar only its strip
        // while that is shown; see-through windows (the HUD's overlays) nothing.
        const auto* dialog = dynamic_cast<const DialogRect*>(child);
        const bool framed = dialog && dialog->HasFrame() && dialog->GetDialog() && dialog->GetDialog()->hasBorder;
        if (child != m_menuBar && !framed)
            continue;
        const float bottom = child == m_menuBar ? child->top + GetReservedHeight() : child->bottom;
        if (child->IsVisible() && child->right > child->left && bottom > child->top)
            covers.push_back({child->left, child->top, child->right, bottom});
    }
    if (covers.empty())
        return;
    auto covered = [&covers](const GameTextLine& line) {
        size_t glyphs = 0;
        for (const unsigned char c : line.text)
            glyphs += (c & 0xC0u) != 0x80u;
        const float x0 = float(line.x), y0 = float(line.y);
        const float x1 = x0 + float(glyphs) * float(line.size) * 0.6f, y1 = y0 + float(line.size) + 2.0f;
        for (const auto& r : covers)
            if (x0 < r[2] && x1 > r[0] && y0 < r[3] && y1 > r[1])
                return true;
        return false;
    };
    frame.lines.erase(std::remove_if(frame.lines.begin(), frame.lines.end(), covered), frame.lines.end());
}

} // namespace game
