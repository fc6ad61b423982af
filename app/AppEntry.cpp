/*
 * Carries the program from its stored argument vector to its exit code. AppSetArgumentVector has
 * to be called before WinMain, which reads the options from there. WinMain sets up the log, the
 * core and the platform layer before it parses the options, runs start-up and the loop, and
 * afterwards takes the layers down.
 */
#include "AppEntry.h"

#include "AppCommandLine.h"
#include "AppMessageLoop.h"
#include "services/AppApplicationService.h"
#include "services/AppToolkitService.h"
#include "AppShutdown.h"
#include "AppStartUp.h"
#include "AppState.h"
#include "AppStopSignals.h"
#include "AppWindowClock.h"
#include "system/CXCommandLine.h"
#include "system/ZelParamList.h"
#include "system/CXRandomGenerator.h"
#include "text/CXSharedBuffer.h"
#include "threads/CXThread.h"
#include "log/ZelAssertEx.h"
#include "log/ZelLogChannel.h"

namespace {

int g_argc = 0;
// Only the pointer is kept, so the array must stay valid until WinMain has parsed it.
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

void AppInitialiseEngineLog()
{
    // Until the log is initialised its lines carry no time.
    Zel::ParamList settings;
    settings.Parse(Zel::ParamList::DefaultSettingsText());
    Zel::LogInit(settings);
}

int AppExitCode()
{
    // The failure flag counts only together with "quit": a failed script in a run without that
    // option still gives 0.
    return CXCommandLine::Global().HasOption("quit") && AppState::Get().IsStartupCommandFailed() ? 1 : 0;
}

int WinMain(HINSTANCE instance, HINSTANCE, char*, int)
{
    // --help and --version answer without starting anything.
    if (AppAnswerInformationOptions(g_argc, g_argv))
        return 0;

    AppState::Get().instance = instance;
    AppJoinWindowClock();
    AppInstallFatalErrorBox();
    AppInitialiseEngineLog();

    CXRandomSeed();
    CXThreadInitMain();
    CXStringRegisterKind();

    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_USEREX_CLASSES};
    InitCommonControlsEx(&controls);
    OleInitialize(nullptr);

    // Comes after the log is up, so wrong arguments can be reported, and before AppStartUp, which
    // leaves the launch folder.
    AppParseCommandLine(g_argc, g_argv);
    AppInstallStopSignals();
    AppStartUp();
    AppMessageLoop();
    AppForceCloseWindows();
    AppShutdown();
    AppRemoveStopSignals();

    AppToolkitService::Get().DestroyControlHost();
    OleUninitialize();
    AppApplicationService::Get().DestroyAllMenus();
    CXThreadFreeSlot();
    AppLeaveWindowClock();
    return AppExitCode();
}
