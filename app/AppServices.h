#pragma once

#include "text/CXString.h"
#include "net/CXTCPServerDaemon.h"

#include <cstdint>
#include <memory>

class CXMessageTarget;
class CXStreamTCP;
struct MSG;

// What the program opens the asset database with.
struct AppDatabaseOpenParams
{
    // Called on the database's own threads with the change bits of each event.
    void (*onChange)(uint32_t changes) = nullptr;
    uint8_t allowRecovery = 1;
    uint8_t runContentService = 1;
    uint8_t reserved[2] = {1, 1};
};

using AppScriptWarningFunction = void (*)(const char* format, ...);

// The services above the shell that start-up, the message loop and shutdown
// call: the asset database and its operations, validation definitions, the
// scripts, terrain, the game interface, the desktop toolkit, the content
// manager, the online services, and the shell's own later pieces (application
// object, spec factories, menus, render platform). The shell cannot link the
// layers above it, so the program installs an implementation that reaches
// them before it runs WinMain.
//
// Each operation of this base does the least the shell needs of it: the
// database opens with nothing loaded, the toolkit has no windows, the
// application object is its main-thread step alone, nothing else has
// anything to start or stop.
class AppServices
{
public:
    AppServices() = default;
    virtual ~AppServices() = default;
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // The installed services, or the base when none are.
    static AppServices& Get();
    // Not owned; null puts the base back. Main thread, before start-up.
    static void Install(AppServices* services);

    // Configuration containers: the shared null chunk, made before any
    // thread asks for a missing tag.
    virtual void CreateContainerNullChunk();

    // Asset database and its operations.
    // The once-only core set-up: the random generator mixed again, the
    // thread-local slot and the string kind when not yet done, the basic
    // data-node translators. Later calls return at once.
    virtual void InitialiseCore();
    // Library paths, an old trash folder moved, the folder layout made.
    virtual void SetupDatabaseFolders();
    // True when the database is open; it then loads on its own thread.
    virtual bool OpenAssetDatabase(const AppDatabaseOpenParams& params);
    // Writes pending changes now; closing marks the last writes.
    virtual void FlushAssetDatabase(bool closing);
    // Finishes pending work, stops its tasks, writes what is left, releases
    // the inter-process lock.
    virtual void CloseAssetDatabase();
    // The worker job that checks (and compiles when needed) the core script
    // libraries and signals the event script users wait on.
    virtual void CheckCoreScriptLibraries();
    // Writes the cached menu images when they changed.
    virtual void SaveMenuImageCache();
    // The spec factories of every asset kind, registered in order.
    virtual void RegisterSpecFactories();
    // The stored interface language applied.
    virtual void ApplyStoredLanguage();
    virtual void FreeInterfaceTexts();

    // Validation definitions, from the resource folder.
    virtual bool LoadValidationDefinitions(const CXString& resourceFolder);
    virtual void FreeValidationDefinitions();

    // Scripts and game code.
    virtual void InstallScriptWarningHook(AppScriptWarningFunction hook);
    virtual void ForceShutdownOnlineAccess();
    virtual void ClearScriptNatives();
    virtual void CreateGroundMaterialTable();
    virtual void FreeGameFontCache();

    // Online services.
    virtual void SetApplicationIdentity(const char* name, int32_t build, float version);
    virtual void EnableHostNameResolver();
    virtual void CreateDownloadManager(const CXString& cacheFolder);
    virtual void SetOnlineLanguage(const char* language);
    virtual void InstallAssetLinkHandler();
    // The user settings section "internet" as the download manager's proxy.
    virtual void ApplyProxySettings();
    virtual void StartContentServiceThread();
    virtual void StopContentServiceThread();
    virtual void StopContentServiceListings();
    // The account login stopped, its downloads released, the download
    // manager's transfers stopped.
    virtual void CloseNetworkConnections();
    virtual void ShutdownDownloadManager();

    // The application object: menus, render platform, launch window, and
    // its step on the main task host. The base has only the step, which runs
    // the main-thread service step (KOBPumpMainThread), and with no window to
    // show asks to quit.
    virtual void CreateApplicationObject();
    virtual void DeleteApplicationObject();
    // The render platform's created flag, so that nobody waits for it.
    virtual void MarkRenderPlatformCreated();

    // Content manager.
    virtual void CloseContentWindows();
    virtual void StopContentThumbnails();
    // A session of the local command endpoint for an accepted connection;
    // null serves nothing.
    virtual std::unique_ptr<CXTCPServerDaemon::Endpoint> MakeCommandSession(CXTCPServerDaemon& daemon,
                                                                            std::unique_ptr<CXStreamTCP> stream);

    // Desktop toolkit and menus.
    // The toolkit's keyboard routing; true when it took the message.
    virtual bool RouteKey(MSG& message);
    // The menu accelerators; true when one took the message.
    virtual bool TranslateAccelerator(MSG& message);
    // The first top-level window other than the hidden control host, shown
    // or (with includeHidden) not; null when none is left.
    virtual CXMessageTarget* FrontmostWindow(bool includeHidden);
    // Sets the quit flag and posts WM_QUIT with exit code 0.
    virtual void RequestQuit();
    virtual void DestroyControlHost();
    virtual void DestroyAllMenus();
};
