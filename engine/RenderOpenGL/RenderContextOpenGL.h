#pragma once

#include "manager/RenderContext.h"

#include <cstdint>

namespace E2 {

// A render context of the OpenGL back end. The server's shared one (kind 1,
// made with none to share) stands for the device context the platform manager made current on the control
// thread, and checks that it is; the render threads' contexts carry no GL
// context of their own until the back end's draw paths need one.
class RenderContextOpenGL : public RenderContext
{
public:
    explicit RenderContextOpenGL(int32_t kind) : m_kind(kind) {}

    bool Initialize(RenderContext* shared, int32_t slot) override;
    int32_t GetKind() const { return m_kind; }

private:
    int32_t m_kind;
};

} // namespace E2
