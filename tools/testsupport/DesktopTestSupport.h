#pragma once
// A desktop for tests of real windows: a private Xvfb, the process's display
// variables pointed at it (put back when the session ends), and the window
// layer's SDL driver installed on it.

#include "TestSupport.h"
#include "XvfbServer.h"
#include "sdl/SdlDriver.h"

#include <cstring>

namespace vosktest {

class DesktopSession
{
public:
    DesktopSession() : m_environment({"DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}) {}

    // True when the server runs and the SDL driver took over the display.
    bool Start()
    {
        if (!m_server.Start())
            return false;
        m_environment.Set("DISPLAY", m_server.Display());
        m_environment.Set("SDL_VIDEODRIVER", "x11");
        m_environment.Unset("WAYLAND_DISPLAY");
        const char* driver = win32::SdlDriver::InstallForEnvironment();
        return driver && std::strcmp(driver, "sdl") == 0;
    }

private:
    // Declared first, so the variables are put back before the server stops.
    XvfbServer m_server;
    EnvironmentGuard m_environment;
};

} // namespace vosktest
