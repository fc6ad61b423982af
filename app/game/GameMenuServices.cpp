#include "GameMenuServices.h"

#include "AppGameplayMenus.h"
#include "GameSessionWorld.h"
#include "element/IElement.h"
#include "gameplaymenu/GSOGameplayMenu.h"
#include "gameplaymenu/GSOGameplayMenuHost.h"
#include "log/ZelLogChannel.h"

#include <chrono>
#include <utility>

namespace game {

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

GameScriptMenuTile::GameScriptMenuTile(std::unique_ptr<GSOGameplayMenu> menu, std::string name)
    : m_menu(std::move(menu)), m_name(std::move(name))
{
}

GameScriptMenuTile::~GameScriptMenuTile()
{
    m_menu->SetMode(0);
}

void GameScriptMenuTile::SetMode(int32_t mode)
{
    m_menu->SetMode(mode);
}

int32_t GameScriptMenuTile::GetMode() const
{
    return m_menu->GetMode();
}

void GameScriptMenuTile::MoveTile(const MenuRect& rect)
{
    m_rect = rect;
    m_menu->SetTileRect(IRect2(rect.x0, rect.y0, rect.x1, rect.y1));
}

void GameScriptMenuTile::DropOverlay()
{
    m_menu->SetTileFocus(nullptr);
}

void GameScriptMenuTile::RequestRefresh()
{
    m_menu->RequestRefresh();
}

GameMenuServices::GameMenuServices(GameSessionWorld& world) : m_world(world)
{
    AppGameplayMenuHost::Services services;
    services.windows = [&world]() -> UIWindowSystem* {
        GameInterfaceLayer* layer = world.GetInterfaceLayer();
        return layer ? &layer->GetWindowSystem() : nullptr;
    };
    services.post = [this](const GSOMenuCommand& command) { return RunCommand(command); };
    m_menus = std::make_unique<AppGameplayMenus>(std::move(services));
    m_scriptMenus = AppGameplayMenus::FindInstalled();
    Zel::LogProgress("GameMenuServices> %zu installed gameplay menus", m_scriptMenus.size());
}

GameMenuServices::~GameMenuServices() = default;

bool GameMenuServices::HasGameplayMenuSpec(const KUID& kuid) const
{
    if (kuid == kDriveTile)
        return true;
    for (const KUID& menu : m_scriptMenus)
        if (menu == kuid)
            return true;
    return false;
}

std::unique_ptr<GameplayMenu> GameMenuServices::CreateGameplayMenu(const KUID& kuid)
{
    if (kuid == kDriveTile) {
        auto tile = std::make_unique<GameDriveTile>(m_world);
        m_tile = tile.get();
        return tile;
    }
    if (!HasGameplayMenuSpec(kuid))
        return nullptr;
    std::unique_ptr<GSOGameplayMenu> menu = m_menus->Create(kuid);
    if (!menu)
        return nullptr;
    std::string name = m_menus->GetName(kuid);
    auto tile = std::make_unique<GameScriptMenuTile>(std::move(menu), name.empty() ? kuid.ToString().TextOrEmpty() : name);
    m_scriptTiles.emplace_back(kuid, tile.get());
    return tile;
}

GameScriptMenuTile* GameMenuServices::FindScriptTile(const KUID& kuid) const
{
    for (const auto& [menu, tile] : m_scriptTiles)
        if (menu == kuid)
            return tile;
    return nullptr;
}

void GameMenuServices::Step(float seconds)
{
    m_menus->Step(seconds);
}

bool GameMenuServices::RunCommand(const GSOMenuCommand& command)
{
    using Kind = GSOMenuCommand::Kind;
    switch (command.kind) {
    case Kind::LoadSession:
        m_session = command.kuid;
        return true;
    case Kind::LoadDriverUserInterface:
        if (!(m_session == kDriveTile)) {
            Zel::LogWarning("GameMenuServices::RunCommand> the game window drives only the sample session, not %s",
                            m_session.ToString().TextOrEmpty());
            return false;
        }
        Zel::LogProgress("GameMenuServices::RunCommand> a gameplay menu drives the sample session");
        // After the script step that asked, as a job of its own.
        return m_world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); });
    case Kind::LoadPlannerUserInterface: {
        const bool sessionMode = command.mode != 0;
        return m_world.Post([sessionMode](GameWorld& w) { w.LoadPlannerUserInterface(sessionMode); });
    }
    case Kind::LoadRoute:
    case Kind::LoadDriverSavedSession:
    case Kind::LoadMenuUserInterface:
        break;
    }
    Zel::LogWarning("GameMenuServices::RunCommand> the game window does not run the command for %s",
                    command.kuid.ToString().TextOrEmpty());
    return false;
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

} // namespace game
