#pragma once

#include "GameWorldParts.h"
#include "memory/CXAutoReference.h"
#include "files/HolvarAssetAccessor.h"
#include "kuid/KUID.h"

#include <functional>
#include <memory>
#include <vector>

namespace game {

class GameWindowDesktop;

// The program's game windows, as the launcher asks for them: each opens
// without a menu bar, gets its first world and shows the main menu. Each
// window that opens or closes on its own (Quit, its close box) reports how
// many are open, so the program can end with the last of all its windows;
// the shutdown's CloseAll reports nothing.
//
// Main thread only.
class GameWindows
{
public:
    // onOpenCount: the number of open windows after one opened or closed;
    // onCommand: the in-game windows' commands for the program (both main thread).
    GameWindows(GameLocaliser localise, std::function<void(size_t open)> onOpenCount,
                std::function<void(const std::string&)> onCommand = {});
    ~GameWindows();
    GameWindows(const GameWindows&) = delete;
    GameWindows& operator=(const GameWindows&) = delete;

    // False (and nothing kept) when the window or its world could not be made.
    // The first world shows the main menu, or starts the drive (the route
    // editor, the test track of the request, the preview of the asset) at once.
    bool Open(std::unique_ptr<GameDriveSource> drives, bool driveAtOnce = false, bool editAtOnce = false,
              const GameTestTrackRequest* testTrackAtOnce = nullptr, const KUID* previewAtOnce = nullptr);
    // Force-closes every window still open (their worlds end first) and drops them all.
    void CloseAll();
    size_t GetOpenCount() const;

private:
    struct Window;
    void OnClosed();

    const GameLocaliser m_localise;
    const std::function<void(size_t)> m_onOpenCount;
    const std::function<void(const std::string&)> m_onCommand;
    std::vector<std::unique_ptr<Window>> m_windows;
    bool m_closingAll = false;
    // Where the in-game windows' layouts are read from while windows may be open.
    CXAutoReference<HolvarAssetAccessor> m_layouts;
};

} // namespace game
