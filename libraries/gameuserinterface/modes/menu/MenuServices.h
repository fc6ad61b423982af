#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <memory>
#include <string>

// A rectangle of the menu layer, in pixels.
struct MenuRect
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    bool operator==(const MenuRect&) const = default;
};

// One gameplay menu instance (a script-driven asset that draws its own pages
// in a browser element) with its tile element. Modes: 0 closed, 1 tile, 2 open.
class GameplayMenu
{
public:
    virtual ~GameplayMenu() = default;
    virtual bool HasScript() const = 0;
    // Tells the script ("GameplayMenu::SetGameplayMenuMode") and animates the tile.
    virtual void SetMode(int32_t mode) = 0;
    virtual int32_t GetMode() const = 0;
    virtual void MoveTile(const MenuRect& rect) = 0;
    virtual void FillLayer() = 0;
    virtual void BringToFront() = 0;
    virtual void DropOverlay() = 0;
    virtual void PostViewAsset(const std::string& kuidText) = 0;
    virtual void RequestRefresh() = 0;
};

// What the main menu module needs of the world, the settings, the sound
// player, the window system and the shell.
class MenuServices
{
public:
    virtual ~MenuServices() = default;
    virtual bool HasGameplayMenuSpec(const KUID& kuid) const = 0;
    // Null when the instance cannot be made.
    virtual std::unique_ptr<GameplayMenu> CreateGameplayMenu(const KUID& kuid) = 0;
    virtual bool GetSetting(const std::string& group, const std::string& name, bool fallback) const = 0;
    // The volume of channel 1 of the world's sound player.
    virtual void SetMusicVolume(float volume) = 0;
    // The global volume the fader's effective volume is scaled by.
    virtual float GetGlobalVolume() const { return 1.0f; }
    // Triggers a sound event of the theme-music sound set; false without it.
    virtual bool TriggerThemeSound(const std::string& event) = 0;
    virtual float GetLayerWidth() const = 0;
    virtual float GetMenuBarReservedHeight() const = 0;
    // Opens a document or address with the system's browser.
    virtual void ShellOpen(const std::string& address) = 0;
    // Asks every top-level window to close; true when all agree.
    virtual bool CloseTopWindows() = 0;
    virtual bool IsMenuBarClosing() const = 0;
    virtual void StartMenuBarClose() = 0;
    virtual void RemoveMenuBarItems() = 0;
    virtual void PostToMainThread(const std::string& message, const std::string& argument) = 0;
    // Milliseconds since 1970.
    virtual int64_t NowMillis() const = 0;
    // The scripts' control sets, in the "menu" context: each key the module
    // takes (virtual key code, pressed or released, KeyboardMap's modifier
    // bits); true when a binding fired.
    virtual bool HandleScriptKeys(int32_t key, bool pressed, uint32_t modifiers) = 0;
};
