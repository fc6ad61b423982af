// The application object over the layers this program has: what they offer
// is called, the rest keeps the host's defaults (a window not built yet says
// so in the log).

#include "VoskOnlineService.h"
#include "VoskRendererService.h"
#include "GameWindowStart.h"
#include "GameWindows.h"
#include "GameDrivePostProcessing.h"
#include "UIWindowPostProcessingSettings.h"

#include "AppHeatMap.h"
#include "AppPatchDownload.h"
#include "AppState.h"
#include "Win32.h"
#include "application/RovAzidEvi.h"
#include "devlists/UIWindowHolvarProfiler.h"
#include "devlists/UIWindowStitchedMeshBufferDebug.h"
#include "launch/LaunchWindow.h"
#include "list/HolvarContentCommands.h"
#include "animation/AnimationCache.h"
#include "lifetime/AutoReleasingResource.h"
#include "meshes/MeshRenderMaterial.h"
#include "resource/MeshResource.h"
#include "log/ZelLogChannel.h"
#include "database/KOBDatabase.h"
#include "dbtasks/KOBDatabaseStatus.h"
#include "dbtasks/KOBNameRefresh.h"
#include "manager/SpecsManager.h"
#include "spec/HolvarBaseSpec.h"
#include "native/NativeUIElement.h"
#include "oplog/KOBLog.h"
#include "paths/CXPath.h"
#include "precache/PrecacheManager.h"
#include "results/KOBLogWindow.h"
#include "ScriptDebugWindow.h"
#include "ScriptDebugger.h"
#include "render/AppRendererStart.h"
#include "renderclient/ClientTexture.h"
#include "services/AppContentManagerService.h"
#include "services/AppToolkitService.h"
#include "shell/CXMenu.h"
#include "settings/AppSettings.h"
#include "sheets/UIWindowSheet.h"
#include "strings/InterfaceTextDB.h"
#include "system/CXCommandLine.h"
#include "system/CXShell.h"
#include "tasks/CXMessage.h"
#include "textures/TextureCache.h"
#include "time/CXTimingStats.h"
#include "toplevel/UIWindow.h"
#include "ui/CustomGlyphs.h"
#include "workers/CXWorkerHost.h"
#include "workers/KOBPumpMainThread.h"

namespace {

// A developer window of the toolkit, opened, titled with a localised text and shown.
template <class Window>
bool OpenTitled(const char* titleKey)
{
    auto* window = new Window();
    window->Open();
    window->SetText(CXString(InterfaceTextDB::GetString(titleKey, true).TextOrEmpty()));
    window->SetVisible(true);
    return true;
}

CXString ResourceFile(const char* relative)
{
    CXString path = AppState::Get().resourceFolder;
    CXPath::AppendPathComponent(path, relative);
    return path;
}

// The launch window over this program: its pass waits for the database, the
// core scripts and the renderer; its buttons open what the program has.
class VoskLaunchHost final : public LaunchHost
{
public:
    explicit VoskLaunchHost(VoskApplicationService& application) : m_application(application) {}

    void WaitForDatabaseLoad() override { KOBWaitForDatabaseLoad(); }
    void WaitForScriptSystem() override { ::WaitForScriptSystem(); }
    void WaitForRenderer() override { AppRendererStart::WaitForRendererInit(); }
    void OpenContentManager() override { AppContentManagerService::Get().OpenContentWindow(); }
    void CheckPatch() override
    {
        if (RovAzidEvi* application = RovAzidEvi::Get()) {
            CXResult result = CXResultNotHandled;
            application->HandleMessage(result, CXMessage("patch-download-check", application));
        }
    }
    void OpenHelpPage(bool rendererHelp) override
    {
        const CXString page(rendererHelp ? RovAzidEvi::kRendererHelpPage : RovAzidEvi::kOnlineDocumentationPage);
        if (CXShellOpen(page) != CXResultOK)
            Zel::LogWarning("LaunchWindow::HandleMessage> '%s' could not be opened", page.Text());
    }
    std::string Localise(const char* key) override
    {
        return std::string(InterfaceTextDB::GetString(key, true).TextOrEmpty());
    }
    CXString ResourcePath(const char* relative) override { return ResourceFile(relative); }
    void CreateGameWindow(int32_t mode, const KUID& asset) override { m_application.OpenGameWindow(mode, asset); }

private:
    VoskApplicationService& m_application;
};

} // namespace

class VoskAppObjectHost final : public AppObjectHost
{
public:
    // The render platform is made by whoever first needs the renderer
    // ("testrenderer" today); nothing here can fail yet. Marked made, so a
    // wait for the renderer (the quit command's) answers at once while none
    // is loaded rather than waiting for a platform nobody makes.
    bool CreatePlatform() override
    {
        AppRendererStart::MarkPlatformCreated();
        return true;
    }
    void RequestQuit() override { AppToolkitService::Get().RequestQuit(); }
    // The database's change bits reach the interface module of every running world.
    void ForwardToGameWindows(uint32_t flags) override { game::BroadcastGameSettingsChange(flags); }
    // Counted under the host, so the object's jobs can be waited for before it goes.
    void QueueJob(std::function<void()> job) override { CXWorkerHost::Get().QueueJob(this, std::move(job)); }

    CXResult OfferToFrontWindow(const CXMessage& message) override
    {
        UIWindow* window = UIWindow::GetFrontWindow(false);
        if (!window)
            return CXResultNotHandled;
        UIElement* focused = GetFocusedElementWithin(window);
        CXMessageTarget* target = focused ? static_cast<CXMessageTarget*>(focused) : window;
        CXResult result = CXResultNotHandled;
        target->HandleMessage(result, message);
        return result;
    }
    bool OpenWindow(AppWindow window) override
    {
        switch (window) {
        case AppWindow::Launch:
            return LaunchWindow::OpenOrRaise() != nullptr;
        case AppWindow::ContentManager:
            return AppContentManagerService::Get().OpenContentWindow();
        case AppWindow::Logs:
            return KOBLogWindow::OpenNew() != nullptr;
        case AppWindow::HolvarUtilPrompt:
            return AppContentManagerService::Get().OpenUtilityCommandPrompt();
        case AppWindow::Profiler:
            return OpenTitled<UIWindowHolvarProfiler>("$profiler_apptitle");
        case AppWindow::NoPatchMessage: {
            // A notice over the window the user works in.
            UIWindow* front = UIWindow::GetFrontWindow(false);
            if (!front)
                return AppObjectHost::OpenWindow(window);
            TextPromptSheet* sheet = ShowMessageSheet(
                front, CXString(InterfaceTextDB::GetString("$holvarpatchdownload_no_patch", true).TextOrEmpty()));
            sheet->SetText(CXString(InterfaceTextDB::GetString("$holvarpatchdownload_apptitle", true).TextOrEmpty()));
            return true;
        }
        case AppWindow::PatchDownload:
            return OpenPatchDownloadWindow() != nullptr;
        case AppWindow::HeatMap:
            return OpenPerformanceHeatMapWindow() != nullptr;
        case AppWindow::PostProcessing:
            // The chain it edits is the game window's drive's, while one is shown.
            UIWindowPostProcessingSettings::SetChainSource(&game::GameDrivePostProcessing::Current);
            return UIWindowPostProcessingSettings::Show() != nullptr;
        case AppWindow::RenderBuffers:
            return OpenTitled<UIWindowStitchedMeshBufferDebug>("$renderbufferdebug_title");
        case AppWindow::ScriptDebugger: {
            auto* debugWindow = new ScriptDebugWindow();
            debugWindow->Open();
            debugWindow->SetText(CXString(InterfaceTextDB::GetString("$scriptdebugger_apptitle", true).TextOrEmpty()));
            debugWindow->SetVisible(true);
            // A debugger lives for the process: its hooks stay when the window closes.
            debugWindow->SetConsole(new ::ScriptDebugger());
            return true;
        }
        default:
            return AppObjectHost::OpenWindow(window);
        }
    }
    void CloseFrontWindow() override { UIWindow::CloseFrontWindow(); }
    void ShellOpen(const CXString& target) override
    {
        CXString path = target;
        if (!target.StartsWith("https://")) {
            path = AppState::Get().resourceFolder;
            CXPath::AppendPathComponent(path, target.Text());
        }
        if (CXShellOpen(path) != CXResultOK)
            Zel::LogWarning("RovAzidEvi::HandleMessage> '%s' could not be opened", path.Text());
    }
    void QueueLaunch(int32_t mode, const KUID& asset) override { LaunchWindow::QueueLaunch(mode, asset); }
    void ShowPatchAvailable() override { LaunchWindow::ShowPatchAvailable(); }
    bool AreLocalisedNamesStale() override { return KOBAreLocalisedNamesStale(); }
    void RecacheAssetNames() override { KOBStartLocalisedNameRefresh(); }
    void ClearLogs() override { KOBLog::Get().ClearHistory(); }
    void ClearProfiler() override { CXTimingStats::Clear(); }
    bool IsCtrlHeld() override { return GetKeyState(VK_CONTROL) < 0; }
    bool WaitForRendererInit() override { return AppRendererStart::WaitForRendererInit(); }
    bool IsRendererReady() override { return AppRendererStart::IsRendererReady(); }

    void PumpMainThread() override { KOBPumpMainThread(); }
    void NetworkUpkeep() override { VoskOnlineHousekeeping(); }
    void ReleaseIdleSpecs(uint32_t idle) override
    {
        if (SpecsManager* specs = SpecsManager::Get())
            specs->PurgeUnusedSpecs(idle);
    }
    // Resources unused for 10 s drop their data, one queued animation loads and
    // idle ones go, then textures nobody holds leave the cache.
    void ReleaseIdleResources() override
    {
        ReleaseUnusedResources();
        AnimationCacheHousekeeping(false);
        TextureCache::PurgeUnused();
    }
    void GlyphAndAnimationUpkeep() override
    {
        if (CustomGlyphs* glyphs = CustomGlyphs::Get())
            glyphs->Update();
    }
    void RemoveFrameCallback() override { AppRendererStart::ReleaseRenderer(); }
    void ReleaseWorldCaches() override
    {
        StopMeshResourceLoader();
        ReleaseAllUnusedResources();
        PurgeAnimationCache();
        PurgeSharedMeshMaterials();
        TextureCache::Clear();
    }
};

VoskApplicationService::VoskApplicationService() = default;
VoskApplicationService::~VoskApplicationService() = default;

void VoskApplicationService::CreateApplicationObject()
{
    if (m_application)
        return;
    m_host = std::make_unique<VoskAppObjectHost>();
    m_launchHost = std::make_unique<VoskLaunchHost>(*this);
    LaunchHost::Install(m_launchHost.get());
    // The content manager's in-game commands go through the launcher's queue.
    HolvarContentCommands::SetLauncher([](int32_t mode, const KUID& asset) { LaunchWindow::QueueLaunch(mode, asset); });
    // The content manager's thumbnails draw through preview worlds, as the game's 3-D views do.
    InstallVoskPreviews();
    TextureSettings render;
    render.textureDetail = AppSettings::GetTextureDetail(false);
    render.streaming = AppSettings::GetTextureStreaming(false);
    render.anisotropy = AppSettings::GetAntialiasingDetail(false);
    TextureSettings::Set(render);
    const bool quit = CXCommandLine::Global().HasOption("quit");
    RovAzidEvi::Options options;
    options.quit = quit;
    options.developerTools = AppSettings::GetEnableDeveloperTools(false);
    options.localise = [](const std::string& key) {
        const Zel::PString text = InterfaceTextDB::GetString(key.c_str(), true);
        return std::string(text.TextOrEmpty());
    };
    m_application = std::make_unique<RovAzidEvi>(*m_host, std::move(options));
}

void VoskApplicationService::DeleteApplicationObject()
{
    // The game windows' worlds end (and their render servers with them) first.
    CloseGameWindows();
    // A job the object queued (its patch check) reads it: it ends first.
    if (m_host && CXWorkerHost::Exists())
        CXWorkerHost::Get().WaitForOwner(m_host.get());
    m_application.reset();
    m_host.reset();
    HolvarContentCommands::SetLauncher(nullptr);
    LaunchHost::Install(nullptr);
    m_launchHost.reset();
    // The precache world (made by the first spec that precaches, a drive's
    // track for one) ends its thread before the process's statics go.
    PrecacheManager::Shutdown();
}

bool VoskApplicationService::TranslateAccelerator(MSG& message)
{
    return m_application && CXMenuTranslateAccelerator(message);
}

void VoskApplicationService::DestroyAllMenus()
{
    CXMenuDestroyAll();
}

void VoskApplicationService::OnDatabaseEvent(uint32_t flags)
{
    RovAzidEvi::OnDatabaseEvent(flags);
}
