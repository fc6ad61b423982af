/*
 * Hooks the OpenGL back end into the server layer through a factory that yields null when memory
 * runs out.
 */
#include "RenderServerRegistration.h"

#include "RenderServerInterface.h"
#include "RenderServerManagerOpenGLWin32.h"

#include <new>

namespace E2 {

namespace {
RenderServerManager* MakeOpenGLServer()
{
    return new (std::nothrow) RenderServerManagerOpenGLWin32();
}
} // namespace

void RegisterOpenGLServer()
{
    RenderServerSetFactory(&MakeOpenGLServer);
}

} // namespace E2
