/*
 * Supplies the main menu with its gameplay menus and turns what those menus ask for into work on
 * the session world. Installed menu assets are looked up once, at construction; CreateGameplayMenu
 * later wraps one in an entry that the caller owns, while a borrowed pointer stays here for
 * clicks, redraw checks and lookups. A click goes from the tile to the layer as a message, then to
 * OnTileClicked, then to the chooser as a posted job. Script commands arrive in RunCommand, which
 * remembers what was loaded so that a later request to drive knows what to start.
 */
#include "GameMenuServices.h"

#include "AppGameplayMenus.h"
#include "GameSessionWorld.h"
#include "box/IHTMLBox.h"
#include "browser/IBrowser.h"
#include "bus/NuMessageData.h"
#include "element/IElement.h"
#include "element/UIWindowSystem.h"
#include "gameplaymenu/GSOGameplayMenu.h"
#include "gameplaymenu/GSOGameplayMenuHost.h"
#include "gameplaytile/IGameplayMenuTile.h"
#include "log/ZelLogChannel.h"

#include <chrono>
#include <utility>

namespace game {

void GameDriveTile::SetMode(int32_t mode)
{
    // Only the change into mode 2 counts: 0 to 2 posts one drive, a repeated 2 posts none, and
    // leaving for another mode arms it again. It must be worked out before m_mode is overwritten.
    const bool opening = mode == 2 && m_mode != 2;
    m_mode = mode;
    if (opening) {
        Zel::LogProgress("GameDriveTile::SetMode> the drive tile opens: drive the sample route");
        // The world changes module in a job of its own, after the menu's call.
        m_world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); });
    }
}

GameMenuTileLayer::GameMenuTileLayer(std::function<void(IGameplayMenuTile&)> clicked) : m_clicked(std::move(clicked))
{
    SetClickThrough(true);
    SetZLevel(kZLevel);
}

// Finds the sender by comparing addresses among the direct children. The child is first cast to
// its NuMessageRecipient base, since that is the pointer type the message carries and a base's
// address can differ from the element's. Anything else goes on to the base class.
int GameMenuTileLayer::HandleMessage(NuMessageData& message)
{
    // Only a tile of this layer says "browser-click"; it is the message's source.
    if (message.name == Zel::PString("browser-click"))
        for (IElement* child = FirstChild(); child; child = child->NextSibling())
            if (auto* tile = dynamic_cast<IGameplayMenuTile*>(child);
                tile && static_cast<NuMessageRecipient*>(tile) == message.source) {
                if (m_clicked)
                    m_clicked(*tile);
                // The click counts as handled even when no callback is set.
                return 1;
            }
    return NuMessageRecipient::HandleMessage(message);
}

GameScriptMenuTile::GameScriptMenuTile(std::unique_ptr<GSOGameplayMenu> menu, std::string name, IElement* layer,
                                       std::function<IRect2()> fill)
    : m_menu(std::move(menu)), m_name(std::move(name)), m_fill(std::move(fill))
{
    if (layer)
        IElement::AttachChild(layer, &m_menu->GetTile());
}

GameScriptMenuTile::~GameScriptMenuTile()
{
    // The mode is reset while the menu object and its tile both still exist; m_menu is destroyed
    // only after this body ends.
    m_menu->SetMode(0);
    // The tile goes with the menu object: out of the layer first.
    if (m_menu->GetTile().GetParent())
        m_menu->GetTile().DetachFromParent();
}

bool GameScriptMenuTile::IsShownInLayer() const
{
    return m_menu->GetTile().GetParent() != nullptr;
}

// The rectangle is asked for on each call, so a new window size takes effect at the next fill.
// m_rect is left alone and still holds the place MoveTile gave.
void GameScriptMenuTile::FillLayer()
{
    if (m_fill)
        m_menu->SetTileRect(m_fill());
}

void GameScriptMenuTile::BringToFront()
{
    if (IsShownInLayer())
        m_menu->GetTile().BringToFront();
}

// Asking also records the state, so a page serial going from 4 to 5 gives true once and false on
// the next call. A gliding tile gives true on every call until it stops.
bool GameScriptMenuTile::TakeChanged()
{
    IGameplayMenuTile& tile = m_menu->GetTile();
    const uint32_t serial = tile.GetBrowser().GetBox().GetPageSerial();
    const bool changed = tile.IsGliding() || serial != m_shownSerial || GetMode() != m_shownMode;
    m_shownSerial = serial;
    m_shownMode = GetMode();
    return changed;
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
    // The layer is looked up at each use and not captured, so callers must accept null while the
    // world has no interface layer.
    services.windows = [&world]() -> UIWindowSystem* {
        GameInterfaceLayer* layer = world.GetInterfaceLayer();
        return layer ? &layer->GetWindowSystem() : nullptr;
    };
    services.post = [this](const GSOMenuCommand& command) { return RunCommand(command); };
    m_menus = std::make_unique<AppGameplayMenus>(std::move(services));
    m_scriptMenus = AppGameplayMenus::FindInstalled();
    Zel::LogProgress("GameMenuServices> %zu installed gameplay menus", m_scriptMenus.size());
    // The script menus' tiles show in a layer of the world's window system.
    if (GameInterfaceLayer* layer = world.GetInterfaceLayer(); layer && !m_scriptMenus.empty()) {
        // Made only when there is a window system and at least one installed menu. Otherwise
        // m_layer stays null and the entries' tiles are attached to nothing.
        m_layer = new GameMenuTileLayer([this](IGameplayMenuTile& tile) { OnTileClicked(tile); });
        IElement::AttachChild(&layer->GetWindowSystem(), m_layer);
        // Under every window the world opens, before and after.
        m_layer->SendToBack();
    }
}

GameMenuServices::~GameMenuServices()
{
    // The entries (and their tiles) went before, with the menu module.
    if (m_layer) {
        // The entries detach their tiles from this layer in their destructors, so it has to
        // outlive them. It leaves its own parent before the delete, or the window system would
        // keep a pointer to a dead child.
        m_layer->DetachFromParent();
        delete m_layer;
    }
}

void GameMenuServices::OnTileClicked(IGameplayMenuTile& tile)
{
    for (const auto& [kuid, entry] : m_scriptTiles)
        if (&entry->GetMenu().GetTile() == &tile) {
            if (!m_choose)
                return;
            // Not inside the window system's own pointer call: choosing changes the tiles' modes.
            auto choose = m_choose;
            // Copies go into the job: kuid refers into m_scriptTiles, and both that list and
            // m_choose may change before the job runs.
            const KUID chosen = kuid;
            m_world.Post([choose, chosen](GameWorld&) { choose(chosen); });
            return;
        }
}

bool GameMenuServices::TakeTilesChanged()
{
    bool changed = false;
    // TakeChanged stands first so that it runs for every entry. With the operands swapped, the
    // first changed tile would short-circuit the rest, and they would report their old change at
    // the next call.
    for (const auto& entry : m_scriptTiles)
        changed = entry.second->TakeChanged() || changed;
    return changed;
}

bool GameMenuServices::HasGameplayMenuSpec(const KUID& kuid) const
{
    if (kuid == kDriveTile)
        return true;
    for (const KUID& menu : m_scriptMenus)
        if (menu == kuid)
            return true;
    return false;
}

// Returns null for a KUID that was not found at construction, and also when the script menu cannot
// be created.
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
    // An open menu fills the screen below the world's menu bar.
    auto fill = [this] {
        // Read at fill time: a 1024 by 768 window with a 30 high bar gives the corners (0, 30) and
        // (1024, 768).
        return IRect2(0.0f, GetMenuBarReservedHeight(), float(m_world.GetWidth()), float(m_world.GetHeight()));
    };
    auto tile = std::make_unique<GameScriptMenuTile>(std::move(menu), name.empty() ? kuid.ToString().TextOrEmpty() : name,
                                                     m_layer, fill);
    // The pointer is borrowed: the entry must stay alive while clicks, redraw checks or lookups go
    // through this list.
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

bool GameMenuServices::HandleScriptKeys(int32_t key, bool pressed, uint32_t modifiers)
{
    return m_menus->DispatchControlSetKey(KeyboardMap::KeyEvent{key, pressed, modifiers, false});
}

// True means the request was noted or its job accepted, not that the work has been done; the jobs
// run later on the world.
bool GameMenuServices::RunCommand(const GSOMenuCommand& command)
{
    using Kind = GSOMenuCommand::Kind;
    switch (command.kind) {
    case Kind::LoadRoute:
    case Kind::LoadSession: {
        // A null KUID drops to the shared warning at the end and leaves the load state as it was.
        if (command.kuid.IsNull())
            break;
        // The route or session becomes the window's drive source's content, for
        // the driving interface or the route editor asked for next.
        const KUID kuid = command.kuid;
        const bool route = command.kind == Kind::LoadRoute;
        Zel::LogProgress("GameMenuServices::RunCommand> a gameplay menu loads the %s %s", route ? "route" : "session",
                         kuid.ToString().TextOrEmpty());
        // When the job is not accepted, nothing below is recorded, so an earlier saved game or
        // loaded content still counts.
        if (!m_world.Post([kuid, route](GameWorld& w) {
                auto& world = static_cast<GameSessionWorld&>(w);
                if (route)
                    world.LoadRoute(kuid);
                else
                    world.LoadSession(kuid);
            }))
            return false;
        m_contentLoaded = true;
        // The latest load wins: saved game A, then route B, then drive starts B, while B, then A,
        // then drive resumes A.
        m_savedGame = KUID::Null();
        return true;
    }
    case Kind::LoadDriverSavedSession:
        // Nothing is loaded yet; the KUID waits for the next request to drive. A null one clears
        // an earlier choice.
        m_savedGame = command.kuid;
        return true;
    case Kind::LoadDriverUserInterface:
        // A saved game goes before loaded content. It stays set after the drive is posted, so a
        // further request resumes it again until another load replaces it.
        if (!m_savedGame.IsNull()) {
            const KUID savedGame = m_savedGame;
            Zel::LogProgress("GameMenuServices::RunCommand> a gameplay menu resumes the saved game %s",
                             savedGame.ToString().TextOrEmpty());
            return m_world.Post([savedGame](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(savedGame); });
        }
        if (!m_contentLoaded) {
            Zel::LogWarning("GameMenuServices::RunCommand> a gameplay menu asked to drive before it loaded a route, a "
                            "session or a saved game");
            return false;
        }
        Zel::LogProgress("GameMenuServices::RunCommand> a gameplay menu drives what it loaded");
        // After the script step that asked, as a job of its own.
        return m_world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); });
    case Kind::LoadPlannerUserInterface: {
        const bool sessionMode = command.mode != 0;
        return m_world.Post([sessionMode](GameWorld& w) { w.LoadPlannerUserInterface(sessionMode); });
    }
    case Kind::LoadMenuUserInterface: {
        // Another main menu with that menu open replaces this one, after the script step that asked.
        const std::string menu = command.kuid.IsNull() ? std::string() : command.kuid.ToString().TextOrEmpty();
        Zel::LogProgress("GameMenuServices::RunCommand> a gameplay menu opens the menu %s",
                         menu.empty() ? "of the tiles" : menu.c_str());
        return m_world.Post([menu](GameWorld& w) { w.LoadMenuUserInterface(menu); });
    }
    }
    Zel::LogWarning("GameMenuServices::RunCommand> the game window does not run the command for %s",
                    command.kuid.ToString().TextOrEmpty());
    return false;
}

float GameMenuServices::GetLayerWidth() const
{
    return float(m_world.GetWidth());
}

// Without an interface layer the height is 0, and an open menu then starts at the top edge.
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
    // Both strings must match; the same message with another argument goes to the world's owner
    // like the rest.
    if (message == "close-holvar-interface-module" && argument == "close-window")
        m_world.CloseWindow();
    else
        m_world.PostToOwner(message, argument);
}

// Wall-clock time since the system clock's epoch, so it can jump when the clock is adjusted.
int64_t GameMenuServices::NowMillis() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace game
