#include "GameMainMenu.h"

#include "GameDriving.h"
#include "GameSessionWorld.h"
#include "GameTestTrack.h"
#include "Win32.h"
#include "log/ZelLogChannel.h"
#include "menu/HolvarMenuInterface.h"

#include <chrono>

namespace game {

namespace {

constexpr uint32_t kMenuTitleColour = 0xE8E8E8, kEntryColour = 0x8FDBFF, kSelectedColour = 0xFBC927,
                   kFailureColour = 0xFF7060, kTileColour = 0x22384E, kSelectedTileColour = 0x35557A;

} // namespace

const KUID GameMainMenu::kDriveTile{-1, 990012, 127};

void GameDriveTile::SetMode(int32_t mode)
{
    const bool opening = mode == 2 && m_mode != 2;
    m_mode = mode;
    if (opening) {
        Zel::LogProgress("GameDriveTile::SetMode> the drive tile opens: drive the sample route");
        // The world changes module in a job of its own, after the menu's call.
        m_world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); });
    }
}

bool GameMenuServices::HasGameplayMenuSpec(const KUID& kuid) const
{
    return kuid == GameMainMenu::kDriveTile;
}

std::unique_ptr<GameplayMenu> GameMenuServices::CreateGameplayMenu(const KUID& kuid)
{
    if (!(kuid == GameMainMenu::kDriveTile))
        return nullptr;
    auto tile = std::make_unique<GameDriveTile>(m_world);
    m_tile = tile.get();
    return tile;
}

float GameMenuServices::GetLayerWidth() const
{
    return float(m_world.GetWidth());
}

float GameMenuServices::GetMenuBarReservedHeight() const
{
    const GameInterfaceLayer* layer = m_world.GetInterfaceLayer();
    return layer ? layer->GetReservedHeight() : 0.0f;
}

void GameMenuServices::ShellOpen(const std::string& address)
{
    Zel::LogWarning("GameMenuServices::ShellOpen> '%s' is not opened from the game window", address.c_str());
}

void GameMenuServices::PostToMainThread(const std::string& message, const std::string& argument)
{
    if (message == "close-holvar-interface-module" && argument == "close-window")
        m_world.CloseWindow();
    else
        m_world.PostToOwner(message, argument);
}

int64_t GameMenuServices::NowMillis() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

GameMainMenu::GameMainMenu(GameSessionWorld& world, std::string failure)
    : GameModule(world), m_services(world), m_failure(std::move(failure))
{
    m_menu = std::make_unique<HolvarMenuInterface>(m_services);
    if (m_menu->AddGameplayMenu(kDriveTile))
        m_menu->ShowPage(0);
}

GameMainMenu::~GameMainMenu() = default;

void GameMainMenu::OnResize(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    m_menu->OnResize(width, height);
    m_menu->OnScreenResize();
    m_dirty = true;
}

void GameMainMenu::OnKey(int32_t key, bool down, uint32_t modifiers)
{
    m_menu->OnKey(key, down, modifiers);
    if (!down || m_chosen)
        return;
    if (key == VK_UP && m_selected > 0)
        --m_selected;
    else if (key == VK_DOWN && m_selected + 1 < m_entries.size())
        ++m_selected;
    else if (key == VK_RETURN || key == VK_SPACE)
        Choose(m_entries[m_selected]);
    else if (key == VK_ESCAPE)
        Choose(Entry::Quit);
    else if (key == 'E') {
        // The route editor replaces the menu in a job of its own: a module never ends inside its own call.
        m_chosen = true;
        Zel::LogProgress("GameMainMenu::OnKey> edit");
        World().Post([](GameWorld& w) { w.LoadPlannerUserInterface(false); });
    } else if (key == 'N') {
        m_chosen = true;
        Zel::LogProgress("GameMainMenu::OnKey> new route");
        World().Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).LoadNewRouteUserInterface(); });
    } else if (key == 'T') {
        m_chosen = true;
        Zel::LogProgress("GameMainMenu::OnKey> test track");
        World().Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).LoadTestTrackUserInterface({}); });
    } else
        return;
    m_dirty = true;
}

void GameMainMenu::Choose(Entry entry)
{
    if (m_chosen)
        return;
    m_chosen = true;
    Zel::LogProgress("GameMainMenu::Choose> %s", entry == Entry::Drive ? "drive" : "quit");
    if (entry == Entry::Drive)
        m_menu->ShowGameplayMenu(kDriveTile, KUID::Null(), true);
    else
        m_menu->OnCloseRequest();
}

void GameMainMenu::RequestClose()
{
    m_menu->OnCloseRequest();
}

void GameMainMenu::Step(float seconds)
{
    m_menu->UpdateInFence(seconds);
}

bool GameMainMenu::Draw(GameFrame& frame)
{
    if (!m_dirty)
        return false;
    m_dirty = false;
    GameHUDCanvas canvas(frame, float(m_width), float(m_height));
    m_menu->Draw(canvas);
    const GameLocaliser& localise = World().Localise();
    const int32_t left = int32_t(HolvarMenuInterface::kLeftMargin);
    // The title stands below the menu bar's strip.
    const int32_t top = int32_t(m_services.GetMenuBarReservedHeight());
    if (top > 0)
        frame.lines.push_back({localise("$gamewindow_menu_title"), left, top + 2, 22, kMenuTitleColour});
    else
        frame.lines.push_back({localise("$gamewindow_menu_title"), left, 14, 36, kMenuTitleColour});
    int32_t y = 80;
    if (const GameDriveTile* tile = m_services.GetDriveTile()) {
        const MenuRect& r = tile->GetRect();
        const bool selected = GetSelected() == Entry::Drive;
        frame.boxes.push_back({int32_t(r.x0), int32_t(r.y0), int32_t(r.x1), int32_t(r.y1),
                               selected ? kSelectedTileColour : kTileColour});
        frame.lines.push_back({localise("$gamewindow_menu_drive"), int32_t(r.x0) + 12, int32_t(r.y0) + 70, 16,
                               selected ? kSelectedColour : kEntryColour});
        y = int32_t(r.y1) + 24;
    }
    const bool quit = GetSelected() == Entry::Quit;
    frame.lines.push_back({(quit ? "> " : "  ") + localise("$gamewindow_menu_quit"), left, y, 24,
                           quit ? kSelectedColour : kEntryColour});
    if (!m_failure.empty())
        frame.lines.push_back({m_failure, left, y + 44, 16,
                               kFailureColour});
    frame.lines.push_back({localise("$gamewindow_menu_keys"), left, m_height - 60, 14, kEntryColour});
    return true;
}

} // namespace game
