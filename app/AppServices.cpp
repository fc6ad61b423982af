#include "AppServices.h"

#include "AppState.h"
#include "system/CXRandomGenerator.h"
#include "text/CXSharedBuffer.h"
#include "tasks/CXTask.h"
#include "tasks/CXTaskHost.h"
#include "threads/CXThread.h"
#include "workers/KOBPumpMainThread.h"
#include "net/CXStreamTCP.h"
#include "datanode/DNTranslator.h"
#include "log/ZelLogChannel.h"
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

AppServices g_base;
std::atomic<AppServices*> g_installed{nullptr};
std::atomic<bool> g_coreInitialised{false};

} // namespace

AppServices& AppServices::Get()
{
    AppServices* services = g_installed.load(std::memory_order_acquire);
    return services ? *services : g_base;
}

void AppServices::Install(AppServices* services)
{
    g_installed.store(services, std::memory_order_release);
}

void AppServices::InitialiseCore()
{
    if (g_coreInitialised.exchange(true))
        return;
    CXRandomSeed();
    CXThreadInitMain();
    CXStringRegisterKind();
    DNSetTranslatorKinds();
}

void AppServices::CreateContainerNullChunk() {}

void AppServices::SetupDatabaseFolders() {}
bool AppServices::OpenAssetDatabase(const AppDatabaseOpenParams&)
{
    return true;
}
void AppServices::FlushAssetDatabase(bool) {}
void AppServices::CloseAssetDatabase() {}
void AppServices::CheckCoreScriptLibraries() {}
void AppServices::SaveMenuImageCache() {}
void AppServices::RegisterSpecFactories() {}
void AppServices::ApplyStoredLanguage() {}
void AppServices::FreeInterfaceTexts() {}

bool AppServices::LoadValidationDefinitions(const CXString&)
{
    return true;
}
void AppServices::FreeValidationDefinitions() {}

void AppServices::InstallScriptWarningHook(AppScriptWarningFunction) {}
void AppServices::ForceShutdownOnlineAccess() {}
void AppServices::ClearScriptNatives() {}
void AppServices::CreateGroundMaterialTable() {}
void AppServices::FreeGameFontCache() {}

void AppServices::SetApplicationIdentity(const char*, int32_t, float) {}
void AppServices::EnableHostNameResolver() {}
void AppServices::CreateDownloadManager(const CXString&) {}
void AppServices::SetOnlineLanguage(const char*) {}
void AppServices::InstallAssetLinkHandler() {}
void AppServices::ApplyProxySettings() {}
void AppServices::StartContentServiceThread() {}
void AppServices::StopContentServiceThread() {}
void AppServices::StopContentServiceListings() {}
void AppServices::CloseNetworkConnections() {}
void AppServices::ShutdownDownloadManager() {}

void AppServices::CreateApplicationObject()
{
    CXMainTaskHost().Attach(&TheApplicationStep());
    // No launch window yet: with no window to keep it running the program
    // ends after its commands, as when the last window closes.
    Zel::LogWarning("AppServices::CreateApplicationObject> no launch window; the program ends after the command line");
    RequestQuit();
}

void AppServices::DeleteApplicationObject()
{
    CXMainTaskHost().Detach(&TheApplicationStep());
}
void AppServices::MarkRenderPlatformCreated() {}

void AppServices::CloseContentWindows() {}
void AppServices::StopContentThumbnails() {}

std::unique_ptr<CXTCPServerDaemon::Endpoint> AppServices::MakeCommandSession(CXTCPServerDaemon&,
                                                                             std::unique_ptr<CXStreamTCP>)
{
    // Until the command-line utility's sessions exist the connection is just closed.
    return nullptr;
}

bool AppServices::RouteKey(MSG&)
{
    return false;
}
bool AppServices::TranslateAccelerator(MSG&)
{
    return false;
}
CXMessageTarget* AppServices::FrontmostWindow(bool)
{
    return nullptr;
}

void AppServices::RequestQuit()
{
    AppState::Get().SetQuitFlag();
    PostQuitMessage(0);
}

void AppServices::DestroyControlHost() {}
void AppServices::DestroyAllMenus() {}
