#pragma once

#include "GameWindowStart.h"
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
// without a menu bar, gets its first world and starts its module. Each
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

    // A window whose world loads what the mode and asset say
    // (GameModuleStart: 0 object preview, 1 route editor, 2 driver, 3 test
    // track, 4 main menu; the asset a route, session, course, vehicle,
    // gameplay menu or object), shown once that is posted. False when the
    // window or its world could not be made (nothing kept), or when the
    // asset names nothing that loads: its message is shown and the window,
    // never shown, closes by its protocol.
    bool Open(std::unique_ptr<GameDriveSource> drives, int32_t mode, const KUID& asset = KUID::Null());
    // Tests replace what the start asks of the desktop (the asset's kind, the message sheet, full screen).
    void SetStartWiring(GameWindowModuleHost::Wiring wiring) { m_startWiring = std::move(wiring); }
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
    GameWindowModuleHost::Wiring m_startWiring;
    // Where the in-game windows' layouts are read from while windows may be open.
    CXAutoReference<HolvarAssetAccessor> m_layouts;
};

} // namespace game
