#pragma once

#include "RenderContextStateOpenGL.h"
#include "manager/RenderContext.h"
#include "stats/RenderStatistics.h"

#include <cstdint>
#include <memory>

namespace E2 {

// A render context of the OpenGL back end. The server's shared one (kind 1,
// made with none to share) stands for the device context the platform manager
// made current on the control thread, and checks that it is. The other kind-1
// contexts (threads that neither draw nor swap: the loading threads among
// them) give their thread a GL context of the device's share group at its
// first texture or buffer load, so loads run there; the drawing threads'
// contexts carry none yet (their GL work runs on the device thread). Each
// keeps the state cache its thread commits through.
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
    // goes with the device's context. A thread's loading context goes here
    // (called on the context's own thread).
    void Release() override;
    // True when its thread was offered a loading context.
    bool LoadsOnItsThread() const { return m_loading; }
    ~RenderContextOpenGL() override;

    // This context's counters of draws and primitives, in the server's
    // registry while the context lives; only the context's thread counts.
    RenderStatistics& Statistics() { return m_statistics; }
    // The frame's counts become the previous frame's.
    void EndFrame() override { SnapshotFrame(m_statistics); }

private:
    int32_t m_kind;
    int32_t m_index = -1;
    RenderServerManagerOpenGL* m_manager;
    bool m_loading = false;
    uint32_t m_drawFramebuffer = 0;
    std::unique_ptr<RenderContextStateOpenGL> m_state;
    RenderStatistics m_statistics;
};

} // namespace E2
