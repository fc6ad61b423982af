#pragma once

#include "DriveRun.h"
#include "GameWorldParts.h"

namespace game {

// The drives the main menu starts: the route and session of the options
// (the built-in sample session and its route when none is named) loaded
// into a DriveSession, drawn by a DriveRenderer on the program's running
// render server (one of its own when none runs) at the window's size, the
// driver's keys read from the installation's "Interface/DriverKeys.txt".
class GameSampleDriveSource final : public GameDriveSource
{
public:
    // options: route, session and the installation's data folder.
    explicit GameSampleDriveSource(drive::DriveOptions options) : m_options(std::move(options)) {}

    std::unique_ptr<GameDrive> Open(int32_t width, int32_t height, std::string& error) override;
    // The saved game's session (its parent) loaded and its state taken back.
    std::unique_ptr<GameDrive> Resume(const KUID& savedGame, int32_t width, int32_t height,
                                      std::string& error) override;
    std::vector<KeyboardMap::KeyBinding> DriverKeys() override;
    void LoadContent(const KUID& route, const KUID& session) override
    {
        m_options.route = route;
        m_options.session = session;
    }
    // The test track over the options' route (GameTestTrackModule).
    std::unique_ptr<GameModule> OpenTestTrack(GameSessionWorld& world, const GameTestTrackRequest& request,
                                              std::string& error) override;

private:
    drive::DriveOptions m_options;
};

} // namespace game
