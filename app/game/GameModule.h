#pragma once

#include "GameWorldParts.h"

#include <cstdint>
#include <functional>

class W2WorldState;

namespace game {

class GameSessionWorld;

// The interface a game world runs: exactly one at a time, made, used and
// dropped on the world's thread. Keys arrive as jobs; Step runs once a tick
// (1/30 s); Draw fills the frame the window shows.
class GameModule
{
public:
    explicit GameModule(GameSessionWorld& world) : m_world(world) {}
    virtual ~GameModule() = default;
    GameModule(const GameModule&) = delete;
    GameModule& operator=(const GameModule&) = delete;

    // Virtual key codes; modifiers are KeyboardMap's bits.
    virtual void OnKey(int32_t key, bool down, uint32_t modifiers) = 0;
    virtual void Step(float seconds) { (void)seconds; }
    // A typed character no in-game window took (an edit box of the module's own windows).
    virtual void OnChar(uint32_t codePoint) { (void)codePoint; }
    // The mouse wheel in notches (positive: away from the user).
    virtual void OnWheel(float notches) { (void)notches; }
    // The pointer below the menu bar, in the window's pixels, with the
    // buttons held now (GameInterfaceLayer's bits).
    virtual void OnPointer(float x, float y, uint32_t buttons)
    {
        (void)x;
        (void)y;
        (void)buttons;
    }
    // The menu bar's Achievements in this module's world; false (the bar
    // warns) when the module has no world with an achievements library.
    virtual bool ShowAchievements() { return false; }
    // Runs body where the module's world lives, with that world, and waits;
    // false (nothing ran) when the module has no world with scripts.
    virtual bool WithWorldState(const std::function<void(W2WorldState&)>& body)
    {
        (void)body;
        return false;
    }
    // False when nothing changed since the last frame.
    virtual bool Draw(GameFrame& frame) = 0;
    // The window's close: the module lets its world end the window.
    virtual void RequestClose();
    // A change of the user settings (the application's change bits) the
    // module's interface takes in (nothing by default).
    virtual void ApplySettingsChange(uint32_t flags) { (void)flags; }
    virtual void OnResize(int32_t width, int32_t height)
    {
        (void)width;
        (void)height;
    }

protected:
    GameSessionWorld& World() { return m_world; }

private:
    GameSessionWorld& m_world;
};

} // namespace game
