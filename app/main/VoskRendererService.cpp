/*
 * Selects and registers a render back end, and runs a self-test that brings the renderer up, draws
 * with it and takes it down again. The test creates the platform, registers a server, makes the
 * client render manager and loads the renderer, in that order. An adapter class then lets the
 * application's start code poll the load and hook the render server's frame reports into the frame
 * pacing. Drawing goes through whichever server manager was loaded, and its pixels decide the
 * result. Teardown runs in the reverse direction: renderer, client manager, platform, event
 * threads.
 */
#include "VoskRendererService.h"

#include "AppState.h"
#include "RenderPlatform.h"
#include "RenderServerInterface.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "D3D11OverGL.h"
#include "D3DGlslang.h"
#include "RenderServerManagerDirectX11.h"
#include "RenderServerRegistration.h"
#include "RendererSelfTestFrame.h"
#include "events/RenderEventNames.h"
#include "events/ZelEventThreadManager.h"
#include "manager/RenderServerManager.h"
#include "pacing/AppFramePacing.h"
#include "server/ServerInterfaceMain.h"
#include "log/ZelLogChannel.h"
#include "render/AppRendererStart.h"
#include "threads/ZelClock.h"

#include <cstdlib>

namespace {

// The self-test's clear colour and the bytes it must read back as.
constexpr float kClear[4] = {0.0f, 0.25f, 0.5f, 1.0f};
// Each value is the clear colour times 255, rounded: 0.25 gives 63.75, so 64, and 0.5 gives 127.5,
// so 128. Change both arrays together.
constexpr uint8_t kExpected[4] = {0, 64, 128, 255};

bool CloseTo(uint8_t a, uint8_t b)
{
    // One step of difference is allowed because back ends may round differently: 127.5 can be
    // stored as 127 or 128, and both pass against 128, while 126 fails.
    return std::abs(static_cast<int>(a) - static_cast<int>(b)) <= 1;
}

// The renderer as the application's start sees it: the load of the client
// render manager, and the render server's frame reports feeding the frame
// pacing (the queue stage's end-of-frame call, on the server's thread).
class VoskRenderClient final : public AppRenderClient
{
public:
    explicit VoskRenderClient(E2::ClientRenderManager& manager) : m_manager(manager) {}

    int32_t GetLoadState() override
    {
        // Any status other than ready or pending counts as failed, so an unexpected value ends the
        // wait instead of prolonging it.
        switch (m_manager.GetLoadStatus()) {
        case E2::ClientRenderManager::kStatusReady:
            return kReady;
        case E2::ClientRenderManager::kStatusPending:
            return kLoading;
        default:
            return kFailed;
        }
    }
    void ReportFailures() override { E2::LogRenderServerFailures(); }
    void InstallFrameCallback() override
    {
        // With no server loaded nothing is installed and the caller is not told. The lambda
        // captures nothing, so it does not depend on this object's lifetime when the server's
        // thread calls it.
        if (E2::ServerInterfaceMain* server = Server())
            server->SetQueueFrameCallback([](bool failed, uint32_t frameValue, int32_t completedFrame) {
                AppRendererFrameCallback(failed, static_cast<int32_t>(frameValue), completedFrame);
            });
    }
    void RemoveFrameCallback() override
    {
        if (E2::ServerInterfaceMain* server = Server())
            server->SetQueueFrameCallback(nullptr);
    }

private:
    static E2::ServerInterfaceMain* Server()
    {
        // Looked up afresh on every call, not kept, so a manager that has gone gives null here and
        // not a stale pointer.
        E2::RenderServerManager* manager = E2::RenderServerGetManager();
        return manager ? manager->GetInterface() : nullptr;
    }
    // Not owned: the manager has to outlive every call made through this client.
    E2::ClientRenderManager& m_manager;
};

// The cleared frame of the OpenGL back end, presented in its own window.
bool PresentClearedFrame(E2::RenderServerManagerOpenGLWin32& server)
{
    const E2::RendererInfoOpenGL& info = server.GetRendererInfo();
    Zel::LogProgress("RunRendererSelfTest> renderer loaded: %s '%s' on '%s', version code %d", info.api.c_str(),
                     info.versionText.c_str(), info.renderer.c_str(), info.versionCode);
    uint8_t centre[4] = {};
    if (!server.PresentClearedFrame(kClear[0], kClear[1], kClear[2], kClear[3], centre))
        return false;
    Zel::LogProgress("RunRendererSelfTest> presented a cleared frame, centre pixel %d %d %d %d", centre[0], centre[1],
                     centre[2], centre[3]);
    // All four channels must match, alpha included; the first mismatch fails the test.
    for (int i = 0; i < 4; ++i)
        if (!CloseTo(centre[i], kExpected[i])) {
            Zel::LogError("RunRendererSelfTest> the frame read back is not the cleared colour");
            return false;
        }
    return true;
}

bool PresentTestFrame()
{
    E2::RenderServerManager* loaded = E2::RenderServerGetManager();
    // A dynamic_cast of a null pointer gives null, so having no manager at all also ends in the
    // last branch. Past this chain the pointer is therefore not null.
    if (auto* openGL = dynamic_cast<E2::RenderServerManagerOpenGLWin32*>(loaded)) {
        // Only OpenGL has this extra step; Direct3D 11 goes straight to the pipeline frame below.
        if (!PresentClearedFrame(*openGL))
            return false;
    } else if (auto* direct = dynamic_cast<E2::RenderServerManagerDirectX11*>(loaded)) {
        const E2::RendererInfoDirectX11 info = direct->GetRendererInfo();
        Zel::LogProgress("RunRendererSelfTest> renderer loaded: %s '%s' on '%s', feature level %X", info.api.c_str(),
                         info.versionText.c_str(), info.renderer.c_str(), direct->GetFeatureLevel());
    } else {
        Zel::LogError("RunRendererSelfTest> no renderer is loaded");
        return false;
    }
    E2::RenderServerManager& server = *loaded;
    // Then a frame through the server's own pipeline: a view with a textured
    // quad and a line of text, read back and checked.
    E2::RendererSelfTestFrame pipeline(server);
    E2::RendererSelfTestFrame::Result frame;
    if (!pipeline.Draw(frame)) {
        Zel::LogError("RunRendererSelfTest> the pipeline's frame failed: %s", frame.failure.c_str());
        return false;
    }
    Zel::LogProgress("RunRendererSelfTest> drew frame %u through the pipeline in %.3f ms: corner %d %d %d %d, quad %d "
                     "%d %d %d, %d text pixels",
                     frame.frame, frame.frameMilliseconds, frame.corner[0], frame.corner[1], frame.corner[2],
                     frame.corner[3], frame.quadCentre[0], frame.quadCentre[1], frame.quadCentre[2],
                     frame.quadCentre[3], frame.textPixels);
    return true;
}

} // namespace

void InstallChosenRenderServer()
{
    if (AppChooseRenderBackEnd() == AppRenderBackEnd::DirectX11) {
        // Direct3D 11 over our layer: its device draws with Mesa's OpenGL and
        // its HLSL compiles through glslang.
        d3d11gl::InstallDeviceFactory();
        D3DInstallGlslangCompiler();
        E2::RegisterDirectX11Server();
        Zel::LogProgress("InstallChosenRenderServer> the render server is Direct3D 11");
        return;
    }
    // The fallback for every choice other than Direct3D 11.
    E2::RegisterOpenGLServer();
}

bool RunRendererSelfTest()
{
    E2::InitRenderInterfaceNames();
    E2::InternRenderEventNames();
    if (!E2::E2PlatformCreate(nullptr)) {
        Zel::LogError("E2::E2Platform::CreatePlatform failed");
        return false;
    }
    InstallChosenRenderServer();
    E2::ClientRenderManager* manager = E2::CreateClientRenderManager();
    if (!manager) {
        Zel::LogError("Could not create the ClientRenderManager.");
        E2::E2PlatformDestroy();
        return false;
    }
    VoskRenderClient client(*manager);
    // Only a return of 2 goes on to the wait; any other value logs the server's failures and skips
    // the drawing, but still passes through the teardown below.
    bool ok = manager->LoadRenderer(E2::RenderServerSettings{}) == 2;
    if (ok) {
        AppRendererStart::SetClient(&client);
        AppRendererStart::MarkPlatformCreated();
        // Reports a failure itself; a ready renderer gets the frame callback.
        ok = AppRendererStart::WaitForRendererInit();
    } else {
        E2::LogRenderServerFailures();
    }
    Zel::LogProgress("RunRendererSelfTest> load status %d", manager->GetLoadStatus());
    if (ok) {
        // Polls every 10 ms for at most 200 turns, about two seconds. A report that never arrives
        // is only logged as "not yet" and leaves the test's result unchanged.
        ok = PresentTestFrame();
        // The callback is a queued request: its first report follows the queue's next frame.
        for (int32_t waited = 0; waited < 2000 && AppGetFrameReport().lastReportTime <= 0.0; waited += 10)
            Zel::Sleep(10);
        const AppFrameReport report = AppGetFrameReport();
        Zel::LogProgress("RunRendererSelfTest> frame reports reached the pacing: %s (frame value %d)",
                         report.lastReportTime > 0.0 ? "yes" : "not yet", report.frameValue);
    }
    // Reached whether or not the load succeeded, and before the manager is destroyed, since the
    // client handed to the start code refers to it.
    AppRendererStart::ReleaseRenderer();
    if (!E2::DestroyClientRenderManager(manager))
        Zel::LogError("RunRendererSelfTest> the client render manager was kept");
    E2::E2PlatformDestroy();
    Zel::EventThreadManager::DeleteExisting();
    return ok;
}

void VoskApplicationService::TestRenderer()
{
    // A false result marks the start-up command as failed in the application state, as this method
    // returns nothing itself.
    if (!AppRunRendererTest(RunRendererSelfTest))
        AppState::Get().SetStartupCommandFailed();
}
