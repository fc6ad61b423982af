/*
 * Brings the program up in one fixed sequence on the main thread and holds the small hooks that
 * this sequence installs. The folders are found first, because the database setup, the download
 * cache and the validation definitions lie in or are built from them. Results that later code
 * needs go into AppState, while the services keep the rest. Thread hooks and the main thread's id
 * are in place before the worker pool is sized and the callback worker is made. The application
 * object and the command endpoint exist by the time the command line's commands run, and the
 * windows open last.
 */
#include "AppStartUp.h"

#include "AppCommandLine.h"
#include "services/AppApplicationService.h"
#include "services/AppContainerService.h"
#include "services/AppContentManagerService.h"
#include "services/AppDatabaseService.h"
#include "services/AppGameInterfaceService.h"
#include "services/AppOnlineService.h"
#include "services/AppOperationsService.h"
#include "services/AppScriptService.h"
#include "services/AppTerrainService.h"
#include "services/AppValidationService.h"
#include "AppState.h"
#include "AppStopSignals.h"
#include "settings/CXApplicationSettings.h"
#include "datanode/DNValue.h"
#include "system/CXCommandLine.h"
#include "system/CXCrashFilter.h"
#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "system/CXRandomGenerator.h"
#include "net/CXTCPServerDaemon.h"
#include "text/CXTextBuilder.h"
#include "threads/CXThread.h"
#include "workers/CXWorkerHost.h"
#include "net/DatabaseIPC.h"
#include "workers/HolvarWorker.h"
#include "system/VoskLog.h"
#include "net/CXStreamTCP.h"
#include "datanode/DNTranslator.h"
#include "memory/PackedHeap.h"
#include "log/ZelAssertEx.h"
#include "log/ZelLogChannel.h"
#include "paths/ZelDataPaths.h"
#include "profile/ZelProfileThreads.h"
#include "threads/ZelThread.h"
#include "Win32.h"

#include <openssl/rand.h>

#include <cstdarg>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr uint64_t kMinimumWorkers = 4;
constexpr uint64_t kMaximumWorkers = 8;

// Splits at slashes and drops empty pieces, so leading, doubled and trailing slashes leave no
// trace: "/opt//vosk/" gives "opt" and "vosk". Whether the path was absolute is lost, and
// AppProgramFolderOf puts the leading slash back itself.
std::vector<std::string> Components(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        // Without a further slash find gives npos, which min turns into the path's length; start
        // then passes the end and the loop stops.
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool Same(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// Whether the last three components name a build folder whose program
// folder lies above it.
bool IsBuildFolder(const std::vector<std::string>& parts, std::string_view folder)
{
    // The indexes below count back from the end and would wrap round on a shorter list.
    if (parts.size() < 3)
        return false;
    const std::string& build = parts[parts.size() - 3];
    const std::string& kind = parts[parts.size() - 2];
    const std::string& leaf = parts[parts.size() - 1];
    if (!Same(build, "build"))
        return false;
    // These trees are accepted on their names alone; the form below must also show its cache file.
    if ((Same(kind, "msvs-win32-x86") || Same(kind, "msvs")) && (Same(leaf, "Debug") || Same(leaf, "Release")))
        return true;
    // This platform's trees: build/<preset>/app/vosk, beside the build
    // tree's own cache, so that an installation that happens to lie in such a
    // folder is not taken for one.
    if (!Same(leaf, "app"))
        return false;
    // Cuts the last component to reach the preset's folder: for "/src/build/linux/app" the file
    // looked for is "/src/build/linux/CMakeCache.txt".
    const size_t slash = folder.rfind('/');
    if (slash == std::string_view::npos)
        return false;
    const std::string cache = std::string(folder.substr(0, slash)) + "/CMakeCache.txt";
    return CXFileSystem::Exists(CXString(cache.c_str()));
}

CXString Join(const CXString& folder, const char* name)
{
    CXString path = folder;
    CXPath::AppendPathComponent(path, name);
    return path;
}

// HolvarWorker calls this to get the message loop going. It posts to the id in AppState, so
// start-up must store mainThreadId before it installs the hook.
void WakeMainThread(uint32_t message)
{
    PostThreadMessageW(AppState::Get().mainThreadId, message, 0, 0);
}

} // namespace

// Works on the text of the path, touching the disk only for the cache check.
// "/home/dev/vosk/build/msvs/Debug/vosk" loses its file name, is recognised as a build tree, drops
// three components and gives "/home/dev/vosk". A name without a slash gives an empty string, which
// AppLocateDataFolders rejects.
CXString AppProgramFolderOf(const CXString& programFile)
{
    const std::string_view file = programFile.View();
    const size_t slash = file.rfind('/');
    if (slash == std::string_view::npos)
        return CXString();
    const std::string_view folder = file.substr(0, slash);
    std::vector<std::string> parts = Components(folder);
    // A file directly under the root leaves an empty folder text, so the root is returned by name.
    if (!IsBuildFolder(parts, folder))
        return slash == 0 ? CXString("/") : CXString(folder.data(), folder.size());
    parts.resize(parts.size() - 3);
    // Components dropped the leading slash, so it is restored for absolute paths only. A build
    // tree directly under the root leaves no parts and gives "/".
    std::string above = file.front() == '/' ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            above += '/';
        above += parts[i];
    }
    return CXString(above.data(), above.size());
}

CXString AppGetProgramFolder()
{
    return AppProgramFolderOf(CXGetExecutablePath());
}

// Fills both folders in AppState or, when setup fails, empties both, so that no earlier value
// outlives a failed call. An empty user data path counts as failure even after a successful setup.
bool AppLocateDataFolders(const CXString& programFolder)
{
    AppState& state = AppState::Get();
    if (programFolder.IsEmpty() || !Zel::SetupDataPaths(programFolder)) {
        state.resourceFolder = CXString();
        state.userDataFolder = CXString();
        return false;
    }
    state.resourceFolder = Zel::GetResourcesPath();
    state.userDataFolder = Zel::GetUserDataPath();
    return !state.userDataFolder.IsEmpty();
}

CXString AppSettingsFilePath()
{
    return CXApplicationSettings::DefaultPath();
}

CXString AppToolkitResourcePath(const char* fileName)
{
    CXString path = AppState::Get().resourceFolder;
    CXPath::AppendPathComponent(path, "cage");
    CXPath::AppendPathComponent(path, "win32");
    CXPath::AppendPathComponent(path, fileName);
    return path;
}

// Installed for both the CX and the Zel threads. A start without a name is not registered, and
// codes other than 0 and 1 are ignored.
void AppThreadEventHook(int32_t code, const char* name)
{
    if (code == 1 && name) {
        Zel::ProfileSetThreadName(name);
        Zel::ProfileRegisterThread();
    } else if (code == 0) {
        Zel::ProfileThreadExit();
    }
}

void AppScriptWarningHook(const char* format, ...)
{
    CXTextBuilder text;
    va_list args;
    va_start(args, format);
    text.AppendFormatV(format, args);
    va_end(args);
    VoskLog::LogToCurrent(1, text.Text());
}

void AppOnDatabaseEvent(uint32_t changes)
{
    AppApplicationService::Get().OnDatabaseEvent(changes);
}

void AppStartUp()
{
    AppState& state = AppState::Get();

    PackedHeap::CreateGlobalHeap();

    // Seeds the TLS library's generator here, before any worker draws from it.
    unsigned char unused[16];
    RAND_bytes(unused, sizeof unused);

    // Set before the worker pool and the services' threads are started below, since a thread that
    // began earlier would not be announced to the profiler.
    CXSetThreadHook(&AppThreadEventHook);
    Zel::SetThreadHook(&AppThreadEventHook);

    // From here on relative paths resolve against the program folder, wherever the program was
    // launched from.
    CXFileSystem::SetCurrentDirectory(AppGetProgramFolder()); // a failure changes nothing

    AppDatabaseService::Get().InitialiseCore();

    AppOnlineService::Get().SetApplicationIdentity(AppState::kApplicationName, AppState::kBuildNumber,
                                                   AppState::kVersion);
    state.mainThreadIndex = Zel::SetMainThread();
    // WakeMainThread posts to this id, so it must be known before the wake hook is installed.
    state.mainThreadId = GetCurrentThreadId();

    CXInstallCrashFilter();

    state.programFolder = AppGetProgramFolder();
    if (!AppLocateDataFolders(state.programFolder)) {
        // The fixed message first, then which folder and why, so the user can act.
        const CXString& why = Zel::GetDataPathsFailure();
        Zel::FatalError("Failed to locate necessary resource files: %s",
                        why.IsEmpty() ? "no usable user data folder" : why.Text());
    }

    AppDatabaseService::Get().SetupDatabaseFolders();

    DNSetTranslatorKinds();

    state.settingsFile = AppSettingsFilePath();
    CXApplicationSettings::Get()->Load(state.settingsFile);

    AppContainerService::Get().CreateContainerNullChunk();

    // The bounds are set before start-up queues its own job further down.
    CXWorkerHost::Get().SetPoolSize(kMinimumWorkers, kMaximumWorkers);
    // The cross-thread callback worker, whose main-thread calls wake the loop.
    HolvarWorker::CreateSingleton();
    HolvarWorker::SetMainThreadWakeHook(&WakeMainThread);

    AppOnlineService::Get().EnableHostNameResolver();
    // The folder is "cache/internet" under the user data folder, so this has to follow
    // AppLocateDataFolders.
    AppOnlineService::Get().CreateDownloadManager(Join(Join(state.userDataFolder, "cache"), "internet"));

    AppDatabaseOpenParams open;
    // Handed over with the open call, so that no change after opening goes unreported. Events can
    // therefore come before the application object is created.
    open.onChange = &AppOnDatabaseEvent;
    if (!AppDatabaseService::Get().OpenAssetDatabase(open))
        Zel::FatalError("Failed to open Holvar Asset Database");

    AppTerrainService::Get().CreateGroundMaterialTable();
    AppContainerService::Get().RegisterSpecFactories();
    AppOnlineService::Get().SetOnlineLanguage("english");
    AppOnlineService::Get().InstallAssetLinkHandler();
    AppOnlineService::Get().ApplyProxySettings();
    AppOnlineService::Get().StartContentServiceThread();
    AppScriptService::Get().InstallScriptWarningHook(&AppScriptWarningHook);

    // Start-up does not wait for this check, so nothing below may count on its having finished.
    CXWorkerHost::Get().QueueJob(nullptr, [] { AppOperationsService::Get().CheckCoreScriptLibraries(); });

    // Reads the settings, so waits for the database's load (and thus for
    // another program that held the database); from here on a stop signal
    // is a clean shutdown again.
    AppContainerService::Get().ApplyStoredLanguage();
    AppSetStopSignalEndsAtOnce(false);
    AppValidationService::Get().LoadValidationDefinitions(state.resourceFolder); // reports success either way
    // The interface's fonts follow the language's font sheet.
    AppGameInterfaceService::Get().LoadInterfaceFonts();
    AppGameInterfaceService::Get().RegisterLayoutElements();
    // Created before the endpoint and the command line, whose commands may need it.
    AppApplicationService::Get().CreateApplicationObject();

    // The endpoint is up before the command line runs: a client waiting on
    // the inter-process record reaches the program while its start-up
    // commands run, and a program that keeps running serves it throughout.
    AppStartCommandEndpoint();

    AppRunCommandLine();
    // With "quit" given, the commands have run and the start-up windows stay closed.
    if (!CXCommandLine::Global().HasOption("quit"))
        AppContentManagerService::Get().OpenStartupWindows();
}

// AppState holds the daemon as a raw pointer, which AppShutdown deletes and sets to null. That
// pointer is also the mark that makes a second call return early.
void AppStartCommandEndpoint()
{
    AppState& state = AppState::Get();
    if (state.commandEndpoint)
        return;
    state.commandEndpoint =
        new CXTCPServerDaemon(0, [](CXTCPServerDaemon& daemon, std::unique_ptr<CXStreamTCP> stream) {
            return AppContentManagerService::Get().MakeCommandSession(daemon, std::move(stream));
        });
    // A failure to listen is logged and start-up goes on, as the program itself can run without
    // the utility.
    if (!state.commandEndpoint->IsListening())
        Zel::LogError("AppStartUp> the command endpoint cannot listen; the command-line utility cannot reach this "
                      "program");
    // The daemon was asked for port 0, meaning a free one, so the number to publish is known only
    // now. AppShutdown publishes 0 to withdraw it.
    IPCPublishCommandPort(state.commandEndpoint->Port());
}
