/*
 * Keeps the one platform object and brings the client render manager up and down. One mutex
 * serialises the making and deleting of both. The platform comes first, because the render manager
 * takes its application settings from it and gets null settings without it. Teardown goes the
 * other way: asset loading, the unload, a failed server, the windows, then the manager itself.
 */
#include "RenderPlatform.h"

#include "AssetLoadManager.h"
#include "ClientWindowManager.h"
#include "RenderServerInterface.h"
#include "interface/VertexDecl.h"
#include "log/ZelLogChannel.h"
#include "text/ZelPString.h"

#include "Win32.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace E2 {

namespace {
// Not recursive: code that runs while it is held must not call back into the functions below that
// take it on the same thread.
std::mutex g_platformLock;
E2Platform* g_platform = nullptr;
} // namespace

void E2Platform::ReportLastError(const char* context)
{
    // Copied first, since the calls below may overwrite errno.
    const int code = errno;
    Zel::LogError("E2Platform::ReportLastError> %s: error %d: %s", context ? context : "", code,
                  std::strerror(code));
}

E2PlatformWin32::~E2PlatformWin32()
{
    // Null when Init never ran, which delete[] accepts.
    delete[] m_block;
}

bool E2PlatformWin32::Init()
{
    if (!E2Platform::Init())
        return false;
    // One zeroed byte, so GetPlatformData is non-null once Init has succeeded.
    m_block = new uint8_t[1]();
    return true;
}

const char* E2PlatformWin32::ErrorText(uint32_t code)
{
    // A fixed table: 1410 (ERROR_CLASS_ALREADY_EXISTS) gives "Class already exists.", and a code
    // without a case gives the default text.
    switch (code) {
    case ERROR_SUCCESS:
        return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
        return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "Not enough memory resources are available to process this command.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_INVALID_WINDOW_HANDLE:
        return "Invalid window handle.";
    case ERROR_CANNOT_FIND_WND_CLASS:
        return "Cannot find window class.";
    case ERROR_CLASS_ALREADY_EXISTS:
        return "Class already exists.";
    case ERROR_CLASS_DOES_NOT_EXIST:
        return "Class does not exist.";
    case ERROR_CLASS_HAS_WINDOWS:
        return "Class still has open windows.";
    default:
        return "Unknown error.";
    }
}

void E2PlatformWin32::ReportLastError(const char*)
{
    // Read before anything else, because the output calls may change the thread's last error.
    const DWORD code = GetLastError();
    char line[kMaxLine];
    // snprintf cuts a longer text to the line.
    std::snprintf(line, sizeof(line), "GetLastError(%d) returned: %s\n", static_cast<int>(code), ErrorText(code));
    std::fputs(line, stderr); // the debugger output
    std::fflush(stderr);
}

void InitRenderInterfaceNames()
{
    // A function static, so the string is built on the first call only and stays for the rest of
    // the program.
    static const Zel::PString null("NULL");
    (void)null;
    RegisterVertexFormatKeys();
}

bool E2PlatformCreate(Zel::ParamList* appSettings)
{
    std::lock_guard<std::mutex> hold(g_platformLock);
    // A second call succeeds but ignores its settings; the first platform keeps its own.
    if (g_platform)
        return true;
    auto* platform = new E2PlatformWin32(appSettings);
    if (!platform->Init()) {
        delete platform; // the caller reports it
        return false;
    }
    // Stored only after Init succeeded, so E2PlatformGet never hands out a half-made platform.
    g_platform = platform;
    return true;
}

void E2PlatformDestroy()
{
    std::lock_guard<std::mutex> hold(g_platformLock);
    // Pointers got earlier from E2PlatformGet dangle from here on.
    delete g_platform;
    g_platform = nullptr;
}

E2Platform* E2PlatformGet()
{
    std::lock_guard<std::mutex> hold(g_platformLock);
    // The lock covers reading the pointer, not the caller's later use of it.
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
    // The new pointer is not kept here; the next line relies on the constructor having made the
    // object available through Get.
    new ClientRenderManager(g_platform ? g_platform->GetAppSettings() : nullptr);
    return ClientRenderManager::Get();
}

bool DestroyClientRenderManager(ClientRenderManager* manager)
{
    std::lock_guard<std::mutex> hold(g_platformLock);
    ClientRenderManager* instance = ClientRenderManager::Get();
    // A null argument means whichever manager exists; a pointer to a different one is refused.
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
        // RenderServerDestroy also returns false when there is no server, so the first test keeps
        // that case out of the log.
        if (RenderServerGetManager() && !RenderServerDestroy())
            Zel::LogError("DestroyClientRenderManager> the failed render server did not shut down");
    }
    DestroyClientWindowManager();
    delete instance;
    return true;
}

} // namespace E2
