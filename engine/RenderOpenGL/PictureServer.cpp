/*
 * Owns an off-screen render server: the constructor makes it with DISPLAY hidden, Start loads it
 * once, and the destructor shuts it down if Start was called.
 */
#include "PictureServer.h"

#include "RenderServerManagerOpenGLWin32.h"
#include "loader/RenderServerInterface.h"

#include <cstdlib>

namespace E2 {

PictureServer::PictureServer()
{
    const char* display = std::getenv("DISPLAY");
    // Copied before unsetenv, which may invalidate the pointer getenv returned.
    const std::string kept = display ? display : "";
    if (display)
        ::unsetenv("DISPLAY");
    m_manager.reset(RenderServerGetFactory() ? RenderServerGetFactory()() : new RenderServerManagerOpenGLWin32());
    if (display)
        ::setenv("DISPLAY", kept.c_str(), 1);
}

PictureServer::~PictureServer()
{
    if (m_started)
        m_manager->Shutdown();
}

bool PictureServer::Start(int32_t width, int32_t height, const std::string& shaderFolder)
{
    if (m_started)
        return m_up;
    m_settings.Set("RenderWindowWidth", std::to_string(width).c_str());
    m_settings.Set("RenderWindowHeight", std::to_string(height).c_str());
    RenderServerSettings load;
    load.shaderFolder = Zel::PString(shaderFolder.c_str());
    // Set before Initialize, so a failed start is still shut down and a second Start returns the
    // first result, ignoring its arguments.
    m_started = true;
    // The wait ending is not enough: the load may have ended in another state than ready.
    m_up = m_manager->Initialize(&m_settings, load) && m_manager->WaitForLoad(kLoadLimitMillis) &&
           m_manager->GetLoadState() == RenderServerManager::kLoadReady;
    return m_up;
}

} // namespace E2
