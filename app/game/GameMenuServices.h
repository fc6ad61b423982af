#pragma once

#include "bus/NuMessageRecipient.h"
#include "element/IElement.h"
#include "kuid/KUID.h"
#include "menu/MenuServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AppGameplayMenus;
class GSOGameplayMenu;
class IGameplayMenuTile;
struct GSOMenuCommand;

namespace game {

class GameSessionWorld;

// The built-in gameplay menu of the main menu: a tile that drives the
// sample route. Opening it (mode 2) starts the drive; its tile is where the
// main menu module laid it out.
class GameDriveTile final : public GameplayMenu
{
public:
    explicit GameDriveTile(GameSessionWorld& world) : m_world(world) {}

    bool HasScript() const override { return true; }
    void SetMode(int32_t mode) override;
    int32_t GetMode() const override { return m_mode; }
    void MoveTile(const MenuRect& rect) override { m_rect = rect; }
    void FillLayer() override {}
    void BringToFront() override {}
    void DropOverlay() override {}
    void PostViewAsset(const std::string&) override {}
    void RequestRefresh() override {}
    const MenuRect& GetRect() const { return m_rect; }

private:
    GameSessionWorld& m_world;
    int32_t m_mode = 0;
    MenuRect m_rect;
};

// The main menu's layer in the world's window system: the element the
// script entries' tiles are children of. It lies under every window (the
// lowest z level) over the whole screen and lets through what no tile
// takes. A tile clicked in its tile mode tells its parent ("browser-click"),
// and the layer tells its owner which tile that was. World thread only.
class GameMenuTileLayer final : public IElement, public NuMessageRecipient
{
public:
    static constexpr int32_t kZLevel = -1000;

    explicit GameMenuTileLayer(std::function<void(IGameplayMenuTile&)> clicked);
    int HandleMessage(NuMessageData& message) override;

private:
    std::function<void(IGameplayMenuTile&)> m_clicked;
};

// The entry of an installed gameplay-menu asset: its script's object
// (GSOGameplayMenu) takes the modes, the tile's place and refreshes; the
// name is the asset's. Its tile element (the script browser's page) is a
// child of the menu's layer from the start until the entry goes; open, it
// fills the layer below the menu bar, in front of the other tiles.
class GameScriptMenuTile final : public GameplayMenu
{
public:
    // layer: where the tile shows (null: nowhere, and nothing is drawn of it
    // but by the menu module); fill: the rectangle an open menu fills.
    GameScriptMenuTile(std::unique_ptr<GSOGameplayMenu> menu, std::string name, IElement* layer = nullptr,
                       std::function<IRect2()> fill = nullptr);
    ~GameScriptMenuTile() override;

    bool HasScript() const override { return true; }
    void SetMode(int32_t mode) override;
    int32_t GetMode() const override;
    void MoveTile(const MenuRect& rect) override;
    void FillLayer() override;
    void BringToFront() override;
    void DropOverlay() override;
    void PostViewAsset(const std::string&) override {}
    void RequestRefresh() override;
    const MenuRect& GetRect() const { return m_rect; }
    const std::string& GetName() const { return m_name; }
    GSOGameplayMenu& GetMenu() const { return *m_menu; }
    // True while the tile shows in a layer.
    bool IsShownInLayer() const;
    // True when the tile would draw otherwise than at the last asking: it
    // glides, its page changed, or its mode did.
    bool TakeChanged();

private:
    std::unique_ptr<GSOGameplayMenu> m_menu;
    std::string m_name;
    MenuRect m_rect;
    std::function<IRect2()> m_fill;
    uint32_t m_shownSerial = 0;
    int32_t m_shownMode = -1;
};

// What the main menu module asks of this program: the built-in gameplay
// menu (the drive tile, under the sample session's KUID) and one entry per
// installed gameplay-menu asset (its script's menu; none before the script
// classes have started) whose tile shows in a layer of the world's window
// system, the layer's size, the height of the world's menu
// bar, no theme music, each key for the menus' scripts' control sets; its close request closes the
// window. The menus' commands run on the world: a driving session loaded
// and the driving interface asked for drive the route, the route editor
// edits it; the others are logged and refused. Their dialogs open in the
// world's in-game windows. World thread only.
class GameMenuServices final : public MenuServices
{
public:
    static constexpr KUID kDriveTile{-1, 990012, 127};

    explicit GameMenuServices(GameSessionWorld& world);
    ~GameMenuServices() override;

    bool HasGameplayMenuSpec(const KUID& kuid) const override;
    std::unique_ptr<GameplayMenu> CreateGameplayMenu(const KUID& kuid) override;
    bool GetSetting(const std::string&, const std::string&, bool fallback) const override { return fallback; }
    void SetMusicVolume(float) override {}
    bool TriggerThemeSound(const std::string&) override { return false; }
    float GetLayerWidth() const override;
    // The world's menu bar strip.
    float GetMenuBarReservedHeight() const override;
    void ShellOpen(const std::string& address) override;
    bool CloseTopWindows() override { return true; }
    bool IsMenuBarClosing() const override { return false; }
    void StartMenuBarClose() override {}
    void RemoveMenuBarItems() override {}
    void PostToMainThread(const std::string& message, const std::string& argument) override;
    int64_t NowMillis() const override;
    // The installed menus' scripts' control sets (AppGameplayMenus).
    bool HandleScriptKeys(int32_t key, bool pressed, uint32_t modifiers) override;

    // The installed gameplay-menu assets, as found when the services were made.
    const std::vector<KUID>& GetScriptMenus() const { return m_scriptMenus; }
    // One frame of the script menus.
    void Step(float seconds);
    // A command of a script menu, run on the world; false when refused. A
    // route or session goes to the world's drive source (LoadRoute,
    // LoadSession: later drives and edits are over it); the driving interface
    // drives it, or resumes the saved game a script menu loaded since, and is
    // refused before either was loaded; the menu interface replaces the main
    // menu by one with the named gameplay menu open.
    bool RunCommand(const GSOMenuCommand& command);

    GameDriveTile* GetDriveTile() const { return m_tile; }
    // The installed menus' entries, their script context and its Interface.
    AppGameplayMenus& GetMenus() const { return *m_menus; }
    // The entry made for the asset (null when none was).
    GameScriptMenuTile* FindScriptTile(const KUID& kuid) const;
    // What a click on a script entry's tile chooses (its asset's KUID); it
    // runs as a job of the world's, after the click.
    void SetTileChooser(std::function<void(const KUID&)> choose) { m_choose = std::move(choose); }
    // The layer the script entries' tiles show in (null without the world's
    // window system or without installed gameplay menus).
    GameMenuTileLayer* GetTileLayer() const { return m_layer; }
    // True when a script entry's tile would draw otherwise than at the last asking.
    bool TakeTilesChanged();

private:
    void OnTileClicked(IGameplayMenuTile& tile);

    GameSessionWorld& m_world;
    // Owned by the world's window system; taken out and deleted when the services go.
    GameMenuTileLayer* m_layer = nullptr;
    std::function<void(const KUID&)> m_choose;
    GameDriveTile* m_tile = nullptr;
    std::unique_ptr<AppGameplayMenus> m_menus;
    std::vector<KUID> m_scriptMenus;
    std::vector<std::pair<KUID, GameScriptMenuTile*>> m_scriptTiles;
    // The session or saved game a script menu loaded for the next driving interface.
    // A route or session was loaded into the world's drive source.
    bool m_contentLoaded = false;
    KUID m_savedGame = KUID::Null();
};

} // namespace game
