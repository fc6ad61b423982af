#pragma once
// A desktop for tests of real windows: a private Xvfb, the process's display
// variables pointed at it (put back when the session ends), and the window
// layer's SDL driver installed on it.

#include "TestSupport.h"
#include "Win32.h"
#include "Win32TestSupport.h"
#include "XvfbServer.h"
#include "sdl/SdlDriver.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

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

// Screenshots stay beside the test program, in the build folder's "artefacts".
inline std::string ArtefactsFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto dir = (ec ? std::filesystem::current_path() : exe.parent_path()) / "artefacts";
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

// Pumps the thread's messages until done() holds or the real-time limit passes:
// the X server runs apart from the test, so its events come when they come.
inline bool PumpFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return win32test::PumpWhileWaiting(done, limit, 10);
}

inline void PumpFor(std::chrono::milliseconds limit)
{
    PumpFor([] { return false; }, limit);
}

// The colour of one pixel of an image file as "RRGGBB", read back through ImageMagick;
// empty when it cannot be read.
inline std::string PixelOf(const std::string& image, int x, int y)
{
    const std::string out = image + ".pixel.txt";
    if (RunQuiet({"convert", image, "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "txt:" + out}) != 0)
        return std::string();
    std::ifstream f(out);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t hash = text.find('#', text.find('\n'));
    return hash == std::string::npos ? std::string() : text.substr(hash + 1, 6);
}

} // namespace vosktest
