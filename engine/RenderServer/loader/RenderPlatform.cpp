#include "RenderPlatform.h"

#include "AssetLoadManager.h"
#include "ClientWindowManager.h"
#include "RenderServerInterface.h"
#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"
#include "text/ZelPString.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace E2 {

namespace {
std::mutex g_platformLock;
E2Platform* g_platform = nullptr;
} // namespace

void E2Platform::ReportLastError(const char* context)
{
    const int code = errno;
    Zel::LogError("E2Platform::ReportLastError> %s: error %d: %s", context ? context : "", code,
                  std::strerror(code));
}

void InitRenderInterfaceNames()
{
    static const Zel::PString null("NULL");
    (void)null;
    RegisterVertexFormatKeys();
}

bool E2PlatformCreate(Zel::ParamList* appSettings)
{
    std::lock_guard<std::mutex> hold(g_platformLock);
    if (g_platform)
        return true;
    auto* platform = new E2Platform(appSettings);
    if (!platform->Init()) {
        delete platform;
        Zel::LogError("E2::E2Platform::CreatePlatform failed");
        return false;
    }
    g_platform = platform;
    return true;
}

void E2PlatformDestroy()
{
    std::lock_guard<std::mutex> hold(g_platformLock);
    delete g_platform;
    g_platform = nullptr;
}

E2Platform* E2PlatformGet()
{
    std::lock_guard<std::mutex> hold(g_platformLock);
    return g_platform;
}

ClientRenderManager* CreateClientRenderManager()
{
    std::lock_guard<std::mutex> hold(g_platformLock);
    if (ClientRenderManager* existing = ClientRenderManager::Get())
        return existing;
    // The render windows' class; the renderer goes on without it.
    CreateClientWindowManager();
    if (!CreateAssetLoadManager())
        return nullptr;
    new ClientRenderManager(g_platform ? g_platform->GetAppSettings() : nullptr);
    return ClientRenderManager::Get();
}

bool DestroyClientRenderManager(ClientRenderManager* manager)
{
    std::lock_guard<std::mutex> hold(g_platformLock);
    ClientRenderManager* instance = ClientRenderManager::Get();
    if (!instance || (manager && manager != instance))
        return false;
    DestroyAssetLoadManager();
    if (!instance->Unload()) {
        // Idle or failed, nothing is loading: the manager goes, and with it a
        // server that failed to start (kept only so its failures could be
        // read), so that no control thread outlives the program. Unloading
        // keeps both.
        const int32_t state = instance->GetLoadState();
        if (state != 0 && state != 5)
            return false;
        if (RenderServerGetManager() && !RenderServerDestroy())
            Zel::LogError("DestroyClientRenderManager> the failed render server did not shut down");
    }
    DestroyClientWindowManager();
    delete instance;
    return true;
}

} // namespace E2
