#pragma once

// A render server for a program that draws pictures on demand and reads them
// back (the drive's picture, the editor's asset previews): made by the back
// end the program registered (OpenGL when none is), off-screen on Mesa's
// surfaceless EGL context even on a display (the server takes its window
// driver from the display variable when it is made), its window the
// picture's size. Its destructor shuts a started server down.

#include "system/ZelParamList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace E2 {

class RenderServerManager;

class PictureServer
{
public:
    PictureServer();
    ~PictureServer();
    PictureServer(const PictureServer&) = delete;
    PictureServer& operator=(const PictureServer&) = delete;

    // A loaded machine (many programs starting servers at once) may take
    // long to compile the shaders; the wait ends as soon as the load does.
    static constexpr int32_t kLoadLimitMillis = 60000;

    // Starts the server at the size with the shaders below the folder; false
    // when it did not load within kLoadLimitMillis. Once only.
    bool Start(int32_t width, int32_t height, const std::string& shaderFolder);
    bool IsUp() const { return m_up; }
    RenderServerManager& Manager() { return *m_manager; }

private:
    Zel::ParamList m_settings;
    std::unique_ptr<RenderServerManager> m_manager;
    bool m_started = false; // its threads run: Shutdown ends them, even after a failed start
    bool m_up = false;
};

} // namespace E2
