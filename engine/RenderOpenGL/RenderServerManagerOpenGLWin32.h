#pragma once

#include "GLDeviceQueue.h"
#include "LoadingContextOpenGL.h"
#include "PlatformGL.h"
#include "RenderServerManagerOpenGL.h"
#include "TextureFormatsOpenGL.h"
#include "interface/E2InitWindow.h"

#include <functional>
#include <memory>
#include <mutex>

namespace E2 {

class RenderDrawStageOpenGL;
class RenderSwapStageOpenGL;

// The OpenGL manager on our WGL-shaped layer: it makes the device window (the
// init window, "DummyWindow", over a device window of the layer), its pixel
// format and the shared context on the control thread "E2::RenderInit" and
// keeps that context current there. Work that needs the context (a frame
// to present, the release of the device) is handed to that thread and run in
// its message pump.
//
// Threads that load (their render context was offered it) get a context of
// the device context's share group at their first load; it goes when their
// render context is released. Under egl it has a pbuffer of its own; SDL
// makes a shared context only where its root is current, so under sdl the
// control thread makes it and the loading thread makes it current on the
// device window (it never draws there).
//
// Locks: the loading lock, then the device lock. The device lock is a leaf
// lock, never held while a job runs or the window system is called; the
// loading lock is held while a loading context is made and while the device
// context stops being a share root, so no context is made sharing one that
// is being deleted.
class RenderServerManagerOpenGLWin32 : public RenderServerManagerOpenGL
{
public:
    static constexpr int32_t kDefaultWidth = 640;
    static constexpr int32_t kDefaultHeight = 480;
    static constexpr int32_t kDeviceJobWaitMs = 5000;

    RenderServerManagerOpenGLWin32();
    ~RenderServerManagerOpenGLWin32() override;

    bool InitGlobalDevice() override;
    bool ReleaseGlobalDevice() override;
    void PumpControlThreadMessages() override;

    // Runs the job on the control thread with the context current (at once
    // when called there) and waits up to timeoutMs for it; false when it did
    // not run in that time or the device is gone.
    bool RunOnDeviceThread(std::function<void()> job, int32_t timeoutMs = kDeviceJobWaitMs);
    // Clears the device window to the colour, reads the cleared frame back
    // (RGBA of its centre) and presents it.
    bool PresentClearedFrame(float red, float green, float blue, float alpha, uint8_t centre[4]);

    // Shared with the device objects, which outlive neither the queue nor
    // its closing.
    const GLDeviceQueueRef& GetDeviceQueue() const { return m_queue; }
    GLDeviceQueueRef GetOwningDeviceQueue() const override { return m_queue; }

    RenderTextureBuffer* CreateTextureBuffer() override;
    RenderTextureManager* CreateTextureManager() override;
    // The device memory the server's textures hold.
    const std::shared_ptr<TextureMemoryOpenGL>& GetTextureMemory() const { return m_textureMemory; }
    RenderTarget* CreateRenderTarget(RenderContext* context, OffscreenRenderTarget* target, int32_t kind,
                                     const RenderTargetDesc& desc) override;
    FrameBufferManager* CreateFrameBufferManager() override;
    TextureExtractorMain* CreateTextureExtractor() override;
    RenderTextureSampler* CreateTextureSampler() override;
    RenderBufferManager* CreateBufferManager() override;
    VertexBindCache* CreateVertexBindCache() override;
    RenderResourceThreadSpecific* CreateVertexCacheChunkInfo() override;
    RenderWorkStage* CreateDrawStage() override;
    // Presents what the draw stage made last draws.
    // With the engine setting "OpenGLFrameTicker" on, the frame-timing ticker
    // is drawn over every presented frame.
    RenderSwapStage* CreateSwapStage() override;
    // The swap stage made last; valid while the server's stages live.
    RenderSwapStageOpenGL* GetSwapStage() const { return m_swapStage; }
    DrawList* CreateDrawList(int32_t type) override;
    DrawInterface* CreateDrawInterface() override;
    // The material programs over the shader folder, unless the engine
    // setting "noMaterialPrograms" is given or the folder holds no
    // "Shaders": then the server compiles none at start and its unlit
    // material types draw with stand-in programs. The standard sets are
    // compiled at start only with "OpenGLStandardSetsAtStart"; otherwise a
    // program is compiled at its first draw.
    RenderShaderManager* CreateShaderManager() override;
    // The folder the non-material shaders are read from: the server's shader
    // folder setting, else the installation's resources.
    std::string GetShaderFolder() const;

    PlatformGL::HGLDC GetDeviceWindow() const { return m_window; }
    // The device's context, the root of the share group every other context
    // of the server is made in.
    PlatformGL::HGLRC GetDeviceContext() const { return m_context; }
    PlatformGL::Driver GetDriver() const { return m_driver; }

    void OfferThreadLoading() override { m_queue->OfferLoadingContext(); }
    void EndThreadLoading() override { m_queue->EndLoadingContext(); }
    // Made as a loading context is (egl: a pbuffer of its own; sdl: on the
    // control thread, current here on the device window). None with the
    // engine setting "OpenGLDrawOnDeviceThread": the draw and swap threads'
    // GL work then runs on the device thread.
    std::unique_ptr<LoadingContextOpenGL> MakeThreadContext() override;
    // egl makes them on their thread; sdl on the control thread.
    bool MakesThreadContextsOnTheirThread() const override { return m_driver == PlatformGL::Driver::Egl; }
    void BeginThreadDrawing() override { m_queue->BeginDrawingThread(); }
    void EndThreadDrawing() override { m_queue->EndDrawingThread(); }
    void RunThreadLane() override;
    // The device window under sdl, where a drawable may be current on several
    // threads at once; none under egl, where the device's pbuffer is current
    // on the control thread and a surface is current on one thread only (the
    // views for windows and the presents then run on the device thread).
    PlatformGL::HGLDC GetThreadWindowDrawable() const override;

protected:
    void ReleaseDrawObjects() override;

private:
    // Device windows of the layer as the init window's window system.
    class InitWindowPlatform : public E2InitWindow::Platform
    {
    public:
        PlatformGL::Driver driver = PlatformGL::Driver::Egl;
        int32_t width = kDefaultWidth;
        int32_t height = kDefaultHeight;
        bool Create(const char* className, void*& handle, void*& deviceContext) override;
        void Destroy(void* handle) override;
    };

    bool FailDevice(const char* summary);
    // A loading context on the calling thread, or null.
    std::unique_ptr<GLLoadingContext> MakeLoadingContext();
    // A context of the device's share group current on the calling thread.
    std::unique_ptr<LoadingContextOpenGL> MakeSharedContext();

    PlatformGL::Driver m_driver;
    // The stage manager makes the draw stage first, then the swap stage.
    RenderDrawStageOpenGL* m_drawStage = nullptr;
    RenderSwapStageOpenGL* m_swapStage = nullptr;
    InitWindowPlatform m_initPlatform;
    std::shared_ptr<E2InitWindow> m_initWindow;
    PlatformGL::HGLDC m_window = nullptr;
    PlatformGL::HGLRC m_context = nullptr;
    std::mutex m_loadingLock;
    // The device context while loading contexts may share it.
    PlatformGL::HGLRC m_loadingRoot = nullptr;
    mutable std::mutex m_deviceLock;
    GLDeviceQueueRef m_queue = std::make_shared<GLDeviceQueue>();
    std::shared_ptr<TextureMemoryOpenGL> m_textureMemory = std::make_shared<TextureMemoryOpenGL>();
};

} // namespace E2
