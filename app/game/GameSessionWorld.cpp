#include "GameSessionWorld.h"

#include "GameDriverModule.h"
#include "GameMainMenu.h"
#include "GameObjectPreview.h"
#include "clock/AppClock.h"
#include "index/AssetIndex.h"
#include "context/HolvarScriptContext.h"
#include "log/ZelLogChannel.h"
#include "state/W2WorldState.h"

#include <algorithm>
#include <chrono>

namespace game {

namespace {

// The game world whose in-game windows a script's "install" link opens in:
// the newest one's while its windows live (a world takes only itself away).
// Scripts run on their own worlds' threads: the window opens by a job.
std::mutex g_detailsLock;
GameSessionWorld* g_detailsWorld = nullptr;

bool OpenDetailsForScript(HolvarScriptContext&, const KUID& kuid)
{
    std::lock_guard<std::mutex> hold(g_detailsLock);
    return g_detailsWorld && g_detailsWorld->Post([kuid](GameWorld& w) {
        if (GameInterfaceLayer* layer = static_cast<GameSessionWorld&>(w).GetInterfaceLayer())
            layer->OpenAssetDetails(kuid);
    });
}

} // namespace

void GameModule::RequestClose()
{
    m_world.CloseWindow();
}

GameSessionWorld::GameSessionWorld(GameWorldOwner& owner, GameDriveSource& drives, GameLocaliser localise)
    : m_owner(owner), m_drives(drives), m_localise(std::move(localise))
{
    GameLoadingScreens::Install();
    GameLoadingScreens::Register(
        &m_mainView, [this](GameLoadingScreen& screen, bool shown) { OnJobLoading(screen, shown); },
        [this](int32_t& width, int32_t& height) {
            width = m_sharedWidth.load();
            height = m_sharedHeight.load();
        },
        [this](GameFrame frame) { PresentScreenFrame(std::move(frame)); });
    m_thread = std::thread([this] { Run(); });
}

GameSessionWorld::~GameSessionWorld()
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    GameLoadingScreens::Forget(&m_mainView);
}

bool GameSessionWorld::Post(Job job)
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_stopping)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
    return true;
}

bool GameSessionWorld::PostKey(int32_t key, bool down, uint32_t modifiers)
{
    return Post([key, down, modifiers](GameWorld& w) {
        auto& world = static_cast<GameSessionWorld&>(w);
        // An in-game window with the focus (an open menu) sees the key first.
        if (world.GetInterfaceLayer() && world.GetInterfaceLayer()->OnKey(key, down, modifiers))
            return;
        if (GameModule* module = world.GetModule())
            module->OnKey(key, down, modifiers);
    });
}

bool GameSessionWorld::PostChar(uint32_t codePoint)
{
    return Post([codePoint](GameWorld& w) {
        auto& world = static_cast<GameSessionWorld&>(w);
        if (world.GetInterfaceLayer() && world.GetInterfaceLayer()->OnChar(codePoint))
            return;
        if (GameModule* module = world.GetModule())
            module->OnChar(codePoint);
    });
}

bool GameSessionWorld::PostPointer(int32_t x, int32_t y, uint32_t buttons)
{
    return Post([x, y, buttons](GameWorld& w) {
        auto& world = static_cast<GameSessionWorld&>(w);
        float below = 0.0f;
        bool taken = false;
        if (GameInterfaceLayer* layer = world.GetInterfaceLayer()) {
            taken = layer->OnPointer(float(x), float(y), buttons);
            below = layer->GetReservedHeight();
        }
        // Below the menu bar the module sees the pointer too (the cab's
        // controls, the drive's own windows), but not what a window over
        // its picture took.
        if (GameModule* module = world.GetModule(); module && !taken && float(y) >= below)
            module->OnPointer(float(x), float(y), buttons);
    });
}

bool GameSessionWorld::PostWheel(float notches)
{
    return Post([notches](GameWorld& w) {
        auto& world = static_cast<GameSessionWorld&>(w);
        if (world.GetInterfaceLayer() && world.GetInterfaceLayer()->OnWheel(notches))
            return;
        if (GameModule* module = world.GetModule())
            module->OnWheel(notches);
    });
}

void GameSessionWorld::Run()
{
    // The in-game windows live on this thread, as the modules do.
    GameInterfaceLayer::Services services;
    services.postToGameWindow = [this](const std::string& message) { m_owner.PostToOwner(message, std::string()); };
    services.postToApplication = [this](const std::string& command) {
        m_owner.PostToOwner(kApplicationCommand, command);
    };
    services.activeModule = [this] {
        return dynamic_cast<GameDriverModule*>(m_module.get()) ? lyrMenuBar::Module::Driver : lyrMenuBar::Module::None;
    };
    services.showAchievements = [this] { return m_module && m_module->ShowAchievements(); };
    services.moduleWorld = [this] {
        GameModuleWorld world;
        world.serial = m_moduleSerial;
        world.run = [this, serial = m_moduleSerial](const std::function<void(W2WorldState&)>& body) {
            return serial == m_moduleSerial && m_module && m_module->WithWorldState(body);
        };
        return world;
    };
    m_layer = std::make_unique<GameInterfaceLayer>(std::move(services));
    m_layer->SetScreenSize(m_width, m_height);
    {
        std::lock_guard<std::mutex> hold(g_detailsLock);
        g_detailsWorld = this;
    }
    HolvarScriptContext::SetAssetDetailsOpener(&OpenDetailsForScript);
    using Clock = std::chrono::steady_clock;
    const auto tick = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kTickSeconds));
    auto next = Clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (!m_jobs.empty()) {
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job(*this);
            lock.lock();
            continue;
        }
        if (m_stopping)
            break;
        const auto now = Clock::now();
        if (now < next) {
            m_wake.wait_until(lock, next);
            continue;
        }
        // A tick late by more than one is not made up: the world slows rather than jumps.
        next = std::max(next + tick, now);
        lock.unlock();
        Tick();
        lock.lock();
    }
    lock.unlock();
    {
        std::lock_guard<std::mutex> hold(g_detailsLock);
        if (g_detailsWorld == this)
            g_detailsWorld = nullptr;
    }
    // What the modules made ends on the thread that made it.
    m_module.reset();
    m_switchLoading.reset();
    m_layer.reset();
}

void GameSessionWorld::AdvanceInterfaceClock()
{
    // The interface's clock: seconds since the first world ticked, never set back
    // (another world, or a test, may have moved it on already).
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point start = Clock::now();
    AppClock::RaiseTo(std::chrono::duration<double>(Clock::now() - start).count());
}

void GameSessionWorld::Tick()
{
    AdvanceInterfaceClock();
    if (!m_module) {
        PresentLoading();
        return;
    }
    m_module->Step(kTickSeconds);
    m_layer->Update();
    if (JobLoadingShown()) {
        // No frames of the module's world run its screen's settling: the ticks do.
        m_module->WithWorldState([](W2WorldState& world) {
            if (world.IsLoadingActive())
                world.UpdateLoadingScreen(kTickSeconds);
        });
        if (JobLoadingShown() && PresentLoading())
            return;
    }
    GameFrame frame;
    if (m_module->Draw(frame)) {
        // The module shows: a module change's loading screen goes.
        m_switchLoading.reset();
        m_moduleFrame = frame;
        m_hasModuleFrame = true;
    } else if (m_switchLoading) {
        if (std::chrono::steady_clock::now() - m_switchLoadingSince > std::chrono::duration<double>(kSwitchLoadingSeconds))
            m_switchLoading.reset();
        else
            PresentLoading();
        return;
    } else if (m_hasModuleFrame && (m_layer->NeedsDrawing() || m_presentedLoading)) {
        // The windows changed over a still module, or a loading screen went: its last frame again.
        frame = m_moduleFrame;
    } else {
        return;
    }
    m_layer->DrawOver(frame);
    {
        // A job's screen that began meanwhile shows itself: the module's frame waits for it to go.
        std::lock_guard<std::mutex> hold(m_presentLock);
        if (JobLoadingShown())
            return;
        m_owner.Present(std::move(frame));
    }
    const bool loadingWent = m_presentedLoading != nullptr;
    m_presentedLoading = nullptr;
    if (loadingWent)
        Zel::LogProgress("%s%s", kLoadingScreenWent, m_loadingWhat.c_str());
}

void GameSessionWorld::ShowSwitchLoading(const char* what)
{
    m_loadingWhat = what;
    // Its own thread shows it while the module opens on this one.
    m_switchLoading = std::make_unique<GameLoadingScreen>(
        m_width, m_height, GameLoadingScreen::Clock(), GameLoadingScreen::Shown(),
        [this](GameFrame frame) { PresentScreenFrame(std::move(frame)); });
    W2WorldState::AddLoadingComponents(*m_switchLoading);
    m_switchLoading->Start();
    m_switchLoadingSince = std::chrono::steady_clock::now();
    m_presentedLoading = nullptr;
    PresentLoading();
}

void GameSessionWorld::OnJobLoading(GameLoadingScreen& screen, bool shown)
{
    std::lock_guard<std::mutex> hold(m_loadingLock);
    if (shown)
        m_jobLoading = &screen;
    else if (m_jobLoading == &screen)
        m_jobLoading = nullptr;
}

bool GameSessionWorld::JobLoadingShown()
{
    std::lock_guard<std::mutex> hold(m_loadingLock);
    return m_jobLoading != nullptr;
}

bool GameSessionWorld::PresentLoading()
{
    GameFrame frame;
    {
        std::lock_guard<std::mutex> hold(m_loadingLock);
        const GameLoadingScreen* screen = m_jobLoading ? m_jobLoading : m_switchLoading.get();
        if (!screen)
            return false;
        const int64_t step = screen->Step();
        if (screen == m_presentedLoading && step == m_presentedStep)
            return true;
        if (screen != m_presentedLoading && screen == m_jobLoading)
            m_loadingWhat = "the world settled";
        m_presentedLoading = screen;
        m_presentedStep = step;
        // A screen with a command thread presents itself.
        if (screen->PresentsItself())
            return true;
        frame = screen->Frame();
    }
    m_owner.Present(std::move(frame));
    return true;
}

void GameSessionWorld::PresentScreenFrame(GameFrame frame)
{
    std::lock_guard<std::mutex> hold(m_presentLock);
    m_owner.Present(std::move(frame));
}

void GameSessionWorld::Switch(std::unique_ptr<GameModule> module)
{
    // The old module's drive and render server go before the new one starts its own.
    m_module.reset();
    m_moduleFrame = GameFrame{};
    m_hasModuleFrame = false;
    m_module = std::move(module);
    ++m_moduleSerial;
    if (m_module) {
        m_module->OnResize(m_width, m_height);
        // The module shows: its world's later jobs show their loading screen in this world's view.
        m_module->WithWorldState([this](W2WorldState& world) { world.SetMainView(&m_mainView); });
    }
}

void GameSessionWorld::SetScreenSize(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    m_sharedWidth.store(width);
    m_sharedHeight.store(height);
    if (m_layer)
        m_layer->SetScreenSize(width, height);
    if (m_module)
        m_module->OnResize(width, height);
    // A loading screen that stands follows the window.
    std::lock_guard<std::mutex> hold(m_loadingLock);
    if (m_switchLoading)
        m_switchLoading->SetRect(width, height);
    if (m_jobLoading)
        m_jobLoading->SetRect(width, height);
}

void GameSessionWorld::RequestClose()
{
    if (m_module)
        m_module->RequestClose();
    else
        CloseWindow();
}

void GameSessionWorld::CloseWindow()
{
    // The window's protocol takes one close; later requests find it closing.
    if (m_closeRequested)
        return;
    m_closeRequested = true;
    Zel::LogProgress("GameSessionWorld::CloseWindow> the game window closes");
    m_owner.PostToOwner("close-holvar-interface-module", "close-window");
}

std::unique_ptr<GameDrive> GameDriveSource::Resume(const KUID& savedGame, int32_t, int32_t, std::string& error)
{
    error = "the saved game " + std::string(savedGame.ToString().TextOrEmpty()) + " is not resumed here";
    return nullptr;
}

std::unique_ptr<GameModule> GameDriveSource::OpenPlanner(GameSessionWorld&, bool, int32_t, int32_t, std::string& error)
{
    error = "the route editor is not part of this program";
    return nullptr;
}

std::unique_ptr<GameModule> GameDriveSource::OpenNewRoute(GameSessionWorld&, int32_t, int32_t, std::string& error)
{
    error = "the route editor is not part of this program";
    return nullptr;
}

std::unique_ptr<GameModule> GameDriveSource::OpenTestTrack(GameSessionWorld&, const GameTestTrackRequest&,
                                                           std::string& error)
{
    error = "the test track is not part of this program";
    return nullptr;
}

void GameSessionWorld::SwitchTo(const std::function<std::unique_ptr<GameModule>(std::string& error)>& open,
                                const char* failureKey, const char* what)
{
    // The old module's drawing goes first: one render server at a time.
    Switch(nullptr);
    ShowSwitchLoading(what);
    std::string error;
    std::unique_ptr<GameModule> module = open(error);
    if (!module) {
        Zel::LogError("GameSessionWorld::SwitchTo> %s: %s", what, error.c_str());
        m_failure = m_localise(failureKey) + " " + error;
        ShowMainMenu();
        return;
    }
    Switch(std::move(module));
    Zel::LogProgress("GameSessionWorld::SwitchTo> %s", what);
}

void GameSessionWorld::LoadPlannerUserInterface(bool sessionMode)
{
    SwitchTo([&](std::string& error) { return m_drives.OpenPlanner(*this, sessionMode, m_width, m_height, error); },
             "$gamewindow_menu_edit_failed", "editing the route");
}

void GameSessionWorld::LoadNewRouteUserInterface()
{
    SwitchTo([&](std::string& error) { return m_drives.OpenNewRoute(*this, m_width, m_height, error); },
             "$gamewindow_menu_edit_failed", "editing a new route");
}

void GameSessionWorld::LoadTestTrackUserInterface(const GameTestTrackRequest& request)
{
    SwitchTo([&](std::string& error) { return m_drives.OpenTestTrack(*this, request, error); },
             "$gamewindow_menu_testtrack_failed", "the test track");
}

void GameSessionWorld::LoadObjectPreviewInterface(const KUID& asset)
{
    SwitchTo([&](std::string& error) { return GameObjectPreview::Open(*this, asset, error); },
             "$gamewindow_menu_preview_failed", "previewing the asset");
}

void GameSessionWorld::LoadMenuUserInterface(const std::string& kuid)
{
    const KUID asked = kuid.empty() ? KUID::Null() : KUID::Parse(kuid.c_str(), false);
    ShowMainMenu();
    if (!kuid.empty() && asked.IsNull()) {
        Zel::LogWarning("GameSessionWorld::LoadMenuUserInterface> '%s' is no KUID; the main menu shows its tiles",
                        kuid.c_str());
        return;
    }
    // The last menu is a user setting: read and kept only once the settings
    // are loaded, so that a world made before the database's load shows the
    // tiles at once instead of waiting for them.
    const bool settings = AssetIndex::Global().AreSettingsLoaded();
    KUID menu = asked;
    if (menu.IsNull()) {
        if (settings)
            menu = KOBGetSettingKUID(kLastMenuSection, kLastMenuKey);
        if (menu.IsNull())
            menu = kDefaultMenu;
    } else if (settings) {
        KOBSetSettingKUID(kLastMenuSection, kLastMenuKey, menu);
    }
    // The menu module opens the gameplay menu, as its tile's Enter does.
    auto* main = dynamic_cast<GameMainMenu*>(m_module.get());
    if (main && main->OpenMenu(menu))
        return;
    if (!asked.IsNull())
        Zel::LogWarning("GameSessionWorld::LoadMenuUserInterface> %s is no installed gameplay menu; the main menu "
                        "shows its tiles",
                        kuid.c_str());
    else if (!(menu == kDefaultMenu))
        Zel::LogProgress("GameSessionWorld::LoadMenuUserInterface> the last menu %s is not installed; the main "
                         "menu shows its tiles",
                         menu.ToString().TextOrEmpty());
}

void GameSessionWorld::ApplySettingsChange(uint32_t flags)
{
    if (m_module)
        m_module->ApplySettingsChange(flags);
}

void GameSessionWorld::LoadRoute(const KUID& route)
{
    Zel::LogProgress("GameSessionWorld::LoadRoute> %s", route.ToString().TextOrEmpty());
    m_drives.LoadContent(route, KUID::Null());
}

void GameSessionWorld::LoadSession(const KUID& session)
{
    // The session names its route.
    Zel::LogProgress("GameSessionWorld::LoadSession> %s", session.ToString().TextOrEmpty());
    m_drives.LoadContent(KUID::Null(), session);
}

void GameSessionWorld::LoadTestTrackCourse(const KUID& course, const KUID& vehicle)
{
    m_testTrack.course = course;
    m_testTrack.vehicle = vehicle;
}

void GameSessionWorld::LoadObjectPreview(const KUID& asset)
{
    m_previewObject = asset;
}

void GameSessionWorld::LoadObjectPreviewInterface()
{
    LoadObjectPreviewInterface(m_previewObject);
}

void GameSessionWorld::LoadDriverUserInterface()
{
    StartDrive();
}

void GameSessionWorld::LoadTestTrackUserInterface()
{
    LoadTestTrackUserInterface(m_testTrack);
}

void GameSessionWorld::DetachPersistentWindows(PersistentWindowList& into)
{
    for (auto& window : m_persistent)
        into.push_back(std::move(window));
    m_persistent.clear();
}

void GameSessionWorld::AttachWindows(PersistentWindowList& windows)
{
    for (auto& window : windows)
        m_persistent.push_back(std::move(window));
    windows.clear();
}

void GameSessionWorld::ShowMainMenu()
{
    Switch(std::make_unique<GameMainMenu>(*this, m_failure));
    m_failure.clear();
    Zel::LogProgress("GameSessionWorld::ShowMainMenu> the main menu is shown");
}

void GameSessionWorld::StartDrive(const KUID& savedGame)
{
    // The menu's drawing goes first: one render server at a time.
    Switch(nullptr);
    ShowSwitchLoading("driving the sample route");
    std::string error;
    std::unique_ptr<GameDrive> drive = savedGame.IsNull() ? m_drives.Open(m_width, m_height, error)
                                                          : m_drives.Resume(savedGame, m_width, m_height, error);
    if (!drive) {
        Zel::LogError("GameSessionWorld::StartDrive> %s", error.c_str());
        m_failure = m_localise("$gamewindow_menu_drive_failed") + " " + error;
        ShowMainMenu();
        return;
    }
    Switch(std::make_unique<GameDriverModule>(*this, std::move(drive), m_drives.DriverKeys()));
    Zel::LogProgress("GameSessionWorld::StartDrive> driving the sample route");
}

} // namespace game
