#pragma once

#include "DriveRun.h"
#include "GameModule.h"
#include "GameSampleDrive.h"
#include "GameWorldParts.h"
#include "kuid/KUID.h"

// What the program's game window opens: the drives of GameSampleDriveSource
// and the route editor (EditorGameModule) on the options' route, or the
// route of the options' session (the built-in sample session when none is
// named), with the named session, or the sample one when the editor edits a
// session.
class EditorDriveSource final : public game::GameDriveSource
{
public:
    // The session whose route is edited when none is named.
    static constexpr KUID kSampleSession{-1, 990012, 127};

    explicit EditorDriveSource(drive::DriveOptions options) : m_options(options), m_drives(std::move(options)) {}

    std::unique_ptr<game::GameDrive> Open(int32_t width, int32_t height, std::string& error) override
    {
        return m_drives.Open(width, height, error);
    }
    std::vector<KeyboardMap::KeyBinding> DriverKeys() override { return m_drives.DriverKeys(); }
    void LoadContent(const KUID& route, const KUID& session) override
    {
        m_options.route = route;
        m_options.session = session;
        m_drives.LoadContent(route, session);
    }
    std::unique_ptr<game::GameModule> OpenTestTrack(game::GameSessionWorld& world,
                                                    const game::GameTestTrackRequest& request,
                                                    std::string& error) override
    {
        return m_drives.OpenTestTrack(world, request, error);
    }
    std::unique_ptr<game::GameModule> OpenPlanner(game::GameSessionWorld& world, bool sessionMode, int32_t width,
                                                  int32_t height, std::string& error) override;
    std::unique_ptr<game::GameModule> OpenNewRoute(game::GameSessionWorld& world, int32_t width, int32_t height,
                                                   std::string& error) override;

private:
    drive::DriveOptions m_options;
    game::GameSampleDriveSource m_drives;
};
