#pragma once

#include "GameMenuServices.h"
#include "GameModule.h"
#include "kuid/KUID.h"

#include <memory>
#include <string>
#include <vector>

class HolvarMenuInterface;

namespace game {

class GameSessionWorld;

// The main menu of the game window: the main menu module
// (HolvarMenuInterface) with the drive tile, a tile for each installed
// gameplay menu, and Quit under the tiles. Left and Right move along the
// tiles, Down to Quit and Up back; Enter (or Space) chooses the selection,
// as does a click on a tile: the drive tile
// opens its gameplay menu, which drives the sample route; another tile opens
// its menu, whose script decides what starts (Escape leaves an open menu
// for the tiles again). An installed menu's tile is its script browser's
// page, drawn by the world's window system over the menu's background (the
// menu draws no box of its own under it: a thin ring round it while it is
// the selection); open, the
// page fills the screen below the menu bar; Quit is the module's
// close request, which closes the window and ends the program; E opens the
// route editor, T the test track. A drive (editor, test track) that could
// not be opened shows its reason under the entries.
class GameMainMenu final : public GameModule
{
public:
    // The drive tile's KUID: the sample session's.
    static constexpr KUID kDriveTile = GameMenuServices::kDriveTile;

    enum class Entry
    {
        Drive,
        Menu, // an installed gameplay menu's tile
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
    // A left click on a tile chooses it.
    void OnPointer(float x, float y, uint32_t buttons) override;
    // The open menu's script page refreshes on a change of the asset records.
    void ApplySettingsChange(uint32_t flags) override;

    Entry GetSelected() const { return m_entries[m_selected].entry; }
    // The selected tile's gameplay menu (null for Quit).
    const KUID& GetSelectedMenu() const { return m_entries[m_selected].menu; }
    void Choose(Entry entry);
    // The tile of the menu (the drive tile's KUID chooses Drive).
    void ChooseMenu(const KUID& menu);
    // Opens the installed gameplay menu of a tile (not the drive tile's) as
    // choosing it does; false when no tile is that menu's.
    bool OpenMenu(const KUID& menu);
    HolvarMenuInterface& GetInterface() { return *m_menu; }
    // The boxes the menu draws for a tile of the rectangle: a tile without a
    // page of its own (the drive tile, a script menu's outside a window
    // system) is a box of the tile colour, lighter while selected; a tile
    // that shows its script's page is drawn by the window system alone, and
    // the menu only rings it (kRingWidth wide, kRingGap outside) while
    // selected.
    static constexpr uint32_t kTileColour = 0x22384E, kSelectedTileColour = 0x35557A, kRingColour = 0xFBC927;
    static constexpr int32_t kRingWidth = 3, kRingGap = 2;
    static std::vector<GameBox> TileBoxes(const MenuRect& rect, bool selected, bool ownPage);
    GameMenuServices& GetServices() { return m_services; }

private:
    GameMenuServices m_services;
    std::unique_ptr<HolvarMenuInterface> m_menu;
    struct Item
    {
        Entry entry;
        KUID menu;
    };
    // The drive tile, the tiles made for installed menus, Quit.
    std::vector<Item> m_entries;
    // The left button was down over the layer at the last pointer report.
    bool m_pressed = false;
    // The tile Up goes back to from Quit.
    size_t m_lastTile = 0;
    size_t m_selected = 0;
    std::string m_failure;
    bool m_chosen = false;
    bool m_dirty = true;
    int32_t m_width = 1024;
    int32_t m_height = 768;
};

} // namespace game
