// The defaults of the services that do more than nothing.

#include "AppApplicationService.h"
#include "AppContentManagerService.h"
#include "AppDatabaseService.h"
#include "AppOperationsService.h"
#include "AppToolkitService.h"

#include "AppState.h"
#include "datanode/DNTranslator.h"
#include "log/ZelLogChannel.h"
#include "net/CXStreamTCP.h"
#include "system/CXRandomGenerator.h"
#include "tasks/CXTask.h"
#include "tasks/CXTaskHost.h"
#include "text/CXSharedBuffer.h"
#include "threads/CXThread.h"
#include "workers/KOBPumpMainThread.h"
#include "Win32.h"

#include <atomic>

namespace {

// The application object's main-thread step, on every pump of the main task
// host: the main-thread service step (application clock, queued main-thread
// calls, one sweep of the interned strings).
class ApplicationStep final : public CXTask
{
public:
    ApplicationStep() : CXTask("RovAzidEvi") {}
    void Step() override { KOBPumpMainThread(); }
};

// Made on first use and kept: it may still be listed by the main task host
// when the process ends.
ApplicationStep& TheApplicationStep()
{
    static ApplicationStep* step = new ApplicationStep;
    return *step;
}

std::atomic<bool> g_coreInitialised{false};

} // namespace

void AppDatabaseService::InitialiseCore()
{
    if (g_coreInitialised.exchange(true))
        return;
    CXRandomSeed();
    CXThreadInitMain();
    CXStringRegisterKind();
    DNSetTranslatorKinds();
}

void AppApplicationService::CreateApplicationObject()
{
    CXMainTaskHost().Attach(&TheApplicationStep());
    // No launch window yet: the program serves its command endpoint until it
    // is asked to end.
    Zel::LogProgress("AppApplicationService::CreateApplicationObject> no launch window yet; the program runs until "
                     "it is asked to end (--quit, SIGINT or SIGTERM)");
}

void AppApplicationService::DeleteApplicationObject()
{
    CXMainTaskHost().Detach(&TheApplicationStep());
}

bool AppContentManagerService::OpenContentWindow()
{
    Zel::LogWarning("AppContentManagerService::OpenContentWindow> the content manager's window is not available yet");
    return false;
}

bool AppContentManagerService::OpenUtilityCommandPrompt()
{
    Zel::LogWarning("AppContentManagerService::OpenUtilityCommandPrompt> the command prompt is not available yet");
    return false;
}

std::unique_ptr<CXTCPServerDaemon::Endpoint> AppContentManagerService::MakeCommandSession(CXTCPServerDaemon&,
                                                                                          std::unique_ptr<CXStreamTCP>)
{
    // Until the command-line utility's sessions exist the connection is just closed.
    return nullptr;
}

void AppToolkitService::RequestQuit()
{
    AppState::Get().SetQuitFlag();
    PostQuitMessage(0);
}

namespace {
void NotAvailable(const char* step)
{
    Zel::LogWarning("AppRunCommandLine> \"%s\" is not available yet", step);
}
} // namespace

bool AppContentManagerService::RunStartupCommands(const CXString& scriptFile, const CXString& command, const CXString&,
                                                  bool)
{
    if (!scriptFile.IsEmpty())
        NotAvailable("scriptfile");
    if (!command.IsEmpty())
        NotAvailable("holvarutil");
    return false; // nothing ran
}

void AppOperationsService::RepairDatabaseAtStartup()
{
    NotAvailable("repairdatabase");
}

void AppOperationsService::InstallContent(const CXString&)
{
    NotAvailable("installcontent");
}

void AppOperationsService::DownloadContent(const CXString&)
{
    NotAvailable("downloadcontent");
}

void AppApplicationService::TestRenderer()
{
    NotAvailable("testrenderer");
}

bool AppApplicationService::Drive()
{
    NotAvailable("drive");
    return false;
}
