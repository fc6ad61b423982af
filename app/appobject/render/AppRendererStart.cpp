/*
 * Holds threads back until the renderer has loaded, and picks the render back end from the command
 * line or the settings. WaitForRendererInit waits for the platform mark, polls the client's load
 * state and, on success, installs the frame callback once under a mutex. ReleaseRenderer takes the
 * same mutex to undo this, so installing and removing can't interleave. The client has to be set
 * before the platform mark, because a waiter that finds none gives up at once.
 */
#include "render/AppRendererStart.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "log/ZelLogChannel.h"
#include "settings/AppSettings.h"
#include "system/CXCommandLine.h"
#include "time/CXClock.h"

namespace {

std::atomic<AppRenderClient*> g_client{nullptr};
std::atomic<bool> g_platformCreated{false};
std::atomic<bool> g_rendererReady{false};
std::atomic<bool> g_failureReported{false};
std::mutex g_readyLock;

} // namespace

void AppRendererStart::SetClient(AppRenderClient* client) { g_client.store(client); }
void AppRendererStart::MarkPlatformCreated() { g_platformCreated.store(true); }
bool AppRendererStart::IsPlatformCreated() { return g_platformCreated.load(); }
bool AppRendererStart::IsRendererReady() { return g_rendererReady.load(); }

bool AppRendererStart::WaitForRendererInit()
{
    if (g_rendererReady.load())
        return true;
    // This wait has no time limit of its own: it ends through MarkPlatformCreated or
    // ReleaseRenderer.
    while (!g_platformCreated.load())
        CXClock::SleepMillis(10);
    AppRenderClient* client = g_client.load();
    if (!client)
        return false;
    // The limit counts from here, so time spent waiting for the platform isn't part of it.
    const int64_t start = CXClock::MonotonicMillis();
    int32_t state = client->GetLoadState();
    while (state == AppRenderClient::kLoading) {
        if (CXClock::MonotonicMillis() - start >= kLoadLimitMillis) {
            Zel::LogError("WaitForRendererInit> the renderer is still loading after %lld ms; taken as failed",
                          static_cast<long long>(kLoadLimitMillis));
            state = AppRenderClient::kFailed;
            break;
        }
        CXClock::SleepMillis(50);
        state = client->GetLoadState();
    }
    if (state == AppRenderClient::kReady) {
        // The callback is installed once, whichever waiter gets here first.
        std::lock_guard<std::mutex> hold(g_readyLock);
        // ReleaseRenderer swaps the client under this lock, so a changed pointer means the
        // callback must not be installed any more.
        if (g_client.load() != client)
            return false; // released meanwhile
        if (!g_rendererReady.load()) {
            client->InstallFrameCallback();
            g_rendererReady.store(true);
        }
        return true;
    }
    // exchange returns the old flag, so of several failing waiters one gets false and reports.
    if (!g_failureReported.exchange(true))
        client->ReportFailures();
    return false;
}

void AppRendererStart::ReleaseRenderer()
{
    std::lock_guard<std::mutex> hold(g_readyLock);
    AppRenderClient* client = g_client.exchange(nullptr);
    if (client && g_rendererReady.load())
        client->RemoveFrameCallback();
    g_rendererReady.store(false);
    // Set after the client is gone, so a waiter still in the platform loop wakes, finds null and
    // answers false.
    g_platformCreated.store(true);
}

void AppRendererStart::ResetForTests()
{
    g_client.store(nullptr);
    g_platformCreated.store(false);
    g_rendererReady.store(false);
    g_failureReported.store(false);
}

bool AppRenderBackEndNamed(const char* name, AppRenderBackEnd& out)
{
    if (!name)
        return false;
    // The match is exact and case-sensitive; out keeps its old value when nothing matches.
    if (std::strcmp(name, "opengl") == 0)
        out = AppRenderBackEnd::OpenGL;
    else if (std::strcmp(name, "directx11") == 0)
        out = AppRenderBackEnd::DirectX11;
    else
        return false;
    return true;
}

AppRenderBackEnd AppChooseRenderBackEnd()
{
    const CXCommandLine& line = CXCommandLine::Global();
    // The option wins even when its value is unusable: the setting isn't consulted then.
    if (line.HasOption("renderer")) {
        const CXString name = line.GetValue("renderer", CXString());
        AppRenderBackEnd chosen = AppRenderBackEnd::OpenGL;
        if (AppRenderBackEndNamed(name.Text(), chosen))
            return chosen;
        Zel::LogWarning("AppChooseRenderBackEnd> renderer '%s' is not a back end; using OpenGL", name.Text() ? name.Text() : "");
        return AppRenderBackEnd::OpenGL;
    }
    const int32_t api = AppSettings::GetRenderAPI(false);
    if (api == 1)
        return AppRenderBackEnd::DirectX11;
    if (api != 0)
        Zel::LogWarning("AppChooseRenderBackEnd> render_api %d is not a back end; using OpenGL", api);
    return AppRenderBackEnd::OpenGL;
}

bool AppRunRendererTest(const std::function<bool()>& selfTest)
{
    // An empty function counts as a failed test; calling it would throw.
    const bool ok = selfTest && selfTest();
    if (!ok) {
        Zel::LogError("AppRunRendererTest> the renderer test failed; render_api goes back to 0");
        AppSettings::SetRenderAPI(0);
    }
    return ok;
}
