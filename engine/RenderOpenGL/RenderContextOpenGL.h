#pragma once

#include "RenderContextStateOpenGL.h"
#include "manager/RenderContext.h"
#include "stats/RenderStatistics.h"

#include <cstdint>
#include <memory>

namespace E2 {

class LoadingContextOpenGL;
class RenderWindow;

// A render context of the OpenGL back end. The server's shared one (kind 1,
// made with none to share) stands for the device context the platform manager
// made current on the control thread, and checks that it is. The other kind-1
// contexts (threads that neither draw nor swap: the loading threads among
// them) give their thread a GL context of the device's share group at its
// first texture or buffer load, so loads run there. The draw and swap
// threads' contexts (index 0 and 1) make a GL context of the share group on
// their thread when they are initialised there and no context is current
// yet (or, where the window system makes it on the control thread, at the
// thread's first frame): the thread draws (or presents) on it, and windows
// are switched to with SwitchWindow. Each keeps the state cache its thread commits through.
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
    // True when the thread draws on a GL context of this render context's
    // own (a draw or swap thread's).
    bool HasGLContextOfItsOwn() const { return m_own != nullptr; }
    // On its thread, at a frame's start: makes the GL context of its own that
    // Initialize left for later (the window system makes it where the
    // device's context is current, and the control thread is not serving
    // device jobs while the render threads start).
    void EnsureGLContext();
    // The window the context is current on, null for none (its own surface,
    // or the device's where it has no GL context of its own).
    RenderWindow* GetCurrentWindow() const { return m_window; }
    // Records the window when none is: false when one already is. With a GL
    // context of its own it is made current on the window's buffers (none:
    // on its own surface); false when that cannot be.
    bool MakeCurrent(RenderWindow* window);
    // From one window (null: none) to another: true at once when both are the
    // same; false when `from` is not the window recorded, or the context
    // cannot be made current on the new window's buffers (nothing changes
    // then). Without a GL context of its own only the window is recorded
    // (the device's context draws every window's buffers).
    bool SwitchWindow(RenderWindow* from, RenderWindow* to);
    // Whether a window's buffers can be drawn on this context: always where
    // the device's context draws; on a context of its own where the window
    // system lets a window's drawable be current on several threads.
    bool CanDrawWindows() const;
    ~RenderContextOpenGL() override;

    // This context's counters of draws and primitives, in the server's
    // registry while the context lives; only the context's thread counts.
    RenderStatistics& Statistics() { return m_statistics; }
    // The frame's counts become the previous frame's; with a GL context of
    // its own, the work handed to the thread's lane runs.
    void EndFrame() override;

private:
    int32_t m_kind;
    int32_t m_index = -1;
    RenderServerManagerOpenGL* m_manager;
    bool m_loading = false;
    uint32_t m_drawFramebuffer = 0;
    RenderWindow* m_window = nullptr;
    std::unique_ptr<LoadingContextOpenGL> m_own;
    bool m_wantsOwn = false;
    std::unique_ptr<RenderContextStateOpenGL> m_state;
    RenderStatistics m_statistics;
};

} // namespace E2
