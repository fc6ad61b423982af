#pragma once

#include <cstdint>
#include <functional>

// The application's view of the renderer load, reached through a narrow
// client so that the waits and the one-time failure report can be tested
// without a render back end.
class AppRenderClient
{
public:
    virtual ~AppRenderClient() = default;
    static constexpr int32_t kFailed = 0;
    static constexpr int32_t kReady = 1;
    static constexpr int32_t kLoading = 2;
    // 0 failed, 1 ready, 2 still loading (also before the load started).
    virtual int32_t GetLoadState() = 0;
    // Writes the render server's failure records to the log.
    virtual void ReportFailures() = 0;
    // Hands the frame-complete callback to the render server.
    virtual void InstallFrameCallback() = 0;
    // Takes it back, before the render server goes.
    virtual void RemoveFrameCallback() {}
};

// Everything that needs the renderer waits here first. The flags are set once
// and read from any thread (the launch window's, the main thread), so they are
// atomics; the failure is reported by the first waiter only.
class AppRendererStart
{
public:
    // The client of the render platform, or null when it could not be made.
    // Set on the main thread before the platform-created mark.
    static void SetClient(AppRenderClient* client);
    // The end of platform creation, and shutdown (so that no waiter blocks).
    static void MarkPlatformCreated();
    static bool IsPlatformCreated();
    static bool IsRendererReady();

    // True once the renderer is ready. Waits (10 ms steps) for the platform,
    // then polls the load every 50 ms; a load still pending after the limit
    // counts as failed. On the first failure the client reports it.
    static bool WaitForRendererInit();

    // Before the render platform goes: the frame callback of a ready renderer
    // is removed, the client forgotten and the ready flag cleared, so later
    // waiters answer false at once. No waiter may be polling the client then.
    static void ReleaseRenderer();

    // Longest time a load may stay pending, on the kernel clock.
    static constexpr int64_t kLoadLimitMillis = 60000;

    static void ResetForTests();
};

// The render back end: the "renderer" option ("opengl" or "directx11") when
// the command line gives one, else the "render_api" setting (0 OpenGL, the
// default; 1 Direct3D 11, drawn through Mesa's OpenGL on this platform). A
// setting outside 0 and 1 (a store written by hand) and an option naming no
// back end are logged and choose OpenGL.
enum class AppRenderBackEnd
{
    OpenGL,
    DirectX11,
};
AppRenderBackEnd AppChooseRenderBackEnd();
// The back end a "renderer" option's value names; false for another text.
bool AppRenderBackEndNamed(const char* name, AppRenderBackEnd& out);

// "testrenderer": runs the self-test and, when it fails, sets "render_api"
// back to 0 so the next start uses the default back end. Answers the test's
// result.
bool AppRunRendererTest(const std::function<bool()>& selfTest);
