/*
 * Takes the program down in roughly the reverse of AppStartUp, through the service singletons and
 * the AppState it filled. New work is cut off first: the shutdown flag goes up, the command
 * endpoint is withdrawn and the content windows close. The asset database stays open until the
 * application object, the content service and the worker threads have finished with it. The
 * memory, pool and hooks that those steps still relied on go last.
 */
#include "AppShutdown.h"

#include "services/AppApplicationService.h"
#include "services/AppContainerService.h"
#include "services/AppContentManagerService.h"
#include "services/AppDatabaseService.h"
#include "services/AppGameInterfaceService.h"
#include "services/AppGameScriptService.h"
#include "services/AppOnlineService.h"
#include "services/AppScriptService.h"
#include "services/AppValidationService.h"
#include "AppState.h"
#include "system/CXCrashFilter.h"
#include "net/CXTCPServerDaemon.h"
#include "workers/CXWorkerHost.h"
#include "net/DatabaseIPC.h"
#include "workers/HolvarWorker.h"
#include "log/ZelLogChannel.h"

void AppShutdown()
{
    AppState& state = AppState::Get();

    state.SetShuttingDown();
    AppApplicationService::Get().MarkRenderPlatformCreated();

    // The command-line utility must stop finding this program before its endpoint goes.
    if (state.commandEndpoint) {
        IPCPublishCommandPort(0);
        delete state.commandEndpoint;
        state.commandEndpoint = nullptr;
    }

    AppContentManagerService::Get().CloseContentWindows();
    AppContentManagerService::Get().StopContentThumbnails();
    // Written once here, before the slower steps below, and again once the content service thread
    // has stopped.
    AppDatabaseService::Get().FlushAssetDatabase(true);
    // Needs the database still open: RovAzidEvi's housekeeping thread calls the host's
    // DatabaseIdle until the destructor has stopped it.
    AppApplicationService::Get().DeleteApplicationObject();
    AppGameScriptService::Get().ForceShutdownOnlineAccess();

    Zel::LogProgress("Stopping Tessary thread...");
    AppOnlineService::Get().StopContentServiceThread();
    AppApplicationService::Get().SaveMenuImageCache();
    AppGameInterfaceService::Get().FreeGameFontCache();

    Zel::LogProgress("Flushing Holvar Asset Database...");
    AppDatabaseService::Get().FlushAssetDatabase(true);

    Zel::LogProgress("Stopping tessary listings...");
    AppOnlineService::Get().StopContentServiceListings();

    Zel::LogProgress("Closing network connections...");
    AppOnlineService::Get().CloseNetworkConnections();

    Zel::LogProgress("Suspending HolvarWorker...");
    if (HolvarWorker* worker = HolvarWorker::Singleton())
        worker->StopWorkerThreads();

    Zel::LogProgress("Suspending CXWorkerHost...");
    // The null owner is the one start-up passes when it queues the core script library check.
    if (CXWorkerHost::Exists())
        CXWorkerHost::Get().WaitForOwner(nullptr);

    Zel::LogProgress("Closing Holvar Asset Database...");
    AppDatabaseService::Get().CloseAssetDatabase();

    Zel::LogProgress("Removing HolvarWorker tasks...");
    HolvarWorker::DestroySingleton();

    AppOnlineService::Get().ShutdownDownloadManager();
    AppValidationService::Get().FreeValidationDefinitions();

    Zel::LogProgress("Terminating...");
    AppContainerService::Get().FreeInterfaceTexts();
    CXWorkerHost::Shutdown();
    AppScriptService::Get().ClearScriptNatives();
    // Comes last, so a crash in an earlier step still meets the filter.
    CXRemoveCrashFilter();
}
