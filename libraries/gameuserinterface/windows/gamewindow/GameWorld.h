#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A window of a world's window system that survives a change of world (the
// menu bar, tool windows marked persistent).
class PersistentWindow
{
public:
    virtual ~PersistentWindow() = default;
};
using PersistentWindowList = std::vector<std::unique_ptr<PersistentWindow>>;

// A game world as the game window drives it: everything reaches it as a job
// posted to its command thread, never as a direct call from the window's
// threads. Destroying it stops its thread after the jobs already queued.
class GameWorld
{
public:
    using Job = std::function<void(GameWorld&)>;
    virtual ~GameWorld() = default;
    // False when the queue no longer takes jobs (the world is ending).
    virtual bool Post(Job job) = 0;

    // Commands, run on the world's thread by posted jobs.
    virtual void SetScreenSize(int32_t width, int32_t height) = 0;
    // Asks the interface module to close (it may ask the user first); a
    // world without a module posts "close-holvar-interface-module" with
    // "close-window" to its owner itself.
    virtual void RequestClose() = 0;
    virtual void LoadPlannerUserInterface(bool openExisting) = 0;
    // The main menu; an empty KUID text is the null KUID.
    virtual void LoadMenuUserInterface(const std::string& kuid) = 0;
    virtual void MakeSoundCurrent() = 0;
    virtual void DetachPersistentWindows(PersistentWindowList& into) = 0;
    virtual void AttachWindows(PersistentWindowList& windows) = 0;
    // A change of the user settings (the application's change bits) for the
    // world's interface module; a world without one ignores it.
    virtual void ApplySettingsChange(uint32_t flags) { (void)flags; }
};
