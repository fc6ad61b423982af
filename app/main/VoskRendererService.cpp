#include "VoskRendererService.h"

#include "AppState.h"
#include "RenderPlatform.h"
#include "RenderServerInterface.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "RenderServerRegistration.h"
#include "events/RenderEventNames.h"
#include "events/ZelEventThreadManager.h"
#include "log/ZelLogChannel.h"
#include "render/AppRendererStart.h"
#include "threads/ZelClock.h"

#include <cstdlib>

namespace {

constexpr int32_t kPollMs = 50;
// A renderer that has not come up in this time is taken as failed.
constexpr int32_t kLoadLimitMs = 60000;
// The self-test's clear colour and the bytes it must read back as.
constexpr float kClear[4] = {0.0f, 0.25f, 0.5f, 1.0f};
constexpr uint8_t kExpected[4] = {0, 64, 128, 255};

bool CloseTo(uint8_t a, uint8_t b)
{
    return std::abs(static_cast<int>(a) - static_cast<int>(b)) <= 1;
}

bool PresentTestFrame()
{
    auto* server = dynamic_cast<E2::RenderServerManagerOpenGLWin32*>(E2::RenderServerGetManager());
    if (!server) {
        Zel::LogError("RunRendererSelfTest> the loaded renderer is not the OpenGL one");
        return false;
    }
    const E2::RendererInfoOpenGL& info = server->GetRendererInfo();
    Zel::LogProgress("RunRendererSelfTest> renderer loaded: %s '%s' on '%s', version code %d", info.api.c_str(),
                     info.versionText.c_str(), info.renderer.c_str(), info.versionCode);
    uint8_t centre[4] = {};
    if (!server->PresentClearedFrame(kClear[0], kClear[1], kClear[2], kClear[3], centre))
        return false;
    Zel::LogProgress("RunRendererSelfTest> presented a cleared frame, centre pixel %d %d %d %d", centre[0], centre[1],
                     centre[2], centre[3]);
    for (int i = 0; i < 4; ++i)
        if (!CloseTo(centre[i], kExpected[i])) {
            Zel::LogError("RunRendererSelfTest> the frame read back is not the cleared colour");
            return false;
        }
    return true;
}

} // namespace

bool RunRendererSelfTest()
{
    E2::InitRenderInterfaceNames();
    E2::InternRenderEventNames();
    if (!E2::E2PlatformCreate(nullptr)) {
        Zel::LogError("E2::E2Platform::CreatePlatform failed");
        return false;
    }
    // Every "render_api" value renders through GL here.
    if (AppChooseRenderBackEnd() == AppRenderBackEnd::OpenGL)
        E2::RegisterOpenGLServer();
    E2::ClientRenderManager* manager = E2::CreateClientRenderManager();
    if (!manager) {
        Zel::LogError("Could not create the ClientRenderManager.");
        E2::E2PlatformDestroy();
        return false;
    }
    bool ok = manager->LoadRenderer(E2::RenderServerSettings{}) == 2;
    int32_t status = E2::ClientRenderManager::kStatusFailed;
    for (int32_t waited = 0; ok; waited += kPollMs) {
        status = manager->GetLoadStatus();
        if (status != E2::ClientRenderManager::kStatusPending || waited >= kLoadLimitMs)
            break;
        Zel::Sleep(kPollMs);
    }
    Zel::LogProgress("RunRendererSelfTest> load status %d", status);
    if (status == E2::ClientRenderManager::kStatusReady) {
        ok = PresentTestFrame();
    } else {
        E2::LogRenderServerFailures();
        ok = false;
    }
    if (!E2::DestroyClientRenderManager(manager))
        Zel::LogError("RunRendererSelfTest> the client render manager was kept");
    E2::E2PlatformDestroy();
    Zel::EventThreadManager::DeleteExisting();
    return ok;
}

void VoskApplicationService::TestRenderer()
{
    if (!AppRunRendererTest(RunRendererSelfTest))
        AppState::Get().SetStartupCommandFailed();
}
