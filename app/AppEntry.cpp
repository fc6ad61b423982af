#include "app/AppEntry.h"

#include "app/AppCommandLine.h"
#include "app/AppMessageLoop.h"
#include "app/AppServices.h"
#include "app/AppShutdown.h"
#include "app/AppStartUp.h"
#include "app/AppState.h"
#include "cxkernel/CXRandomGenerator.h"
#include "cxkernel/CXSharedBuffer.h"
#include "cxkernel/CXThread.h"

namespace {

// ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES.
constexpr uint32_t kCommonControlClasses = 0x00004000 | 0x00000200;

int g_argc = 0;
const char* const* g_argv = nullptr;

} // namespace

void AppSetArgumentVector(int argc, const char* const* argv)
{
    g_argc = argc;
    g_argv = argv;
}

int AppArgumentCount() { return g_argc; }
const char* const* AppArgumentVector() { return g_argv; }

int WinMain(HINSTANCE instance, HINSTANCE, char*, int)
{
    AppServices& services = AppServices::Get();
    AppState::Get().instance = instance;

    CXRandomSeed();
    CXThreadInitMain();
    CXStringRegisterKind();

    services.InitCommonControls(kCommonControlClasses);
    services.OleInitialize();

    AppParseCommandLine(g_argc, g_argv);
    AppStartUp();
    AppMessageLoop();
    AppForceCloseWindows();
    AppShutdown();

    services.DestroyControlHost();
    services.OleUninitialize();
    services.DestroyAllMenus();
    CXThreadFreeSlot();
    return 0;
}
