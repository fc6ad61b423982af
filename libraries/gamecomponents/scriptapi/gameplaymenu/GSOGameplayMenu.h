#pragma once

#include "gameplaymenu/GSOGameplayMenuBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class GameBrowser;
class HolvarScriptContext;
class IElement;
class IGameplayMenuTile;
class IRect2;
class SpecReference;

// The object behind one entry of the main menu, whose asset's script class
// derives from "GameplayMenu": it owns the entry's tile (the element the
// main menu places, whose browser element shows the script browser's
// pages), the script browser and the entry's mode (0 not shown, 1 a tile of
// the grid, 2 open), tells its script of every change of mode and of changes
// to the content database, and refuses the menu natives while not open. The
// main menu module makes one per entry and sets its modes. Menu world's
// thread only.
class GSOGameplayMenu : public GSOGameplayMenuBase
{
public:
    static constexpr size_t kNativeCount = 1;
    static constexpr const char* kClosed = "Attempted to use GameplayMenu functionality while closed.";

    GSOGameplayMenu(GSOGameplayMenuHost& host, GSRuntime::GSContext* context);

    // The object of one menu entry: its asset's class bound, on the
    // context's router, and its script's Init given the asset object (one
    // count, taken over; 0 for none). Null, with nothing left behind, when
    // the class is no "GameplayMenu" or its instance cannot be made.
    static std::unique_ptr<GSOGameplayMenu> Create(GSOGameplayMenuHost& host, GSRuntime::GSContext* context,
                                                   GSRuntime::GSClass* cls, uint64_t asset);
    // The entry of an installed gameplay-menu asset: its spec's class and
    // Asset object, its "help-label" the tile's help text. Null, logged,
    // when the spec has no class that makes a menu.
    static std::unique_ptr<GSOGameplayMenu> CreateGameplayMenu(GSOGameplayMenuHost& host, HolvarScriptContext* context,
                                                               const SpecReference& spec);
    ~GSOGameplayMenu() override;

    static void RegisterNatives();
    static size_t CountRegistered();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // The script class must derive from "GameplayMenu".
    bool AcceptScriptClass(GSRuntime::GSClass* cls) override;
    // Raises unless open.
    bool IsUsable() override;
    void FinishDeleteMap() override;
    void FinishDeleteSession() override;

    // A change calls the script's SetGameplayMenuMode with the browser, sets
    // the tile's click mode (mode 1), drops its focus object unless open and,
    // once the tile has been placed, glides it over 0.3 s to be shown (modes
    // 1 and 2) and framed (mode 1).
    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_mode; }
    // The script's KOBRequestRefresh (skipped when it has none).
    void RequestRefresh();
    GameBrowser* GetBrowser() const { return m_browser.get(); }
    IGameplayMenuTile& GetTile() const { return *m_tile; }
    // The tile moves to the rectangle at once (its first call places it).
    void SetTileRect(const IRect2& rect);
    // The element the open tile passes the mouse on to (null: none).
    void SetTileFocus(IElement* object);
    void SetHelpLabel(const std::string& text);

    void NativeCloseGameplayMenu(GSRuntime::GSStack* stack);

private:
    // A script method of the instance; false when it has none.
    bool HasScriptMethod(const char* signature);
    // "SetGameplayMenuMode" with the browser and the mode.
    void TellScriptMode();

    // Made before the browser, which shows its pages in its browser element,
    // and deleted after it.
    std::unique_ptr<IGameplayMenuTile> m_tile;
    // Where the main menu last put the tile; a mode change glides it there.
    std::unique_ptr<IRect2> m_tileRect;
    std::unique_ptr<GameBrowser> m_browser;
    int32_t m_mode = 0;
};
