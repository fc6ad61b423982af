#include "AppShutdown.h"

#include "AppServices.h"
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
    AppServices& services = AppServices::Get();

    state.SetShuttingDown();
    services.MarkRenderPlatformCreated();

    // The command-line utility must stop finding this program before its endpoint goes.
    if (state.commandEndpoint) {
        IPCPublishCommandPort(0);
        delete state.commandEndpoint;
        state.commandEndpoint = nullptr;
    }

    services.CloseContentWindows();
    services.StopContentThumbnails();
    services.FlushAssetDatabase(true);
    services.DeleteApplicationObject();
    services.ForceShutdownOnlineAccess();

    Zel::LogWarning("Stopping Tessary thread...");
    services.StopContentServiceThread();
    services.SaveMenuImageCache();
    services.FreeGameFontCache();

    Zel::LogWarning("Flushing Holvar Asset Database...");
    services.FlushAssetDatabase(true);

    Zel::LogWarning("Stopping tessary listings...");
    services.StopContentServiceListings();

    Zel::LogWarning("Closing network connections...");
    services.CloseNetworkConnections();

    Zel::LogWarning("Suspending HolvarWorker...");
    if (HolvarWorker* worker = HolvarWorker::Singleton())
        worker->StopWorkerThreads();

    Zel::LogWarning("Suspending CXWorkerHost...");
    if (CXWorkerHost::Exists())
        CXWorkerHost::Get().WaitForOwner(nullptr);

    Zel::LogWarning("Closing Holvar Asset Database...");
    services.CloseAssetDatabase();

    Zel::LogWarning("Removing HolvarWorker tasks...");
    HolvarWorker::DestroySingleton();

    services.ShutdownDownloadManager();
    services.FreeValidationDefinitions();

    Zel::LogWarning("Terminating...");
    services.FreeInterfaceTexts();
    CXWorkerHost::Shutdown();
    services.ClearScriptNatives();
    CXRemoveCrashFilter();
}
