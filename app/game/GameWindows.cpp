/*
 * Opens, counts and closes the program's game windows, keeping each one's drive source, platform
 * and game window in one entry. Open builds the entry, makes its world and posts the module's
 * start before showing it. When a native window goes, the platform calls OnClosed, which reports
 * the count but leaves the entry listed; CloseAll frees the entries.
 */
#include "GameWindows.h"

#include "GameSessionWorld.h"
#include "GameWindowDesktop.h"
#include "dialogwindows/LayoutDialogWindow.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "log/ZelLogChannel.h"
#include "workers/CXWorkerHost.h"

namespace game {

struct GameWindows::Window
{
    // Declared first so that it is destroyed last: the platform holds a reference to it.
    std::unique_ptr<GameDriveSource> drives;
    std::unique_ptr<GameWindowDesktop> platform;
    std::unique_ptr<UIWindowHolvarGame> game;

    // The wait is keyed on the platform and skipped when the worker host no longer exists.
    ~Window()
    {
        // The teardown jobs use the game window: they end before it goes.
        if (platform && CXWorkerHost::Exists())
            CXWorkerHost::Get().WaitForOwner(platform.get());
        game.reset();
        platform.reset();
    }
};

// The layout accessor is handed over as a plain pointer while m_layouts holds the reference, so
// the destructor must unset it before the members go.
GameWindows::GameWindows(GameLocaliser localise, std::function<void(size_t)> onOpenCount,
                         std::function<void(const std::string&)> onCommand)
    : m_localise(std::move(localise)), m_onOpenCount(std::move(onOpenCount)), m_onCommand(std::move(onCommand)),
      m_layouts(GetHolvarAssetAccessorForLocalFolder(KOBGetResourcesFolder(), CXString("resources")))
{
    // The in-game windows read their layouts ("Interface/MenuBar.txt") from the installation.
    LayoutDialogWindow::SetLayoutAccessor(m_layouts.Get());
}

GameWindows::~GameWindows()
{
    CloseAll();
    LayoutDialogWindow::SetLayoutAccessor(nullptr);
}

bool GameWindows::Open(std::unique_ptr<GameDriveSource> drives, int32_t mode, const KUID& asset)
{
    auto window = std::make_unique<Window>();
    window->drives = std::move(drives);
    window->platform =
        std::make_unique<GameWindowDesktop>(*window->drives, m_localise, [this] { OnClosed(); }, m_onCommand);
    window->game = std::make_unique<UIWindowHolvarGame>(*window->platform);
    window->platform->Attach(*window->game);
    window->game->Open();
    // A null native handle is the sign that Open failed; returning destroys the entry.
    if (!window->platform->GetNativeWindow()) {
        Zel::LogError("GameWindows::Open> the game window could not be opened");
        return false;
    }
    if (!window->game->CreateWorld()) {
        Zel::LogError("GameWindows::Open> the game window's world could not be made");
        window->game->HandleMessage("ForceClose", std::string(), true);
        return false;
    }
    GameWindowModuleHost host(*window->platform, m_startWiring);
    GameWindowWorldCommands commands(window->game->GetWorld());
    if (!GameModuleStart::StartModule(host, commands, mode, asset)) {
        // The world is empty: its close ends the window, which is kept until then.
        Zel::LogError("GameWindows::Open> mode %d could not start on %s; the game window closes", mode,
                      asset.ToString().TextOrEmpty());
        window->game->HandleMessage("Close", std::string(), true);
        m_windows.push_back(std::move(window));
        return false;
    }
    window->platform->SetVisible(true);
    Zel::LogProgress("GameWindows::Open> the game window is open, %d by %d", window->platform->GetWidth(),
                     window->platform->GetHeight());
    // Listed before the count is reported, so a second window reports 2, not 1.
    m_windows.push_back(std::move(window));
    if (m_onOpenCount)
        m_onOpenCount(GetOpenCount());
    return true;
}

void GameWindows::CloseAll()
{
    // Stays set until the entries are destroyed, so closes during either step report nothing.
    m_closingAll = true;
    for (auto& window : m_windows)
        if (window->platform->GetNativeWindow())
            window->game->HandleMessage("ForceClose", std::string(), true);
    m_windows.clear();
    m_closingAll = false;
}

size_t GameWindows::GetOpenCount() const
{
    // Entries outlive their native windows: three entries with one closed count as 2.
    size_t open = 0;
    for (const auto& window : m_windows)
        if (window->platform->GetNativeWindow())
            ++open;
    return open;
}

// Runs inside a call from the platform, so erasing the entry here would destroy the platform while
// its code is still running.
void GameWindows::OnClosed()
{
    // A window closing on its own (not the shutdown's) may be the program's last.
    if (!m_closingAll && m_onOpenCount)
        m_onOpenCount(GetOpenCount());
}

} // namespace game
