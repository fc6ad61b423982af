#pragma once

#include "kuid/KUID.h"
#include "streams/CXResult.h"
#include "text/CXString.h"

#include <cstdint>
#include <functional>

class CXMessage;

// The windows the application's commands open. Each is its own subsystem's;
// the application fixes only when they open.
enum class AppWindow
{
    Launch,          // created, or brought to the top when one exists
    ContentManager,  // titled "HolvarContent"
    Logs,            // "$koblog_apptitle"
    Profiler,        // "$profiler_apptitle"
    ScriptDebugger,  // "$scriptdebugger_apptitle", with a debugger attached
    RenderBuffers,   // "$renderbufferdebug_title"
    PostProcessing,
    HeatMap,         // "$devheatmap_title"
    PatchDownload,   // placed over the frontmost window
    NoPatchMessage,  // "$holvarpatchdownload_no_patch"
    HolvarUtilPrompt // a task window asking for a command line
};
const char* AppWindowName(AppWindow window);

// What the application object asks of the layers around it: the render
// platform, the windows, the content tasks and the upkeep of the caches and
// services. The program's composition root gives the real ones; every
// default does nothing (a window not built yet says so in the log), so the
// object runs, and is tested, with any part missing.
//
// The construction, command and step calls come on the main thread; the
// housekeeping calls on the housekeeping thread; the database-event calls on
// the database's threads.
class AppObjectHost
{
public:
    virtual ~AppObjectHost() = default;

    // Construction, in the order the object calls them.
    virtual bool CreatePlatform() { return false; }
    virtual void RequestQuit() {}
    virtual bool IsPatchPending() { return false; }
    virtual bool HasAppliedPatches() { return false; }
    // Runs the job on the worker pool (the default runs it at once).
    virtual void QueueJob(std::function<void()> job) { job(); }
    virtual void CreateGlyphManager() {}
    virtual void InitialisePhysics() {}
    virtual void LoadStandardCursors() {}

    // Commands.
    // Offers the message to the focused element of the frontmost shown
    // window; CXResultNotHandled when there is none or it did not take it.
    virtual CXResult OfferToFrontWindow(const CXMessage&) { return -2; }
    virtual bool OpenWindow(AppWindow window);
    virtual void CloseFrontWindow() {}
    // The shell's default action on a file or an address (no parameters).
    virtual void ShellOpen(const CXString&) {}
    virtual void StartCreateNewContent() {}
    virtual void ImportContent(bool /*folder*/) {}
    virtual void StartDatabaseRepair(int32_t /*level*/) {}
    virtual int32_t RepairLevel() { return 0; }
    virtual bool AreLocalisedNamesStale() { return false; }
    virtual bool IsDatabaseTaskRunning() { return false; }
    virtual void RecacheAssetNames() {}
    virtual void ClearLogs() {}
    virtual void ClearProfiler() {}
    virtual void QueueLaunch(int32_t /*mode*/, const KUID& /*asset*/) {}
    virtual void ShowPatchAvailable() {}
    virtual bool IsCtrlHeld() { return false; }
    virtual bool WaitForRendererInit() { return false; }
    virtual bool IsRendererReady() { return false; }

    // The main-thread step.
    virtual void PumpMainThread() {}
    // Marks the open content lists for a refresh and refreshes the details windows.
    virtual void RequestContentListRefresh() {}
    // Begins the marked refreshes and takes in results; deletes closed
    // content windows; hands finished thumbnails on; generic events; the
    // online script objects' periodic work.
    virtual void StepContentWindows() {}
    virtual void DispatchGenericEvents() {}
    virtual void StepOnlineObjects() {}

    // One housekeeping turn, in this order.
    virtual void RunRenderTasks(float /*elapsedSeconds*/) {}
    virtual void DatabaseIdle() {}
    virtual void NetworkUpkeep() {}
    virtual void FlushChangeNotices() {}
    // Specs not used for 1 + idle x 0.5 seconds are released.
    virtual void ReleaseIdleSpecs(uint32_t /*idle*/) {}
    virtual void ReleaseIdleResources() {}
    virtual void GlyphAndAnimationUpkeep() {}
    // Streams the render server's next texture request; false when it had none.
    virtual bool StreamNextTexture() { return false; }

    // Database events (any thread).
    virtual void AccountDetailsChanged() {}
    virtual void ForwardToGameWindows(uint32_t /*flags*/) {}

    // Destruction, in the order the object calls them.
    virtual void StopContentTasks() {}
    virtual void RemoveFrameCallback() {}
    virtual void ReleaseWorldCaches() {}
    virtual void ShutdownRenderManager() {}
    virtual void DeletePlatform() {}
    virtual void ShutdownPhysics() {}
};
