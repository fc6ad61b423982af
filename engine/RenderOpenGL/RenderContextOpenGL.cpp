#include "RenderContextOpenGL.h"

#include "LoadingContextOpenGL.h"
#include "PlatformGL.h"
#include "RenderServerManagerOpenGL.h"
#include "log/ZelLogChannel.h"

#include <GL/glew.h>

namespace E2 {

RenderContextOpenGL::RenderContextOpenGL(int32_t kind, RenderServerManagerOpenGL* manager)
    : m_kind(kind), m_manager(manager), m_state(std::make_unique<RenderContextStateOpenGL>(this, manager))
{
    InitStatistics(m_statistics, this);
}

RenderContextOpenGL::~RenderContextOpenGL()
{
    if (m_loading && m_manager)
        m_manager->EndThreadLoading(); // nothing unless on the context's thread
    if (m_own && m_manager)
        m_manager->EndThreadDrawing();
    m_own.reset();
    ReleaseStatistics(m_statistics);
}

bool RenderContextOpenGL::Initialize(RenderContext* shared, int32_t slot)
{
    m_index = slot;
    // The server's own shared context (made with none to share) stands for
    // the device context, which must be current on the control thread.
    if (m_kind == 1 && !shared && !PlatformGL::wglGetCurrentContext()) {
        Zel::LogError("RenderContextOpenGL::Initialize> no OpenGL context is current for the shared context");
        return false;
    }
    if (m_kind == 1 && shared && slot == -1 && m_manager && !m_loading) {
        m_manager->OfferThreadLoading();
        m_loading = true;
    }
    // A draw or swap thread with no context yet gets one of the device's
    // share group; a thread with one current (the device's) keeps to it.
    if ((slot == 0 || slot == 1) && shared && m_manager && !m_own && !PlatformGL::wglGetCurrentContext()) {
        m_wantsOwn = true;
        if (m_manager->MakesThreadContextsOnTheirThread())
            EnsureGLContext();
    }
    m_state->Reset();
    m_state->ForgetBindings();
    m_state->RequestViewportRefresh();
    return true;
}

uint32_t RenderContextOpenGL::GetDrawFramebuffer()
{
    if (m_drawFramebuffer == 0)
        glGenFramebuffers(1, &m_drawFramebuffer);
    return m_drawFramebuffer;
}

void RenderContextOpenGL::Release()
{
    if (m_drawFramebuffer && PlatformGL::wglGetCurrentContext())
        glDeleteFramebuffers(1, &m_drawFramebuffer);
    m_drawFramebuffer = 0;
    if (m_loading && m_manager)
        m_manager->EndThreadLoading();
    m_loading = false;
    if (m_own) {
        // What was handed to the thread runs while its context is current.
        if (m_manager)
            m_manager->EndThreadDrawing();
        m_own.reset();
    }
    m_window = nullptr;
    m_wantsOwn = false;
}

void RenderContextOpenGL::EnsureGLContext()
{
    if (!m_wantsOwn || m_own || !m_manager)
        return;
    m_wantsOwn = false;
    if (PlatformGL::wglGetCurrentContext())
        return; // the thread has one already
    m_own = m_manager->MakeThreadContext();
    if (m_own) {
        m_manager->BeginThreadDrawing();
        m_window = nullptr;
    } else {
        Zel::LogWarning("RenderContextOpenGL::EnsureGLContext> no GL context for the %s thread: it draws where the "
                        "device's context is current",
                        m_index == 0 ? "draw" : "swap");
    }
}

void RenderContextOpenGL::EndFrame()
{
    SnapshotFrame(m_statistics);
    if (m_own && m_manager)
        m_manager->RunThreadLane();
}

bool RenderContextOpenGL::CanDrawWindows() const
{
    return !m_own || (m_manager && m_manager->GetThreadWindowDrawable());
}

bool RenderContextOpenGL::MakeCurrent(RenderWindow* window)
{
    if (m_window)
        return false;
    return SwitchWindow(nullptr, window);
}

bool RenderContextOpenGL::SwitchWindow(RenderWindow* from, RenderWindow* to)
{
    if (from == to)
        return true;
    if (m_window != from)
        return false;
    if (m_own) {
        // Every window's buffers are the device's drawable's.
        PlatformGL::HGLDC drawable = to ? (m_manager ? m_manager->GetThreadWindowDrawable() : nullptr)
                                        : m_own->GetWindow();
        if (!drawable) {
            Zel::LogError("RenderContextOpenGL::SwitchWindow> a window's buffers cannot be current on this thread");
            return false;
        }
        if (!PlatformGL::wglMakeCurrent(drawable, m_own->GetContext())) {
            Zel::LogError("RenderContextOpenGL::SwitchWindow> %s", PlatformGL::GetLastErrorText().c_str());
            return false;
        }
    }
    m_window = to;
    return true;
}

} // namespace E2
