/*
 * Gathers the windows that a frame's views drew into and presents them together when the frame
 * ends. For each view WaitForDraw queues a GPU wait on the draw fence and Swap notes the window;
 * EndSwapFrame then presents once, drops the window references and signals the draw stage. GL work
 * runs on the swap thread if its own context can present, and otherwise goes to the device thread.
 * The window list is shared under the stage lock, which is released before presenting.
 */
#include "RenderSwapStageOpenGL.h"

#include "PlatformGL.h"
#include "RenderContextOpenGL.h"
#include "RenderDrawStageOpenGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "TickerOpenGL.h"
#include "frame/ViewDrawState.h"
#include "log/ZelLogChannel.h"
#include "threads/RenderThread.h"
#include "views/RenderView.h"
#include "views/RenderWindow.h"

#include <GL/glew.h>

#include <algorithm>

namespace E2 {

RenderSwapStageOpenGL::RenderSwapStageOpenGL(RenderServerManagerOpenGLWin32* server, RenderDrawStageOpenGL* draw)
    : m_gl(server), m_draw(draw)
{
    if (m_draw)
        m_draw->AttachSwapStage();
}

RenderSwapStageOpenGL::~RenderSwapStageOpenGL()
{
    // Windows noted for a frame that did not reach its end still hold a reference each, given back
    // here outside the lock.
    std::vector<RenderWindow*> windows;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        windows.swap(m_windows);
    }
    for (RenderWindow* window : windows)
        window->Release();
    if (!m_ticker)
        return;
    // The ticker's GL objects live in the device's context.
    auto ticker = std::shared_ptr<TickerOpenGL>(m_ticker.release());
    if (!m_gl || !m_gl->GetDeviceQueue()->Post([ticker]() mutable { ticker.reset(); }))
        ticker->Abandon();
}

void RenderSwapStageOpenGL::WaitForDraw(DrawStateCache* item)
{
    // Taking the fence hands it to this method, which has to delete it on whichever path it waits.
    void* fence = m_draw ? m_draw->TakeSwapFence(item) : nullptr;
    if (!fence)
        return;
    m_fenceWaits.fetch_add(1);
    auto sync = static_cast<GLsync>(fence);
    if (PresentsHere()) {
        // GL defers the deletion until the queued wait is over, so the fence can be deleted at
        // once.
        glWaitSync(sync, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(sync);
        return;
    }
    // The wait is the GPU's: the job queues it and returns.
    const bool ran = m_gl && m_gl->RunOnDeviceThread([sync] {
        glWaitSync(sync, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(sync);
    });
    if (!ran)
        Zel::LogError("RenderSwapStageOpenGL::WaitForDrawFence> the device did not take the fence");
}

void RenderSwapStageOpenGL::Swap(void*, DrawStateCache* item, int32_t)
{
    // Items that are no view, or whose view has no window, are skipped and cause no present.
    auto* view = dynamic_cast<ViewDrawState*>(item);
    RenderWindow* window = view && view->GetProxy() ? view->GetProxy()->window : nullptr;
    if (!window)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    if (std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end())
        return;
    // The reference keeps the window alive until EndSwapFrame has presented. A window seen twice
    // in a frame is listed, and referenced, once.
    window->AddRef();
    m_windows.push_back(window);
}

bool RenderSwapStageOpenGL::Present()
{
    // The GL calls below need a context current on this thread, so without one nothing is drawn or
    // swapped.
    PlatformGL::HGLDC drawable = m_gl ? m_gl->GetDeviceWindow() : nullptr;
    if (!drawable || PlatformGL::wglGetCurrentContext() == nullptr)
        return false;
    if (m_tickerOn.load()) {
        // Made at the first present with the switch on, so that its GL objects belong to the
        // context that draws it. After a failure the switch goes off, which keeps later frames
        // from trying and logging again.
        if (!m_ticker) {
            m_ticker = std::make_unique<TickerOpenGL>();
            if (!m_ticker->Create()) {
                Zel::LogError("RenderSwapStageOpenGL::Swap> the frame ticker could not be made; it is switched off");
                m_ticker.reset();
                m_tickerOn.store(false);
            }
        }
        if (m_ticker) {
            // Into the window's own back buffer, over the whole of it.
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            int32_t width = 0, height = 0;
            PlatformGL::GetClientSize(drawable, width, height);
            glViewport(0, 0, width, height);
            glDisable(GL_SCISSOR_TEST);
            m_ticker->Draw();
            glBindVertexArray(0);
            glUseProgram(0);
        }
    }
    const bool swapped = PlatformGL::SwapBuffers(drawable);
    if (m_ticker)
        m_ticker->MarkSwap();
    if (swapped)
        m_presents.fetch_add(1);
    return swapped;
}

void RenderSwapStageOpenGL::EndSwapFrame(int32_t frame)
{
    std::vector<RenderWindow*> windows;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        windows.swap(m_windows);
    }
    // However many windows were noted, one Present covers them all. A frame without windows skips
    // it but is still signalled below.
    if (!windows.empty()) {
        bool presented = false;
        if (PresentsHere()) {
            presented = Present();
            if (presented)
                m_presentsHere.fetch_add(1);
        } else {
            presented = m_gl && m_gl->GetDeviceQueue()->Call([this] { return Present(); },
                                                             RenderServerManagerOpenGLWin32::kDeviceJobWaitMs);
        }
        if (!presented)
            Zel::LogError("RenderSwapStageOpenGL::Swap> frame %d was not presented", frame);
    }
    for (RenderWindow* window : windows)
        window->Release();
    // Reached after a failed present as well, because the draw thread waits for this signal before
    // its next frame.
    m_gate.Lock(-1);
    if (m_draw)
        m_draw->SignalSwapDone(frame);
}

bool RenderSwapStageOpenGL::PresentsHere() const
{
    // All four must hold: a server, a thread the queue counts as drawing, a drawable for that
    // thread and a current context. Otherwise the callers use the device thread.
    return m_gl && m_gl->GetDeviceQueue()->OnDrawingThread() && m_gl->GetThreadWindowDrawable() &&
           PlatformGL::wglGetCurrentContext();
}

bool RenderSwapStageOpenGL::DoFrame(RenderThread* thread, bool ownThread, int32_t frame)
{
    // The context has to exist before the base class runs the frame, since PresentsHere asks for
    // it during the waits and the present.
    if (auto* own = dynamic_cast<RenderContextOpenGL*>(thread ? thread->GetRenderContext() : nullptr))
        own->EnsureGLContext();
    return RenderSwapStage::DoFrame(thread, ownThread, frame);
}

void RenderSwapStageOpenGL::OnThreadExit(RenderThread* thread, bool ownThread)
{
    // Its vertex array is this thread's context's, still current here.
    if (PresentsHere())
        m_ticker.reset();
    RenderSwapStage::OnThreadExit(thread, ownThread);
}

// Leaves no ticker behind, so the destructor has no GL object to send to the device queue.
void RenderSwapStageOpenGL::ReleaseDeviceObjects()
{
    m_ticker.reset();
}

} // namespace E2
