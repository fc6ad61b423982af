#pragma once

namespace E2 {

// Registers the factory that makes the OpenGL back end's manager
// (`RenderServerManagerOpenGLWin32`, on our WGL-shaped layer). On Linux the
// render platform chooses OpenGL.
void RegisterOpenGLServer();

} // namespace E2
