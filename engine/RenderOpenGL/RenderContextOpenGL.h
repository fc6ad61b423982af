#pragma once

#include "RenderContextStateOpenGL.h"
#include "manager/RenderContext.h"
#include "stats/RenderStatistics.h"

#include <cstdint>
#include <memory>

namespace E2 {

// A render context of the OpenGL back end. The server's shared one (kind 1,
// made with none to share) stands for the device context the platform manager
// made current on the control thread, and checks that it is; the render
// threads' contexts carry no GL context of their own until the back end's draw
// paths need one. Each keeps the state cache its thread commits through.
class RenderContextOpenGL : public RenderContext
{
public:
    RenderContextOpenGL(int32_t kind, RenderServerManagerOpenGL* manager = nullptr);

    // Also resets the state cache, so the next commit sends every member.
    bool Initialize(RenderContext* shared, int32_t slot) override;
    RenderContextState* GetStateCache() override { return m_state.get(); }
    RenderContextStateOpenGL* GetStateOpenGL() const { return m_state.get(); }
    int32_t GetKind() const { return m_kind; }
    // The slot it was initialised for: 0 draw, 1 swap, -1 any other.
    int32_t GetContextIndex() const override { return m_index; }
    // The framebuffer object frames are attached to on this context, made on
    // first use; only the thread the context is current on asks for it.
    uint32_t GetDrawFramebuffer();
    // Deletes the framebuffer when a context is current here; otherwise it
    // goes with the device's context.
    void Release() override;
    ~RenderContextOpenGL() override;

    // This context's counters of draws and primitives, in the server's
    // registry while the context lives; only the context's thread counts.
    RenderStatistics& Statistics() { return m_statistics; }
    // The frame's counts become the previous frame's.
    void EndFrame() override { SnapshotFrame(m_statistics); }

private:
    int32_t m_kind;
    int32_t m_index = -1;
    uint32_t m_drawFramebuffer = 0;
    std::unique_ptr<RenderContextStateOpenGL> m_state;
    RenderStatistics m_statistics;
};

} // namespace E2
