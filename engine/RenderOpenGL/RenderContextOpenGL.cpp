#include "RenderContextOpenGL.h"

#include "PlatformGL.h"
#include "log/ZelLogChannel.h"

namespace E2 {

bool RenderContextOpenGL::Initialize(RenderContext* shared, int32_t slot)
{
    (void)slot;
    // The server's own shared context (made with none to share) stands for
    // the device context, which must be current on the control thread.
    if (m_kind == 1 && !shared && !PlatformGL::wglGetCurrentContext()) {
        Zel::LogError("RenderContextOpenGL::Initialize> no OpenGL context is current for the shared context");
        return false;
    }
    return true;
}

} // namespace E2
