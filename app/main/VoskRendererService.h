#pragma once

#include "services/AppApplicationService.h"

#include <memory>

class RovAzidEvi;
namespace drive {
class DriveWindow;
}
class VoskAppObjectHost;
class LaunchHost;

// The application object (RovAzidEvi) over the layers this program has, and
// its renderer side: "testrenderer" starts the render platform on the OpenGL
// back end, waits for the renderer, presents one cleared frame and shuts the
// platform down again.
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
    // VoskDrive.cpp: the headless drive of the sample route or a named one.
    bool Drive() override;
    void CloseDriveWindow();

private:
    std::unique_ptr<VoskAppObjectHost> m_host;
    std::unique_ptr<LaunchHost> m_launchHost;
    std::unique_ptr<RovAzidEvi> m_application;
    std::unique_ptr<drive::DriveWindow> m_driveWindow;
};

// The self-test itself: true when the renderer loaded and the frame it
// presented reads back as cleared.
bool RunRendererSelfTest();
