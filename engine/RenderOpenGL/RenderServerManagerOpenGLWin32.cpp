/*
 * Drives the device side of the OpenGL back end: it creates a hidden device window and a root
 * context, keeps that context current on the control thread, and hands out the objects that draw
 * with it. Work from other threads reaches the context through a shared job queue, which the
 * control thread empties when it pumps its messages. Threads that need a context of their own get
 * one in the root context's share group, made differently under SDL than under the other driver.
 * Startup opens the queue only after the device has passed its check. Release first stops new
 * sharing, then destroys context and window on the control thread, then closes the queue.
 */
#include "RenderServerManagerOpenGLWin32.h"

#include "MaterialProgramsOpenGL.h"

#include "DrawInterfaceOpenGL.h"
#include "PostProcProgramOpenGL.h"
#include "LoadingContextOpenGL.h"
#include "FrameBufferManagerOpenGL.h"
#include "RenderDrawStageOpenGL.h"
#include "RenderBufferManagerOpenGL.h"
#include "RenderSwapStageOpenGL.h"
#include "VertexArrayOpenGL.h"
#include "RenderTextureBufferOpenGL.h"
#include "RenderTextureManagerOpenGL.h"
#include "TextureExtractorOpenGL.h"

#include "log/ZelLogChannel.h"
#include "materials/RenderMaterialManager.h"
#include "paths/ZelDataPaths.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"

#include <GL/glew.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <memory>

namespace E2 {

namespace {
constexpr const char* kWin32SourceFile = "engine/RenderOpenGL/RenderServerManagerOpenGLWin32";
constexpr const char* kWindowTitle = "HolvarRenderWindow";
} // namespace

// Both callbacks hold a raw this, while the queue is reference counted and can outlive the
// manager. The destructor therefore has to take them back before the members go.
RenderServerManagerOpenGLWin32::RenderServerManagerOpenGLWin32() : m_driver(PlatformGL::DefaultDriver())
{
    m_queue->SetWake([this] { WakeControlThread(); });
    m_queue->SetLoadingContextFactory([this] { return MakeLoadingContext(); });
}

RenderServerManagerOpenGLWin32::~RenderServerManagerOpenGLWin32()
{
    // Its threads stop while its device steps are still its own.
    ShutdownIfRunning();
    // Device objects may still hold the queue.
    m_queue->SetWake(nullptr);
    m_queue->SetLoadingContextFactory(nullptr);
    m_queue->Close();
    {
        // Waits for a shared context that is just being made from the root, so the root is not
        // deleted below in the middle of that.
        std::lock_guard<std::mutex> hold(m_loadingLock);
        m_loadingRoot = nullptr;
    }
    // Shutdown releases the device; a manager deleted without it still frees
    // its window (the context is no longer current anywhere that runs).
    if (m_context)
        PlatformGL::wglDeleteContext(m_context);
    m_initWindow.reset();
}

// Reads driver, width and height from the platform object, so InitGlobalDevice must fill those in
// before it asks the init window to create itself. Handle and device context come out as the same
// pointer, and both are null when creation fails.
bool RenderServerManagerOpenGLWin32::InitWindowPlatform::Create(const char* className, void*& handle,
                                                                void*& deviceContext)
{
    PlatformGL::HGLDC window = PlatformGL::CreateDeviceWindow(driver, width, height, className);
    handle = window;
    deviceContext = window; // the layer's device window is its own device context
    return window != nullptr;
}

void RenderServerManagerOpenGLWin32::InitWindowPlatform::Destroy(void* handle)
{
    PlatformGL::DestroyDeviceWindow(static_cast<PlatformGL::HGLDC>(handle));
}

// Common exit for a device step that failed: it reports, undoes whatever exists so far and returns
// false, so callers can return its result directly. It copes with any stage of startup, since the
// context is skipped when null and resetting an empty window pointer does nothing.
bool RenderServerManagerOpenGLWin32::FailDevice(const char* summary)
{
    RenderIface::RenderFailure* failure = ReportFailure(1, summary, kWin32SourceFile, __LINE__);
    // The error text is read before the teardown calls below, which could replace it with an error
    // of their own.
    failure->details = PlatformGL::GetLastErrorText();
    failure->details += " (driver ";
    failure->details += PlatformGL::DriverName(m_driver);
    failure->details += ")";
    if (m_context) {
        // The context is taken off the thread before it is deleted, and the window goes last
        // because the context was made on it.
        PlatformGL::wglMakeCurrent(m_window, nullptr);
        PlatformGL::wglDeleteContext(m_context);
        m_context = nullptr;
    }
    m_initWindow.reset();
    m_window = nullptr;
    PlatformGL::ReleaseThreadState();
    return false;
}

// Must run on the control thread, because the context made here stays current on the calling
// thread and later jobs rely on finding it there. The order is fixed: window, pixel format,
// context, make current, entry points, device check, and only then the publishing to other
// threads.
bool RenderServerManagerOpenGLWin32::InitGlobalDevice()
{
    if (!RenderServerManagerOpenGL::InitGlobalDevice())
        return false;
    int32_t width = kDefaultWidth;
    int32_t height = kDefaultHeight;
    if (Zel::ParamList* settings = GetEngineSettings()) {
        // The defaults serve twice: as the starting values when there are no settings at all, and
        // as the fallback for a missing key. With only a width of 800 set, the window is 800 x
        // 480.
        settings->GetInt("RenderWindowWidth", width, kDefaultWidth);
        settings->GetInt("RenderWindowHeight", height, kDefaultHeight);
    }
    // The platform is a member, not a local, because the init window is given its address and
    // needs it again when the window is destroyed.
    m_initPlatform.driver = m_driver;
    m_initPlatform.width = width;
    m_initPlatform.height = height;
    m_initWindow = std::make_shared<E2InitWindow>(&m_initPlatform);
    if (!m_initWindow->CreateInitWindow(kWindowTitle))
        return FailDevice("Failed to create the OpenGL device window.");
    m_window = static_cast<PlatformGL::HGLDC>(m_initWindow->GetDeviceContext());
    PlatformGL::PIXELFORMATDESCRIPTOR pfd;
    pfd.dwFlags = PlatformGL::PFD_DRAW_TO_WINDOW | PlatformGL::PFD_SUPPORT_OPENGL | PlatformGL::PFD_DOUBLEBUFFER;
    // A window's pixel format has to be set before a context is created on it. A format of 0 means
    // that no match was found.
    const int32_t format = PlatformGL::ChoosePixelFormat(m_window, &pfd);
    if (format == 0 || !PlatformGL::SetPixelFormat(m_window, format, &pfd))
        return FailDevice("Failed to set the OpenGL pixel format.");
    // With "debugOpenGL" a debug context, so the driver reports all it can.
    m_context = PlatformGL::wglCreateContext(m_window, nullptr, IsDebugEnabled());
    if (!m_context)
        return FailDevice("Failed to create the OpenGL context.");
    if (!PlatformGL::wglMakeCurrent(m_window, m_context))
        return FailDevice("Failed to make the OpenGL context current.");
    // A present does not wait for the display's refresh: the swap stage paces.
    if (!PlatformGL::wglSwapIntervalEXT(0))
        Zel::LogWarning("RenderServerManagerOpenGLWin32::InitGlobalDevice> the swap interval stays the driver's: %s",
                        PlatformGL::GetLastErrorText().c_str());
    int32_t glewCode = 0;
    // Entry points can be loaded only with a context current, and the GL queries that follow
    // depend on them.
    if (!PlatformGL::LoadEntryPoints(&glewCode))
        return FailDevice("Failed to load the OpenGL entry points.");
    ReadRendererInfo();
    // Tears down by hand instead of calling FailDevice, because the device check has already
    // reported its own failure and a second report would hide the reason.
    if (!CheckDevice()) {
        PlatformGL::wglMakeCurrent(m_window, nullptr);
        PlatformGL::wglDeleteContext(m_context);
        m_context = nullptr;
        m_initWindow.reset();
        m_window = nullptr;
        PlatformGL::ReleaseThreadState();
        return false;
    }
    InstallDebugOutput();
    {
        // Sharing is allowed only from here on, so no thread can build on a context that the check
        // might still have refused.
        std::lock_guard<std::mutex> hold(m_loadingLock);
        m_loadingRoot = m_context;
    }
    m_queue->Open();
    Zel::LogProgress("RenderServerManagerOpenGLWin32::InitGlobalDevice> %s context on the %s driver, %dx%d (GLEW %d)",
                     GetRendererInfo().versionText.c_str(), PlatformGL::DriverName(m_driver), width, height, glewCode);
    return true;
}

// Can be called again: once window and context are both null it returns true early. Otherwise the
// handles are copied into a job for the control thread, and the members are cleared after that job
// has run or its wait has ended.
bool RenderServerManagerOpenGLWin32::ReleaseGlobalDevice()
{
    // A later server of another back end builds no OpenGL passes.
    PostProcProgramBuilder::Install(nullptr);
    {
        // Taken before the device lock, and released before it too. Once the root is null,
        // MakeSharedContext returns null on the path that shares directly from it.
        std::lock_guard<std::mutex> hold(m_loadingLock);
        m_loadingRoot = nullptr;
    }
    PlatformGL::HGLDC window = nullptr;
    PlatformGL::HGLRC context = nullptr;
    // Whichever copy of the release runs first destroys the window there.
    auto initWindow = std::make_shared<std::shared_ptr<E2InitWindow>>();
    {
        std::lock_guard<std::mutex> hold(m_deviceLock);
        if (!m_context && !m_window)
            return true;
        window = m_window;
        context = m_context;
        *initWindow = std::move(m_initWindow);
    }
    // The context is current on the control thread and the window belongs to
    // it: both go there. Nothing of the window system is called under the lock.
    // Whichever thread claims it first releases it: a job that starts late
    // finds it done.
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    // Holds its own copies of the handles, so it does not depend on the members, which may already
    // be cleared when a late job starts.
    auto release = [this, window, context, claimed, initWindow] {
        if (claimed->exchange(true))
            return;
        // The debug output can be removed only from a current context. When the fallback runs on
        // another thread this test fails and the step is left out.
        if (PlatformGL::wglGetCurrentContext() == context)
            RemoveDebugOutput();
        PlatformGL::wglMakeCurrent(window, nullptr);
        if (context)
            PlatformGL::wglDeleteContext(context);
        initWindow->reset(); // destroys the device window
        PlatformGL::ReleaseThreadState();
    };
    m_queue->DropPending(); // none may run on a device that is going
    const bool released = RunOnDeviceThread(release);
    // Closed only after the release job had its chance, since that job travels through this same
    // queue.
    m_queue->Close();
    {
        std::lock_guard<std::mutex> hold(m_deviceLock);
        m_context = nullptr;
        m_window = nullptr;
    }
    if (!released) {
        Zel::LogError("RenderServerManagerOpenGLWin32::ReleaseGlobalDevice> the control thread did not release "
                      "the device; it is released here");
        release();
    }
    return true;
}

// On the control thread the job runs directly and the timeout is ignored; queueing it there would
// make the thread wait for a pump that only it can run. From elsewhere, a job whose wait timed out
// may still start later, so it should own what it captures rather than refer to the caller's
// locals.
bool RenderServerManagerOpenGLWin32::RunOnDeviceThread(std::function<void()> job, int32_t timeoutMs)
{
    if (IsControlThread()) {
        job();
        return true;
    }
    return m_queue->Run(std::move(job), timeoutMs);
}

std::unique_ptr<GLLoadingContext> RenderServerManagerOpenGLWin32::MakeLoadingContext()
{
    return MakeSharedContext();
}

// Null tells the caller to leave its GL work to the device thread. That happens when the setting
// is present, whatever its value, when the queue is not open, or when no context could be made.
std::unique_ptr<LoadingContextOpenGL> RenderServerManagerOpenGLWin32::MakeThreadContext()
{
    Zel::ParamList* settings = GetEngineSettings();
    if (settings && settings->Has("OpenGLDrawOnDeviceThread"))
        return nullptr;
    if (!m_queue->IsOpen())
        return nullptr;
    std::unique_ptr<LoadingContextOpenGL> made = MakeSharedContext();
    if (made)
        made->DeleteOnDevice(m_queue);
    return made;
}

void RenderServerManagerOpenGLWin32::RunThreadLane()
{
    // A thread without a lane gets null here, and the call does nothing.
    if (std::shared_ptr<GLThreadLane> lane = m_queue->GetThreadLane())
        lane->Drain();
}

PlatformGL::HGLDC RenderServerManagerOpenGLWin32::GetThreadWindowDrawable() const
{
    if (m_driver != PlatformGL::Driver::Sdl)
        return nullptr;
    // Release clears the window under this lock, so a caller sees either the live handle or null.
    std::lock_guard<std::mutex> hold(m_deviceLock);
    return m_window;
}

// Called on the thread that will use the context. Under SDL the work is split between two threads;
// otherwise the calling thread does all of it while holding the loading lock.
std::unique_ptr<LoadingContextOpenGL> RenderServerManagerOpenGLWin32::MakeSharedContext()
{
    // As the device's debug output: presence of the settings counts.
    LoadingContextOpenGL::Debug debug;
    debug.on = IsDebugEnabled();
    Zel::ParamList* settings = GetEngineSettings();
    debug.allMessages = settings && settings->Has("DebugOpenGLAllMessage");
    debug.synchronous = settings && settings->Has("debugOpenGLSync");
    if (m_driver == PlatformGL::Driver::Sdl) {
        // SDL shares with the current context only: the context is made on
        // the control thread, where the device's is current (and is still
        // there: the release runs on that thread too), and is made current
        // here on the device window, which this thread never draws to.
        PlatformGL::HGLDC window = nullptr;
        PlatformGL::HGLRC made = nullptr;
        const bool ran = m_queue->Call(
            [&] {
                PlatformGL::HGLRC root = PlatformGL::wglGetCurrentContext();
                {
                    std::lock_guard<std::mutex> hold(m_deviceLock);
                    // The current context must still be the device's own. After a release none is
                    // current on the control thread, so a late request ends here with false
                    // instead of sharing a deleted root.
                    if (!root || root != m_context || !m_window)
                        return false;
                    window = m_window;
                }
                made = PlatformGL::wglCreateContext(window, root, debug.on);
                return made != nullptr;
            },
            kDeviceJobWaitMs);
        if (!ran || !made) {
            Zel::LogError("RenderServerManagerOpenGLWin32::MakeLoadingContext> the control thread made no "
                          "loading context");
            // A context can exist even though the call reported failure. It is deleted on the
            // control thread, where it was made.
            if (made)
                RunOnDeviceThread([made] { PlatformGL::wglDeleteContext(made); });
            return nullptr;
        }
        return LoadingContextOpenGL::Adopt(window, made, debug);
    }
    std::lock_guard<std::mutex> hold(m_loadingLock);
    if (!m_loadingRoot)
        return nullptr;
    // The returned object is fully built before the lock guard is destroyed, so the root stays
    // valid throughout Make.
    return LoadingContextOpenGL::Make(m_driver, m_loadingRoot, debug);
}

// Jobs handed over by other threads run here. While the control thread does not call this, those
// threads wait in RunOnDeviceThread until their timeout.
void RenderServerManagerOpenGLWin32::PumpControlThreadMessages()
{
    m_queue->RunPending();
}

RenderTextureBuffer* RenderServerManagerOpenGLWin32::CreateTextureBuffer()
{
    auto* buffer = new RenderTextureBufferOpenGL(m_queue, m_textureMemory);
    buffer->SetDebugLabels(IsDebugEnabled());
    return buffer;
}

RenderTextureManager* RenderServerManagerOpenGLWin32::CreateTextureManager()
{
    return new RenderTextureManagerOpenGL(this, m_queue);
}

// The texture's name, format and target are copied before Init, so they are in place while it
// runs. For a null target, or one that is not an OpenGL texture buffer, the cast gives null and
// the fields keep their defaults.
RenderTarget* RenderServerManagerOpenGLWin32::CreateRenderTarget(RenderContext* context, OffscreenRenderTarget* target,
                                                                 int32_t kind, const RenderTargetDesc& desc)
{
    auto* made = new RenderTargetOpenGL();
    made->owner = target;
    if (auto* texture = dynamic_cast<RenderTextureBufferOpenGL*>(target)) {
        made->name = texture->GetTextureName();
        made->internalFormat = texture->GetInternalFormat();
        made->textureTarget = texture->GetTextureTarget();
    }
    if (!made->Init(context, kind, desc)) {
        made->Release();
        return nullptr;
    }
    return made;
}

RenderTextureSampler* RenderServerManagerOpenGLWin32::CreateTextureSampler()
{
    return new RenderTextureSamplerOpenGL(m_queue);
}

TextureExtractorMain* RenderServerManagerOpenGLWin32::CreateTextureExtractor()
{
    return new TextureExtractorOpenGL(m_queue);
}

RenderBufferManager* RenderServerManagerOpenGLWin32::CreateBufferManager()
{
    return new RenderBufferManagerOpenGL(this, m_queue);
}

VertexBindCache* RenderServerManagerOpenGLWin32::CreateVertexBindCache()
{
    return new VertexBindCacheOpenGL(m_queue);
}

RenderResourceThreadSpecific* RenderServerManagerOpenGLWin32::CreateVertexCacheChunkInfo()
{
    return new VertexCacheChunkAPIInfoOpenGL(m_queue);
}

FrameBufferManager* RenderServerManagerOpenGLWin32::CreateFrameBufferManager()
{
    return new FrameBufferManagerOpenGL(m_queue);
}

RenderWorkStage* RenderServerManagerOpenGLWin32::CreateDrawStage()
{
    m_drawStage = new RenderDrawStageOpenGL(this);
    return m_drawStage;
}

// Must follow CreateDrawStage, whose stage it takes over. The remembered pointer is cleared at
// once, so a later swap stage is never paired with a draw stage from an earlier round.
RenderSwapStage* RenderServerManagerOpenGLWin32::CreateSwapStage()
{
    RenderDrawStageOpenGL* draw = m_drawStage;
    m_drawStage = nullptr;
    auto* swap = new RenderSwapStageOpenGL(this, draw);
    bool ticker = false;
    if (Zel::ParamList* settings = GetEngineSettings())
        settings->GetBool("OpenGLFrameTicker", ticker, false);
    swap->SetTickerEnabled(ticker);
    m_swapStage = swap;
    return swap;
}

DrawList* RenderServerManagerOpenGLWin32::CreateDrawList(int32_t type)
{
    if (type == DrawList::kPrePass)
        return new PrePassDrawListOpenGL();
    if (type == DrawList::kDepth)
        return new DepthDrawListOpenGL();
    return RenderServerManagerOpenGL::CreateDrawList(type);
}

std::string RenderServerManagerOpenGLWin32::GetShaderFolder() const
{
    // Without a server interface the record stays as constructed. An empty folder text selects the
    // resources path, and the chosen text is copied into the returned string because the record is
    // local.
    ServerSettingsRecord record;
    if (ServerInterfaceMain* iface = GetInterface())
        iface->GetServerSettings(record);
    const char* folder = record.shaderFolder.TextOrEmpty();
    return *folder ? std::string(folder) : std::string(Zel::GetResourcesPath().Text());
}

DrawInterface* RenderServerManagerOpenGLWin32::CreateDrawInterface()
{
    // Post-processing programs read the same installation; the builder is
    // there before the post-processing manager pre-builds its definitions.
    PostProcProgramOpenGL::InstallBuilder(GetShaderFolder());
    return new DrawInterfaceOpenGL(GetShaderFolder(), m_queue);
}

// Returning null is a valid outcome meaning that no material programs are used; it is not reported
// as a failure.
RenderShaderManager* RenderServerManagerOpenGLWin32::CreateShaderManager()
{
    Zel::ParamList* settings = GetEngineSettings();
    if (settings && settings->Has("noMaterialPrograms"))
        return nullptr;
    const std::string shaders = GetShaderFolder() + "/Shaders";
    std::error_code error;
    // The overload with an error code does not throw, so a missing or unreadable path simply
    // counts as no folder. For a shader folder of "/opt/app" the path tested is
    // "/opt/app/Shaders".
    if (!std::filesystem::is_directory(shaders, error)) {
        Zel::LogWarning("RenderServerManagerOpenGLWin32::CreateShaderManager> no shaders in %s: the unlit "
                        "material types draw with stand-in programs",
                        shaders.c_str());
        return nullptr;
    }
    // Without a folder of the client's the programs are cached in the user
    // data's cache folder, so a second start compiles nothing.
    const char* user = Zel::GetUserDataPath().Text();
    // A default that is already set wins. Otherwise a user path of "/data/user" gives
    // "/data/user/cache", set before the manager is constructed below.
    if (ShaderCacheFolderDefault().empty() && user && *user)
        SetShaderCacheFolderDefault(std::string(user) + "/cache");
    Zel::LogProgress("RenderServerManagerOpenGLWin32::CreateShaderManager> material programs from %s", shaders.c_str());
    auto* manager = new MaterialProgramsOpenGL(this);
    manager->SetStandardSetsAtStart(settings && settings->Has("OpenGLStandardSetsAtStart"));
    return manager;
}

void RenderServerManagerOpenGLWin32::ReleaseDrawObjects()
{
    // Its programs and buffers live in the device's context.
    if (auto* draw = dynamic_cast<DrawInterfaceOpenGL*>(GetDrawInterface()))
        RunOnDeviceThread([draw] { draw->Release(); });
}

// The pixel travels through a shared result rather than straight into the caller's array, which is
// written only on success and stays untouched when the function returns false.
bool RenderServerManagerOpenGLWin32::PresentClearedFrame(float red, float green, float blue, float alpha,
                                                         uint8_t centre[4])
{
    // The job may outlive this call when the control thread is late, so it
    // owns what it writes.
    struct Result
    {
        bool presented = false;
        uint8_t pixel[4] = {};
    };
    auto result = std::make_shared<Result>();
    PlatformGL::HGLDC window = m_window;
    const bool ran = RunOnDeviceThread([result, window, red, green, blue, alpha] {
        // Leaving early keeps presented false, so a missing window or context is reported in the
        // same way as a failed swap.
        if (!window || PlatformGL::wglGetCurrentContext() == nullptr)
            return;
        int32_t width = 0;
        int32_t height = 0;
        PlatformGL::GetClientSize(window, width, height);
        glViewport(0, 0, width, height);
        glClearColor(red, green, blue, alpha);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
        // Read before the swap, because the back buffer's contents are undefined afterwards. In a
        // 640 x 480 window this is the pixel at (320, 240).
        glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, result->pixel);
        // The error query comes after a successful swap and also catches an error left by the
        // clear or the read above.
        result->presented = PlatformGL::SwapBuffers(window) && glGetError() == GL_NO_ERROR;
    });
    if (!ran || !result->presented) {
        Zel::LogError("RenderServerManagerOpenGLWin32::PresentClearedFrame> the frame was not presented");
        return false;
    }
    for (int i = 0; i < 4; ++i)
        centre[i] = result->pixel[i];
    return true;
}

} // namespace E2
