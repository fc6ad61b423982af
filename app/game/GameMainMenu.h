#pragma once

#include "GameModule.h"
#include "kuid/KUID.h"
#include "menu/MenuServices.h"

#include <memory>
#include <string>
#include <vector>

class HolvarMenuInterface;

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

// What the main menu module asks of this program: the one built-in gameplay
// menu (the drive tile, under the sample session's KUID), the layer's size,
// the height of the world's menu bar, no theme music, no scripts' keys; its close request closes the
// window.
class GameMenuServices final : public MenuServices
{
public:
    explicit GameMenuServices(GameSessionWorld& world) : m_world(world) {}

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
    bool HandleScriptKeys(int32_t, bool) override { return false; }

    GameDriveTile* GetDriveTile() const { return m_tile; }

private:
    GameSessionWorld& m_world;
    GameDriveTile* m_tile = nullptr;
};

// The main menu of the game window: the main menu module
// (HolvarMenuInterface) with the drive tile, and Quit under the tiles. Up
// and Down move the selection, Enter (or Space) chooses it: the tile opens
// its gameplay menu, which drives the sample route; Quit is the module's
// close request, which closes the window and ends the program; E opens the
// route editor, T the test track. A drive (editor, test track) that could
// not be opened shows its reason under the entries.
class GameMainMenu final : public GameModule
{
public:
    // The drive tile's KUID: the sample session's.
    static const KUID kDriveTile;

    enum class Entry
    {
        Drive,
        Quit,
    };

    // failure: the line saying why the last drive or edit did not start (none: empty).
    GameMainMenu(GameSessionWorld& world, std::string failure);
    ~GameMainMenu() override;

    void OnKey(int32_t key, bool down, uint32_t modifiers) override;
    void Step(float seconds) override;
    bool Draw(GameFrame& frame) override;
    void RequestClose() override;
    void OnResize(int32_t width, int32_t height) override;

    Entry GetSelected() const { return m_entries[m_selected]; }
    void Choose(Entry entry);
    HolvarMenuInterface& GetInterface() { return *m_menu; }
    GameMenuServices& GetServices() { return m_services; }

private:
    GameMenuServices m_services;
    std::unique_ptr<HolvarMenuInterface> m_menu;
    std::vector<Entry> m_entries{Entry::Drive, Entry::Quit};
    size_t m_selected = 0;
    std::string m_failure;
    bool m_chosen = false;
    bool m_dirty = true;
    int32_t m_width = 1024;
    int32_t m_height = 768;
};

} // namespace game
