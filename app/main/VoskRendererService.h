#pragma once

#include "DriveRun.h"
#include "services/AppApplicationService.h"

#include <cstdint>
#include <memory>
#include <string>

class KUID;
class RovAzidEvi;
namespace game {
class GameWindows;
}
class VoskAppObjectHost;
class LaunchHost;

// The application object (RovAzidEvi) over the layers this program has, and
// its renderer side: "testrenderer" starts the render platform on the chosen
// back end, waits for the renderer, presents one cleared frame (OpenGL) and
// a frame through the server's pipeline, and shuts the platform down again.
class VoskApplicationService final : public AppApplicationService
{
public:
    VoskApplicationService();
    ~VoskApplicationService() override;

    void CreateApplicationObject() override;
    void DeleteApplicationObject() override;
    bool TranslateAccelerator(MSG& message) override;
    void DestroyAllMenus() override;
    void OnDatabaseEvent(uint32_t flags) override;
    void TestRenderer() override;
    // VoskDrive.cpp: the drive of the sample route or a named one: headless,
    // or on a display without "--quit" in a game window driving at once.
    bool Drive() override;
    // VoskGame.cpp: the launcher's and the content manager's game window:
    // the mode's module (0 object preview, 1 route editor, 2 driver, 3 test
    // track, 4 main menu) over the asset (GameModuleStart); the sample
    // content is installed first when it is not there yet (not for a
    // preview). False when the asset loads as nothing: a message says so.
    bool OpenGameWindow(int32_t mode, const KUID& asset);
    void CloseGameWindows();
    // A game window over drives (and the route editor) of the options' route
    // and session, starting the mode's module on the asset.
    bool OpenGameWindowFor(drive::DriveOptions options, int32_t mode, const KUID& asset);

private:
    std::unique_ptr<VoskAppObjectHost> m_host;
    std::unique_ptr<LaunchHost> m_launchHost;
    std::unique_ptr<RovAzidEvi> m_application;
    std::unique_ptr<game::GameWindows> m_games;
};

// The installation's data folder as a plain path.
std::string VoskResourcesFolder();
// Installs the built-in sample content when any of its assets is not
// installed (a database with older sample content gets it again); false when
// the install failed.
bool InstallSampleContent(const std::string& resources);
// The previews over the installation's shaders: in-game 3-D views and the
// content manager's thumbnail pictures (once; the services live as long as
// the program).
void InstallVoskPreviews();

// Registers the render server's back end as the "renderer" option or the
// "render_api" setting chooses (OpenGL unless Direct3D 11 is asked for).
void InstallChosenRenderServer();

// The self-test itself: true when the renderer loaded and the frame it
// presented reads back as cleared.
bool RunRendererSelfTest();
