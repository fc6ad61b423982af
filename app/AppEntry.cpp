#include "AppEntry.h"

#include "AppCommandLine.h"
#include "AppMessageLoop.h"
#include "services/AppApplicationService.h"
#include "services/AppToolkitService.h"
#include "AppShutdown.h"
#include "AppStartUp.h"
#include "AppState.h"
#include "AppWindowClock.h"
#include "system/CXRandomGenerator.h"
#include "text/CXSharedBuffer.h"
#include "threads/CXThread.h"
#include "log/ZelAssertEx.h"

namespace {

int g_argc = 0;
const char* const* g_argv = nullptr;

} // namespace

void AppSetArgumentVector(int argc, const char* const* argv)
{
    g_argc = argc;
    g_argv = argv;
}

int AppArgumentCount()
{
    return g_argc;
}
const char* const* AppArgumentVector()
{
    return g_argv;
}

void AppInstallFatalErrorBox()
{
    Zel::SetMessageBoxFunction(
        [](const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR); });
}

int WinMain(HINSTANCE instance, HINSTANCE, char*, int)
{
    AppState::Get().instance = instance;
    AppJoinWindowClock();
    AppInstallFatalErrorBox();

    CXRandomSeed();
    CXThreadInitMain();
    CXStringRegisterKind();

    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES};
    InitCommonControlsEx(&controls);
    OleInitialize(nullptr);

    AppParseCommandLine(g_argc, g_argv);
    AppStartUp();
    AppMessageLoop();
    AppForceCloseWindows();
    AppShutdown();

    AppToolkitService::Get().DestroyControlHost();
    OleUninitialize();
    AppApplicationService::Get().DestroyAllMenus();
    CXThreadFreeSlot();
    AppLeaveWindowClock();
    return 0;
}
