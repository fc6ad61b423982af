#include "RenderContextOpenGL.h"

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
}

} // namespace E2
